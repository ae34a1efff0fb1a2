/*
 * Runs the re-encoding component end to end with the installed FFmpeg and checks the written files
 * with ffprobe. A test sets the component's public fields and callbacks, then calls
 * StartReencoding, which returns at once. A worker thread then sends log lines, frame numbers and
 * exactly one final outcome through the callbacks. StopReencoding or destroying the component ends
 * a run early. The suite shares one catalog and two generated clips, while each test gets a fresh
 * folder for scripts and targets. An Observed record is filled from the worker and read after the
 * completion arrives. Failure cases require that a target left by an earlier run stays unchanged
 * and that no hidden partial files remain. The progress parser and the argument quoting are tested
 * as well.
 */
#include "reencoder/reencoding_component.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "reencoder/wmv_profile_scan.h"
#include "shared/text.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"

namespace qs::reencoder {
namespace {

namespace fs = std::filesystem;

// Every process whose command line mentions `text`.
int ProcessesMentioning(const std::string& text) {
  // Numeric /proc entries are processes; cmdline separates arguments with NUL bytes, so a text
  // without NULs can only match inside one argument.
  int count = 0;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::string name = entry.path().filename().string();
    if (!ParseInt64(name)) continue;
    std::string cmdline = test::ReadFile(entry.path().string() + "/cmdline");
    if (cmdline.find(text) != std::string::npos) ++count;
  }
  return count;
}

// What a run delivered. The events arrive on the component's worker thread;
// the test thread waits for the completion and reads the rest after it.
struct Observed {
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<ReencodingOutcome> outcome;
  int completions = 0;
  // Frame events come from the worker without the mutex, so these two counters are atomic.
  std::atomic<std::int64_t> frame_events{0};
  std::atomic<std::int64_t> last_frame{0};
  std::vector<std::string> log;
  // Set when an event runs on the thread that created the component.
  bool events_on_owner_thread = false;
  bool event_after_completion = false;

  // Every locked event passes through here, so any event that arrives after a completion is
  // flagged.
  void Record(std::function<void()> change) {
    std::lock_guard lock(mutex);
    if (completions > 0) event_after_completion = true;
    change();
    changed.notify_all();
  }
  // Waits for the first completion; false after `seconds`.
  bool WaitForCompletion(int seconds = 60) {
    std::unique_lock lock(mutex);
    // True as soon as at least one completion has been recorded.
    return changed.wait_for(lock, std::chrono::seconds(seconds), [&] { return completions > 0; });
  }
};

class ComponentTest : public ::testing::Test {
 protected:
  // Built once for the suite: the catalog, and clips of 1 s and 4 s at 160x120 and 25 fps, which
  // give 25 and 100 frames.
  static void SetUpTestSuite() {
    catalog_ = CompressorCatalog::FromFfmpeg().release();
    clips_ = new test::TempDir;
    ASSERT_TRUE(test::MakeClip(clips_->File("clip.mp4"), 1.0, 160, 120, "25", true));
    ASSERT_TRUE(test::MakeClip(clips_->File("long.mp4"), 4.0, 160, 120, "25", true));
  }
  // Frees what SetUpTestSuite created through the raw static pointers.
  static void TearDownTestSuite() {
    delete catalog_;
    delete clips_;
  }

  // Each call rewrites ds.avs in this test's folder so that it points at one of the suite's clips.
  std::string Script(const std::string& clip) {
    return dir_.Write("ds.avs",
                      "DirectShowSource(\"" + clips_->File(clip) + "\", fps=25).ConvertToYUY2\n");
  }

