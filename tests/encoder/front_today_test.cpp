// The formats added after the first twelve, run through the built front on
// generated clips: codec, tag, bit depth and colour description as asked (a
// 10-bit HDR source stays so in 10 bits and is tone-mapped in 8), and the
// files play in mpv and, for Matroska and WebM, pass mkvmerge.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "front_support.h"
#include "shared/program_version.h"
#include "support/media_fixtures.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace qs::test {
namespace {

enum class Source { kSdr, kPq };

struct Case {
  const char* name;
  Source source;
  const char* legacy;  // the tokens between the script and the target
  const char* target;
  const char* vcodec;
  const char* tag;  // codec_tag_string, "" = not checked
  const char* pix_fmt;
  const char* transfer;  // color_transfer
  const char* primaries;
  const char* acodec;
  int channels;
};

// Sources: 160x120, 25 fps, 2 s, 48 kHz; the SDR one 8-bit BT.709 with
// stereo sound, the PQ one 10-bit BT.2020 HDR with 5.1 sound.
const Case kCases[] = {
    {"Mp4Hevc10KeepsHdr", Source::kPq,
     "-f mp4 -vcodec hevc -acodec aac -ab 160 -crf 30 -preset ultrafast -depth 10", "a.mp4", "hevc",
     "hvc1", "yuv420p10le", "smpte2084", "bt2020", "aac", 6},
    {"MkvHevc8ToneMapsHdr", Source::kPq,
     "-f matroska -vcodec hevc -acodec opus -ab 160 -crf 30 -preset ultrafast -depth 8", "a.mkv",
     "hevc", "", "yuv420p", "bt709", "bt709", "opus", 6},
    {"MkvAv1TenBitFlac", Source::kSdr,
     "-f matroska -vcodec av1 -acodec flac -crf 40 -preset ultrafast -depth 10", "a.mkv", "av1", "",
     "yuv420p10le", "bt709", "bt709", "flac", 2},
    {"MkvVp9TenBitKeepsHdr", Source::kPq,
     "-f matroska -vcodec vp9 -acodec aac -crf 40 -preset ultrafast -depth 10", "a.mkv", "vp9", "",
     "yuv420p10le", "smpte2084", "bt2020", "aac", 6},
    {"MkvH264Ac3", Source::kSdr,
     "-f matroska -vcodec h264 -acodec ac3 -ab 192 -crf 30 -preset ultrafast -depth 8", "a.mkv",
     "h264", "", "yuv420p", "bt709", "bt709", "ac3", 2},
    {"WebmVp9Opus", Source::kSdr,
     "-f webm -vcodec vp9 -acodec opus -ab 96 -ac 2 -crf 40 -preset ultrafast -depth 8", "a.webm",
     "vp9", "", "yuv420p", "bt709", "bt709", "opus", 2},
    {"WebmAv1TenBitKeepsHdr", Source::kPq,
     "-f webm -vcodec av1 -acodec opus -ab 128 -ac 2 -crf 40 -preset ultrafast -depth 10", "a.webm",
     "av1", "", "yuv420p10le", "smpte2084", "bt2020", "opus", 2},
    {"Mp4Av1Mp3AtABitRate", Source::kSdr,
     "-f mp4 -vcodec av1 -acodec mp3 -b 300 -ab 128 -preset ultrafast -depth 8", "a.mp4", "av1",
     "av01", "yuv420p", "bt709", "bt709", "mp3", 2},
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name << ": " << c.legacy;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class FrontToday : public ::testing::TestWithParam<Case> {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<TempDir>();
    sdr_ = dir_->File("sdr source.mp4");
    ASSERT_TRUE(Ffmpeg({"-f",
                        "lavfi",
                        "-i",
                        "testsrc2=size=160x120:rate=25:duration=2",
                        "-f",
                        "lavfi",
                        "-i",
                        "sine=frequency=440:sample_rate=48000:duration=2",
                        "-ac",
                        "2",
                        "-c:v",
                        "libx264",
                        "-preset",
                        "ultrafast",
                        "-pix_fmt",
                        "yuv420p",
                        "-color_primaries",
                        "bt709",
                        "-color_trc",
                        "bt709",
                        "-colorspace",
                        "bt709",
                        "-c:a",
                        "aac",
                        "-shortest",
                        sdr_}));
    pq_ = dir_->File("pq source.mkv");
    ASSERT_TRUE(Ffmpeg({"-f",
                        "lavfi",
                        "-i",
                        "testsrc2=size=160x120:rate=25:duration=2",
                        "-f",
                        "lavfi",
                        "-i",
                        "sine=frequency=440:sample_rate=48000:duration=2",
                        "-filter_complex",
                        "[1:a]pan=5.1(side)|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0[a]",
                        "-map",
                        "0:v",
                        "-map",
                        "[a]",
                        "-c:v",
                        "libx265",
                        "-preset",
                        "ultrafast",
                        "-x265-params",
                        "log-level=error",
                        "-pix_fmt",
                        "yuv420p10le",
                        "-color_primaries",
                        "bt2020",
                        "-color_trc",
                        "smpte2084",
                        "-colorspace",
                        "bt2020nc",
                        "-c:a",
                        "ac3",
                        "-shortest",
                        pq_}));
  }
  static void TearDownTestSuite() { dir_.reset(); }

  static std::unique_ptr<TempDir> dir_;
  static std::string sdr_, pq_;
};
std::unique_ptr<TempDir> FrontToday::dir_;
std::string FrontToday::sdr_, FrontToday::pq_;

TEST_P(FrontToday, WritesTheCodecDepthAndColourAskedForAndPlays) {
  const Case& c = GetParam();
  TempDir out;
  // The script of these formats keeps the source's pixels: no YUY2.
  const std::string source = c.source == Source::kSdr ? sdr_ : pq_;
  const std::string script =
      out.Write("ds.avs", "# " QS_PROGRAM_TITLE " (07/12/2006)\nDirectShowSource(\"" + source +
                              "\", fps=25)\n");
  const std::string target = out.File(c.target);
  std::vector<std::string> argv = {FrontPath(), "-i", script};
  for (const auto& t : Tokens(c.legacy)) argv.push_back(t);
  argv.push_back(target);
  const ProgramResult r = RunProgram(argv);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err.find("Svt[info]"), std::string::npos) << "encoder chatter reaches the log";

