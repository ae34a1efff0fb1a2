// Notes on sources: exact round trips, damaged notes skipped, and a note
// that serves only while its file is unchanged.
#include "avs/source_notes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fcntl.h>

#include <algorithm>

#include "support/temp_dir.h"

namespace qs::avs {
namespace {

// The path holds a tab, a newline, a backslash and a carriage return, and the tags and chapter
// titles hold tabs and newlines, so every line-breaking character has to be escaped. Values such
// as 1/3, 30000/1001 and the large identity numbers test that numbers are written at full
// precision.
SourceNote AwkwardNote() {
  SourceNote note;
  note.path = "/v/a\tb\nc\\d\re.mp4";
  note.identity = {2049, 1234567890123ull, 987654321, 1700000000123456789, 1700000001987654321};
  note.info.has_video = true;
  note.info.video_index = 1;
  note.info.width = 1920;
  note.info.height = 1080;
  note.info.video_seconds = 1.0 / 3.0;
  note.info.frame_rate = 30000.0 / 1001.0;
  note.info.has_audio = true;
  note.info.audio_index = 0;
  note.info.sample_rate = 48000;
  note.info.channels = 6;
  note.info.channel_layout = "5.1\t(side)";
  note.info.audio_seconds = 12345.678901234567;
  note.info.bit_depth = 10;
  note.info.color_primaries = "bt2020";
  note.info.color_transfer = "smpte2084";
  note.info.color_space = "bt2020nc";
  note.info.color_range = "tv";
  note.info.tags = {{"title", "A\ttrip\nhome"}, {"creation_time", "2021-05-04T10:20:30Z"}};
  note.info.audio_language = "deu";
  note.info.chapters = {{0, 1.0 / 3.0, "Start"}, {1.0 / 3.0, 2.5, "Tab\there"}};
  return note;
}

// Doubles are compared with exact equality, so a serialiser that rounds even the last bit fails.
void ExpectSame(const SourceNote& a, const SourceNote& b) {
  EXPECT_EQ(a.path, b.path);
  EXPECT_EQ(a.identity, b.identity);
  EXPECT_EQ(a.info.has_video, b.info.has_video);
  EXPECT_EQ(a.info.video_index, b.info.video_index);
  EXPECT_EQ(a.info.width, b.info.width);
  EXPECT_EQ(a.info.height, b.info.height);
  EXPECT_EQ(a.info.video_seconds, b.info.video_seconds);  // exact, not near
  EXPECT_EQ(a.info.frame_rate, b.info.frame_rate);
  EXPECT_EQ(a.info.has_audio, b.info.has_audio);
  EXPECT_EQ(a.info.audio_index, b.info.audio_index);
  EXPECT_EQ(a.info.sample_rate, b.info.sample_rate);
  EXPECT_EQ(a.info.channels, b.info.channels);
  EXPECT_EQ(a.info.channel_layout, b.info.channel_layout);
  EXPECT_EQ(a.info.audio_seconds, b.info.audio_seconds);
  EXPECT_EQ(a.info.bit_depth, b.info.bit_depth);
  EXPECT_EQ(a.info.color_primaries, b.info.color_primaries);
  EXPECT_EQ(a.info.color_transfer, b.info.color_transfer);
  EXPECT_EQ(a.info.color_space, b.info.color_space);
  EXPECT_EQ(a.info.color_range, b.info.color_range);
  EXPECT_EQ(a.info.tags, b.info.tags);
  EXPECT_EQ(a.info.audio_language, b.info.audio_language);
  EXPECT_EQ(a.info.chapters, b.info.chapters);
}

TEST(SourceNotes, RoundTripIsExactForAnyPathAndNumber) {
  SourceNote sound;
  sound.path = "plain.wav";
  sound.info.has_audio = true;
  sound.info.audio_index = 0;
  sound.info.sample_rate = 44100;
  sound.info.channels = 2;
  sound.info.channel_layout = "stereo";
  sound.info.audio_seconds = 0.1;
  // The second note, sound only, leaves most fields at their defaults.
  const std::vector<SourceNote> notes = {AwkwardNote(), sound};
  const std::string text = SourceNotesText(notes);
  // One line per note: nothing inside a field may split it.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
  const std::vector<SourceNote> back = ParseSourceNotes(text);
  ASSERT_EQ(back.size(), 2u);
  ExpectSame(back[0], notes[0]);
  ExpectSame(back[1], notes[1]);
}

TEST(SourceNotes, DamagedLinesAreSkippedAndTheRestKept) {
  const std::string good = SourceNotesText({AwkwardNote()});
  // The first line of the text, including its line end, is the header.
  const std::string header = good.substr(0, good.find('\n') + 1);
  const std::string line = good.substr(header.size());  // with its line end
  // Field k of the good line replaced by `value`.
  auto with_field = [&](int k, const std::string& value) {
    // Drops the line end so that tabs alone separate the fields.
    std::string l = line.substr(0, line.size() - 1);
    std::size_t start = 0;
    // Skips k tabs to reach the start of field k, counting from 0.
    for (int i = 0; i < k; ++i) start = l.find('\t', start) + 1;
    const std::size_t end = l.find('\t', start);
    // The tabs on both sides of the field are kept. When the field is the last one, nothing
    // follows it.
    return l.substr(0, start) + value + (end == std::string::npos ? "" : l.substr(end)) + "\n";
  };
  // The indices follow the written field order. The case names show, for example, field 8 as the
  // width, field 10 as seconds and field 18 as the bit depth.
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"one field short", line.substr(0, line.rfind('\t')) + "\n"},
      {"one field more", line.substr(0, line.size() - 1) + "\t1\n"},
      {"unknown escape", with_field(0, "a\\qb")},
      {"escape at the end", with_field(0, "ab\\")},
      {"text for a number", with_field(8, "wide")},
      {"number with trailing text", with_field(3, "12x")},
      {"not finite", with_field(10, "inf")},
      {"not a number", with_field(17, "nan")},
      {"negative width", with_field(8, "-5")},
      {"negative seconds", with_field(10, "-1")},
      {"flag other than 0 or 1", with_field(6, "2")},
      {"too large for its type", with_field(14, "99999999999999999999")},
      {"cut short without its line end", line.substr(0, line.size() - 1)},
      {"more tags than fields", with_field(24, "99")},
      {"a chapter's start not a number", with_field(30, "soon")},
      {"negative bit depth", with_field(18, "-10")},
      {"empty line", "\n"},
  };
  for (const auto& c : cases) {
    // Each damaged line follows an intact one. Exactly one note must come back, and it must be the
    // intact one.
    const auto notes = ParseSourceNotes(header + line + c.text);
    ASSERT_EQ(notes.size(), 1u) << c.name;
    EXPECT_EQ(notes[0].path, AwkwardNote().path) << c.name;
  }
  // A damaged line does not end the reading.
  EXPECT_EQ(ParseSourceNotes(header + "junk\n\t\n\n" + line).size(), 1u);
  // A header naming another version makes the whole text unreadable.
  EXPECT_TRUE(ParseSourceNotes("qova-source-notes 1\n" + line).empty());  // another version
  EXPECT_TRUE(ParseSourceNotes(line).empty());                            // no header
  EXPECT_TRUE(ParseSourceNotes("").empty());
}