  std::unique_ptr<ReencodingComponent> Make(Observed& seen, const std::string& target,
                                            const std::string& clip = "clip.mp4") {
    auto c = std::make_unique<ReencodingComponent>(*catalog_);
    c->Reencoding_SourceVideoClip = Script(clip);
    c->Reencoding_NewVideoClip = target;
    // The test thread's id, so the callbacks can tell whether they ran on it.
    const std::thread::id owner = std::this_thread::get_id();
    // The frame callback bypasses Record: it only counts and keeps the last number, so it is not
    // checked against the completion.
    c->OnFrameOverlayUsingDC = [&seen](std::int64_t n) {
      seen.frame_events.fetch_add(1);
      seen.last_frame.store(n);
    };
    c->OnLog = [&seen, owner](const std::string& text) {
      seen.Record([&] {
        seen.log.push_back(text);
        if (std::this_thread::get_id() == owner) seen.events_on_owner_thread = true;
      });
    };
    // The outcome is copied under the mutex; tests read it only after WaitForCompletion.
    c->OnReencodingCompleted = [&seen, owner](const ReencodingOutcome& o) {
      seen.Record([&] {
        seen.outcome = o;
        ++seen.completions;
        if (std::this_thread::get_id() == owner) seen.events_on_owner_thread = true;
      });
    };
    return c;
  }

  // Starts, waits for the completion and for the worker's end.
  void Run(ReencodingComponent& c, Observed& seen) {
    ASSERT_TRUE(c.StartReencoding());
    ASSERT_TRUE(seen.WaitForCompletion());
    // The component must already report that it is not running by the time its completion arrives.
    EXPECT_FALSE(c.IsReencoding());
    EXPECT_EQ(seen.completions, 1);
    EXPECT_FALSE(seen.events_on_owner_thread);  // plain calls from the worker
    EXPECT_FALSE(seen.event_after_completion);
  }
  // Polls `done` for up to `seconds`.
  template <typename Done>
  static bool WaitFor(Done done, int seconds = 60) {
    // Checks every 10 ms until done() is true or the time runs out.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  static int VideoIndex(const std::string& encoder) {
    return IndexOf(CompressorKind::kVideo, encoder);
  }
  static int AudioIndex(const std::string& encoder) {
    return IndexOf(CompressorKind::kAudio, encoder);
  }
  // Looks entries up by encoder rather than display name; a missing encoder fails the test and
  // returns -1, which the component then treats as not installed.
  static int IndexOf(CompressorKind kind, const std::string& encoder) {
    const auto& entries = catalog_->Entries(kind);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].encoder == encoder) return static_cast<int>(i);
    }
    ADD_FAILURE() << encoder << " is not listed";
    return -1;
  }

  std::string Probe(const std::string& path, const std::string& stream, const std::string& field) {
    return test::ProbeField(path, stream, "stream=" + field);
  }

  static CompressorCatalog* catalog_;
  static test::TempDir* clips_;
  test::TempDir dir_;
};

CompressorCatalog* ComponentTest::catalog_ = nullptr;
test::TempDir* ComponentTest::clips_ = nullptr;

