// How the built front reads its sources: from the converter's notes while
// they fit the file, without loading any FFmpeg library; otherwise by
// reading the file itself.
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

TEST(FrontSources, NotesThatFitAreTakenAndSpareTheFfmpegLibraries) {
  TempDir dir;
  const std::string clip = dir.File("clip.mkv");
  ASSERT_TRUE(MakeClip(clip, 1.0));
  dir.Write("ds.avs", PlainScript(clip));
  // The system FFmpeg's stand-in keeps the front's memory map and the graph,
  // and writes an output (its last argument).
  const std::string fake = dir.Write(
      "fake-ffmpeg", "#!/bin/sh\ncat /proc/$PPID/maps > \"" + dir.File("front-maps") +
                         "\"\nwhile [ $# -gt 0 ]; do\n"
                         "  if [ \"$1\" = -filter_complex_script ]; then cp \"$2\" \"" +
                         dir.File("graph") +
                         "\"; fi\n  out=$1\n  shift\ndone\necho data > \"${out#file:}\"\n");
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

  const struct {
    const char* name;
    bool touch;  // the file changes after the note was taken
    const char* video_input;
    bool libraries_loaded;
  } cases[] = {
      {"note fits", false, "[0:1]", false},
      {"file changed since", true, "[0:0]", true},
  };
  for (const auto& c : cases) {
    if (c.touch) {
      struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
      ASSERT_EQ(utimensat(AT_FDCWD, clip.c_str(), times, 0), 0);
    }
    const ProgramResult r = RunProgram(
        {FrontPath(), "-i", dir.File("ds.avs"), "-f", "mp4", dir.File("out.mp4")},
        {"QS_SYSTEM_FFMPEG=" + fake, "QS_SOURCE_NOTES=" + notes, "TMPDIR=" + dir.path()});
    EXPECT_EQ(r.exit_code, 0) << c.name << ": " << r.err;
    const std::string graph = ReadFile(dir.File("graph"));
    EXPECT_NE(graph.find(std::string(c.video_input) + "setpts"), std::string::npos)
        << c.name << ": " << graph;
    const std::string maps = ReadFile(dir.File("front-maps"));
    ASSERT_NE(maps.find("/data/ffmpeg"), std::string::npos) << c.name;
    EXPECT_EQ(maps.find("libavformat") != std::string::npos, c.libraries_loaded) << c.name;
    EXPECT_EQ(maps.find("libavcodec") != std::string::npos, c.libraries_loaded) << c.name;
  }
}

}  // namespace
}  // namespace qs::test
