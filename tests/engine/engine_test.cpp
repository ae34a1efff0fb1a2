// The queue on a fake encoder program: states, progress, failures, Stop.
#include "engine/conversion_engine.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <map>

#include "filters/file.h"
#include "shared/text.h"
#include "support/temp_dir.h"

namespace qs {
namespace {

QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "engine_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  return *app;
}

// Records every state an entry shows, in order.
class StateLog : public FileListObserver {
 public:
  explicit StateLog(const FileList& list) : list_(list) {}
  void EntryChanged(std::size_t row, EntryField field) override {
    if (field == EntryField::State) states[list_.At(row).source].push_back(list_.At(row).state);
  }
  std::map<std::string, std::vector<std::string>> states;

 private:
  const FileList& list_;
};

// A fake encoder: a shell script given the classic arguments; the target is
// the last one. `body` runs with $target set.
std::string FakeEncoder(const test::TempDir& dir, const std::string& body) {
  const std::string path = dir.Write(
      "fake-ffmpeg", "#!/bin/sh\nfor a in \"$@\"; do target=\"$a\"; done\n" + body);
  chmod(path.c_str(), 0755);
  return path;
}

const char* kWritesTarget =
    "printf 'frame=   57 fps=0.0 q=2.0 size=   1kB time=00:00:01.00 bitrate=1.0kbits/s    \\r'\n"
    "sleep 0.5\n"
    "echo data > \"$target\"\n";

struct Fixture {
  explicit Fixture(const std::string& encoder_body, const std::string& frame_count = "228",
                   int sources = 3)
      : list([frame_count](const std::string&) {
          cl_VideoFileInfo info;
          info.video.frame_count = frame_count;
          info.video.frame_rate = "25";
          info.video.width = "160";
          info.video.height = "120";
          return info;
        }, 1),
        log(list) {
    App();
    settings = EngineSettings::ForProgramFolder(dir.path() + "/");
    settings.encoder_path = FakeEncoder(dir, encoder_body);
    settings.convert_interval_ms = 20;
    settings.progress_interval_ms = 20;
    settings.rate_interval_ms = 100;
    settings.kill_grace_ms = 300;
    preset = std::make_shared<cl_Conv_Preset>();
    preset->format = 4;
    preset->mp4.video_codec = "MPEG 4 H264";
    list.AddObserver(&log);
    for (int i = 1; i <= sources; ++i) {
      const std::string source = dir.Write("clip" + std::to_string(i) + ".avi", "x");
      list.AddFileToList(source);
      sources_.push_back(source);
    }
  }
  const std::string& source(int i) const { return sources_.at(static_cast<std::size_t>(i - 1)); }
  std::string target(int i) const {
    std::string s = source(i);
    return s.substr(0, s.size() - 4) + "_new.mp4";
  }
  std::vector<std::string> States(int i) { return log.states[source(i)]; }

  // Runs the event loop until the queue ends (completed or cancelled).
  void RunQueue(ConversionEngine& engine, int limit_ms = 20000) {
    QEventLoop loop;
    QObject::connect(&engine, &ConversionEngine::queueCompleted, &loop, &QEventLoop::quit);
    QObject::connect(&engine, &ConversionEngine::queueCancelled, &loop, &QEventLoop::quit);
    QObject::connect(&engine, &ConversionEngine::buttonCaptionChanged, &loop,
                     [&](const QString& c) {
                       if (c == "Start" && engine.jobs().empty()) loop.quit();
                     });
    QTimer::singleShot(limit_ms, &loop, [&] {
      ADD_FAILURE() << "the queue did not end";
      loop.quit();
    });
    engine.Start(preset);
    loop.exec();
  }

  test::TempDir dir;
  FileList list;
  StateLog log;
  EngineSettings settings;
  PresetPtr preset;
  std::vector<std::string> sources_;
};

const std::vector<std::string> kCompleted = {"Waiting", "Converting", "Complete"};

TEST(ConversionEngine, ThreeFilesConvertInOrderWithTheirOwnPercentage) {
  Fixture f(kWritesTarget);
  ConversionEngine engine(f.list, f.settings);
  int completed = 0;
  std::vector<std::string> started, hints;
  int max_gauge = 0;
  QObject::connect(&engine, &ConversionEngine::queueCompleted, [&] { ++completed; });
  QObject::connect(&engine, &ConversionEngine::jobStarted,
                   [&](const QString& s, const QString&) { started.push_back(s.toStdString()); });
  QObject::connect(&engine, &ConversionEngine::gaugeChanged,
                   [&](int v) { max_gauge = std::max(max_gauge, v); });
  QObject::connect(&engine, &ConversionEngine::trayHintChanged,
                   [&](const QString& h) { hints.push_back(h.toStdString()); });
  f.RunQueue(engine);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(f.States(i), kCompleted) << i;
    EXPECT_EQ(f.list.FindEntry(f.source(i), 1)->target, f.target(i));
  }
  EXPECT_EQ(started, (std::vector<std::string>{f.source(1), f.source(2), f.source(3)}));
  EXPECT_EQ(completed, 1);  // once, after the last job
  EXPECT_EQ(max_gauge, 25);  // frame 57 of 228
  EXPECT_NE(std::find(hints.begin(), hints.end(), "25% converted"), hints.end());
  EXPECT_EQ(hints.back(), "Qova Strandel");
  EXPECT_EQ(engine.button_caption(), "Start");
  EXPECT_EQ(engine.gauge(), 0);
  EXPECT_EQ(engine.active_engine(), "ff_convert");
  // The command line names the script in the script folder and the target.
  EXPECT_NE(engine.command_line().find("-i \"" + f.dir.path() + "/ds.avs\""), std::string::npos);
  EXPECT_TRUE(EndsWith(engine.command_line(), "\"" + f.target(3) + "\""));
}