TEST_F(ComponentTest, AviWithDifferentCompressorsAndAudioFormats) {
  struct Case {
    const char* video;
    const char* audio;
    const char* video_codec;  // as ffprobe names what was written
    const char* audio_codec;
    double frame_rate;
    AudioFormat format;
    const char* rate;  // expected r_frame_rate
    const char* sample_rate;
    const char* channels;
    // 25 frames at the clip's own rate, and 15 when FrameRate is 15 over the 1-second clip.
    int frames;
  } cases[] = {
      {"mpeg4", "mp2", "mpeg4", "mp2", 0, af_default, "25/1", "44100", "1", 25},
      {"msmpeg4", "pcm_s16le", "msmpeg4v3", "pcm_s16le", 0, af_22050_16b_2ch, "25/1", "22050", "2",
       25},
      {"mjpeg", "pcm_u8", "mjpeg", "pcm_u8", 15, af_11025_8b_1ch, "15/1", "11025", "1", 15},
      {"libx264", "libmp3lame", "h264", "mp3", 0, af_44100_16b_2ch, "25/1", "44100", "2", 25},
  };
  // af_default keeps the clip's 44100 Hz mono audio, and msmpeg4 output reads back as msmpeg4v3.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.video) + " + " + c.audio);
    Observed seen;
    std::string target = dir_.File(std::string(c.video) + "_new.avi");
    auto component = Make(seen, target);
    component->VideoCompressor = VideoIndex(c.video);
    component->AudioCompressor = AudioIndex(c.audio);
    // 0 keeps the source frame rate.
    component->FrameRate = c.frame_rate;
    component->AudioFormat = c.format;
    Run(*component, seen);
    ASSERT_TRUE(seen.outcome->success) << seen.outcome->message;
    EXPECT_EQ(test::ProbeField(target, "v:0", "format=format_name"), "avi");
    EXPECT_EQ(Probe(target, "v:0", "codec_name"), c.video_codec);
    EXPECT_EQ(Probe(target, "v:0", "width"), "160");
    EXPECT_EQ(Probe(target, "v:0", "height"), "120");
    EXPECT_EQ(Probe(target, "v:0", "r_frame_rate"), c.rate);
    EXPECT_EQ(Probe(target, "a:0", "codec_name"), c.audio_codec);
    EXPECT_EQ(Probe(target, "a:0", "sample_rate"), c.sample_rate);
    EXPECT_EQ(Probe(target, "a:0", "channels"), c.channels);
    // One frame event per frame written, numbered from 1.
    EXPECT_EQ(seen.outcome->frames, c.frames);
    EXPECT_EQ(seen.frame_events.load(), c.frames);
    // Numbered from 1, so the last frame number equals the frame count.
    EXPECT_EQ(seen.last_frame.load(), c.frames);
    EXPECT_EQ(component->FramesReencoded(), c.frames);
  }
}

TEST_F(ComponentTest, SessionSettingsOfACompressorApplyToLaterJobs) {
  std::string error;
  // Settings are keyed by the entry's display name, which is found here through its encoder.
  const std::string name = catalog_->Entries(CompressorKind::kVideo)[VideoIndex("mpeg4")].name;
  ASSERT_TRUE(
      catalog_->SetCompressorSetting(CompressorKind::kVideo, name, "mpeg_quant", "1", error))
      << error;
  Observed seen;
  auto component = Make(seen, dir_.File("quant_new.avi"));
  component->VideoCompressor = VideoIndex("mpeg4");
  component->AudioCompressor = AudioIndex("mp2");
  Run(*component, seen);
  // Cleared before the ASSERT below, which could return early; the catalog is shared by the suite,
  // so a leftover setting would reach later tests.
  catalog_->ClearCompressorSettings(CompressorKind::kVideo, name);
  ASSERT_TRUE(seen.outcome->success) << seen.outcome->message;
  // The logged command line shows the setting as -mpeg_quant:v 1.
  EXPECT_TRUE(std::any_of(seen.log.begin(), seen.log.end(), [](const std::string& line) {
    return line.find("-mpeg_quant:v 1") != std::string::npos;
  }));
}

