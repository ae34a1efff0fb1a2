// The conversion on screen: Start and Stop through the real engine, the
// states in the list, the gauge, the log, and closing while a job runs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <csignal>
#include <filesystem>
#include <map>

#include "app/file_list_model.h"
#include "app_test_support.h"
#include "engine/program_start.h"
#include "shared/text.h"
#include "support/entry_status_print.h"
#include "support/media_fixtures.h"

namespace qs {
namespace {

using test::QueueIdle;
using test::WaitUntil;
using test::WindowFixture;

// Every status each entry showed, in order, as the list on screen got them;
// the "State" column shows each as its text.
struct StatesSeen {
  // Listens to dataChanged, so it sees what reaches the screen. For each changed row it checks the
  // State text against EntryStatusText. It records the status only when it differs from the last
  // one recorded for that source, so repeated reports of one state count once.
  explicit StatesSeen(TMainForm& form) {
    FileListModel& model = form.file_list_model();
    QObject::connect(
        &model, &QAbstractItemModel::dataChanged,
        [this, &form, &model](const QModelIndex& first, const QModelIndex& last) {
          for (int row = first.row(); row <= last.row(); ++row) {
            // The test does not depend on the row, so a range that starts in any other column is
            // skipped as a whole.
            if (first.column() != FileListModel::kStateColumn) continue;
            const FileListEntry& entry = form.file_list().At(static_cast<std::size_t>(row));
            EXPECT_EQ(model.index(row, FileListModel::kStateColumn).data().toString().toStdString(),
                      EntryStatusText(entry.status));
            auto& seen = by_source[entry.source];
            if (seen.empty() || seen.back() != entry.status) {
              seen.push_back(entry.status);
            }
          }
        });
  }
  // Keyed by source path, so the tests look up each file's history by its path, not by its row.
  std::map<std::string, std::vector<EntryStatus>> by_source;
};

// Signal 0 only checks whether the process exists, and ESRCH means it does not. A process that has
// exited but has not been reaped still counts as present.
bool ProcessGone(pid_t pid) {
  return kill(pid, 0) != 0 && errno == ESRCH;
}

TEST(ConversionDisplay, StartShowsEveryStateMovesTheGaugeAndLogs) {
  WindowFixture w;
  // The shipped starting settings go into the private program folder, so the window opens with
  // their preset, which is checked below.
  std::filesystem::copy_file(QS_STARTING_SETTINGS, w.settings_path());
  const std::string clip = w.dir.File("clip.avi");
  ASSERT_TRUE(test::MakeClip(clip, 1.0, 160, 120, "25", true));
  TMainForm& form = w.Open({clip});
  ASSERT_EQ(form.current_preset()->name, "MPEG 4 H264 640x480 1500 kbit/s");
  StatesSeen states(form);
  int highest_gauge = 0;
  QObject::connect(form.pbProgress(), &QProgressBar::valueChanged,
                   [&](int value) { highest_gauge = std::max(highest_gauge, value); });
  // Ctrl+Alt+L shows the log. Before any run it holds only its placeholder text "Memo1".
  QTest::keyClick(&form, Qt::Key_L, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_TRUE(form.Memo1()->isVisible());
  EXPECT_EQ(form.Memo1()->toPlainText(), "Memo1");

  form.btStart()->click();
  // The test waits for Stop first, because QueueIdle also holds before the queue has begun.
  ASSERT_TRUE(WaitUntil([&] { return form.start_stop_command() == QueueCommand::kStop; }));
  ASSERT_TRUE(WaitUntil([&] { return QueueIdle(form); }, 60000));

  // The entry showed exactly these three states in this order.
  EXPECT_EQ(states.by_source[clip],
            (std::vector<EntryStatus>{EntryState::kWaiting, EntryState::kConverting,
                                      EntryState::kComplete}));
  const std::string target = w.dir.File("clip_new.mp4");
  EXPECT_EQ(form.file_list().At(0).target, target);
  EXPECT_EQ(test::ProbeField(target, "v:0", "stream=codec_name"), "h264");
  EXPECT_GT(highest_gauge, 0);
  EXPECT_EQ(form.pbProgress()->value(), 0);  // back to rest after the job
  EXPECT_EQ(form.lbProgressframes()->text(), "FPS");
  // Emptied as the conversion started, then the encoder's command line.
  EXPECT_FALSE(form.Memo1()->toPlainText().contains("Memo1"));
  EXPECT_TRUE(form.Memo1()->toPlainText().contains("data/ffmpeg"));
  QTest::keyClick(&form, Qt::Key_L, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_FALSE(form.Memo1()->isVisible());  // a second Ctrl+Alt+L hides it again
  QTest::keyClick(&form, Qt::Key_L, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_TRUE(form.Memo1()->isVisible());
}

// A fake encoder that never ends by itself; it notes its process id.
MainFormServices HangingEncoder(const WindowFixture& w) {
  // The script writes its own id ($$) to encoder.pid. It prints one progress line in the encoder's
  // "frame= fps=" form, ending in a carriage return. Then it waits on a 60-second sleep run in the
  // background.
  const std::string encoder =
      w.dir.Write("hanging-ffmpeg", "#!/bin/sh\necho $$ > \"" + w.dir.File("encoder.pid") +
                                        "\"\nprintf 'frame=   5 fps=0.0\\r'\nsleep 60 & wait\n");
  chmod(encoder.c_str(), 0755);
  MainFormServices services = w.Services();
  services.engine.encoder_path = encoder;
  services.engine.kill_grace_ms = 300;
  return services;
}

// Two files and an MPEG 4 preset, the one chosen last time.
std::vector<std::string> TwoSources(WindowFixture& w) {
  // The sources hold only the text "x", and every test that uses them runs a fake encoder.
  SettingsOptions options = DefaultSettingsOptions();
  options.preset = "MPEG 4";
  test::WriteSettings(w.settings_path(), {"MPEG 4"}, {}, options);
  return {w.dir.Write("one.avi", "x"), w.dir.Write("two.avi", "x")};
}

pid_t WaitForEncoder(WindowFixture& w) {
  pid_t pid = 0;
  WaitUntil([&] {
    // Until the script has written a number, Int64Or gives 0 and the wait goes on.
    pid = static_cast<pid_t>(Int64Or(Trim(test::ReadFile(w.dir.File("encoder.pid"))), 0));
    // The test also waits until the engine knows the encoder's process, not just until the script
    // has started.
    return pid > 0 && w.form->engine().encoder_pid() > 0;
  });
  // When the limit passes, the result may be 0, and callers catch that with ASSERT_GT.
  return pid;
}

TEST(ConversionDisplay, ClosingDuringAConversionAsksFirstAStopSignalDoesNot) {
  WindowFixture w;
  TMainForm& form = w.OpenWith(HangingEncoder(w), TwoSources(w));
  // Start is pressed only after the analyses end, so it begins the queue at once instead of
  // waiting for them (see the last test).
  ASSERT_TRUE(WaitUntil([&] { return !form.file_list().AnalysesPending(); }));
  form.btStart()->click();
  pid_t encoder = WaitForEncoder(w);
  ASSERT_GT(encoder, 0);

  w.dialogs->confirm = false;
  // With the question answered No, close() returns false and the encoder keeps running.
  EXPECT_FALSE(form.close());
  EXPECT_EQ(w.dialogs->questions, std::vector<QString>{kStopAndCloseQuestion});
  EXPECT_TRUE(form.converting());
  EXPECT_FALSE(ProcessGone(encoder));

  w.dialogs->confirm = true;
  // With the question answered Yes, the window closes after asking a second time, and the encoder
  // is then stopped.
  EXPECT_TRUE(form.close());
  EXPECT_EQ(w.dialogs->questions.size(), 2u);
  EXPECT_TRUE(WaitUntil([&] { return ProcessGone(encoder) && !form.converting(); }));

  // Shown and started again, then a stop signal: no question.
  form.show();
  // The old id file goes, so that WaitForEncoder reads the new encoder's id and not the killed
  // one's.
  std::filesystem::remove(w.dir.File("encoder.pid"));
  form.btStart()->click();
  encoder = WaitForEncoder(w);
  ASSERT_GT(encoder, 0);
  // CloseForStop, the stop-signal path, hides the window without asking, so the question count
  // stays at 2.
  form.CloseForStop();
  EXPECT_EQ(w.dialogs->questions.size(), 2u);
  EXPECT_FALSE(form.isVisible());
  EXPECT_TRUE(WaitUntil([&] { return ProcessGone(encoder) && !form.converting(); }));
}

TEST(ConversionDisplay, SimultaneousConversionsRunTogetherAndAreKept) {
  // The menu holds one action per allowed count, so with fewer than two there is nothing to switch
  // to.
  if (MaxSimultaneousConversions() < 2) GTEST_SKIP() << "one core: one conversion at a time";
  WindowFixture w;
  const MainFormServices services = HangingEncoder(w);
  const std::vector<std::string> sources = TwoSources(w);
  TMainForm& form = w.OpenWith(services, sources);
  auto* menu = form.settings_menu()->findChild<QMenu*>("mnSimultaneous");
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->actions().size(), MaxSimultaneousConversions());
  EXPECT_TRUE(menu->findChild<QAction*>("Simultaneous1")->isChecked());
  EXPECT_EQ(form.engine().parallel_jobs(), 1);

  menu->findChild<QAction*>("Simultaneous2")->trigger();
  EXPECT_EQ(form.engine().parallel_jobs(), 2);
  ASSERT_TRUE(WaitUntil([&] { return !form.file_list().AnalysesPending(); }));
  form.btStart()->click();
  EXPECT_TRUE(WaitUntil([&] {
    return form.file_list().At(0).status == EntryState::kConverting &&
           form.file_list().At(1).status == EntryState::kConverting;
  }));
  // Chosen while jobs run: it waits for the queue to end.
  menu->findChild<QAction*>("Simultaneous1")->trigger();
  EXPECT_EQ(form.engine().parallel_jobs(), 2);
  form.engine().Stop();
  ASSERT_TRUE(WaitUntil([&] { return !form.converting(); }));
  EXPECT_TRUE(WaitUntil([&] { return form.engine().parallel_jobs() == 1; }));

  // Two is chosen again and the window is destroyed, which writes the settings. A new window on
  // the same folder must read the choice back.
  menu->findChild<QAction*>("Simultaneous2")->trigger();
  w.form.reset();
  TMainForm& again = w.OpenWith(services);
  EXPECT_EQ(again.engine().parallel_jobs(), 2);
  EXPECT_TRUE(again.settings_menu()->findChild<QAction*>("Simultaneous2")->isChecked());
}

TEST(ConversionDisplay, AFailedJobShowsItsReasonInTheList) {
  WindowFixture w;
  const std::string encoder =
      w.dir.Write("failing-ffmpeg", "#!/bin/sh\necho \"Unknown encoder 'nothing'\" >&2\nexit 1\n");
  chmod(encoder.c_str(), 0755);
  MainFormServices services = w.Services();
  services.engine.encoder_path = encoder;
  const std::vector<std::string> sources = TwoSources(w);
  TMainForm& form = w.OpenWith(services, {sources[0]});
  form.btStart()->click();
  // The wait's result is not asserted; on a timeout the expectations below report the state
  // instead.
  WaitUntil(
      [&] { return QueueIdle(form) && form.file_list().At(0).status.state == EntryState::kError; });
  const QString shown =
      form.file_list_model().index(0, FileListModel::kStateColumn).data().toString();
  EXPECT_EQ(form.file_list().At(0).status, EntryStatus::Error("Unknown encoder 'nothing'"));
  EXPECT_EQ(shown.toStdString(), EntryStatusText(form.file_list().At(0).status));
}

TEST(ConversionDisplay, StopMidQueueCancelsAndLeavesNoEncoder) {
  WindowFixture w;
  const std::vector<std::string> sources = TwoSources(w);
  TMainForm& form = w.OpenWith(HangingEncoder(w), sources);
  StatesSeen states(form);
  form.btStart()->click();
  const pid_t encoder = WaitForEncoder(w);
  ASSERT_GT(encoder, 0);
  EXPECT_EQ(form.start_stop_command(), QueueCommand::kStop);

  // A second press stops the queue at once. The running job is cancelled, and the waiting one is
  // cancelled without ever converting.
  form.btStart()->click();
  EXPECT_EQ(form.start_stop_command(), QueueCommand::kStart);
  EXPECT_EQ(states.by_source[sources[0]],
            (std::vector<EntryStatus>{EntryState::kWaiting, EntryState::kConverting,
                                      EntryState::kCancelled}));
  EXPECT_EQ(states.by_source[sources[1]],
            (std::vector<EntryStatus>{EntryState::kWaiting, EntryState::kCancelled}));
  EXPECT_TRUE(WaitUntil([&] { return ProcessGone(encoder); }, 5000));
}

TEST(ConversionDisplay, SigtermWhileAJobRunsStopsItAndSavesTheList) {
  WindowFixture w;
  const std::vector<std::string> sources = TwoSources(w);
  TMainForm& form = w.OpenWith(HangingEncoder(w), sources);
  // As the program wires it: a stop signal closes the window.
  ProgramStart start;
  QObject::connect(&start, &ProgramStart::stopRequested, &form, &TMainForm::CloseForStop);
  form.btStart()->click();
  const pid_t encoder = WaitForEncoder(w);
  ASSERT_GT(encoder, 0);

  // SIGTERM goes to the test process itself. The window hiding below is the answer that comes
  // through ProgramStart's stopRequested.
  std::raise(SIGTERM);
  ASSERT_TRUE(WaitUntil([&] { return !form.isVisible(); }, 5000));
  EXPECT_EQ(form.file_list().At(0).status, EntryState::kCancelled);
  w.form.reset();  // the window is destroyed: the settings are written
  EXPECT_TRUE(WaitUntil([&] { return ProcessGone(encoder); }, 5000));
  Settings saved;
  ASSERT_TRUE(LoadSettings(w.settings_path(), saved));
  // Both files stay in the saved list in their order, although the first was cancelled
  // mid-conversion.
  ASSERT_EQ(saved.files.size(), 2u);
  EXPECT_EQ(saved.files[0].path, sources[0]);
  EXPECT_EQ(saved.files[1].path, sources[1]);
}

}  // namespace
}  // namespace qs

namespace qs {
namespace {

TEST(ConversionDisplay, StartPressedDuringTheAnalysisBeginsWhenItIsDone) {
  WindowFixture w;
  MainFormServices services = HangingEncoder(w);
  services.analysis_workers = 1;
  // With one worker taking 300 ms per file, the analyses stay pending long enough for the presses
  // below.
  services.analyser = [](const std::string&) {
    QThread::msleep(300);
    cl_VideoFileInfo info;
    info.video.frame_count = "100";
    return info;
  };
  const std::vector<std::string> sources = TwoSources(w);
  TMainForm& form = w.OpenWith(services, sources);
  // Pressed and pressed again before the analyses are in: nothing starts.
  form.btStart()->click();
  // The button turns to Stop at once, even though no job exists yet.
  EXPECT_EQ(form.start_stop_command(), QueueCommand::kStop);
  EXPECT_EQ(form.btStart()->text().toStdString(), ButtonCaption(QueueCommand::kStop));
  EXPECT_TRUE(form.engine().jobs().empty());
  // A second press before the analyses end takes the request back: no job is made, and the button
  // offers Start again.
  form.btStart()->click();
  EXPECT_EQ(form.start_stop_command(), QueueCommand::kStart);
  EXPECT_EQ(form.btStart()->text().toStdString(), ButtonCaption(QueueCommand::kStart));

  // Pressed once: the queue begins as soon as the files are analysed.
  ASSERT_TRUE(form.file_list().AnalysesPending());
  form.btStart()->click();
  // The first entry shows Ready while the queue waits for the analyses.
  EXPECT_EQ(form.file_list().At(0).status, EntryState::kReady);
  ASSERT_TRUE(WaitUntil([&] { return form.file_list().At(0).status == EntryState::kConverting; }));
  EXPECT_FALSE(form.file_list().AnalysesPending());
  // With one job at a time, the second entry waits while the first converts.
  EXPECT_EQ(form.file_list().At(1).status, EntryState::kWaiting);
  form.btStart()->click();
  EXPECT_EQ(form.file_list().At(1).status, EntryState::kCancelled);
}

}  // namespace
}  // namespace qs
