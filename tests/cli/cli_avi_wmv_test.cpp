// qova-strandel-cli with AVI and WMV presets, as a user runs it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "presets/settings_file.h"
#include "reencoder/compressor_catalog.h"
#include "shared/text.h"
#include "support/media_fixtures.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

// Declared for the spawn below, which passes the test's own environment to the child behind one
// added entry.
extern char** environ;

namespace qs {
namespace {

namespace fs = std::filesystem;
// Plain concatenation, so QS_PROGRAM_DIR must end with a slash.
const std::string kCli = std::string(QS_PROGRAM_DIR) + "qova-strandel-cli";

// The machine's compressors, as the program lists them.
const reencoder::CompressorCatalog& Catalog() {
  // A function-local static, so the catalog is built once per test process on first use and then
  // shared by every test.
  static const auto catalog = reencoder::CompressorCatalog::FromFfmpeg();
  return *catalog;
}

// Finds the display name the program uses for an encoder id; an unlisted id records a non-fatal
// failure and yields an empty name, so the test goes on with a preset naming no compressor.
std::string CompressorName(reencoder::CompressorKind kind, const std::string& encoder) {
  for (const auto& e : Catalog().Entries(kind)) {
    if (e.encoder == encoder) return e.name;
  }
  ADD_FAILURE() << encoder << " is not listed";
  return "";
}

// Sound is fixed at mono, 16 bits and 22050 Hz, with the source's size and frame rate;
// AviPresetsConvertWithTheirCompressors checks the width, sample rate and channel count that
// follow from these.
cl_Conv_Preset Avi(const std::string& name, const std::string& video, const std::string& audio) {
  cl_Conv_Preset p;
  p.name = name;
  p.format = OutputFormatCode::kAvi;
  p.avi.video_codec = CompressorName(reencoder::CompressorKind::kVideo, video);
  p.avi.audio_codec = CompressorName(reencoder::CompressorKind::kAudio, audio);
  p.avi.framerate = "Original";
  p.avi.original_size = true;
  p.avi.audio_channels = 1;
  p.avi.audio_bps = 16;
  p.avi.audio_samplerate = 22050;
  return p;
}

// Which fields count depends on the profile type, as WmvPresetsOfEveryProfileKind shows: internal
// gives 320x240 from the profile name, custom gives 128x96 from width and height, and external
// takes its size from the profile file.
cl_Conv_Preset Wmv(const std::string& name, const std::string& type) {
  cl_Conv_Preset p;
  p.name = name;
  p.format = OutputFormatCode::kWmv;
  p.wmv.profile_type = type;
  p.wmv.profile_name = "Web video 320x240 (500 kbps)";
  p.wmv.video_bitrate = 400;
  p.wmv.audio_bitrate = 64;
  p.wmv.audio_channels = 1;
  p.wmv.video_quality = 70;
  p.wmv.width = 128;
  p.wmv.height = 96;
  return p;
}

class CliAviWmvTest : public ::testing::Test {
 protected:
  // Each test starts from a one-second 160x120 clip at 25 fps and a settings file holding all six
  // presets, which Convert hands to the program.
  void SetUp() override {
    ASSERT_TRUE(test::MakeClip(dir_.File("clip.mp4"), 1.0, 160, 120, "25", true));
    Settings settings;
    settings.presets.Append(Avi("avi mpeg4", "mpeg4", "mp2"));
    settings.presets.Append(Avi("avi msmpeg4", "msmpeg4", "pcm_s16le"));
    settings.presets.Append(Avi("avi mjpeg", "mjpeg", "mp2"));
    settings.presets.Append(Wmv("wmv internal", "internal"));
    cl_Conv_Preset external = Wmv("wmv external", "external");
    // Only one stream is configured and the external case expects no audio; its expected 10/1 rate
    // fits avgtimeperframe counted in 100 ns units: 1000000 × 100 ns is 0.1 s per frame.
    external.wmv.profile_file =
        dir_.Write("phone.prx",
                   "<profile name=\"phone\"><streamconfig "
                   "majortype=\"{73646976-0000-0010-8000-00AA00389B71}\" "
                   "bitrate=\"150000\"><videoinfoheader "
                   "avgtimeperframe=\"1000000\"><bitmapinfoheader biwidth=\"176\" "
                   "biheight=\"144\"/></videoinfoheader></streamconfig></profile>");
    settings.presets.Append(external);
    settings.presets.Append(Wmv("wmv custom", "custom"));
    settings_ = dir_.File("settings.xml");
    std::string error;
    ASSERT_TRUE(SaveSettings(settings_, settings, &error)) << error;
  }

  // With no --output-dir the target lands beside the clip as clip_new with the format's extension;
  // the loops probe that one name after every case, so each run must replace the previous case's
  // output.
  test::ProgramResult Convert(const std::string& preset) {
    return test::RunProgram(
        {kCli, "--settings", settings_, "--preset", preset, dir_.File("clip.mp4")});
  }

  // field is prefixed with stream= and stream is a selector such as v:0 or a:0.
  std::string Probe(const std::string& file, const std::string& stream, const std::string& field) {
    return test::ProbeField(dir_.File(file), stream, "stream=" + field);
  }

