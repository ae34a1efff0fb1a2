// Helpers of the window tests: the application object (offscreen), waiting
// on the event loop, dialogs that answer without showing, and a main window
// in a private program folder.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include "app/application.h"
#include "app/desktop_notifier.h"
#include "app/file_dialogs.h"
#include "app/main_form.h"
#include "engine/power_control_fake.h"
#include "reencoder/compressor_catalog.h"
#include "support/temp_dir.h"

namespace qs::test {

// The one application object of a test program, on the offscreen platform.
inline Application& App() {
  static Application* app = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "qs_app_tests";
    static char* argv[] = {name, nullptr};
    return new Application(argc, argv);
  }();
  return *app;
}

// Turns the event loop until `done` holds or `limit_ms` passed; the result
// of `done` at the end.
inline bool WaitUntil(const std::function<bool()>& done, int limit_ms = 20000) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > limit_ms) return done();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

// The queue has ended: the button offers Start and no job is left.
inline bool QueueIdle(TMainForm& form) {
  return form.start_stop_command() == QueueCommand::kStart && form.engine().jobs().empty();
}

// Dialogs that answer what the test set, and remember the folders they
// were opened in.
class FakeDialogs : public FileDialogs {
 public:
  QStringList open_files;
  QString open_list;
  SavedListName save_list;
  QString select_folder;
  bool confirm = false;
  std::vector<QString> questions;
  std::vector<QString> start_folders;

  QStringList OpenFiles(QWidget*, const QString& folder) override {
    start_folders.push_back(folder);
    return open_files;
  }
  QString OpenList(QWidget*, const QString& folder) override {
    start_folders.push_back(folder);
    return open_list;
  }
  SavedListName SaveList(QWidget*, const QString& folder) override {
    start_folders.push_back(folder);
    return save_list;
  }
  QString SelectFolder(QWidget*, const QString& folder) override {
    start_folders.push_back(folder);
    return select_folder;
  }
  bool Confirm(QWidget*, const QString& question) override {
    questions.push_back(question);
    return confirm;
  }
};

// Desktop notifications, recorded.
class RecordingNotifier : public DesktopNotifier {
 public:
  void Notify(const QString& title, const QString& text) override {
    notified.push_back(title + ": " + text);
  }
  std::vector<QString> notified;
};

// Writes a settings file with presets of these names (MPEG 4, H.264), the
// files and the options.
inline void WriteSettings(const std::string& path, const std::vector<std::string>& preset_names,
                          const std::vector<std::string>& files, SettingsOptions options) {
  Settings settings;
  for (const std::string& name : preset_names) {
    cl_Conv_Preset preset;
    preset.name = name;
    preset.format = OutputFormatCode::kMpeg4;
    preset.mp4.video_codec = "MPEG 4 H264";
    settings.presets.Append(preset);
  }
  for (const std::string& file : files) settings.files.push_back({file, true});
  settings.options = std::move(options);
  if (!SaveSettings(path, settings)) ADD_FAILURE() << "cannot write " << path;
}

// A main window whose program folder (settings.xml, ds.avs) is a private
// temporary folder; the encoder is the built encoder front unless a test
// names another.
struct WindowFixture {
  WindowFixture() { App(); }

  MainFormServices Services() const {
    MainFormServices services = MainFormServices::ForProgramFolder(dir.path() + "/");
    services.engine.encoder_path = std::string(QS_PROGRAM_DIR) + "data/ffmpeg";
    services.dialogs = dialogs;
    services.analysis_workers = 2;
    services.power = power;
    services.catalog = Catalog();
    // The player only where a test previews (preview_test.cpp).
    services.preview_player = false;
    // No test speaks to the desktop's own notification service.
    services.notifier = notifier;
    return services;
  }
  std::string settings_path() const { return dir.path() + "/settings.xml"; }

  TMainForm& Open(const std::vector<std::string>& files = {}) {
    return OpenWith(Services(), files);
  }
  TMainForm& OpenWith(MainFormServices services, const std::vector<std::string>& files = {}) {
    form = std::make_unique<TMainForm>(std::move(services), files);
    form->show();
    QCoreApplication::processEvents();
    return *form;
  }
  // Entries' sources in list order.
  std::vector<std::string> Sources() const { return form->file_list().Sources(); }

  // One catalog for every window of the test program.
  static std::shared_ptr<reencoder::CompressorCatalog> Catalog() {
    static const std::shared_ptr<reencoder::CompressorCatalog> catalog =
        reencoder::CompressorCatalog::FromFfmpeg();
    return catalog;
  }

  TempDir dir;
  std::shared_ptr<FakePowerControl> power = std::make_shared<FakePowerControl>();
  std::shared_ptr<FakeDialogs> dialogs = std::make_shared<FakeDialogs>();
  std::shared_ptr<RecordingNotifier> notifier = std::make_shared<RecordingNotifier>();
  std::unique_ptr<TMainForm> form;
};

}  // namespace qs::test
