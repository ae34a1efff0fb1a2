// The queue on a fake encoder program: states, progress, failures, Stop.
#include "engine/conversion_engine.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <QEventLoop>
#include <QTimer>

#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "avs/source_notes.h"
#include "engine/power_control_fake.h"
#include "filters/file.h"
#include "shared/text.h"
#include "support/entry_status_print.h"
#include "support/media_fixtures.h"
#include "support/qt_events.h"
#include "support/temp_dir.h"

namespace qs {
namespace {

// A re-encoding component in place of the real one: each session raises
// `frames` frame events from a thread of its own, works on for `linger_ms`
// (or, with `hold`, until stopped; after Stop `stop_linger_ms` more), then
// raises failed (when `failure` is set) and completed.
struct FakeReencoder {
  int frames = 0;
  int linger_ms = 0;
  int stop_linger_ms = 0;
  std::string failure;
  bool hold = false;
  std::vector<ReencodingPlan> plans;  // the plans the engine started
  int stops = 0;
  // A session was destroyed while still working: its owner had to wait.
  std::atomic<bool> destroyed_running{false};

  class Session : public ReencodeSession {
   public:
    Session(FakeReencoder& owner, ReencodeEvents events) : owner_(owner) {
      worker_ = std::thread([this, events = std::move(events)] {
        for (int i = 0; i < owner_.frames; ++i) events.frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(owner_.linger_ms));
        while (owner_.hold && !stop_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (stopped_) std::this_thread::sleep_for(std::chrono::milliseconds(owner_.stop_linger_ms));
        if (!owner_.failure.empty()) events.failed(owner_.failure);
        events.completed();
        running_ = false;
      });
    }
    ~Session() override {
      if (running_) owner_.destroyed_running = true;
      stop_ = true;
      worker_.join();
    }
    void Stop() override {
      ++owner_.stops;
      stopped_ = true;
      stop_ = true;
    }
    bool Running() const override { return running_; }

   private:
    FakeReencoder& owner_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> stopped_{false};  // by Stop, not by destruction
    std::atomic<bool> running_{true};
    std::thread worker_;
  };

  ReencoderFactory Factory() {
    return [this](const ReencodingPlan& plan, ReencodeEvents events) {
      plans.push_back(plan);
      return std::make_unique<Session>(*this, std::move(events));
    };
  }
};

// Records every state an entry shows, in order.
class StateLog : public FileListObserver {
 public:
  explicit StateLog(const FileList& list) : list_(list) {}
  void EntryChanged(std::size_t row, EntryField field) override {
    if (field == EntryField::State) states[list_.At(row).source].push_back(list_.At(row).status);
  }
  std::map<std::string, std::vector<EntryStatus>> states;