  Probed probed = Probe(target);
  const auto& v = probed.video;
  ASSERT_FALSE(v.empty()) << "no video stream";
  EXPECT_EQ(v.at("codec_name"), c.vcodec);
  if (*c.tag) {
    EXPECT_EQ(v.at("codec_tag_string"), c.tag);
  }
  EXPECT_EQ(v.at("width") + "x" + v.at("height"), "160x120");
  EXPECT_EQ(v.at("pix_fmt"), c.pix_fmt);
  EXPECT_EQ(v.at("color_transfer"), c.transfer);
  EXPECT_EQ(v.at("color_primaries"), c.primaries);
  const auto& a = probed.audio;
  ASSERT_FALSE(a.empty()) << "no audio stream";
  EXPECT_EQ(a.at("codec_name"), c.acodec);
  EXPECT_EQ(a.at("sample_rate"), "48000");
  EXPECT_EQ(a.at("channels"), std::to_string(c.channels));
  EXPECT_NEAR(std::stod(probed.format["duration"]), 2.0, 0.25);

  // Today's players: mpv plays it through (its status is 2 when a file
  // cannot be played) ...
  const ProgramResult mpv = RunProgram({"mpv", "--no-config", "--really-quiet", "--vo=null",
                                        "--ao=null", "--untimed", "--msg-level=all=error", target});
  EXPECT_EQ(mpv.exit_code, 0) << mpv.err << mpv.out;
  // ... and mkvmerge takes Matroska and WebM files as such.
  if (EndsWith(target, ".mkv") || EndsWith(target, ".webm")) {
    const ProgramResult mkv = RunProgram({"mkvmerge", "--identify", target});
    EXPECT_EQ(mkv.exit_code, 0) << mkv.out << mkv.err;
    // WebM is a profile of Matroska: mkvmerge names both so.
    EXPECT_NE(mkv.out.find("container: Matroska"), std::string::npos) << mkv.out;
  }
}