  test::TempDir dir_;
  std::string settings_;
};

TEST_F(CliAviWmvTest, AviPresetsConvertWithTheirCompressors) {
  struct Case {
    const char* preset;
    const char* video;
    const char* audio;
  } cases[] = {{"avi mpeg4", "mpeg4", "mp2"},
               {"avi msmpeg4", "msmpeg4v3", "pcm_s16le"},
               {"avi mjpeg", "mjpeg", "mp2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.preset);
    auto r = Convert(c.preset);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Complete"), std::string::npos) << r.out;
    // FFmpeg's msmpeg4 encoder is probed as msmpeg4v3, so the expected codec is not always the
    // encoder id passed to Avi.
    EXPECT_EQ(Probe("clip_new.avi", "v:0", "codec_name"), c.video);
    EXPECT_EQ(Probe("clip_new.avi", "v:0", "width"), "160");
    EXPECT_EQ(Probe("clip_new.avi", "a:0", "codec_name"), c.audio);
    EXPECT_EQ(Probe("clip_new.avi", "a:0", "sample_rate"), "22050");
    EXPECT_EQ(Probe("clip_new.avi", "a:0", "channels"), "1");
  }
}

TEST_F(CliAviWmvTest, WmvPresetsOfEveryProfileKind) {
  struct Case {
    const char* preset;
    const char* size;
    const char* rate;
    bool audio;
  } cases[] = {{"wmv internal", "320x240", "25/1", true},
               {"wmv external", "176x144", "10/1", false},
               {"wmv custom", "128x96", "25/1", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.preset);
    auto r = Convert(c.preset);
    EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
    // Every profile kind gives wmv2 video; only the audio differs, and a missing a:0 stream probes
    // as an empty string.
    EXPECT_EQ(Probe("clip_new.wmv", "v:0", "codec_name"), "wmv2");
    EXPECT_EQ(Probe("clip_new.wmv", "v:0", "width") + "x" + Probe("clip_new.wmv", "v:0", "height"),
              c.size);
    EXPECT_EQ(Probe("clip_new.wmv", "v:0", "r_frame_rate"), c.rate);
    EXPECT_EQ(Probe("clip_new.wmv", "a:0", "codec_name"), c.audio ? "wmav2" : "");
  }
}

TEST_F(CliAviWmvTest, ListsAreInTheComponentsOrder) {
  auto r = test::RunProgram({kCli, "--list-compressors"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The expected listing is built from the same catalog: one tab-separated line per entry, every
  // video compressor before every audio one, each kind in catalog order.
  std::string expected;
  const auto& catalog = Catalog();
  for (const auto& e : catalog.Entries(reencoder::CompressorKind::kVideo))
    expected += "video\t" + e.name + "\n";
  for (const auto& e : catalog.Entries(reencoder::CompressorKind::kAudio))
    expected += "audio\t" + e.name + "\n";
  EXPECT_EQ(r.out, expected);

  r = test::RunProgram({kCli, "--list-wmv-profiles"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "HD video 1280x720 (4 Mbps)\nStandard video 640x480 (1 Mbps)\n"
            "Web video 320x240 (500 kbps)\nWidescreen video 854x480 (2 Mbps)\n");
}

// Counts processes whose command line contains text; /proc entries not named by a number are
// skipped, and since arguments there are NUL-separated, a match may lie inside one argument or
// span two.
int ProcessesMentioning(const std::string& text) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    if (!ParseInt64(entry.path().filename().string())) continue;
    if (test::ReadFile(entry.path().string() + "/cmdline").find(text) != std::string::npos) ++count;
  }
  return count;
}

TEST_F(CliAviWmvTest, InterruptDuringAWmvJobCancelsItAndLeavesNothingRunning) {
  ASSERT_TRUE(test::MakeClip(dir_.File("long.mp4"), 4.0, 160, 120, "25", true));
  // FFmpeg in real time, so that the job is still running when interrupted.
  test::TempDir tools;
  // -re makes FFmpeg read its input at native rate, so the four-second clip keeps the job alive
  // for about four seconds.
  std::string slow = tools.Write("ffmpeg", "#!/bin/sh\n/usr/bin/ffmpeg -re \"$@\"\n");
  chmod(slow.c_str(), 0755);
  fs::create_symlink("/usr/bin/ffprobe", tools.File("ffprobe"));

  std::string out_file = dir_.File("cli.out");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output goes to cli.out, truncated first, and its standard error is
  // discarded.
  posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args = {kCli,       "--settings",   settings_,
                                   "--preset", "wmv internal", dir_.File("long.mp4")};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text = {"QS_SYSTEM_FFMPEG=" + slow};
  for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
  std::vector<char*> env;
  for (auto& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn does no PATH search, so argv[0] must be a full path, which kCli is.
  ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data()), 0);
  posix_spawn_file_actions_destroy(&actions);

  // Interrupt while the real-time FFmpeg (and its shell) runs; it writes a
  // partial file named after the target.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Polls every 50 ms, for up to 60 s, until some process's arguments mention long_new.
  while (std::chrono::steady_clock::now() < until && ProcessesMentioning("long_new") == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_GE(ProcessesMentioning("long_new"), 1);
  // Half a second more so that encoding is under way when the signal lands.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  kill(pid, SIGINT);
  int status = 0;
  waitpid(pid, &status, 0);
  std::string out = test::ReadFile(out_file);
  EXPECT_NE(out.find("Cancelled"), std::string::npos) << out;
  EXPECT_EQ(out.find("Complete"), std::string::npos) << out;
  EXPECT_EQ(ProcessesMentioning("long_new"), 0);
  // The run wrote a partial file, which is gone; nothing is at the target.
  EXPECT_EQ(test::HiddenFilesIn(dir_.path()), "");
  EXPECT_FALSE(fs::exists(dir_.File("long_new.wmv")));
}

}  // namespace
}  // namespace qs