 private:
  const FileList& list_;
};

// A fake encoder: a shell script given the classic arguments; the target is
// the last one. `body` runs with $target set.
std::string FakeEncoder(const test::TempDir& dir, const std::string& body) {
  const std::string path =
      dir.Write("fake-ffmpeg", "#!/bin/sh\nfor a in \"$@\"; do target=\"$a\"; done\n" + body);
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
      : list(
            [frame_count](const std::string&) {
              cl_VideoFileInfo info;
              info.video.frame_count = frame_count;
              info.video.frame_rate = "25";
              info.video.width = "160";
              info.video.height = "120";
              return info;
            },
            1),
        log(list) {
    settings = EngineSettings::ForProgramFolder(dir.path() + "/");
    settings.encoder_path = FakeEncoder(dir, encoder_body);
    // The fakes write their output at the target and check nothing; they
    // know nothing of the front's hand-over of the output check.
    settings.hand_over_output_check = false;
    settings.convert_interval_ms = 20;
    settings.progress_interval_ms = 20;
    settings.rate_interval_ms = 100;
    settings.kill_grace_ms = 300;
    preset = std::make_shared<cl_Conv_Preset>();
    preset->format = OutputFormatCode::kMpeg4;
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
  std::vector<EntryStatus> States(int i) { return log.states[source(i)]; }

  EngineServices Services() { return {catalog, reencoder.Factory(), power}; }

  // Runs the event loop until the queue ends (completed or cancelled).
  void RunQueue(ConversionEngine& engine, int limit_ms = 20000) {
    QEventLoop loop;
    QObject::connect(&engine, &ConversionEngine::queueCompleted, &loop, &QEventLoop::quit);
    QObject::connect(&engine, &ConversionEngine::queueCancelled, &loop, &QEventLoop::quit);
    QObject::connect(&engine, &ConversionEngine::progressChanged, &loop,
                     [&](const QueueProgress& p) {
                       if (p.state == QueueState::kIdle && engine.jobs().empty()) loop.quit();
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
  reencoder::CompressorCatalog catalog{{{"Fake Video", "mpeg4"}}, {{"Fake Audio", "mp2"}}};
  FakeReencoder reencoder;
  FakePowerControl power;
  EngineSettings settings;
  PresetPtr preset;
  std::vector<std::string> sources_;
};

const std::vector<EntryStatus> kCompleted = {EntryState::kWaiting, EntryState::kConverting,
                                             EntryState::kComplete};

TEST(ConversionEngine, ThreeFilesConvertInOrderWithTheirOwnPercentage) {
  Fixture f(kWritesTarget);
  ConversionEngine engine(f.list, f.settings, f.Services());
  int completed = 0;
  std::vector<std::string> started, hints;
  std::vector<QueueProgress> seen;
  QObject::connect(&engine, &ConversionEngine::queueCompleted, [&] { ++completed; });
  QObject::connect(&engine, &ConversionEngine::jobStarted,
                   [&](const JobPlan& plan) { started.push_back(plan.job.source_file); });
  QObject::connect(&engine, &ConversionEngine::progressChanged, [&](const QueueProgress& p) {
    seen.push_back(p);
    if (hints.empty() || hints.back() != TrayHint(p)) hints.push_back(TrayHint(p));
  });
  f.RunQueue(engine);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(f.States(i), kCompleted) << i;
    EXPECT_EQ(f.list.FindEntry(f.source(i), 1)->target, f.target(i));
  }
  EXPECT_EQ(started, (std::vector<std::string>{f.source(1), f.source(2), f.source(3)}));
  EXPECT_EQ(completed, 1);  // once, after the last job
  // Each job: frame 57 of its own 228 gives 25%; the gauge is 0 again between jobs.
  EXPECT_EQ(hints, (std::vector<std::string>{"Qova Strandel", "25% converted", "Qova Strandel",
                                             "25% converted", "Qova Strandel", "25% converted",
                                             "Qova Strandel"}));
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front().state, QueueState::kRunning);
  EXPECT_EQ(seen.front().job_count, 3);
  EXPECT_EQ(StartStopCommand(seen.front()), QueueCommand::kStart);  // until the first job starts
  for (const QueueProgress& p : seen) {
    if (p.percent > 0) {
      EXPECT_EQ(p.current_frame, 57);
      EXPECT_EQ(p.total_frames, 228);
      EXPECT_EQ(StartStopCommand(p), QueueCommand::kStop);
      EXPECT_TRUE(p.job_active);
    }
  }
  EXPECT_EQ(engine.progress().state, QueueState::kIdle);
  EXPECT_EQ(engine.progress().job_number, 3);
  EXPECT_EQ(StartStopCommand(engine.progress()), QueueCommand::kStart);
  EXPECT_EQ(engine.progress().percent, 0);
  EXPECT_FALSE(engine.progress().job_active);
  EXPECT_EQ(engine.active_converter(), ActiveConverter::kEncoderFront);
  // The command line names the script in the script folder and the target.
  EXPECT_NE(engine.command_line().find("-i \"" + f.dir.path() + "/ds.avs\""), std::string::npos);
  EXPECT_TRUE(EndsWith(engine.command_line(), "\"" + f.target(3) + "\""));
  EXPECT_EQ(test::ReadFile(f.dir.path() + "/ds.avs").substr(0, 9), "# Qova St");
}

// The end of a run ends its job, and the next job starts, from the runner's
// and the component's own events: with ticks that never come in time the
// queue still runs through (the ticks only drive the displays).
TEST(ConversionEngine, JobsEndAndStartWithoutWaitingForATick) {
  const int kNever = 3600 * 1000;
  for (const bool reencoded : {false, true}) {
    Fixture f(kWritesTarget, "40", 3);
    f.settings.convert_interval_ms = kNever;
    f.settings.progress_interval_ms = kNever;
    f.settings.rate_interval_ms = kNever;
    if (reencoded) f.preset->format = OutputFormatCode::kWmv;
    ConversionEngine engine(f.list, f.settings, f.Services());
    f.RunQueue(engine);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(f.States(i), kCompleted) << reencoded << " " << i;
    EXPECT_EQ(engine.progress().state, QueueState::kIdle);
  }
}

// A Stop that comes after a job has ended and before the next one has
// started (from a slot of the job end's progress report) still wins: the
// next job never starts. A Start right after it runs the new queue one job
// at a time, whatever the stopped queue had asked for.
TEST(ConversionEngine, AStopBetweenTwoJobsWins) {
  for (const bool start_again : {false, true}) {
    SCOPED_TRACE(start_again);
    Fixture f(kWritesTarget);
    ConversionEngine engine(f.list, f.settings, f.Services());
    std::vector<std::string> started;
    int completed = 0, stops = 0;
    QObject::connect(&engine, &ConversionEngine::jobStarted,
                     [&](const JobPlan& plan) { started.push_back(plan.job.source_file); });
    QObject::connect(&engine, &ConversionEngine::queueCompleted, [&] { ++completed; });
    QObject::connect(&engine, &ConversionEngine::progressChanged, [&](const QueueProgress& p) {
      if (p.state == QueueState::kRunning && p.job_number == 1 && !p.job_active && stops == 0 &&
          started.size() == 1) {
        ++stops;
        engine.Stop();
        if (start_again) engine.Start(f.preset);
      }
    });
    engine.Start(f.preset);
    if (start_again) {
      ASSERT_TRUE(test::RunEventsUntil([&] { return completed == 1; }, 20));
    } else {
      ASSERT_TRUE(test::RunEventsUntil([&] { return stops == 1; }, 20));
    }
    // A few more turns of the event loop: nothing posted may start a job.
    test::RunEventsFor(300);
    EXPECT_EQ(engine.progress().state, QueueState::kIdle);
    const std::vector<EntryStatus> cancelled = {EntryState::kWaiting, EntryState::kCancelled};
    if (!start_again) {
      EXPECT_EQ(started, (std::vector<std::string>{f.source(1)}));
      EXPECT_EQ(f.States(1), kCompleted);
      EXPECT_EQ(f.States(2), cancelled);
      EXPECT_EQ(f.States(3), cancelled);
      continue;
    }
    EXPECT_EQ(started,
              (std::vector<std::string>{f.source(1), f.source(1), f.source(2), f.source(3)}));
    EXPECT_EQ(f.States(1),
              (std::vector<EntryStatus>{EntryState::kWaiting, EntryState::kConverting,
                                        EntryState::kComplete, EntryState::kWaiting,
                                        EntryState::kConverting, EntryState::kComplete}));
    for (int i : {2, 3}) {
      EXPECT_EQ(f.States(i), (std::vector<EntryStatus>{
                                 EntryState::kWaiting, EntryState::kCancelled, EntryState::kWaiting,
                                 EntryState::kConverting, EntryState::kComplete}))
          << i;
    }
  }
}

// A job waits for its own file's analysis only: the first job of a long
// list starts while the later files are still being analysed, and each job
// still counts its own file's frames.
TEST(ConversionEngine, TheFirstJobDoesNotWaitForTheWholeListsAnalysis) {
  Fixture f(kWritesTarget, "1", 0);
  std::mutex mutex;
  std::condition_variable cv;
  bool first_job_started = false;
  FileList list(
      [&](const std::string& path) {
        cl_VideoFileInfo info;
        const char digit = path[path.size() - 5];  // clipN.avi
        info.video.frame_count = std::string(1, digit) + "00";
        if (digit != '1') {
          std::unique_lock lock(mutex);
          cv.wait_for(lock, std::chrono::seconds(10), [&] { return first_job_started; });
        }
        return info;
      },
      2);
  std::vector<std::string> sources;
  for (int i = 1; i <= 3; ++i)
    sources.push_back(f.dir.Write("clip" + std::to_string(i) + ".avi", "x"));
  list.AddFilesToList(sources);
  ConversionEngine engine(list, f.settings, f.Services());
  std::vector<std::int64_t> totals;
  bool later_pending_at_first_start = false;
  QObject::connect(&engine, &ConversionEngine::jobStarted, [&](const JobPlan& plan) {
    totals.push_back(plan.total_frames);
    if (totals.size() == 1) {
      later_pending_at_first_start = list.At(2).analysis_pending;
      std::lock_guard lock(mutex);
      first_job_started = true;
      cv.notify_all();
    }
  });
  bool done = false;
  QObject::connect(&engine, &ConversionEngine::queueCompleted, [&] { done = true; });
  engine.Start(f.preset);
  ASSERT_TRUE(test::RunEventsUntil([&] { return done; }, 30));
  EXPECT_TRUE(later_pending_at_first_start);
  EXPECT_EQ(totals, (std::vector<std::int64_t>{100, 200, 300}));
  for (std::size_t row = 0; row < 3; ++row)
    EXPECT_EQ(list.At(row).status, EntryState::kComplete) << row;
}

TEST(ConversionEngine, AFileDeletedAfterAddingGetsNoJob) {
  Fixture f(kWritesTarget);
  std::remove(f.source(2).c_str());
  ConversionEngine engine(f.list, f.settings, f.Services());
  f.RunQueue(engine);
  EXPECT_EQ(f.States(1), kCompleted);
  EXPECT_TRUE(f.States(2).empty());
  EXPECT_EQ(f.list.FindEntry(f.source(2), 1)->status, EntryState::kReady);
  EXPECT_EQ(f.States(3), kCompleted);
}

TEST(ConversionEngine, MergeMakesOneJobForEveryFile) {
  Fixture f(kWritesTarget, "100");
  ConversionEngine engine(f.list, f.settings, f.Services());
  engine.SetQueueOptions({true, "", true});
  std::int64_t total = 0;
  QObject::connect(&engine, &ConversionEngine::progressChanged,
                   [&](const QueueProgress& p) { total = std::max(total, p.total_frames); });
  f.RunQueue(engine);
  EXPECT_EQ(f.States(1), kCompleted);
  for (int i = 2; i <= 3; ++i) {
    EXPECT_EQ(f.States(i),
              (std::vector<EntryStatus>{EntryState::kConverting, EntryState::kComplete}))
        << i;
    EXPECT_EQ(f.list.FindEntry(f.source(i), 1)->target, "");
  }
  EXPECT_EQ(f.list.FindEntry(f.source(1), 1)->target, f.target(1));
  EXPECT_EQ(engine.merge_sources(),
            (std::vector<std::string>{f.source(1), f.source(2), f.source(3)}));
  EXPECT_EQ(total, 300);  // the frame counts of all entries
}

// Only the files that exist take part in a merge: a missing one keeps its
// state, the job is named after the first file that exists, and a failure
// marks every file of the merge.
TEST(ConversionEngine, MergeMarksOnlyTheFilesThatTakePart) {
  Fixture f("echo \"Unknown encoder 'foo'\"\nexit 1\n");
  std::remove(f.source(1).c_str());
  ConversionEngine engine(f.list, f.settings, f.Services());
  engine.SetQueueOptions({true, "", true});
  f.RunQueue(engine);
  EXPECT_TRUE(f.States(1).empty());
  EXPECT_EQ(f.list.FindEntry(f.source(1), 1)->target, "");
  EXPECT_EQ(f.list.FindEntry(f.source(2), 1)->target, f.target(2));
  const EntryStatus error = EntryStatus::Error("Unknown encoder 'foo'");
  EXPECT_EQ(f.States(2),
            (std::vector<EntryStatus>{EntryState::kWaiting, EntryState::kConverting, error}));
  EXPECT_EQ(f.States(3), (std::vector<EntryStatus>{EntryState::kConverting, error}));
}

// Each run of the encoder front gets notes on the sources its script opens
// (the job's own, or every merged one), so that it need not read them again;
// a source that cannot be read has no note.
TEST(ConversionEngine, FrontRunsGetNotesOnTheirSources) {
  for (const bool merge : {false, true}) {
    SCOPED_TRACE(merge);
    Fixture f("cp \"$QS_SOURCE_NOTES\" \"$target.notes\"\necho data > \"$target\"\n");
    for (int i : {1, 2}) ASSERT_TRUE(test::MakeClip(f.source(i), 0.2));
    ConversionEngine engine(f.list, f.settings, f.Services());
    engine.SetQueueOptions({true, "", merge});
    f.RunQueue(engine);
    auto noted = [&](int job) {
      std::vector<std::string> paths;
      for (const auto& note : avs::ParseSourceNotes(test::ReadFile(f.target(job) + ".notes"))) {
        EXPECT_EQ(note.info.width, 160);
        EXPECT_EQ(note.identity, avs::SourceIdentity::Of(note.path));
        paths.push_back(note.path);
      }
      return paths;
    };
    if (merge) {
      EXPECT_EQ(noted(1), (std::vector<std::string>{f.source(1), f.source(2)}));
    } else {
      EXPECT_EQ(noted(1), std::vector<std::string>{f.source(1)});
      EXPECT_EQ(noted(2), std::vector<std::string>{f.source(2)});
      EXPECT_TRUE(noted(3).empty());
    }
  }
}

// The next job's sources are read ahead while a job encodes; a source that
// changes before its job starts is read again, never noted as it was.
TEST(ConversionEngine, ASourceChangedAfterItWasReadAheadIsReadAgain) {
  test::TempDir clips;
  const std::string wide = clips.File("wide.mkv");
  ASSERT_TRUE(test::MakeClip(wide, 0.2, 320, 240));
  // The first job's run replaces the second source once the reading ahead
  // has had time to end.
  Fixture f("case \"$target\" in *clip1_new.mp4) sleep 0.5; cp \"" + wide +
                "\" \"${target%clip1_new.mp4}clip2.avi\";; esac\n"
                "cp \"$QS_SOURCE_NOTES\" \"$target.notes\"\necho data > \"$target\"\n",
            "228", 2);
  for (int i : {1, 2}) ASSERT_TRUE(test::MakeClip(f.source(i), 0.2));
  ConversionEngine engine(f.list, f.settings, f.Services());
  engine.SetQueueOptions({true, "", false});
  f.RunQueue(engine);
  const auto notes = avs::ParseSourceNotes(test::ReadFile(f.target(2) + ".notes"));
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].info.width, 320);
  EXPECT_EQ(notes[0].identity, avs::SourceIdentity::Of(f.source(2)));
}

TEST(ConversionEngine, MergeWithAnEmptyListDoesNothing) {
  Fixture f(kWritesTarget, "1", 0);
  ConversionEngine engine(f.list, f.settings, f.Services());
  engine.SetQueueOptions({true, "", true});
  engine.Start(f.preset);
  EXPECT_EQ(engine.progress().state, QueueState::kIdle);
  EXPECT_TRUE(engine.jobs().empty());
}

TEST(ConversionEngine, TrimmedFileCountsItsEditedFrames) {
  Fixture f(kWritesTarget, "1000", 1);
  auto edit = std::make_unique<cl_Filter>();
  edit->kind = FilterKind::kEdit;
  edit->begin_frame = 100;
  edit->end_frame = 199;
  AppendFilter(*f.list.FindEntry(f.source(1), 1)->file, std::move(edit));
  ConversionEngine engine(f.list, f.settings, f.Services());
  std::int64_t total = 0;
  QObject::connect(&engine, &ConversionEngine::progressChanged,
                   [&](const QueueProgress& p) { total = std::max(total, p.total_frames); });
  f.RunQueue(engine);
  EXPECT_EQ(total, 100);
}

// A failed run never ends "Complete"; the queue goes on with the next job.
TEST(ConversionEngine, FailedRunsGiveAnErrorStateAndTheQueueGoesOn) {
  struct Case {
    const char* name;
    std::string body;
    std::string reason;
  } cases[] = {
      {"error pattern",
       "echo '[mpeg4] maybe incorrect parameters such as bit_rate, rate, width "
       "or height'\necho data > \"$target\"\nexit 1\n",
       kIncorrectParametersReason},
      {"non-zero exit",
       "printf 'frame=  1 q=1\\r'\necho \"Unknown encoder 'foo'\"\n"
       "printf 'frame=  2 q=1\\r\\n'\nexit 1\n",
       "Unknown encoder 'foo'"},
      {"silent non-zero exit", "exit 7\n", "encoder exited with status 7"},
      {"killed", "kill -9 $$\n", "encoder ended by Killed"},
      {"no output", "echo done\n", "no output file was written"},
      {"empty output", ": > \"$target\"\n", "the output file is empty"},
  };
  for (const auto& c : cases) {
    Fixture f(c.body, "228", 2);
    ConversionEngine engine(f.list, f.settings, f.Services());
    f.RunQueue(engine);
    for (int i = 1; i <= 2; ++i) {
      EXPECT_EQ(f.States(i),
                (std::vector<EntryStatus>{EntryState::kWaiting, EntryState::kConverting,
                                          EntryStatus::Error(c.reason)}))
          << c.name << " " << i;
    }
  }
}

// A run that shows no life for the stall timeout is stopped with the reason
// and the queue goes on; one that keeps printing is never taken for a stall.
TEST(ConversionEngine, StalledRunsAreStoppedAndTheQueueGoesOn) {
  const std::string lively =
      "for i in 1 2 3 4 5 6 7 8; do printf 'frame= %d q=1\\r' $i; sleep 0.25; done\n"
      "echo data > \"$target\"\n";
  Fixture f("case \"$target\" in *clip1*) sleep 60;; esac\n" + lively, "228", 2);
  f.settings.stall_timeout_ms = 1000;
  ConversionEngine engine(f.list, f.settings, f.Services());
  f.RunQueue(engine);
  EXPECT_EQ(f.States(1), (std::vector<EntryStatus>{
                             EntryState::kWaiting, EntryState::kConverting,
                             EntryStatus::Error("encoder stalled (no progress for 1 s)")}));
  EXPECT_EQ(f.States(2), kCompleted);
  EXPECT_FALSE(std::filesystem::exists(f.target(1)));
}

// Output is no progress by itself: a hung FFmpeg repeating its last line, or
// a front whose pre-pass has stopped moving while it still shows how long it
// has been preparing, is stopped; a pre-pass whose bytes move is not.
TEST(ConversionEngine, OnlyRealProgressKeepsARunFromBeingStalled) {
  struct Case {
    const char* what;
    std::string body;
    EntryStatus status;
  } cases[] = {
      {"the same frame again",
       "while true; do printf 'frame=    1 fps=0.0 q=0.0 size=       0kB time=00:00:00.00 "
       "bitrate=N/A\\r'; sleep 0.1; done\n",
       EntryStatus::Error("encoder stalled (no progress for 1 s)")},
      {"the life line alone",
       "i=0; while true; do i=$((i+1)); echo \"Preparing the source: $i s\"; sleep 0.1; done\n",
       EntryStatus::Error("encoder stalled (no progress for 1 s)")},
      {"a pre-pass that stopped moving",
       "i=0; while true; do i=$((i+1)); "
       "echo \"Preparing the source: $i s, 4096 bytes read or written\"; sleep 0.1; done\n",
       EntryStatus::Error("encoder stalled (no progress for 1 s)")},
      {"a pre-pass that moves for longer than the timeout",
       "for i in 1 2 3 4 5 6 7 8 9 10 11 12; do "
       "echo \"Preparing the source: $i s, ${i}000 bytes read or written\"; sleep 0.2; done\n"
       "echo data > \"$target\"\n",
       EntryState::kComplete},
  };
  for (const Case& c : cases) {
    Fixture f(c.body, "228", 1);
    f.settings.stall_timeout_ms = 1000;
    ConversionEngine engine(f.list, f.settings, f.Services());
    f.RunQueue(engine);
    EXPECT_EQ(f.States(1),
              (std::vector<EntryStatus>{EntryState::kWaiting, EntryState::kConverting, c.status}))
        << c.what;
  }
}

// The machine may not sleep while jobs run: the lock is taken at Start,
// held through every job, and gone before the completion action runs and
// after a Stop. Without logind the queue converts all the same.
TEST(ConversionEngine, TheSleepInhibitorIsHeldExactlyWhileJobsRun) {
  for (const bool available : {true, false}) {
    SCOPED_TRACE(available ? "inhibitor available" : "no inhibitor");
    Fixture f(kWritesTarget, "228", 2);
    f.power.inhibit_available = available;
    ConversionEngine engine(f.list, f.settings, f.Services());
    std::vector<bool> held_at_job_start;
    bool held_at_completion = true;
    QObject::connect(&engine, &ConversionEngine::jobStarted,
                     [&](const JobPlan&) { held_at_job_start.push_back(f.power.inhibitor_held); });
    QObject::connect(&engine, &ConversionEngine::queueCompleted,
                     [&] { held_at_completion = f.power.inhibitor_held; });
    EXPECT_FALSE(f.power.inhibitor_held);
    f.RunQueue(engine);
    EXPECT_EQ(held_at_job_start, (std::vector<bool>{available, available}));
    EXPECT_FALSE(held_at_completion);
    EXPECT_FALSE(f.power.inhibitor_held);
    EXPECT_EQ(f.States(2), kCompleted);
    if (available) {
      EXPECT_EQ(f.power.inhibitor_who, "Qova Strandel");
      EXPECT_EQ(f.power.inhibitor_why, "Converting videos");
    }
  }
  // A Stop releases it too.
  Fixture f("sleep 30\n", "228", 2);
  ConversionEngine engine(f.list, f.settings, f.Services());
  QObject::connect(&engine, &ConversionEngine::jobStarted, [&](const JobPlan&) {
    EXPECT_TRUE(f.power.inhibitor_held);
    QTimer::singleShot(200, &engine, [&] { engine.Stop(); });
  });
  f.RunQueue(engine);
  EXPECT_FALSE(f.power.inhibitor_held);
}

// The encoder front writes a partial file named after its process id and
// removes it itself; when it is killed (by a signal, or after it shrugged a
// Stop off), the engine removes it. The file an earlier run left at the
// target stays either way.
TEST(ConversionEngine, PartialFilesOfKilledFrontsAreRemoved) {
  const std::string writes_partial =
      "partial=\"$(dirname \"$target\")/.$(basename \"${target%.*}\").partial-$$.mp4\"\n"
      "echo half > \"$partial\"\n";
  {
    Fixture f(writes_partial + "kill -9 $$\n", "228", 1);
    f.dir.Write("clip1_new.mp4", "earlier output");
    ConversionEngine engine(f.list, f.settings, f.Services());
    f.RunQueue(engine);
    EXPECT_EQ(f.States(1).back().state, EntryState::kError) << EntryStatusText(f.States(1).back());
    EXPECT_EQ(test::ReadFile(f.target(1)), "earlier output");
    EXPECT_EQ(test::HiddenFilesIn(f.dir.path()), "");
  }
  Fixture f("trap '' TERM\n" + writes_partial + "while true; do sleep 0.05; done\n", "228", 1);
  f.dir.Write("clip1_new.mp4", "earlier output");
  ConversionEngine engine(f.list, f.settings, f.Services());
  engine.Start(f.preset);
  ASSERT_TRUE(test::RunEventsUntil([&] { return !test::HiddenFilesIn(f.dir.path()).empty(); }, 20));
  engine.Stop();
  EXPECT_TRUE(
      test::RunEventsUntil([&] { return engine.progress().state == QueueState::kIdle; }, 5));
  EXPECT_EQ(test::ReadFile(f.target(1)), "earlier output");
  EXPECT_EQ(test::HiddenFilesIn(f.dir.path()), "");
}

// A front that ends well but leaves no output check behind (its request
// lost, or never written) has not had its output checked: the job is an
// error, the partial file goes, and the target keeps what it held.
TEST(ConversionEngine, AFrontRunWithoutItsOutputCheckIsAnError) {
  Fixture f(
      "partial=\"$(dirname \"$target\")/.$(basename \"${target%.*}\").partial-$$.mp4\"\n"
      "echo new > \"$partial\"\n",
      "228", 1);
  f.settings.hand_over_output_check = true;
  f.dir.Write("clip1_new.mp4", "earlier output");
  ConversionEngine engine(f.list, f.settings, f.Services());
  f.RunQueue(engine);
  EXPECT_EQ(f.States(1), (std::vector<EntryStatus>{
                             EntryState::kWaiting, EntryState::kConverting,
                             EntryStatus::Error("the encoder front handed over no output check")}));
  EXPECT_EQ(test::ReadFile(f.target(1)), "earlier output");
  EXPECT_EQ(test::HiddenFilesIn(f.dir.path()), "");
}

TEST(ConversionEngine, MissingEncoderDoesNotStallTheQueue) {
  Fixture f(kWritesTarget, "228", 2);
  f.settings.encoder_path = f.dir.path() + "/no/such/ffmpeg";
  ConversionEngine engine(f.list, f.settings, f.Services());
  f.RunQueue(engine);
  for (int i = 1; i <= 2; ++i) {
    const auto states = f.States(i);
    ASSERT_EQ(states.size(), 3u);
    EXPECT_EQ(states[2].state, EntryState::kError);
    EXPECT_TRUE(StartsWith(states[2].reason, kCouldNotExecute)) << states[2].reason;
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
  Fixture f(
      "case \"$target\" in *clip1_new.mp4) echo data > \"$target\"; exit 0;; esac\n"
      "sleep 60 &\necho $! > \"$target.child\"\nwait\n");
  ConversionEngine engine(f.list, f.settings, f.Services());
  int completed = 0, cancelled = 0;
  QObject::connect(&engine, &ConversionEngine::queueCompleted, [&] { ++completed; });
  QObject::connect(&engine, &ConversionEngine::queueCancelled, [&] { ++cancelled; });
  engine.Start(f.preset);
  ASSERT_TRUE(test::RunEventsUntil(
      [&] {
        return f.States(2).size() == 2 && engine.encoder_pid() > 0 &&
               !test::ReadFile(f.target(2) + ".child").empty();
      },
      20));
  const pid_t encoder = engine.encoder_pid();
  engine.Stop();
  EXPECT_EQ(cancelled, 1);
  EXPECT_EQ(f.States(1), kCompleted);
  EXPECT_EQ(f.States(2), (std::vector<EntryStatus>{EntryState::kWaiting, EntryState::kConverting,
                                                   EntryState::kCancelled}));
  EXPECT_EQ(f.States(3), (std::vector<EntryStatus>{EntryState::kWaiting, EntryState::kCancelled}));
  EXPECT_EQ(completed, 0);  // no completion action after Stop
  EXPECT_TRUE(engine.jobs().empty());
  EXPECT_EQ(StartStopCommand(engine.progress()), QueueCommand::kStart);
  EXPECT_NE(engine.progress().state, QueueState::kRunning);
  ASSERT_GT(encoder, 0);
  const pid_t child = static_cast<pid_t>(Int64Or(Trim(test::ReadFile(f.target(2) + ".child")), 0));
  ASSERT_GT(child, 0);
  // Stop returns at once; the queue is idle once the run has ended, and the
  // whole group is gone within the grace period.
  EXPECT_TRUE(
      test::RunEventsUntil([&] { return engine.progress().state == QueueState::kIdle; }, 5));
  EXPECT_TRUE(test::RunEventsUntil([&] { return ProcessGone(encoder) && ProcessGone(child); }, 5));
}

// Jobs at once (the command-line tool's --jobs): the first two start in one
// tick, each with its own script, the progress sums them, and the queue
// runs through to one completion.
TEST(ConversionEngine, SeveralJobsRunAtOnceEachWithItsOwnScript) {
  for (const bool reencoded : {false, true}) {
    SCOPED_TRACE(reencoded);
    Fixture f("echo \"$2\" > \"$target.script\"\n" + std::string(kWritesTarget));
    f.settings.parallel_jobs = 2;
    if (reencoded) {
      f.preset->format = OutputFormatCode::kWmv;
      f.reencoder.frames = 57;
      f.reencoder.linger_ms = 300;
    }
    ConversionEngine engine(f.list, f.settings, f.Services());
    int completed = 0, most_running = 0;
    QueueProgress two_running;
    QObject::connect(&engine, &ConversionEngine::queueCompleted, [&] { ++completed; });
    QObject::connect(&engine, &ConversionEngine::progressChanged, [&](const QueueProgress& p) {
      most_running = std::max(most_running, p.jobs_running);
      if (p.jobs_running == 2) two_running = p;
    });
    f.RunQueue(engine);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(most_running, 2);
    EXPECT_EQ(two_running.total_frames, 2 * 228);  // the sum of both jobs' frames
    EXPECT_TRUE(two_running.job_active);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(f.States(i), kCompleted) << i;
    EXPECT_EQ(engine.progress().state, QueueState::kIdle);
    EXPECT_EQ(engine.progress().jobs_running, 0);
    EXPECT_EQ(engine.progress().job_number, 3);
    if (!reencoded) {
      // The two first jobs ran side by side, so they had scripts of their own.
      std::set<std::string> scripts;
      for (int i = 1; i <= 2; ++i) scripts.insert(Trim(test::ReadFile(f.target(i) + ".script")));
      EXPECT_EQ(scripts,
                (std::set<std::string>{f.dir.path() + "/ds.avs", f.dir.path() + "/job2/ds.avs"}));
    }
  }
}

// Stop ends every running job, each in its own process group, and cancels
// the rest.
TEST(ConversionEngine, StopEndsEveryJobRunningAtOnce) {
  Fixture f("sleep 60 &\necho $! > \"$target.child\"\nwait\n");
  f.settings.parallel_jobs = 2;
  ConversionEngine engine(f.list, f.settings, f.Services());
  int cancelled = 0;
  QObject::connect(&engine, &ConversionEngine::queueCancelled, [&] { ++cancelled; });
  engine.Start(f.preset);
  auto child = [&](int i) {
    return static_cast<pid_t>(Int64Or(Trim(test::ReadFile(f.target(i) + ".child")), 0));
  };
  ASSERT_TRUE(test::RunEventsUntil([&] { return child(1) > 0 && child(2) > 0; }, 20));
  engine.Stop();
  EXPECT_EQ(cancelled, 1);
  const std::vector<EntryStatus> stopped = {EntryState::kWaiting, EntryState::kConverting,
                                            EntryState::kCancelled};
  EXPECT_EQ(f.States(1), stopped);
  EXPECT_EQ(f.States(2), stopped);
  EXPECT_EQ(f.States(3), (std::vector<EntryStatus>{EntryState::kWaiting, EntryState::kCancelled}));
  EXPECT_TRUE(engine.jobs().empty());
  EXPECT_TRUE(
      test::RunEventsUntil([&] { return engine.progress().state == QueueState::kIdle; }, 5));
  // A killed process may take a moment to be gone, more so on a busy machine.
  EXPECT_TRUE(
      test::RunEventsUntil([&] { return ProcessGone(child(1)) && ProcessGone(child(2)); }, 5));
  EXPECT_EQ(f.States(3).size(), 2u);  // nothing started after the Stop
}

TEST(ConversionEngine, AStoppedRunThatIsStillEndingNeverEndsTheNextRun) {
  // The encoder shrugs SIGTERM off for a while (until SIGKILL after the
  // grace); the next Start must wait for it and finish on its own run.
  Fixture f(kWritesTarget, "228", 1);
  f.settings.kill_grace_ms = 3000;
  const std::string log = f.dir.File("runs.log");
  // The first run logs "start" only once its trap is set.
  const std::string first_run = "trap 'sleep 0.3; echo end1 >> \"" + log +
                                "\"; exit 0' TERM\n: > '" + log + ".first'\n" + "echo start >> '" +
                                log + "'\nwhile true; do sleep 0.05; done\n";
  f.settings.encoder_path = FakeEncoder(
      f.dir, "if [ ! -e '" + log + ".first' ]; then\n" + first_run + "fi\n" + "echo start >> '" +
                 log + "'\necho data > \"$target\"\n" + "echo end >> '" + log + "'\n");
  ConversionEngine engine(f.list, f.settings, f.Services());
  // First run: stop it as soon as it runs, then start again at once.
  engine.Start(f.preset);
  ASSERT_TRUE(test::RunEventsUntil([&] { return !test::ReadFile(log).empty(); }, 10));
  ASSERT_EQ(test::ReadFile(log), "start\n");
  engine.Stop();
  // The stopped encoder takes its time: the queue says so until it is gone.
  EXPECT_EQ(engine.progress().state, QueueState::kStopping);
  EXPECT_EQ(StartStopCommand(engine.progress()), QueueCommand::kStart);
  f.RunQueue(engine);
  EXPECT_EQ(f.States(1).back(), EntryState::kComplete);
  EXPECT_EQ(test::ReadFile(log), "start\nend1\nstart\nend\n");
}

TEST(ConversionEngine, AStoppedRunEndsInIdleOnceItIsGone) {
  Fixture f(
      "trap 'sleep 0.3; exit 0' TERM\necho trapped > \"$target.trap\"\n"
      "while true; do sleep 0.05; done\n",
      "228", 1);
  ConversionEngine engine(f.list, f.settings, f.Services());
  std::vector<QueueState> states;
  QObject::connect(&engine, &ConversionEngine::progressChanged, [&](const QueueProgress& p) {
    if (states.empty() || states.back() != p.state) states.push_back(p.state);
  });
  engine.Start(f.preset);
  ASSERT_TRUE(
      test::RunEventsUntil([&] { return !test::ReadFile(f.target(1) + ".trap").empty(); }, 10));
  engine.Stop();
  ASSERT_TRUE(
      test::RunEventsUntil([&] { return engine.progress().state == QueueState::kIdle; }, 10));
  EXPECT_EQ(states, (std::vector<QueueState>{QueueState::kRunning, QueueState::kStopping,
                                             QueueState::kIdle}));
  EXPECT_EQ(f.States(1), (std::vector<EntryStatus>{EntryState::kWaiting, EntryState::kConverting,
                                                   EntryState::kCancelled}));
}

// AVI and Windows Media jobs go to the re-encoding component the engine was
// given; its events drive the same progress and job end.
TEST(ConversionEngine, ReencodedJobsCountFramesAndReportFailures) {
  Fixture f(kWritesTarget, "40", 2);
  f.preset->format = OutputFormatCode::kAvi;  // AVI
  f.preset->avi.video_codec = "Fake Video";
  f.preset->avi.audio_codec = "Missing Audio";
  f.reencoder.frames = 10;
  f.reencoder.linger_ms = 150;  // several progress ticks
  ConversionEngine engine(f.list, f.settings, f.Services());
  std::int64_t max_percent = 0;
  QObject::connect(&engine, &ConversionEngine::progressChanged,
                   [&](const QueueProgress& p) { max_percent = std::max(max_percent, p.percent); });
  f.RunQueue(engine);
  EXPECT_EQ(f.States(1), kCompleted);
  EXPECT_EQ(max_percent, 25);  // 10 of 40 frames
  ASSERT_EQ(f.reencoder.plans.size(), 2u);
  const reencoder::ReencodingSettings& s = f.reencoder.plans[0].settings;
  EXPECT_EQ(s.Reencoding_SourceVideoClip, f.dir.path() + "/ds.avs");
  EXPECT_EQ(s.Reencoding_NewVideoClip, f.source(1).substr(0, f.source(1).size() - 4) + "_new.avi");
  EXPECT_EQ(s.VideoCompressor, 0);
  EXPECT_EQ(s.AudioCompressor, -1);
  EXPECT_EQ(engine.active_converter(), ActiveConverter::kReencoder);

  Fixture g(kWritesTarget, "40", 1);
  g.preset->format = OutputFormatCode::kWmv;  // WMV
  g.reencoder.failure = "the disk is full";
  ConversionEngine failing(g.list, g.settings, g.Services());
  g.RunQueue(failing);
  EXPECT_EQ(g.States(1), (std::vector<EntryStatus>{EntryState::kWaiting, EntryState::kConverting,
                                                   EntryStatus::Error("the disk is full")}));
}

TEST(ConversionEngine, StopAsksTheReencoderToEnd) {
  Fixture f(kWritesTarget, "40", 2);
  f.preset->format = OutputFormatCode::kWmv;
  f.reencoder.hold = true;
  ConversionEngine engine(f.list, f.settings, f.Services());
  engine.Start(f.preset);
  ASSERT_TRUE(test::RunEventsUntil([&] { return f.States(1).size() == 2; }, 10));
  engine.Stop();
  EXPECT_EQ(f.reencoder.stops, 1);
  ASSERT_TRUE(
      test::RunEventsUntil([&] { return engine.progress().state == QueueState::kIdle; }, 10));
  EXPECT_EQ(f.States(1), (std::vector<EntryStatus>{EntryState::kWaiting, EntryState::kConverting,
                                                   EntryState::kCancelled}));
  EXPECT_EQ(f.States(2), (std::vector<EntryStatus>{EntryState::kWaiting, EntryState::kCancelled}));
}

TEST(ConversionEngine, AStoppedReencodingStillEndingIsWaitedForNotBlockedOn) {
  Fixture f(kWritesTarget, "40", 1);
  f.preset->format = OutputFormatCode::kWmv;
  f.reencoder.hold = true;
  f.reencoder.stop_linger_ms = 300;
  ConversionEngine engine(f.list, f.settings, f.Services());
  engine.Start(f.preset);
  ASSERT_TRUE(test::RunEventsUntil([&] { return f.reencoder.plans.size() == 1; }, 10));
  engine.Stop();
  EXPECT_EQ(engine.progress().state, QueueState::kStopping);
  // Start again at once: the second job waits for the first re-encoding's
  // end instead of destroying it while it works.
  f.reencoder.hold = false;
  f.RunQueue(engine);
  EXPECT_EQ(f.reencoder.plans.size(), 2u);
  EXPECT_FALSE(f.reencoder.destroyed_running);
  EXPECT_EQ(f.States(1).back(), EntryState::kComplete);
}

}  // namespace
}  // namespace qs
