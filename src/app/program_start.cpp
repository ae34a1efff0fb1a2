#include "app/program_start.h"
#include "app/path_text.h"

#include <QDir>
#include <QFile>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/main_form.h"
#include "app/single_instance.h"
#include "app/splash.h"
#include "engine/program_power.h"
#include "engine/program_start.h"
#include "mediainfo/media_probe.h"
#include "shared/program_environment.h"
#include "shared/program_files.h"

namespace qs {
namespace {

// Paths are made absolute against this process's folder: a running instance
// elsewhere must find the same files.
std::vector<std::string> FileArguments(int argc, char** argv) {
  std::vector<std::string> files;
  const QDir here = QDir::current();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.empty() || arg.front() == '/') {
      files.push_back(arg);
      continue;
    }
    files.push_back(PathFromQString(QDir::cleanPath(here.absoluteFilePath(PathToQString(arg)))));
  }
  return files;
}

}  // namespace

int RunWindowProgram(int argc, char** argv) {
  ProgramEnvironment::Current();  // read once, before anything else
  const std::vector<std::string> files = FileArguments(argc, argv);
  SingleInstance instance(kInstanceName);
  if (instance.HandOverToRunningInstance(files)) return 0;

  Application app(argc, argv);
  // Desktops match the window to its menu entry (and icon) by this name.
  Application::setDesktopFileName("org.qova_strandel.QovaStrandel");
  // Locale, environment, and the stop signals: SIGTERM, SIGINT and SIGHUP
  // (a session log-out) close the window the normal way, so the conversion
  // stops and the list is saved.
  ProgramStart start;
  TMainForm* window = nullptr;
  bool stop_requested = false;
  QObject::connect(&start, &ProgramStart::stopRequested, [&] {
    stop_requested = true;
    if (window) window->CloseForStop();
  });
  // Files handed over before the window exists (during the splash) wait
  // here for it.
  std::vector<std::string> early_files;
  QObject::connect(&instance, &SingleInstance::argumentsReceived,
                   [&](const std::vector<std::string>& paths) {
                     if (window) {
                       window->AddHandedOverFiles(paths);
                     } else {
                       early_files.insert(early_files.end(), paths.begin(), paths.end());
                     }
                   });
  instance.Listen();
  // Damaged or odd files are shown as such in the list; the media
  // libraries' own complaints would only reach a terminal nobody reads.
  QuietMediaLibraryLog();
  ShowSplash();
  // Ended during the splash: nothing was loaded, so nothing needs saving,
  // unless files were handed over meanwhile.
  if (stop_requested && early_files.empty()) return 0;

  // An installed program's first start makes the user's settings from the
  // starting ones; should that fail, the window starts with empty settings.
  const ProgramFiles program_files = LocateProgramFiles();
  PrepareUserFiles(program_files);
  MainFormServices services = MainFormServices::ForProgramFiles(program_files);
  // Run files never go into a script folder that is not this user's alone
  // (another user's, open to others, a link): a fresh private folder of this
  // run serves instead.
  PrivateFolder fresh_scripts;
  std::string why;
  services.engine.script_folder =
      UsableScriptFolder(program_files, start.environment().temp_folder, fresh_scripts, why);
  if (!why.empty())
    std::fprintf(stderr, "qova-strandel: not using the script folder: %s\n", why.c_str());
  // Without any folder of its own the window could not convert safely.
  if (services.engine.script_folder.empty()) return 1;
  services.power = MakeProgramPowerControl(start.environment());
  services.countdown_interval_ms = start.environment().countdown_interval_ms;
  TMainForm form(std::move(services), files);
  window = &form;
  // The program ends when the main window closes, also when it was hidden in
  // the tray then (a hidden window's close would not count as the last one).
  app.setQuitOnLastWindowClosed(false);
  QObject::connect(&form, &TMainForm::windowClosed, &app, &QCoreApplication::quit,
                   Qt::QueuedConnection);
  form.AddHandedOverFiles(early_files);
  // The settings are written when `form` is destroyed, after the loop (or
  // at once when a stop came during the splash).
  int status = 0;
  if (!stop_requested) {
    form.show();
    status = app.exec();
  }
  window = nullptr;
  return status;
}

}  // namespace qs
