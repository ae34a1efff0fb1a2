/*
 * Checks how WMV profile files are found, named and read. ScanWmvProfiles walks a folder tree and
 * turns each matching file name into a profile name through ProfileNameFromFileName, and
 * InternalProfilePath builds the path back from such a name. ParseWmvProfile and
 * ReadWmvProfileFile fill a WmvProfile from the profile's XML, and when they return false they
 * give a reason in the error string. The shipped-profile test ties these together: every name the
 * scan lists must map to a path the reader accepts.
 */
#include "reencoder/wmv_profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "reencoder/wmv_profile_scan.h"
#include "support/temp_dir.h"

namespace qs::reencoder {
namespace {

namespace fs = std::filesystem;

// Every lower-case ".prx" is removed in a single pass, not only a trailing one. So "x.prxy.prx"
// gives "xy", and "..prxprx" gives ".prx": the match at index 1 is cut, and the leftover "." and
// "prx" join into a new ".prx" that is not removed again.
TEST(WmvProfileScan, NameRemovesEveryLowerCaseExtension) {
  struct Case {
    const char* file;
    const char* name;
  } cases[] = {
      {"Clip.prx", "Clip"}, {"Clip.PRX", "Clip.PRX"}, {"a.prx.prx", "a"},
      {"x.prxy.prx", "xy"}, {"..prxprx", ".prx"},     {"My [HD] (2).prx", "My [HD] (2)"},
      {".prx", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ProfileNameFromFileName(c.file), c.name) << c.file;
}

// Top-level names come first in byte order, then each subfolder's contents in folder order
// ("folder.prx" before "sub"), so "deep" precedes "inner". A folder whose name matches is itself
// listed, a read-only file still counts, and a missing root gives an empty list rather than
// failing.
TEST(WmvProfileScan, FindsEveryMatchRecursivelyInAStableOrder) {
  test::TempDir dir;
  for (const char* name : {"b.prx", "a (1) [x].prx", ".hidden.prx", "Clip.PRX", "x.prx.prx",
                           "not.txt", "readonly.prx"}) {
    dir.Write(name, "<profile/>");
  }
  chmod(dir.File("readonly.prx").c_str(), 0444);
  fs::create_directories(dir.File("sub"));
  dir.Write("sub/inner.prx", "");
  fs::create_directories(dir.File("folder.prx"));  // a folder whose name matches
  dir.Write("folder.prx/deep.prx", "");
  // The link points back at the root, so following it would list everything again or never end.
  fs::create_directory_symlink(dir.path(), dir.File("sub/loop"));  // must not be followed

  std::vector<std::string> expected = {".hidden",  "Clip.PRX", "a (1) [x]", "b",    "folder",
                                       "readonly", "x",        "deep",      "inner"};
  EXPECT_EQ(ScanWmvProfiles(dir.path()), expected);
  EXPECT_TRUE(ScanWmvProfiles(dir.File("missing")).empty());
}

// The name is used as it stands, with nothing stripped, so "Clip.PRX" gains a second extension and
// maps back to "Clip.PRX" through ProfileNameFromFileName.
TEST(WmvProfileScan, InternalPathKeepsTheNameUnchanged) {
  EXPECT_EQ(InternalProfilePath("/opt/qs/", "My [HD] (v2) 640x480"),
            "/opt/qs/wmv_profiles/My [HD] (v2) 640x480.prx");
  EXPECT_EQ(InternalProfilePath("/opt/qs/", "Clip.PRX"), "/opt/qs/wmv_profiles/Clip.PRX.prx");
}

TEST(WmvProfile, ShippedProfilesDescribeWhatTheirNamesSay) {
  struct Case {
    const char* name;
    int width, height;
    std::int64_t video_bitrate, audio_bitrate;
    int sample_rate;
  } cases[] = {
      {"Web video 320x240 (500 kbps)", 320, 240, 500000, 64000, 44100},
      {"Standard video 640x480 (1 Mbps)", 640, 480, 1000000, 128000, 44100},
      {"Widescreen video 854x480 (2 Mbps)", 854, 480, 2000000, 128000, 44100},
      {"HD video 1280x720 (4 Mbps)", 1280, 720, 4000000, 192000, 48000},
  };
  std::vector<std::string> listed = ScanWmvProfiles(std::string(QS_PROGRAM_DIR) + "wmv_profiles");
  for (const auto& c : cases) {
    EXPECT_NE(std::find(listed.begin(), listed.end(), c.name), listed.end()) << c.name;
    WmvProfile p;
    std::string error;
    ASSERT_TRUE(ReadWmvProfileFile(InternalProfilePath(QS_PROGRAM_DIR, c.name), p, error)) << error;
    EXPECT_EQ(p.name, c.name);
    EXPECT_TRUE(p.has_video && p.has_audio);
    EXPECT_EQ(p.width, c.width);
    EXPECT_EQ(p.height, c.height);
    EXPECT_EQ(p.video_bitrate, c.video_bitrate);
    EXPECT_DOUBLE_EQ(p.frame_rate, 25.0);
    EXPECT_EQ(p.audio_bitrate, c.audio_bitrate);
    EXPECT_EQ(p.sample_rate, c.sample_rate);
    EXPECT_EQ(p.channels, 2);
  }
}

// Makes little-endian UTF-16 with a byte-order mark by putting a zero byte after each character,
// which is correct only for ASCII input.
std::string Utf16Le(const std::string& ascii) {
  std::string out = "\xFF\xFE";
  for (char c : ascii) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

TEST(WmvProfile, ReaderIsLenient) {
  // Upper-case names, UTF-16 with a byte-order mark, an unquoted value, a
  // comment, no closing tags, sizes only in the target rectangle, a
  // top-down bitmap height and bit rates only in the format blocks.
  const std::string text =
      "<?xml version=\"1.0\"?><!-- made by hand -->\r\n"
      "<PROFILE Name='Odd &amp; old' version=589824>\r\n"
      " <StreamConfig MajorType=\"{73646976-0000-0010-8000-00AA00389B71}\">\r\n"
      "  <VideoMediaProps Quality=\"60\"/>\r\n"
      "  <VideoInfoHeader dwBitRate=\"300000\" AvgTimePerFrame=\"333667\">\r\n"
      "   <rcTarget left=\"0\" top=\"0\" right=\"176\" bottom=\"144\"/>\r\n"
      "   <BitmapInfoHeader biWidth=\"0\" biHeight=\"-144\"/>\r\n"
      " <StreamConfig>\r\n"
      "  <WaveFormatEx nChannels=\"1\" nSamplesPerSec=\"22050\" nAvgBytesPerSec=\"4000\"/>\r\n";
  // Both encodings must give the same values. The audio rate is 4000 bytes per second times 8, so
  // 32000. The height is the absolute value of biHeight -144, and the width comes from rcTarget
  // because biWidth is 0. The frame rate is 10,000,000 divided by 333667, about 29.97.
  for (const std::string& bytes : {text, Utf16Le(text)}) {
    WmvProfile p;
    std::string error;
    ASSERT_TRUE(ParseWmvProfile(bytes, p, error)) << error;
    EXPECT_EQ(p.name, "Odd & old");
    EXPECT_EQ(p.video_bitrate, 300000);
    EXPECT_EQ(p.width, 176);
    EXPECT_EQ(p.height, 144);
    EXPECT_NEAR(p.frame_rate, 29.97, 0.001);
    EXPECT_EQ(p.video_quality, 60);
    EXPECT_TRUE(p.has_audio);
    EXPECT_EQ(p.audio_bitrate, 32000);
    EXPECT_EQ(p.sample_rate, 22050);
    EXPECT_EQ(p.channels, 1);
  }
}

TEST(WmvProfile, UnusableProfilesGiveAReason) {
  struct Case {
    const char* text;
    const char* reason;
  } cases[] = {
      {"", "no <profile>"},
      {"just some text", "no <profile>"},
      {"<profile name=\"empty\"></profile>", "no audio or video stream"},
      {"<profile><streamconfig majortype=\"{0}\"></streamconfig></profile>",
       "no audio or video stream"},
  };
  for (const auto& c : cases) {
    WmvProfile p;
    std::string error;
    EXPECT_FALSE(ParseWmvProfile(c.text, p, error)) << c.text;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  test::TempDir dir;
  WmvProfile p;
  std::string error;
  EXPECT_FALSE(ReadWmvProfileFile(dir.File("gone.prx"), p, error));
  EXPECT_NE(error.find("gone.prx"), std::string::npos) << error;
  // Binary noise before a truncated profile: what can be read is read.
  std::string noise;
  // Each byte lies between 1 and 250 and is never '<', so the noise holds no zero byte and no tag
  // start.
  for (int i = 1; i < 5000; ++i) {
    char c = static_cast<char>(((i * 7919) % 250) + 1);
    noise.push_back(c == '<' ? 'x' : c);
  }
  noise += "<profile><streamconfig><waveformatex nsamplespersec=\"8000\" nchannels=";
  ASSERT_TRUE(ParseWmvProfile(noise, p, error)) << error;
  EXPECT_TRUE(p.has_audio);
  EXPECT_EQ(p.sample_rate, 8000);
  // The attribute cut off before its value leaves channels at 0, while the attributes read before
  // it still count.
  EXPECT_EQ(p.channels, 0);
}

}  // namespace
}  // namespace qs::reencoder
