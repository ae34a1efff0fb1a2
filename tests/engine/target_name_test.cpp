/*
 * Checks how an output path is built from a source. AppendNewSuffix swaps the last extension for
 * "_new" and the new extension. MakeTargetFileName picks the folder and the extension from a
 * preset, and ResolveOutputFolder turns a configured folder into an absolute one. For formats 3,
 * 7, 10 and 11 the extension follows the chosen codec, not the format alone.
 */
#include "engine/target_name.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qs {
namespace {

// Only a dot in the last path part marks an extension. A trailing dot leaves an empty extension to
// drop, and the old extension's case does not matter since it is replaced.
TEST(AppendNewSuffix, Table) {
  struct Case {
    const char* path;
    const char* ext;
    const char* expected;
  } cases[] = {
      {"/v/clip.avi", "mp4", "/v/clip_new.mp4"},        {"/v/clip", "avi", "/v/clip_new.avi"},
      {"/v/clip.tar.gz", "mp4", "/v/clip.tar_new.mp4"},  // only the last extension
      {"/v.d/clip", "avi", "/v.d/clip_new.avi"},         // a dot in a folder is no extension
      {"/v/clip.", "avi", "/v/clip_new.avi"},           {"clip.AVI", "wmv", "clip_new.wmv"},
  };
  for (const auto& c : cases) EXPECT_EQ(AppendNewSuffix(c.path, c.ext), c.expected) << c.path;
}

// A preset with only its format set and every other field at its default, enough for the formats
// whose extension the format alone decides.
cl_Conv_Preset Preset(int format) {
  cl_Conv_Preset p;
  p.format = static_cast<OutputFormatCode>(format);
  return p;
}

// A TargetFolderChoice is {use the source's folder, output folder}. With the first false the
// output folder is used, with or without its trailing slash, and repeated slashes in the result
// collapse to one.
TEST(MakeTargetFileName, FoldersAndExtensions) {
  const TargetFolderChoice same{true, ""};
  const TargetFolderChoice out{false, "/out/"};
  struct Case {
    cl_Conv_Preset preset;
    const char* source;
    TargetFolderChoice folder;
    const char* expected;
  } cases[] = {
      {Preset(4), "/a/b.avi", out, "/out/b_new.mp4"},  // the doubled '/' collapses
      {Preset(4), "/a/b.avi", {false, "/out"}, "/out/b_new.mp4"},
      {Preset(4), "/a/b.avi", {false, "//srv///x//"}, "/srv/x/b_new.mp4"},
      {Preset(4), "/a/b.avi", same, "/a/b_new.mp4"},
      {Preset(0), "/a/clip", same, "/a/clip_new.avi"},
      {Preset(1), "/a/clip.mkv", same, "/a/clip_new.wmv"},
      {Preset(2), "/a/clip.mkv", same, "/a/clip_new.mpg"},
      {Preset(5), "/a/clip.mkv", same, "/a/clip_new.rm"},
      {Preset(6), "/a/clip.mkv", same, "/a/clip_new.mov"},
      {Preset(8), "/a/clip.mkv", same, "/a/clip_new.mp4"},
      {Preset(9), "/a/clip.mkv", same, "/a/clip_new.mp4"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MakeTargetFileName(c.source, c.preset, c.folder), c.expected) << c.source;
  }
}

TEST(MakeTargetFileName, CodecDecidesTheExtension) {
  struct Case {
    int format;
    const char* video;
    const char* audio;
    const char* ending;
  } cases[] = {
      {3, "DVD", "", "_new.vob"},
      {3, "SVCD", "", "_new.dat"},
      {3, "VCD", "", "_new.dat"},
      {7, "3GP", "", "_new.3gp"},
      {7, "3GP2", "", "_new.3g2"},
      {10, "Flash VIDEO (FLV)", "", "_new.flv"},
      {10, "Standard FLASH File (SWF)", "", "_new.swf"},
      {11, "", "OGG Vorbis", "_new.ogg"},
      {11, "", "MP3", "_new.mp3"},
      {11, "", "MP2", "_new.mp2"},
      {11, "", "MPEG 4 AAC", "_new.m4a"},
      {11, "", "AC3", "_new.ac3"},
      {11, "", "FLAC", "_new.flac"},
      {11, "", "MMF", "_new.mmf"},
      {11, "", "WAV (PCM 24 bit)", "_new.wav"},
      {11, "", "Opus", "_new.wav"},  // not in the table
  };
  for (const auto& c : cases) {
    cl_Conv_Preset p = Preset(c.format);
    // The same video codec goes into dvd, three_gp and fl, so whichever part the format reads sees
    // it; the audio codec is set the same way.
    p.dvd.video_codec = p.three_gp.video_codec = p.fl.video_codec = c.video;
    p.audio.audio_codec = c.audio;
    // The source's own folder is kept, so only the ending differs between cases; an audio codec
    // outside the table ends in .wav.
    EXPECT_EQ(MakeTargetFileName("/a/clip.avi", p, {true, ""}), std::string("/a/clip") + c.ending)
        << c.format << " " << c.video << c.audio;
  }
}

// A relative folder is joined to the base and normalised, so "../out/" from "/conf/q" gives
// "/conf/out" with no trailing slash. An empty base or "." means the current working folder.
TEST(ResolveOutputFolder, RelativeFoldersAreTakenFromTheBase) {
  EXPECT_EQ(ResolveOutputFolder("", "/conf"), "");  // no folder chosen stays so
  EXPECT_EQ(ResolveOutputFolder("/srv/out", "/conf"), "/srv/out");
  EXPECT_EQ(ResolveOutputFolder("out", "/conf"), "/conf/out");
  EXPECT_EQ(ResolveOutputFolder("../out/", "/conf/q"), "/conf/out");
  const std::string here = std::filesystem::current_path().string();
  EXPECT_EQ(ResolveOutputFolder("out", ""), here + "/out");
  EXPECT_EQ(ResolveOutputFolder("out", "."), here + "/out");
}

}  // namespace
}  // namespace qs