TEST(SourceNotes, ANoteFitsOnlyItsUnchangedFile) {
  test::TempDir dir;
  const std::string clip = dir.Write("a.txt", "some bytes");
  const std::string other = dir.Write("b.txt", "other bytes");
  SourceNote note;
  note.path = clip;
  // The file's identity is taken while it is unchanged. The dereference needs Of to succeed on an
  // existing file.
  note.identity = *SourceIdentity::Of(clip);
  const std::vector<SourceNote> notes = {note};
  ASSERT_NE(FindSourceNote(notes, clip), nullptr);
  // Another spelling of the same file is the same file.
  EXPECT_NE(FindSourceNote(notes, dir.path() + "/./a.txt"), nullptr);
  EXPECT_EQ(FindSourceNote(notes, other), nullptr);
  EXPECT_EQ(FindSourceNote(notes, dir.path() + "/missing.txt"), nullptr);
  // Rewritten (same size, new times): the note no longer fits.
  struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 5}};
  // With AT_FDCWD a relative path is resolved from the current directory. Flags 0 means a symbolic
  // link would be followed.
  ASSERT_EQ(utimensat(AT_FDCWD, clip.c_str(), times, 0), 0);
  EXPECT_EQ(FindSourceNote(notes, clip), nullptr);
}

}  // namespace
}  // namespace qs::avs