// Makes `source`: a 3 s clip titled "My trip", made on 4 May 2021, with
// German sound and three one-second chapters One, Two and Three.
bool MakeSourceWithTitleLanguageAndChapters(const TempDir& dir, const std::string& source) {
  const std::string metadata =
      dir.Write("chapters.txt",
                ";FFMETADATA1\ntitle=My trip\n"
                "creation_time=2021-05-04T10:20:30.000000Z\n"
                "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\ntitle=One\n"
                "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=2000\n"
                "title=Two\n"
                "[CHAPTER]\nTIMEBASE=1/1000\nSTART=2000\nEND=3000\n"
                "title=Three\n");
  return Ffmpeg({"-f",
                 "lavfi",
                 "-i",
                 "testsrc2=size=160x120:rate=25:duration=3",
                 "-f",
                 "lavfi",
                 "-i",
                 "sine=frequency=440:sample_rate=48000:duration=3",
                 "-f",
                 "ffmetadata",
                 "-i",
                 metadata,
                 "-map",
                 "0:v",
                 "-map",
                 "1:a",
                 "-map_metadata",
                 "2",
                 "-map_chapters",
                 "2",
                 "-metadata:s:a:0",
                 "language=deu",
                 "-c:v",
                 "libx264",
                 "-preset",
                 "ultrafast",
                 "-c:a",
                 "aac",
                 "-shortest",
                 source});
}

// One chapter as ffprobe's compact output writes it.
std::string ChapterText(double start, double end, const char* title) {
  char text[96];
  std::snprintf(text, sizeof text, "start_time=%.6f|end_time=%.6f|tag:title=%s", start, end, title);
  return std::string(text);
}

// The title, creation time, sound language and chapters of `target`, in
// ffprobe's compact output.
std::string ProbeTitleTimeLanguageAndChapters(const std::string& target) {
  return RunProgram({"ffprobe", "-v", "error", "-show_entries",
                     "format_tags=title,creation_time:stream_tags=language:chapter=start_time,"
                     "end_time:chapter_tags=title",
                     "-select_streams", "a", "-of", "compact=nk=0", target})
      .out;
}

// The source's title, creation time, sound language and chapters reach the
// output, the chapters cut and shifted by the trim: in today's formats and
// in the first twelve's where the container keeps them.
TEST(FrontMetadata, TitleCreationTimeLanguageAndTrimmedChaptersAreKept) {
  TempDir dir;
  const std::string source = dir.File("source.mkv");
  ASSERT_TRUE(MakeSourceWithTitleLanguageAndChapters(dir, source));
  // Frames 13 to 62: 0.52 s to 2.52 s of the source's picture. The picture
  // starts after the sound's encoder delay, and the chapters' times are the
  // file's: a chapter at 1 s is 1 s - start into the picture.
  const std::string script =
      dir.Write("ds.avs", "# " QS_PROGRAM_TITLE " (07/12/2006)\nDirectShowSource(\"" + source +
                              "\", fps=25).ConvertToYUY2\nTrim(13,62)\n");
  const double origin = std::stod(Probe(source).video.at("start_time"));
  const double cut = 0.52 + origin;  // the trim's start on the file's time
  const std::string kChapters[] = {ChapterText(0, 1 - cut, "One"),
                                   ChapterText(1 - cut, 2 - cut, "Two"),
                                   ChapterText(2 - cut, 2, "Three")};
  struct Output {
    const char* legacy;
    const char* target;
  };
  for (const Output& o : {Output{"-f matroska -vcodec h264 -acodec opus -crf 30 -depth 8", "a.mkv"},
                          Output{"-f mp4 -vcodec h264 -acodec aac -b 500", "a.mp4"}}) {
    SCOPED_TRACE(o.legacy);
    const std::string target = dir.File(o.target);
    std::vector<std::string> argv = {FrontPath(), "-i", script};
    for (const auto& t : Tokens(o.legacy)) argv.push_back(t);
    argv.push_back(target);
    const ProgramResult r = RunProgram(argv);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string probed = ProbeTitleTimeLanguageAndChapters(target);
    EXPECT_NE(probed.find("tag:title=My trip"), std::string::npos) << probed;
    EXPECT_NE(probed.find("tag:creation_time=2021-05-04T10:20:30"), std::string::npos) << probed;
    EXPECT_NE(probed.find("tag:language=deu"), std::string::npos) << probed;
    for (const std::string& expected : kChapters) {
      EXPECT_NE(probed.find(expected), std::string::npos) << expected << "\n" << probed;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Today, FrontToday, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace qs::test
