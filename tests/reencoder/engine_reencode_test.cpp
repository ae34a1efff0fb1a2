// The engine's set-up of the re-encoding component for AVI and WMV jobs.
#include "engine/engine_reencode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "support/media_fixtures.h"
#include "support/temp_dir.h"

namespace qs {
namespace {

using reencoder::CompressorKind;

// Built on first use and kept for the rest of the process; every test gets the same object, so
// compressor positions agree between tests.
const reencoder::CompressorCatalog& Catalog() {
  static const auto catalog = reencoder::CompressorCatalog::FromFfmpeg();
  return *catalog;
}

// Counts only an exact whole-line match; a line that merely contains `line` does not count.
bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Indents each line and ends it with a newline, so a failed expectation prints the whole
// description readably.
std::string Listed(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) text += "  " + l + "\n";
  return text;
}

class EngineReencodeTest : public ::testing::Test {
 protected:
  // Size is held as text, as an analysis would give it; 640x480 is what the original-size rules
  // read unless a test changes it. The job points at the fixture's own preset and file, so tests
  // change preset_ and file_, and each Lines() call plans again from their current values.
  EngineReencodeTest() : file_("/videos/clip.mp4") {
    file_.info.video.width = "640";
    file_.info.video.height = "480";
    job_.preset = &preset_;
    job_.file = &file_;
    job_.source_file = "/videos/clip.mp4";
    job_.target_file = "/videos/clip_new.wmv";
    job_.script_path = "/prog/ds.avs";
    job_.program_folder = "/prog/";
  }
  // Plans afresh on every call; the description is the list of "name = value" lines that the tests
  // compare.
  std::vector<std::string> Lines() { return PlanReencoding(job_, Catalog()).description; }
  std::unique_ptr<ReencodeSession> Start(ReencodeEvents events) {
    // Plans the job and passes the plan and the events to the component factory; the caller holds
    // the returned session.
    return ComponentReencoderFactory(Catalog())(PlanReencoding(job_, Catalog()), std::move(events));
  }

