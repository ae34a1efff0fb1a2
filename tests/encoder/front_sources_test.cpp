// How the built front reads its sources: from the converter's notes while
// they fit the file; otherwise by reading the file through its reader
// module, which brings the FFmpeg libraries the front does not link.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "avs/source_notes.h"
#include "avs/source_probe.h"
#include "front_support.h"
#include "shared/atomic_file.h"
#include "support/media_fixtures.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace qs::test {
namespace {

// A clip, its script, a stand-in for the system FFmpeg that keeps the
// front's memory map and graph, and notes on the clip that differ from it in
// a way the graph shows: the video and audio stream numbers swapped.
class FrontSources : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(MakeClip(clip, 1.0));
    dir.Write("ds.avs", PlainScript(clip));
    chmod(fake.c_str(), 0755);
    avs::SourceNote note;
    note.path = clip;
    note.identity = *avs::SourceIdentity::Of(clip);
    std::string error;
    ASSERT_TRUE(avs::ProbeSource(clip, note.info, error)) << error;
    ASSERT_EQ(note.info.video_index, 0);
    ASSERT_EQ(note.info.audio_index, 1);
    std::swap(note.info.video_index, note.info.audio_index);
    notes = dir.File("notes");
    ASSERT_TRUE(WriteRunFile(notes, avs::SourceNotesText({note})));
  }
  ProgramResult Run(const std::string& notes_path) {
    return RunProgram(
        {FrontPath(), "-i", dir.File("ds.avs"), "-f", "mp4", "-vcodec", "h264", out},
        {"QS_SYSTEM_FFMPEG=" + fake, "QS_SOURCE_NOTES=" + notes_path, "TMPDIR=" + dir.path()});
  }
  std::string Graph() { return ReadFile(dir.File("graph")); }

  TempDir dir;
  const std::string clip = dir.File("clip.mkv");
  const std::string out = dir.File("out.mp4");
  const std::string fake = dir.Write(
      "fake-ffmpeg", "#!/bin/sh\ncat /proc/$PPID/maps > \"" + dir.File("front-maps") +
                         "\"\nfor a in \"$@\"; do\n"
                         "  [ \"$previous\" = -filter_complex_script ] && cp \"$a\" \"" +
                         dir.File("graph") + "\"\n  previous=$a\ndone\nexec ffmpeg \"$@\"\n");
  std::string notes;
};

TEST_F(FrontSources, NotesThatFitAreTakenAndTheFfmpegLibrariesComeOnlyWithTheModule) {
  // The front itself links none of the FFmpeg libraries.
  const ProgramResult elf = RunProgram({"readelf", "-d", FrontPath()});
  ASSERT_EQ(elf.exit_code, 0) << elf.err;
  ASSERT_NE(elf.out.find("(NEEDED)"), std::string::npos);
  EXPECT_EQ(elf.out.find("libav"), std::string::npos) << elf.out;

  // The note fits: the graph follows it (here into FFmpeg's refusal).
  Run(notes);
  EXPECT_NE(Graph().find("[0:1]setpts"), std::string::npos) << Graph();

  // The file changed since: the front reads it through the module, loaded
  // before FFmpeg starts; the real streams make a good output, which the
  // module's output check lets replace the target.
  struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
  ASSERT_EQ(utimensat(AT_FDCWD, clip.c_str(), times, 0), 0);
  const ProgramResult r = Run(notes);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(Graph().find("[0:0]setpts"), std::string::npos) << Graph();
  EXPECT_NE(ReadFile(dir.File("front-maps")).find("qs-source-reader.so"), std::string::npos);
  EXPECT_FALSE(ProbeField(out, "v:0", "stream=codec_name").empty());
}

// Notes that fit the file but are not the converter's own (reached through a
// link, or a file of another user's) are never taken: the front reads the
// source itself.
TEST_F(FrontSources, NotesThatAreNotTheConvertersOwnAreIgnored) {
  const std::string link = dir.File("link-to-notes");
  ASSERT_EQ(symlink(notes.c_str(), link.c_str()), 0);
  std::vector<std::string> planted = {link};
  const std::string foreign = dir.File("foreign-notes");
  std::filesystem::copy_file(notes, foreign);
  if (geteuid() == 0 && chown(foreign.c_str(), 65534, 65534) == 0) planted.push_back(foreign);
  for (const std::string& path : planted) {
    std::filesystem::remove(dir.File("graph"));
    const ProgramResult r = Run(path);
    EXPECT_EQ(r.exit_code, 0) << path << ": " << r.err;
    EXPECT_NE(Graph().find("[0:0]setpts"), std::string::npos) << path << ": " << Graph();
    EXPECT_FALSE(ProbeField(out, "a:0", "stream=codec_name").empty()) << path;
  }
}

}  // namespace
}  // namespace qs::test