TEST(ConversionEngine, AFileDeletedAfterAddingGetsNoJob) {
  Fixture f(kWritesTarget);
  std::remove(f.source(2).c_str());
  ConversionEngine engine(f.list, f.settings);
  f.RunQueue(engine);
  EXPECT_EQ(f.States(1), kCompleted);
  EXPECT_TRUE(f.States(2).empty());
  EXPECT_EQ(f.list.FindEntry(f.source(2), 1)->state, "Ready");
  EXPECT_EQ(f.States(3), kCompleted);
}

TEST(ConversionEngine, MergeMakesOneJobForEveryFile) {
  Fixture f(kWritesTarget, "100");
  ConversionEngine engine(f.list, f.settings);
  engine.SetQueueOptions({true, "", true});
  std::int64_t total = 0;
  QObject::connect(&engine, &ConversionEngine::progressTick,
                   [&](qint64, qint64 t, qint64) { total = t; });
  f.RunQueue(engine);
  EXPECT_EQ(f.States(1), kCompleted);
  for (int i = 2; i <= 3; ++i) {
    EXPECT_EQ(f.States(i), (std::vector<std::string>{"Converting", "Complete"})) << i;
    EXPECT_EQ(f.list.FindEntry(f.source(i), 1)->target, "");
  }
  EXPECT_EQ(f.list.FindEntry(f.source(1), 1)->target, f.target(1));
  EXPECT_EQ(engine.merge_sources(), (std::vector<std::string>{f.source(1), f.source(2), f.source(3)}));
  EXPECT_EQ(total, 300);  // the frame counts of all entries
}

TEST(ConversionEngine, MergeWithAnEmptyListDoesNothing) {
  Fixture f(kWritesTarget, "1", 0);
  ConversionEngine engine(f.list, f.settings);
  engine.SetQueueOptions({true, "", true});
  engine.Start(f.preset);
  EXPECT_FALSE(engine.busy());
  EXPECT_TRUE(engine.jobs().empty());
}

TEST(ConversionEngine, TrimmedFileCountsItsEditedFrames) {
  Fixture f(kWritesTarget, "1000", 1);
  auto edit = std::make_unique<cl_Filter>();
  edit->kind = FilterKind::kEdit;
  edit->begin_frame = 100;
  edit->end_frame = 199;
  AppendFilter(*f.list.FindEntry(f.source(1), 1)->file, std::move(edit));
  ConversionEngine engine(f.list, f.settings);
  std::int64_t total = 0;
  QObject::connect(&engine, &ConversionEngine::progressTick,
                   [&](qint64, qint64 t, qint64) { total = t; });
  f.RunQueue(engine);
  EXPECT_EQ(total, 100);
}

// A failed run never ends "Complete"; the queue goes on with the next job.
TEST(ConversionEngine, FailedRunsGiveAnErrorStateAndTheQueueGoesOn) {
  struct Case {
    const char* name;
    std::string body;
    std::string state;  // exact, or the start when ending in '*'
  } cases[] = {
      {"error pattern", "echo '[mpeg4] maybe incorrect parameters such as bit_rate, rate, width "
                        "or height'\necho data > \"$target\"\nexit 1\n",
       kIncorrectParametersState},
      {"non-zero exit", "printf 'frame=  1 q=1\\r'\necho \"Unknown encoder 'foo'\"\n"
                        "printf 'frame=  2 q=1\\r\\n'\nexit 1\n",
       "Error: Unknown encoder 'foo'"},
      {"silent non-zero exit", "exit 7\n", "Error: encoder exited with status 7"},
      {"killed", "kill -9 $$\n", "Error: encoder ended by Killed"},
      {"no output", "echo done\n", "Error: no output file was written"},
      {"empty output", ": > \"$target\"\n", "Error: the output file is empty"},
  };
  for (const auto& c : cases) {
    Fixture f(c.body, "228", 2);
    ConversionEngine engine(f.list, f.settings);
    f.RunQueue(engine);
    for (int i = 1; i <= 2; ++i) {
      EXPECT_EQ(f.States(i), (std::vector<std::string>{"Waiting", "Converting", c.state}))
          << c.name << " " << i;
    }
  }
}