TEST_F(ComponentTest, WmvFromInternalExternalAndCustomSettings) {
  test::TempDir profiles;
  // A profile of the kind Windows tools write: UTF-16 with a byte-order mark.
  std::string xml =
      "<profile name=\"QCIF\"><streamconfig majortype=\"{73647561-0000-0010-8000-00AA00389B71}\" "
      "bitrate=\"32000\">"
      "<wmmediatype><waveformatex nChannels=\"1\" "
      "nSamplesPerSec=\"22050\"/></wmmediatype></streamconfig>"
      "<streamconfig majortype=\"{73646976-0000-0010-8000-00AA00389B71}\" "
      "bitrate=\"200000\"><wmmediatype>"
      "<videoinfoheader avgtimeperframe=\"666667\"><bitmapinfoheader biwidth=\"176\" "
      "biheight=\"144\"/>"
      "</videoinfoheader></wmmediatype></streamconfig></profile>";
  std::string utf16 = "\xFF\xFE";
  // Each byte followed by a zero byte, after the FF FE mark, gives little-endian UTF-16 for this
  // ASCII text.
  for (char ch : xml) utf16 += std::string{ch, '\0'};
  std::string external = profiles.Write("my profile.prx", utf16);

  struct Case {
    const char* label;
    std::string profile;  // empty: custom values
    // Read only when profile is empty.
    int custom_width, custom_height, custom_channels;
    const char* width;
    const char* height;
    const char* rate;
    const char* sample_rate;
    const char* channels;
  } cases[] = {
      {"internal", InternalProfilePath(QS_PROGRAM_DIR, "Web video 320x240 (500 kbps)"), 0, 0, 0,
       "320", "240", "25/1", "44100", "2"},
      {"external", external, 0, 0, 0, "176", "144", "15/1", "22050", "1"},
      {"custom, no size", "", -1, -1, 1, "160", "120", "25/1", "44100", "1"},
      {"custom, 240x180", "", 240, 180, 2, "240", "180", "25/1", "44100", "2"},
  };
  // The internal profile gives 320x240, 25 fps and 44100 Hz stereo; the external file gives the
  // values in its XML; a custom size of -1 keeps the clip's 160x120.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Observed seen;
    std::string target = dir_.File(std::string(c.label) + "_new.wmv");
    auto component = Make(seen, target);
    component->Reencoding_Method = rm_ASF;
    component->Reencoding_WMVOutput = true;
    component->ASFProfileFromCustomFile = c.profile;
    if (c.profile.empty()) {
      // ASFProfile -1 together with an empty file path selects the custom values.
      component->ASFProfile = -1;
      component->ASFAudioBitRate = 96000;
      component->ASFAudioChannels = c.custom_channels;
      component->ASFVideoBitRate = 800000;
      component->ASFVideoQuality = 90;
      component->ASFVideoHeight = c.custom_height;
      component->ASFVideoWidth = c.custom_width;
    }
    Run(*component, seen);
    ASSERT_TRUE(seen.outcome->success) << seen.outcome->message;
    EXPECT_EQ(test::ProbeField(target, "v:0", "format=format_name"), "asf");
    EXPECT_EQ(Probe(target, "v:0", "codec_name"), "wmv2");
    EXPECT_EQ(Probe(target, "v:0", "width"), c.width);
    EXPECT_EQ(Probe(target, "v:0", "height"), c.height);
    EXPECT_EQ(Probe(target, "v:0", "r_frame_rate"), c.rate);
    EXPECT_EQ(Probe(target, "a:0", "codec_name"), "wmav2");
    EXPECT_EQ(Probe(target, "a:0", "sample_rate"), c.sample_rate);
    EXPECT_EQ(Probe(target, "a:0", "channels"), c.channels);
    EXPECT_GT(seen.frame_events.load(), 0);
  }
}

