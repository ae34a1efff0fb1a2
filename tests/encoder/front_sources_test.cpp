// How the built front reads its sources: from the converter's notes while
// they fit the file; otherwise by reading the file through its reader
// module, which brings the FFmpeg libraries the front does not link.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fcntl.h>

#include "avs/source_notes.h"
#include "front_support.h"
#include "support/media_fixtures.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace qs::test {
namespace {

TEST(FrontSources, NotesThatFitAreTakenAndTheFfmpegLibrariesComeOnlyWithTheModule) {
  // The front itself links none of the FFmpeg libraries.
  const ProgramResult elf = RunProgram({"readelf", "-d", FrontPath()});
  ASSERT_EQ(elf.exit_code, 0) << elf.err;
  ASSERT_NE(elf.out.find("(NEEDED)"), std::string::npos);
  EXPECT_EQ(elf.out.find("libav"), std::string::npos) << elf.out;

  TempDir dir;
  const std::string clip = dir.File("clip.mkv");
  ASSERT_TRUE(MakeClip(clip, 1.0));
  dir.Write("ds.avs", PlainScript(clip));
  // The system FFmpeg's stand-in keeps the front's memory map and the graph
  // as FFmpeg starts, then runs the real one.
  const std::string fake = dir.Write(
      "fake-ffmpeg", "#!/bin/sh\ncat /proc/$PPID/maps > \"" + dir.File("front-maps") +
                         "\"\nfor a in \"$@\"; do\n"
                         "  [ \"$previous\" = -filter_complex_script ] && cp \"$a\" \"" +
                         dir.File("graph") + "\"\n  previous=$a\ndone\nexec ffmpeg \"$@\"\n");
  chmod(fake.c_str(), 0755);

  // A note that differs from the file in a way the graph shows: the video
  // and audio stream numbers swapped.
  avs::SourceNote note;
  note.path = clip;
  note.identity = *avs::SourceIdentity::Of(clip);
  std::string error;
  ASSERT_TRUE(avs::ProbeSource(clip, note.info, error)) << error;
  ASSERT_EQ(note.info.video_index, 0);
  ASSERT_EQ(note.info.audio_index, 1);
  std::swap(note.info.video_index, note.info.audio_index);
  const std::string notes = dir.Write("notes", avs::SourceNotesText({note}));

  const std::string out = dir.File("out.mp4");
  auto run = [&] {
    return RunProgram(
        {FrontPath(), "-i", dir.File("ds.avs"), "-f", "mp4", "-vcodec", "h264", out},
        {"QS_SYSTEM_FFMPEG=" + fake, "QS_SOURCE_NOTES=" + notes, "TMPDIR=" + dir.path()});
  };
  // The note fits: the graph follows it (here into FFmpeg's refusal).
  run();
  EXPECT_NE(ReadFile(dir.File("graph")).find("[0:1]setpts"), std::string::npos)
      << ReadFile(dir.File("graph"));

  // The file changed since: the front reads it through the module, loaded
  // before FFmpeg starts; the real streams make a good output, which the
  // module's output check lets replace the target.
  struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
  ASSERT_EQ(utimensat(AT_FDCWD, clip.c_str(), times, 0), 0);
  const ProgramResult r = run();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(ReadFile(dir.File("graph")).find("[0:0]setpts"), std::string::npos)
      << ReadFile(dir.File("graph"));
  EXPECT_NE(ReadFile(dir.File("front-maps")).find("qs-source-reader.so"), std::string::npos);
  EXPECT_FALSE(ProbeField(out, "v:0", "stream=codec_name").empty());
}

}  // namespace
}  // namespace qs::test
