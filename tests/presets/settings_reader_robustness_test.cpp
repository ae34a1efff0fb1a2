// Damaged and hostile settings texts: each loads defaults or part of the file,
// quickly and in bounded memory.
#include <gtest/gtest.h>

#include <random>

#include "presets/settings_file.h"
#include "presets/xml_reader.h"
#include "support/temp_dir.h"

namespace qs {
namespace {

// Starts from a default-constructed Settings and ignores whatever ReadSettingsText returns. The
// tests therefore judge a text only by the presets and files that ended up in the result.
Settings Read(std::string_view text) {
  Settings settings;
  ReadSettingsText(text, settings);
  return settings;
}

// Reserving piece.size() * times first keeps large inputs to a single allocation. For example,
// Repeat("<a>", 100000) is 300000 bytes, and times 0 gives an empty string.
std::string Repeat(const std::string& piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// A well-formed text with CRLF line endings holding one preset named "kept", one file "/f" and an
// <other> section. A case that adds text around it expects 1 and 1 when reading gets through to
// it, and 0 and 0 when an earlier defect stops reading.
const std::string kGood =
    "<?xml version=\"1.0\"?>\r\n<ConvPresets>\r\n  <count>1</count>\r\n  <Preset0>\r\n"
    "    <name>kept</name>\r\n  </Preset0>\r\n</ConvPresets>\r\n<ConvFiles>\r\n"
    "  <count>1</count>\r\n  <File0>\r\n    <filename>/f</filename>\r\n  </File0>\r\n"
    "</ConvFiles>\r\n<other>\r\n  <merge>1</merge>\r\n</other>\r\n";

// Each case gives a text and the preset and file counts it must load. Several cases check that
// what was read before a fault is kept and what follows is dropped.
TEST(SettingsRobustness, BadDocuments) {
  struct Case {
    const char* what;
    std::string text;
    std::size_t presets;
    std::size_t files;
  };
  // In the mismatched end tag case, File0 survives and File1 is lost, giving 1 file. A declared
  // preset count of 2147483647 with only Preset0 present must come out as 1 + kMaxMissingPresets
  // entries, not the declared count. A file count that large yields just the one file present.
  // Both 100000-level nesting cases read nothing, not even the trailing kGood, while 200 levels
  // inside a value still keep the preset.
  const Case cases[] = {
      {"empty", "", 0, 0},
      {"blanks", " \r\n\t ", 0, 0},
      {"not xml", "settings? no.", 0, 0},
      {"only a declaration", "<?xml version=\"1.0\"?>", 0, 0},
      {"byte-order mark", "\xEF\xBB\xBF" + kGood, 1, 1},
      {"unclosed comment", "<!-- " + kGood, 0, 0},
      {"comments, CDATA and attributes",
       "<!-- c --><ConvPresets a=\"x>\"><count>1</count>"
       "<Preset0><name><![CDATA[a<b]]></name></Preset0></ConvPresets>",
       1, 0},
      {"empty-element tags",
       "<ConvPresets><count>2</count><Preset0/><Preset1><name/></Preset1>"
       "</ConvPresets>",
       2, 0},
      {"mismatched end tag keeps what came before",
       "<ConvFiles><count>2</count><File0><filename>/a</filename></File0>"
       "<File1><filename>/b</wrong></File1></ConvFiles>",
       0, 1},
      {"stray end tag", "</other>" + kGood, 0, 0},
      {"tag without a name", "< ConvPresets>", 0, 0},
      {"'<' inside a tag", "<ConvPresets<count>1</count>", 0, 0},
      {"huge preset count",
       "<ConvPresets><count>2147483647</count><Preset0><name>a</name>"
       "</Preset0></ConvPresets>",
       1 + kMaxMissingPresets, 0},
      {"huge file count",
       "<ConvFiles><count>2147483647</count><File0><filename>/a</filename>"
       "</File0></ConvFiles>",
       0, 1},
      {"count beyond 32 bits", "<ConvPresets><count>4294967297</count></ConvPresets>", 0, 0},
      {"negative count", "<ConvPresets><count>-2147483648</count></ConvPresets>", 0, 0},
      {"deep nesting", Repeat("<a>", 100000) + kGood, 0, 0},
      {"deep nesting closed", Repeat("<a>", 100000) + Repeat("</a>", 100000) + kGood, 0, 0},
      {"deep nesting inside a value",
       "<ConvPresets><count>1</count><Preset0><name>" + Repeat("<b>", 200) + Repeat("</b>", 200) +
           "</name></Preset0></ConvPresets>",
       1, 0},
      {"many unknown elements", "<other>" + Repeat("<x>1</x>", 200000) + "</other>" + kGood, 1, 1},
  };
  // Each result is tagged with c.what, so a failure names its case and the remaining cases still
  // run.
  for (const Case& c : cases) {
    Settings s = Read(c.text);
    EXPECT_EQ(s.presets.size(), c.presets) << c.what;
    EXPECT_EQ(s.files.size(), c.files) << c.what;
  }
}

// kMaxDepth + 1 nested elements leave the document incomplete, while exactly kMaxDepth still
// completes. At that limit only kKeptLevels nodes are kept.
TEST(SettingsRobustness, DeepNestingBeyondTheLimitStopsReading) {
  XmlDocument doc(Repeat("<a>", XmlDocument::kMaxDepth + 1) +
                  Repeat("</a>", XmlDocument::kMaxDepth + 1));
  EXPECT_FALSE(doc.complete());
  XmlDocument ok(Repeat("<a>", XmlDocument::kMaxDepth) + Repeat("</a>", XmlDocument::kMaxDepth));
  EXPECT_TRUE(ok.complete());
  EXPECT_EQ(ok.node_count(), static_cast<std::size_t>(XmlDocument::kKeptLevels));
}

TEST(SettingsRobustness, EveryTruncationLoadsPartOfTheFile) {
  const std::string full = test::ReadFile(std::string(QS_SOURCE_DIR) + "resources/settings.xml");
  Settings complete = Read(full);
  // More than 10 presets ensures the cuts land inside many different presets.
  ASSERT_GT(complete.presets.size(), 10u);
  // Cut at many points, including inside tags, entities and values.
  for (std::size_t cut = 0; cut < full.size(); cut += 397) {
    Settings s = Read(std::string_view(full).substr(0, cut));
    // A truncated text may never produce more presets than the whole file.
    ASSERT_LE(s.presets.size(), complete.presets.size());
    // Presets read before the cut are exactly those of the whole file.
    for (std::size_t i = 0; i + 1 < s.presets.size(); ++i) {
      if (!s.presets[i + 1]->name.empty()) {
        EXPECT_EQ(*s.presets[i], *complete.presets[i]);
      }
    }
  }
}

TEST(SettingsRobustness, RandomBytesAndMutations) {
  // The fixed seed makes every round the same on each run.
  std::mt19937 rng(12345);
  const std::string base = test::ReadFile(std::string(QS_SOURCE_DIR) + "resources/settings.xml");
  for (int round = 0; round < 200; ++round) {
    std::string text;
    // Even rounds use 0 to 4095 random bytes. Odd rounds overwrite 20 positions of the real file
    // with one of the 10 characters in the literal; index 10, its terminating NUL, is never
    // picked.
    if (round % 2 == 0) {
      text.resize(rng() % 4096);
      for (char& c : text) c = static_cast<char>(rng());
    } else {
      text = base;
      for (int k = 0; k < 20; ++k) text[rng() % text.size()] = "<>/&;#x \r\n"[rng() % 10];
    }
    Settings s = Read(text);
    // Arbitrary input must still stay within 2000 presets.
    EXPECT_LE(s.presets.size(), 2000u);
    // Whatever was read can be written and read back to the same value.
    Settings again = Read(SettingsToText(s));
    ASSERT_EQ(again.presets.size(), s.presets.size());
    for (std::size_t i = 0; i < s.presets.size(); ++i) EXPECT_EQ(*again.presets[i], *s.presets[i]);
    EXPECT_EQ(again.files, s.files);
    EXPECT_EQ(again.options, s.options);
  }
}

TEST(SettingsRobustness, OversizedFileIsNotRead) {
  test::TempDir dir;
  // One byte over kMaxSettingsFileBytes is enough for LoadSettings to refuse the file, even though
  // its content is only spaces.
  std::string big(kMaxSettingsFileBytes + 1, ' ');
  Settings s;
  EXPECT_FALSE(LoadSettings(dir.Write("settings.xml", big), s));
}

}  // namespace
}  // namespace qs