TEST_F(ComponentTest, ProblemsEndTheRunWithAReason) {
  test::TempDir other;
  std::string bad_script = other.Write("bad.avs", "NoSuchFunction(1)\n");
  // A download cut off halfway: its header still claims 4 s.
  const std::string cut = other.File("cut.mkv");
  ASSERT_TRUE(test::MakeClip(cut, 4.0));
  // Halving the file keeps the header, with its 4-second length, but drops half of the data.
  fs::resize_file(cut, fs::file_size(cut) / 2);
  std::string cut_script =
      other.Write("cut.avs", "DirectShowSource(\"" + cut + "\", fps=25).ConvertToYUY2\n");
  struct Case {
    const char* label;
    std::function<void(ReencodingComponent&)> setup;
    // Text the outcome message must contain. Setting only one compressor leaves the other at the
    // component's default, which these cases expect to be reported as not installed. An empty
    // reason matches any message, so the missing-ffmpeg case only requires a non-empty one.
    const char* reason;
  } cases[] = {
      {"video compressor missing", [](ReencodingComponent& c) { c.AudioCompressor = 0; },
       "not installed"},
      {"audio compressor missing", [](ReencodingComponent& c) { c.VideoCompressor = 0; },
       "not installed"},
      {"profile missing",
       [&](ReencodingComponent& c) {
         c.Reencoding_Method = rm_ASF;
         // The error must name the missing profile path as given.
         c.ASFProfileFromCustomFile = other.File("Clip.PRX.prx");
       },
       "Clip.PRX.prx"},
      {"script error",
       [&](ReencodingComponent& c) {
         c.VideoCompressor = c.AudioCompressor = 0;
         c.Reencoding_SourceVideoClip = bad_script;
       },
       "NoSuchFunction"},
      {"ffmpeg missing",
       [&](ReencodingComponent& c) {
         c.VideoCompressor = VideoIndex("mpeg4");
         c.AudioCompressor = AudioIndex("mp2");
         c.ffmpeg_path = other.File("no-ffmpeg");
       },
       ""},
      {"encoder refuses the input",  // H.261 takes only 176x144 and 352x288
       [&](ReencodingComponent& c) {
         // 160x120 is not a size H.261 accepts, so FFmpeg fails and the message names the encoder.
         c.VideoCompressor = VideoIndex("h261");
         c.AudioCompressor = AudioIndex("mp2");
       },
       "h261"},
      {"output shorter than the source claims",
       [&](ReencodingComponent& c) {
         c.VideoCompressor = VideoIndex("mpeg4");
         c.AudioCompressor = AudioIndex("mp2");
         // The component compares the output's length with the 4 s the source claims.
         c.Reencoding_SourceVideoClip = cut_script;
       },
       "expected 4.0 s (the source may be damaged)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Observed seen;
    // What an earlier run left at the target outlives a failed one.
    std::string target = dir_.Write("failed_new.avi", "earlier output");
    auto component = Make(seen, target);
    c.setup(*component);
    // Even a failed run must deliver exactly one completion, from the worker.
    Run(*component, seen);
    ASSERT_TRUE(seen.outcome);
    EXPECT_FALSE(seen.outcome->success);
    EXPECT_FALSE(seen.outcome->cancelled);
    EXPECT_FALSE(seen.outcome->message.empty());
    EXPECT_NE(seen.outcome->message.find(c.reason), std::string::npos) << seen.outcome->message;
    // The reason is in the log too.
    EXPECT_TRUE(std::any_of(seen.log.begin(), seen.log.end(), [&](const std::string& line) {
      return line.find(seen.outcome->message) != std::string::npos;
    }));
    // A failed run leaves the earlier file untouched and no hidden leftovers.
    EXPECT_EQ(test::ReadFile(target), "earlier output");
    EXPECT_EQ(test::HiddenFilesIn(dir_.path()), "");
  }
}

// Runs FFmpeg in real time behind a shell, so the run is slow enough to be
// stopped and the shell shows that the whole process group ends.
std::string SlowFfmpeg(const test::TempDir& dir) {
  // Without exec, FFmpeg runs as a child of the shell; -re reads the input at its own rate, so the
  // 4-second clip takes about 4 s.
  std::string path = dir.Write("ffmpeg", "#!/bin/sh\n/usr/bin/ffmpeg -re \"$@\"\n");
  // Made executable so that it can be started through ffmpeg_path.
  chmod(path.c_str(), 0755);
  // Puts ffprobe in the same folder as the wrapper.
  fs::create_symlink("/usr/bin/ffprobe", dir.File("ffprobe"));
  return path;
}

TEST_F(ComponentTest, StopEndsAWmvRunAndLeavesNothingRunning) {
  test::TempDir tools;
  Observed seen;
  std::string target = dir_.Write("stopped_marker_new.wmv", "earlier output");
  auto component = Make(seen, target, "long.mp4");
  component->ffmpeg_path = SlowFfmpeg(tools);
  component->Reencoding_Method = rm_ASF;
  ASSERT_TRUE(component->StartReencoding());
  EXPECT_FALSE(component->StartReencoding());  // one re-encoding at a time
  // Stops only after frames have been written, so the stop lands in the middle of the run.
  ASSERT_TRUE(WaitFor([&] { return component->FramesReencoded() > 0; }));
  component->StopReencoding();
  ASSERT_TRUE(seen.WaitForCompletion(20));
  // A stopped run is cancelled rather than successful, and it wrote fewer than the long clip's 100
  // frames.
  EXPECT_TRUE(seen.outcome->cancelled);
  EXPECT_FALSE(seen.outcome->success);
  EXPECT_LT(seen.outcome->frames, 100);
  // The run wrote a partial file named after the target, not the target.
  EXPECT_EQ(ProcessesMentioning("stopped_marker_new"), 0);
  EXPECT_EQ(test::ReadFile(target), "earlier output");
  EXPECT_EQ(test::HiddenFilesIn(dir_.path()), "");
}

TEST_F(ComponentTest, DestroyingARunningInstanceEndsItsWork) {
  test::TempDir tools;
  Observed seen;
  std::string target = dir_.File("destroyed_marker_new.avi");
  auto component = Make(seen, target, "long.mp4");
  component->ffmpeg_path = SlowFfmpeg(tools);
  component->VideoCompressor = VideoIndex("mpeg4");
  component->AudioCompressor = AudioIndex("mp2");
  ASSERT_TRUE(component->StartReencoding());
  ASSERT_TRUE(WaitFor([&] { return component->FramesReencoded() > 0; }));
  // The destructor must end the running process group and the worker before it returns.
  component.reset();
  EXPECT_EQ(ProcessesMentioning("destroyed_marker_new"), 0);
  // The target did not exist before the run, so nothing may appear there.
  EXPECT_FALSE(fs::exists(target));
  EXPECT_EQ(test::HiddenFilesIn(dir_.path()), "");
  // The run ended before the destructor returned, and said so once.
  std::lock_guard lock(seen.mutex);
  EXPECT_EQ(seen.completions, 1);
  EXPECT_TRUE(seen.outcome->cancelled);
}

TEST_F(ComponentTest, ASettingsProblemIsReportedFromTheWorkerToo) {
  Observed seen;
  auto component = Make(seen, dir_.File("no_compressor_new.avi"));
  // 999 is past every entry; the problem arrives as a completion from the worker, and
  // StartReencoding still succeeds.
  component->VideoCompressor = 999;
  Run(*component, seen);
  EXPECT_FALSE(seen.outcome->success);
  EXPECT_FALSE(seen.log.empty());
  // The instance can run again once the previous run has ended.
  Observed again;
  // Only the completion callback is replaced; log lines still go into seen.
  component->OnReencodingCompleted = [&](const ReencodingOutcome& o) {
    again.Record([&] {
      again.outcome = o;
      ++again.completions;
    });
  };
  component->VideoCompressor = VideoIndex("mpeg4");
  component->AudioCompressor = AudioIndex("mp2");
  ASSERT_TRUE(component->StartReencoding());
  ASSERT_TRUE(again.WaitForCompletion());
  EXPECT_TRUE(again.outcome->success) << again.outcome->message;
}

TEST(ProgressReader, CountsFramesFromProgressBlocksSplitAnywhere) {
  ProgressReader reader;
  reader.Feed("frame=1");
  EXPECT_EQ(reader.frames(), 0);  // the line is not complete yet
  // "2\n" completes frame=12, while "fra" waits for the rest of its line.
  reader.Feed("2\nfps=0.0\nprogress=continue\nfra");
  EXPECT_EQ(reader.frames(), 12);
  // frame=garbage leaves the count at 30; progress=end marks the reader as ended.
  reader.Feed("me=30\nframe=garbage\nprogress=end\n");
  EXPECT_EQ(reader.frames(), 30);
  EXPECT_TRUE(reader.ended());
}

TEST(RenderArguments, QuotesWhatNeedsIt) {
  // Arguments with spaces or quotes are wrapped in double quotes, with inner quotes escaped by a
  // backslash; an empty argument becomes "" so it still counts as one.
  EXPECT_EQ(RenderArguments({"/usr/bin/ffmpeg", "-i", "/a b/c\"d.avs", ""}),
            "/usr/bin/ffmpeg -i \"/a b/c\\\"d.avs\" \"\"");
}

}  // namespace
}  // namespace qs::reencoder