TEST(ConversionEngine, MissingEncoderDoesNotStallTheQueue) {
  Fixture f(kWritesTarget, "228", 2);
  f.settings.encoder_path = f.dir.path() + "/no/such/ffmpeg";
  ConversionEngine engine(f.list, f.settings);
  f.RunQueue(engine);
  for (int i = 1; i <= 2; ++i) {
    const auto states = f.States(i);
    ASSERT_EQ(states.size(), 3u);
    EXPECT_TRUE(StartsWith(states[2], "Error: Could not execute command line!")) << states[2];
  }
}

bool ProcessGone(pid_t pid) {
  if (kill(pid, 0) != 0) return true;
  const std::string stat = test::ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t close = stat.rfind(')');
  return close != std::string::npos && stat.size() > close + 2 && stat[close + 2] == 'Z';
}

TEST(ConversionEngine, StopDuringTheSecondOfThreeJobsCancelsTheRest) {
  // Job 1 converts at once; later jobs hang with a child of their own.
  Fixture f("case \"$target\" in *clip1_new.mp4) echo data > \"$target\"; exit 0;; esac\n"
            "sleep 60 &\necho $! > \"$target.child\"\nwait\n");
  ConversionEngine engine(f.list, f.settings);
  int completed = 0;
  QObject::connect(&engine, &ConversionEngine::queueCompleted, [&] { ++completed; });
  pid_t encoder = 0;
  QObject::connect(&engine, &ConversionEngine::progressTick, [&] {
    if (f.States(2).size() == 2 && engine.encoder_pid() > 0 &&
        !test::ReadFile(f.target(2) + ".child").empty()) {
      encoder = engine.encoder_pid();
      engine.Stop();
    }
  });
  f.RunQueue(engine);
  EXPECT_EQ(f.States(1), kCompleted);
  EXPECT_EQ(f.States(2), (std::vector<std::string>{"Waiting", "Converting", "Cancelled"}));
  EXPECT_EQ(f.States(3), (std::vector<std::string>{"Waiting", "Cancelled"}));
  EXPECT_EQ(completed, 0);  // no completion action after Stop
  EXPECT_TRUE(engine.jobs().empty());
  EXPECT_EQ(engine.button_caption(), "Start");
  ASSERT_GT(encoder, 0);
  const pid_t child = static_cast<pid_t>(Int64Or(Trim(test::ReadFile(f.target(2) + ".child")), 0));
  ASSERT_GT(child, 0);
  // Stop returns at once; the group is gone within the grace period.
  QEventLoop wait;
  QTimer::singleShot(1000, &wait, &QEventLoop::quit);
  wait.exec();
  EXPECT_TRUE(ProcessGone(encoder));
  EXPECT_TRUE(ProcessGone(child));
}

TEST(ConversionEngine, AStoppedRunThatIsStillEndingNeverEndsTheNextRun) {
  // The encoder shrugs SIGTERM off for a while (until SIGKILL after the
  // grace); the next Start must wait for it and finish on its own run.
  Fixture f(kWritesTarget, "228", 1);
  f.settings.kill_grace_ms = 3000;
  const std::string log = f.dir.File("runs.log");
  f.settings.encoder_path = FakeEncoder(
      f.dir, "echo start >> '" + log + "'\n"
             "if [ ! -e '" + log + ".first' ]; then : > '" + log + ".first'; "
             "trap 'sleep 0.3; echo end1 >> \"" + log + "\"; exit 0' TERM; "
             "while true; do sleep 0.05; done; fi\n"
             "echo data > \"$target\"\necho end >> '" + log + "'\n");
  ConversionEngine engine(f.list, f.settings);
  // First run: stop it as soon as it runs, then start again at once.
  QEventLoop loop;
  QObject::connect(&engine, &ConversionEngine::progressTick, &loop, [&] {
    if (!test::ReadFile(log).empty()) loop.quit();
  });
  engine.Start(f.preset);
  QTimer::singleShot(10000, &loop, &QEventLoop::quit);
  loop.exec();
  ASSERT_EQ(test::ReadFile(log), "start\n");
  engine.Stop();
  f.RunQueue(engine);
  EXPECT_EQ(f.States(1).back(), "Complete");
  EXPECT_EQ(test::ReadFile(log), "start\nend1\nstart\nend\n");
}

}  // namespace
}  // namespace qs
