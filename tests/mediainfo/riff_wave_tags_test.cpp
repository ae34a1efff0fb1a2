// Wave format tags read from RIFF headers, on headers built here byte by byte.
#include "mediainfo/riff_wave_tags.h"

#include <gtest/gtest.h>

#include <string>

namespace qs {
namespace {

std::string Le32(std::uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
  return s;
}

std::string Chunk(const std::string& id, const std::string& body) {
  std::string c = id + Le32(static_cast<std::uint32_t>(body.size())) + body;
  if (body.size() % 2) c += '\0';
  return c;
}

std::string List(const std::string& type, const std::string& body) {
  return Chunk("LIST", type + body);
}

std::string Riff(const std::string& form, const std::string& body) {
  return "RIFF" + Le32(static_cast<std::uint32_t>(body.size() + 4)) + form + body;
}

std::string Tag(std::uint16_t tag) {
  return std::string{static_cast<char>(tag), static_cast<char>(tag >> 8)};
}

std::string Stream(const std::string& type, std::uint16_t tag) {
  return List("strl", Chunk("strh", type + std::string(52, '\0')) +
                          Chunk("strf", Tag(tag) + std::string(16, '\0')));
}

TEST(RiffWaveFormatTags, WaveAndAviHeaders) {
  // WAVE: the "fmt " chunk, after any other chunk (an odd-sized one included).
  const std::string wave =
      Riff("WAVE", Chunk("JUNK", "abc") + Chunk("fmt ", Tag(0xFFFE) + std::string(38, '\0')) +
                       Chunk("data", "xxxx"));
  EXPECT_EQ(RiffWaveFormatTags(wave), (std::map<int, std::uint16_t>{{0, 0xFFFE}}));

  // AVI: streams numbered in strl order; only audio streams give a tag.
  const std::string avi =
      Riff("AVI ", List("hdrl", Chunk("avih", std::string(56, '\0')) + Stream("vids", 0x3456) +
                                    Stream("auds", 0x0001) + Stream("auds", 0xFFFE)) +
                       List("movi", ""));
  EXPECT_EQ(RiffWaveFormatTags(avi), (std::map<int, std::uint16_t>{{1, 0x0001}, {2, 0xFFFE}}));
}

TEST(RiffWaveFormatTags, DamagedHeadersGiveWhatCouldBeRead) {
  const std::string avi =
      Riff("AVI ", List("hdrl", Stream("auds", 0x0055) + Stream("auds", 0xFFFE)));
  // Cut anywhere: never more than the whole header gives, never a crash.
  for (std::size_t n = 0; n <= avi.size(); ++n) {
    const auto tags = RiffWaveFormatTags(avi.substr(0, n));
    EXPECT_LE(tags.size(), 2u);
    if (tags.count(0)) {
      EXPECT_EQ(tags.at(0), 0x0055);
    }
  }
  // Sizes that lie: a chunk larger than the file, a one-byte format chunk.
  EXPECT_TRUE(RiffWaveFormatTags(Riff("WAVE", "fmt " + Le32(0xFFFFFFFF) + "\x01")).empty());
  EXPECT_TRUE(RiffWaveFormatTags(Riff("WAVE", Chunk("fmt ", "\x01"))).empty());
  EXPECT_TRUE(RiffWaveFormatTags("RIFX" + std::string(20, '\0')).empty());
  EXPECT_TRUE(RiffWaveFormatTags(Riff("CDXA", Chunk("fmt ", Tag(1)))).empty());
  EXPECT_TRUE(RiffWaveFormatTagsOfFile("/no/such/file.wav").empty());
}

}  // namespace
}  // namespace qs
