// Character sets of subtitle files: told apart and turned into UTF-8.
#include "avs/text_charset.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace qs::avs {
namespace {

// `utf8` in `charset`, by glibc's converter (independent of the code tested).
std::string Encode(const std::string& utf8, const char* charset) {
  // Converts with glibc from UTF-8 into the named charset; a failed open or conversion is only a
  // non-fatal failure, and whatever bytes were written are returned.
  iconv_t cd = iconv_open(charset, "UTF-8");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << charset;
  // Four bytes out per byte in, plus 8, leaves room for every target here: an ASCII byte becomes
  // two UTF-16 bytes, and no character grows past four.
  std::string out(utf8.size() * 4 + 8, '\0');
  char* in = const_cast<char*>(utf8.data());
  std::size_t in_left = utf8.size();
  char* to = out.data();
  std::size_t to_left = out.size();
  EXPECT_NE(iconv(cd, &in, &in_left, &to, &to_left), static_cast<std::size_t>(-1)) << charset;
  iconv_close(cd);
  // to_left is the unused room, so cutting it off keeps only the converted bytes.
  out.resize(out.size() - to_left);
  return out;
}

std::string Srt(const std::string& first, const std::string& second) {
  return "1\r\n00:00:00,000 --> 00:00:05,000\r\n" + first + "\r\n\r\n2\r\n00:00:05,000 --> " +
         "00:00:09,000\r\n" + second + "\r\n\r\n";
}

const std::string kWestern =
    Srt("Voix ambiguë d'un cœur qui, au zéphyr, préfère les jattes de kiwis.",
        "Falsches Üben von Xylophonmusik quält jeden größeren Zwerg.");
const std::string kCyrillic = Srt("Съешь же ещё этих мягких французских булок, да выпей чаю.",
                                  "В чащах юга жил бы цитрус? Да, но фальшивый экземпляр!");
const std::string kCentral = Srt("Příliš žluťoučký kůň úpěl ďábelské ódy, šťastný Šimon.",
                                 "Zażółć gęślą jaźń, pchnąć w tę łódź jeża lub ośm skrzyń fig.");

TEST(TextCharsetTest, TellsTheCharsetAndConvertsBackToTheOriginal) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string charset;
    std::string original;
  };
  // glibc writes no byte-order mark for an explicit-endian UTF-16 name, so the mark is prefixed by
  // hand; each expected result lacks any mark, so conversion must drop it.
  const Case cases[] = {
      {"UTF-8", kCyrillic, "UTF-8", kCyrillic},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + kCentral, "UTF-8", kCentral},
      {"plain ASCII", "1\n00:00:00,000 --> 00:00:01,000\nHello\n", "UTF-8",
       "1\n00:00:00,000 --> 00:00:01,000\nHello\n"},
      {"Windows-1252", Encode(kWestern, "WINDOWS-1252"), "WINDOWS-1252", kWestern},
      {"Windows-1251", Encode(kCyrillic, "WINDOWS-1251"), "WINDOWS-1251", kCyrillic},
      {"ISO-8859-2", Encode(kCentral, "ISO-8859-2"), "ISO-8859-2", kCentral},
      {"UTF-16LE with a byte-order mark", "\xFF\xFE" + Encode(kCyrillic, "UTF-16LE"), "UTF-16LE",
       kCyrillic},
      {"UTF-16BE with a byte-order mark", "\xFE\xFF" + Encode(kWestern, "UTF-16BE"), "UTF-16BE",
       kWestern},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string charset = DetectCharset(c.bytes);
    EXPECT_EQ(charset, c.charset);
    std::string utf8;
    ASSERT_TRUE(ConvertToUtf8(c.bytes, charset, utf8));
    EXPECT_EQ(utf8, c.original);
  }
}

TEST(TextCharsetTest, OddInputStillGivesText) {
  // No guess at all: the old default code page.
  EXPECT_EQ(DetectCharset("\xC9"), "WINDOWS-1252");
  // utf8 is reused: the checks below read from index 0, so they hold only if the failed call
  // leaves it empty or the next call replaces its content.
  std::string utf8;
  EXPECT_FALSE(ConvertToUtf8("abc", "NO-SUCH-CHARSET", utf8));
  // A UTF-16 file cut in the middle of a character keeps what came before.
  ASSERT_TRUE(ConvertToUtf8(std::string("\xFF\xFE"
                                        "A\0B",
                                        5),
                            "UTF-16LE", utf8));
  // The length 5 keeps the embedded zero: a mark, one whole little-endian unit, then a lone byte;
  // the mark is dropped and the whole unit gives A.
  EXPECT_EQ(utf8.substr(0, 1), "A");
  // The lone trailing byte yields exactly these three bytes rather than nothing or a failure.
  EXPECT_EQ(utf8.substr(1), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace qs::avs
