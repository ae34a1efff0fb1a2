/*
 * Tests the AMR helpers and writer. ChooseAmrMode picks the mode nearest an asked kbit/s and
 * reports whether it matched exactly, AmrKindOf maps codec names to a kind, and FormatAmrRate
 * prints a bit rate as kbit/s. AmrFileWriter turns s16le PCM into an .amr file through Open, Write
 * and Finish. The writer is fed a synthetic tone in one call and again in 333-byte chunks, and the
 * two files must be identical and readable by ffprobe. A failed Open must also make Write fail.
 */
#include "encoder/amr_encoder.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/media_fixtures.h"
#include "support/temp_dir.h"

namespace qs::encoder {
namespace {

// Each row gives an asked rate (nullopt asks for the default), the expected bit rate and whether
// the match is exact. Rates outside the range clamp with exact false: 1 gives 4750 and 128 gives
// 12200. A rate between modes takes the nearest one, so 9 gives 7950 and is not exact.
TEST(AmrMode, NearestModeToTheAskedRate) {
  struct Row {
    AmrKind kind;
    std::optional<int> kbps;
    int bitrate_bps;
    bool exact;
  };
  const Row rows[] = {
      {AmrKind::kNarrowband, std::nullopt, 12200, true},
      {AmrKind::kNarrowband, 12, 12200, true},
      {AmrKind::kNarrowband, 5, 5150, true},
      {AmrKind::kNarrowband, 1, 4750, false},
      {AmrKind::kNarrowband, 128, 12200, false},
      {AmrKind::kNarrowband, 9, 7950, false},
      {AmrKind::kWideband, std::nullopt, 23850, true},
      {AmrKind::kWideband, 13, 12650, true},
      {AmrKind::kWideband, 7, 6600, true},
  };
  for (const Row& row : rows) {
    // Starts as the opposite of the expected flag, so the check below passes only if ChooseAmrMode
    // writes the flag.
    bool exact = !row.exact;
    const AmrSettings s = ChooseAmrMode(row.kind, row.kbps, &exact);
    EXPECT_EQ(s.bitrate_bps, row.bitrate_bps) << row.kbps.value_or(-1);
    EXPECT_EQ(exact, row.exact) << row.kbps.value_or(-1);
    // The sample rate follows the kind alone: 16000 Hz for wideband and 8000 Hz for narrowband,
    // whatever rate was asked.
    EXPECT_EQ(s.sample_rate, row.kind == AmrKind::kWideband ? 16000 : 8000);
  }
  EXPECT_EQ(AmrKindOf("amr_nb"), AmrKind::kNarrowband);
  EXPECT_EQ(AmrKindOf("amr_wb"), AmrKind::kWideband);
  EXPECT_EQ(AmrKindOf("aac"), AmrKind::kNone);
  // Bits per second are printed as kbit/s without trailing zeros: 12200 gives "12.2" and 4750
  // gives "4.75".
  EXPECT_EQ(FormatAmrRate(12200), "12.2");
  EXPECT_EQ(FormatAmrRate(4750), "4.75");
}

// One second of a 440 Hz tone as s16le bytes.
std::string Tone(int sample_rate) {
  std::string bytes;
  for (int i = 0; i < sample_rate; ++i) {
    // The amplitude of 8000 stays well inside int16. Each sample is appended low byte first, which
    // is the s16le layout the writer expects.
    const auto v = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440 * i / sample_rate));
    bytes += static_cast<char>(v & 0xff);
    bytes += static_cast<char>((v >> 8) & 0xff);
  }
  return bytes;
}

TEST(AmrFileWriter, WritesFilesFfmpegDecodesWhateverTheChunking) {
  test::TempDir dir;
  for (AmrKind kind : {AmrKind::kNarrowband, AmrKind::kWideband}) {
    // For narrowband at 8000 Hz, the tone is 16000 bytes and the tail adds 160 zero bytes. That is
    // 8080 samples, 50.5 frames of 160 samples, and the half frame is padded to a whole one.
    const AmrSettings s = ChooseAmrMode(kind, std::nullopt);
    // One second plus half a frame, to exercise the padded last frame.
    const std::string pcm = Tone(s.sample_rate) + std::string(s.sample_rate / 50, '\0');
    std::string error;
    const std::string whole = dir.File("whole.amr");
    AmrFileWriter writer;
    ASSERT_TRUE(writer.Open(whole, s, error)) << error;
    ASSERT_TRUE(writer.Write(pcm.data(), pcm.size(), error)) << error;
    ASSERT_TRUE(writer.Finish(error)) << error;
    EXPECT_EQ(writer.frames_written(), 51);  // 50.5 frames, the last padded

    // Odd-sized chunks split samples across calls: the same bytes result.
    const std::string pieces = dir.File("pieces.amr");
    AmrFileWriter chunked;
    ASSERT_TRUE(chunked.Open(pieces, s, error));
    for (std::size_t at = 0; at < pcm.size(); at += 333) {
      ASSERT_TRUE(
          chunked.Write(pcm.data() + at, std::min<std::size_t>(333, pcm.size() - at), error));
    }
    ASSERT_TRUE(chunked.Finish(error));
    EXPECT_EQ(test::ReadFile(whole), test::ReadFile(pieces));

    const bool wide = kind == AmrKind::kWideband;
    // An offset of 0 from rfind means the file begins with the AMR magic line, "#!AMR-WB\n" for
    // wideband and "#!AMR\n" for narrowband.
    EXPECT_EQ(test::ReadFile(whole).rfind(wide ? "#!AMR-WB\n" : "#!AMR\n", 0), 0u);
    EXPECT_EQ(test::ProbeField(whole, "a:0", "stream=codec_name"), wide ? "amr_wb" : "amr_nb");
    EXPECT_EQ(test::ProbeField(whole, "a:0", "stream=sample_rate"), wide ? "16000" : "8000");
    EXPECT_EQ(test::ProbeField(whole, "a:0", "stream=channels"), "1");
  }
}

TEST(AmrFileWriter, ReportsAnUnwritableFile) {
  AmrFileWriter writer;
  std::string error;
  EXPECT_FALSE(
      writer.Open("/nonexistent-folder/x.amr", ChooseAmrMode(AmrKind::kNarrowband, {}), error));
  // The error text must name the path that could not be opened.
  EXPECT_NE(error.find("/nonexistent-folder/x.amr"), std::string::npos);
  // After a failed Open the writer refuses to Write instead of writing somewhere.
  EXPECT_FALSE(writer.Write("ab", 2, error));
}

}  // namespace
}  // namespace qs::encoder