  cl_Conv_Preset preset_;
  cl_File file_;
  ReencodeJob job_;
};

TEST_F(EngineReencodeTest, CommonSettingsComeFirst) {
  preset_.format = OutputFormatCode::kWmv;
  auto lines = Lines();
  // Checked first because begin() + 11 below would run past the end of a shorter list.
  ASSERT_GE(lines.size(), 11u);
  std::vector<std::string> head(lines.begin(), lines.begin() + 11);
  // Start and stop are -1, both streams, both compressors and the frame grabber are on, and the
  // source is the script path rather than the media file; WMV output selects rm_ASF with the WMV
  // flag set to true.
  std::vector<std::string> expected = {"Reencoding_StartTime = -1",
                                       "Reencoding_StopTime = -1",
                                       "Reencoding_IncludeAudioStream = true",
                                       "Reencoding_IncludeVideoStream = true",
                                       "Reencoding_UseAudioCompressor = true",
                                       "Reencoding_UseVideoCompressor = true",
                                       "Reencoding_UseFrameGrabber = true",
                                       "Reencoding_SourceVideoClip = \"/prog/ds.avs\"",
                                       "Reencoding_NewVideoClip = \"/videos/clip_new.wmv\"",
                                       "Reencoding_Method = rm_ASF",
                                       "Reencoding_WMVOutput = true"};
  EXPECT_EQ(head, expected);
}

TEST_F(EngineReencodeTest, WmvProfileKinds) {
  preset_.format = OutputFormatCode::kWmv;
  // An "internal" name becomes program_folder + "wmv_profiles/" + name + ".prx", with brackets,
  // parentheses and spaces kept as they are; profile_file is ignored here.
  preset_.wmv.profile_type = "internal";
  preset_.wmv.profile_name = "My [HD] (v2) 640x480";
  preset_.wmv.profile_file = "/elsewhere/other.prx";
  EXPECT_TRUE(
      Has(Lines(), "ASFProfileFromCustomFile = \"/prog/wmv_profiles/My [HD] (v2) 640x480.prx\""))
      << Listed(Lines());
  // "external" uses profile_file exactly as given.
  preset_.wmv.profile_type = "external";
  EXPECT_TRUE(Has(Lines(), "ASFProfileFromCustomFile = \"/elsewhere/other.prx\""))
      << Listed(Lines());
  preset_.wmv.profile_type = "Internal";  // not exactly "internal": custom
  EXPECT_TRUE(Has(Lines(), "ASFProfileFromCustomFile = \"\"")) << Listed(Lines());
}

TEST_F(EngineReencodeTest, WmvCustomValuesAndSizeRules) {
  preset_.format = OutputFormatCode::kWmv;
  preset_.wmv.profile_type = "";  // empty counts as custom
  // Bitrates are given in kbps and come out multiplied by 1000: 2000 gives 2000000 and 192 gives
  // 192000.
  preset_.wmv.video_bitrate = 2000;
  preset_.wmv.audio_bitrate = 192;
  preset_.wmv.video_quality = 90;
  preset_.wmv.audio_channels = 2;
  // Not the original size, with width 0: both dimensions fall back to -1 even though a height of
  // 240 is set.
  preset_.wmv.original_size = false;
  preset_.wmv.width = 0;
  preset_.wmv.height = 240;
  auto lines = Lines();
  // The custom WMV values are the last eight lines, in this fixed order with height before width.
  std::vector<std::string> tail(lines.end() - 8, lines.end());
  std::vector<std::string> expected = {"ASFProfileFromCustomFile = \"\"",
                                       "ASFProfile = -1",
                                       "ASFAudioBitRate = 192000",
                                       "ASFAudioChannels = 2",
                                       "ASFVideoBitRate = 2000000",
                                       "ASFVideoQuality = 90",
                                       "ASFVideoHeight = -1",
                                       "ASFVideoWidth = -1"};
  EXPECT_EQ(tail, expected) << Listed(lines);

  struct Case {
    bool original;
    int width, height;
    const char* info_width;
    const char* info_height;
    int expect_width, expect_height;
  } cases[] = {
      {true, 0, 0, "640", "480", 640, 480},      {true, 320, 240, "640", "480", 640, 480},
      {true, 0, 0, "640", "n/a", -1, -1},        {true, 0, 0, "", "480", -1, -1},
      {false, 320, 240, "640", "480", 320, 240}, {false, 320, 0, "640", "480", -1, -1},
  };
  for (const auto& c : cases) {
    preset_.wmv.original_size = c.original;
    preset_.wmv.width = c.width;
    preset_.wmv.height = c.height;
    file_.info.video.width = c.info_width;
    file_.info.video.height = c.info_height;
    lines = Lines();
    // Height is the second-to-last line and width the last, as in the order checked above.
    EXPECT_EQ(lines[lines.size() - 2], "ASFVideoHeight = " + std::to_string(c.expect_height));
    EXPECT_EQ(lines[lines.size() - 1], "ASFVideoWidth = " + std::to_string(c.expect_width));
  }
}

TEST_F(EngineReencodeTest, AviCompressorsFrameRateAndAudioFormat) {
  const auto& catalog = Catalog();
  // Entries are indexed by position, and the description's compressor number is that position.
  const auto& video = catalog.Entries(CompressorKind::kVideo);
  const auto& audio = catalog.Entries(CompressorKind::kAudio);
  ASSERT_GE(video.size(), 3u);
  ASSERT_GE(audio.size(), 2u);
  preset_.format = OutputFormatCode::kAvi;
  preset_.avi.video_codec = video[2].name;
  // The uppercased name still finds index 2, so the name lookup ignores case; the description
  // prints the catalog's own spelling.
  for (char& ch : preset_.avi.video_codec)
    ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  preset_.avi.audio_codec = audio[1].name;
  // The text after the number is dropped, so "29.976 fps" gives FrameRate = 29.976.
  preset_.avi.framerate = "29.976 fps";
  preset_.avi.audio_channels = 2;
  preset_.avi.audio_bps = 16;
  // 44100 Hz, 16 bits and 2 channels select af_44100_16b_2ch; the line prints the enum name
  // together with its numeric value.
  preset_.avi.audio_samplerate = 44100;
  auto lines = Lines();
  EXPECT_TRUE(Has(lines, "Reencoding_Method = rm_AVI")) << Listed(lines);
  EXPECT_TRUE(Has(lines, "Reencoding_WMVOutput = false"));
  EXPECT_TRUE(Has(lines, "VideoCompressor = 2 (" + video[2].name + ")")) << Listed(lines);
  EXPECT_TRUE(Has(lines, "AudioCompressor = 1 (" + audio[1].name + ")")) << Listed(lines);
  EXPECT_TRUE(Has(lines, "FrameRate = 29.976"));
  EXPECT_TRUE(Has(lines, "AudioFormat = af_44100_16b_2ch (24)"));

  // "Original" gives FrameRate 0, which keeps the source rate.
  preset_.avi.framerate = "Original";
  preset_.avi.audio_samplerate = 24000;  // not a listed rate: the format stays the default
  // A name that is not in the catalog gives index -1 plus a warning line naming it, yet planning
  // still succeeds.
  preset_.avi.video_codec = "Not Installed Anywhere";
  lines = Lines();
  EXPECT_TRUE(Has(lines, "FrameRate = 0"));
  EXPECT_TRUE(Has(lines, "AudioFormat = af_default (0)"));
  EXPECT_TRUE(Has(lines, "VideoCompressor = -1 (not installed)"));
  EXPECT_TRUE(Has(lines, "The video compressor \"Not Installed Anywhere\" is not installed"))
      << Listed(lines);
}

// The events arrive on the component's worker thread.
struct Seen {
  std::mutex mutex;
  std::condition_variable changed;
  // Atomic because frame events are counted without the mutex.
  std::atomic<int> frames{0};
  std::vector<std::string> failures;
  // failures and completions are guarded by mutex.
  int completions = 0;
};

// The callbacks capture seen by reference, so seen must outlive the run's worker.
ReencodeEvents EventsFor(Seen& seen) {
  ReencodeEvents events;
  // Frame events only count; they take no lock and do not notify.
  events.frame = [&seen] { seen.frames.fetch_add(1); };
  events.failed = [&seen](const std::string& reason) {
    std::lock_guard lock(seen.mutex);
    seen.failures.push_back(reason);
  };
  // Only the completion notifies, so a waiter wakes on the completion alone.
  events.completed = [&seen] {
    std::lock_guard lock(seen.mutex);
    ++seen.completions;
    seen.changed.notify_all();
  };
  return events;
}

bool WaitForCompletion(Seen& seen) {
  std::unique_lock lock(seen.mutex);
  // Returns false after 60 s without a completion; once any completion has arrived, the extra
  // check fails a run that completed more than once.
  return seen.changed.wait_for(lock, std::chrono::seconds(60), [&] {
    return seen.completions > 0;
  }) && seen.completions == 1;
}

TEST_F(EngineReencodeTest, JobRunsAndReportsThroughTheEvents) {
  test::TempDir dir;
  // A 1-second 160x120 clip at "25" fps; a full run yields 25 frame events.
  ASSERT_TRUE(test::MakeClip(dir.File("clip.mp4"), 1.0, 160, 120, "25", true));
  // The job's source is this script, which reads the clip at fps=25.
  job_.script_path = dir.Write(
      "ds.avs", "DirectShowSource(\"" + dir.File("clip.mp4") + "\", fps=25).ConvertToYUY2\n");
  job_.target_file = dir.File("clip_new.wmv");
  file_.info.video.width = "120";  // as if analysed: the custom size follows it
  file_.info.video.height = "96";
  preset_.format = OutputFormatCode::kWmv;
  preset_.wmv.profile_type = "custom";
  // With original size on, the 120x96 file info decides the output size, even though the clip
  // itself is 160x120.
  preset_.wmv.original_size = true;
  preset_.wmv.video_bitrate = 300;
  preset_.wmv.audio_bitrate = 64;
  preset_.wmv.audio_channels = 1;
  preset_.wmv.video_quality = 50;
  Seen seen;
  auto session = Start(EventsFor(seen));
  ASSERT_NE(session, nullptr);
  ASSERT_TRUE(WaitForCompletion(seen));
  EXPECT_TRUE(seen.failures.empty()) << seen.failures.front();
  // One frame event per frame written: 1 s at 25 fps.
  EXPECT_EQ(seen.frames.load(), 25);
  // Custom WMV settings write wmv2 video.
  EXPECT_EQ(test::ProbeField(job_.target_file, "v:0", "stream=codec_name"), "wmv2");
  EXPECT_EQ(test::ProbeField(job_.target_file, "v:0", "stream=width"), "120");
  EXPECT_EQ(test::ProbeField(job_.target_file, "v:0", "stream=height"), "96");
  EXPECT_EQ(test::ProbeField(job_.target_file, "a:0", "stream=channels"), "1");

  // A compressor that is not installed: failed with its name, then completed.
  preset_.format = OutputFormatCode::kAvi;
  // The first audio entry exists, so only the video compressor is missing.
  preset_.avi.video_codec = "Missing Codec";
  preset_.avi.audio_codec = Catalog().Entries(CompressorKind::kAudio)[0].name;
  job_.target_file = dir.File("clip_new.avi");
  Seen failed;
  session = Start(EventsFor(failed));
  ASSERT_TRUE(WaitForCompletion(failed));
  ASSERT_EQ(failed.failures.size(), 1u);
  // Exactly one failure naming the compressor as the preset gave it, and no frames, because the
  // run ends before any encoding.
  EXPECT_EQ(failed.failures[0], "video compressor not installed: Missing Codec");
  EXPECT_EQ(failed.frames.load(), 0);
}

}  // namespace
}  // namespace qs
