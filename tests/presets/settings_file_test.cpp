#include "presets/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "support/temp_dir.h"

namespace qs {
namespace {

std::string Data(const std::string& name) {
  return test::ReadFile(QS_PRESETS_TEST_DATA + name);
}

// Options that do not depend on the environment.
SettingsOptions FixedOptions() {
  SettingsOptions options;
  options.open_file_dialog = options.open_list_dialog = options.save_list_dialog = "/home/u/";
  return options;
}

Settings Read(std::string_view text) {
  Settings settings;
  settings.options = FixedOptions();
  ReadSettingsText(text, settings);
  return settings;
}

// A document with one preset holding `preset_body` (and the file list).
std::string Doc(const std::string& presets, const std::string& files = "",
                const std::string& other = "") {
  return "<?xml version=\"1.0\"?>\r\n<ConvPresets>" + presets + "</ConvPresets><ConvFiles>" +
         files + "</ConvFiles><other>" + other + "</other>\r\n";
}

TEST(SettingsWriter, EmptySettingsText) {
  Settings settings;
  settings.options = FixedOptions();
  EXPECT_EQ(SettingsToText(settings),
            "<?xml version=\"1.0\"?>\r\n"
            "<ConvPresets>\r\n"
            "  <count>0</count>\r\n"
            "</ConvPresets>\r\n"
            "<ConvFiles>\r\n"
            "  <count>0</count>\r\n"
            "</ConvFiles>\r\n"
            "<other>\r\n"
            "  <trayicon>0</trayicon>\r\n"
            "  <minimize>0</minimize>\r\n"
            "  <alwaysontop>0</alwaysontop>\r\n"
            "  <same_folder>1</same_folder>\r\n"
            "  <merge>0</merge>\r\n"
            "  <output_dir></output_dir>\r\n"
            "  <open_file_dialog>/home/u/</open_file_dialog>\r\n"
            "  <open_list_dialog>/home/u/</open_list_dialog>\r\n"
            "  <save_list_dialog>/home/u/</save_list_dialog>\r\n"
            "  <select_dir_dialog></select_dir_dialog>\r\n"
            "</other>\r\n");
}

// The golden file gives every field a value of its own: texts are the key
// name, integers the key's position (1-based), booleans the position's
// parity. Reading it checks that each key lands in its field; writing it back
// checks order, indentation, entities and line ends.
TEST(SettingsFile, GoldenPresetMapsEveryKeyToItsField) {
  const std::string golden = Data("one_preset.xml");
  Settings settings = Read(golden);
  ASSERT_EQ(settings.presets.size(), 1u);
  const cl_Conv_Preset& p = *settings.presets[0];
  EXPECT_EQ(p.name, "Tom & Jerry's <\"cut\">");
  EXPECT_EQ(p.comment, "  two leading blanks, one trailing ");
  EXPECT_EQ(p.format, OutputFormatCode::k3gp);
  EXPECT_EQ(p.wmv.profile_type, "wmv_profile_type");
  EXPECT_EQ(p.wmv.width, 7);
  EXPECT_EQ(p.wmv.audio_channels, 12);
  EXPECT_TRUE(p.wmv.original_size);  // position 13
  EXPECT_EQ(p.avi.framerate, "avi_framerate");
  EXPECT_TRUE(p.avi.original_size);  // position 19
  EXPECT_EQ(p.avi.audio_bps, 22);
  EXPECT_EQ(p.mpg.audio_bitrate, 30);
  EXPECT_EQ(p.mpg.video_bitrate, 31);
  EXPECT_EQ(p.mpg.audio_samplerate, 33);
  EXPECT_EQ(p.dvd.video_codec, "dvd_codec");
  EXPECT_EQ(p.dvd.special, "dvd_special");
  EXPECT_EQ(p.fl.audio_codec, "fl_audio_codec");
  EXPECT_EQ(p.fl.audio_channels, 45);
  EXPECT_EQ(p.psp.width, 51);
  EXPECT_EQ(p.ipod.aspect, "ipod_aspect");
  EXPECT_EQ(p.three_gp.audio_bitrate, 76);
  EXPECT_EQ(p.qt.height, 85);
  EXPECT_EQ(p.rm.video_codec, "rm_video_codec");
  EXPECT_EQ(p.mp4.audio_samplerate, 112);
  EXPECT_EQ(p.dv.width, 117);
  EXPECT_EQ(p.dv.audio_samplerate, 123);
  EXPECT_EQ(p.audio.audio_codec, "audio_codec");
  EXPECT_EQ(p.audio.audio_bitrate, 125);
  EXPECT_EQ(p.audio.audio_samplerate, 127);
  // Fields no key names stay empty.
  EXPECT_EQ(p.avi.aspect, "");
  EXPECT_EQ(p.avi.video_bitrate, 0);
  EXPECT_EQ(p.mpg.special, "");
  EXPECT_EQ(p.audio.video_codec, "");

  EXPECT_EQ(SettingsToText(settings), golden);
}

// Presets of the formats added after the first twelve carry those formats'
// records after the 127 keys; presets of the twelve never do, so their form
// stays as it was whatever their (unused) added records hold.
TEST(SettingsFile, OnlyPresetsOfAddedFormatsCarryTheAddedKeys) {
  cl_Conv_Preset classic;
  classic.name = "classic";
  classic.format = OutputFormatCode::kMpeg4;
  classic.mp4.video_codec = "MPEG 4 H264";
  cl_Conv_Preset today;
  today.name = "today";
  today.format = OutputFormatCode::kMatroska;
  cl_FFMpeg_Profile& mkv = *RecordOf(today, OutputFormatCode::kMatroska);
  mkv.video_codec = "AV1";
  mkv.audio_codec = "FLAC";
  mkv.rate_control = "Constant quality";
  mkv.quality = 28;
  mkv.speed = "slow";
  mkv.bit_depth = 10;
  mkv.original_size = true;
  RecordOf(today, OutputFormatCode::kWebm)->speed = "fast";

  Settings plain;
  plain.options = FixedOptions();
  plain.presets.Append(classic);
  const std::string plain_text = SettingsToText(plain);
  cl_Conv_Preset classic_with_added = classic;
  RecordOf(classic_with_added, OutputFormatCode::kMatroska)->quality = 30;
  Settings with_added;
  with_added.options = FixedOptions();
  with_added.presets.Append(classic_with_added);
  EXPECT_EQ(SettingsToText(with_added), plain_text);
  EXPECT_EQ(plain_text.find("mkv_"), std::string::npos);

  Settings both;
  both.options = FixedOptions();
  both.presets.Append(classic);
  both.presets.Append(today);
  const std::string text = SettingsToText(both);
  const std::size_t second = text.find("<Preset1>");
  ASSERT_NE(second, std::string::npos);
  EXPECT_GT(text.find("mp4x_"), second);  // none in the classic preset
  // The record groups follow the 127 keys in table order, each with the four
  // keys of today's settings after the eleven.
  EXPECT_NE(text.find("    <audio_samplerate>0</audio_samplerate>\r\n"
                      "    <mp4x_video_codec></mp4x_video_codec>\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("    <mkv_audio_samplerate>0</mkv_audio_samplerate>\r\n"
                      "    <mkv_rate_control>Constant quality</mkv_rate_control>\r\n"
                      "    <mkv_quality>28</mkv_quality>\r\n"
                      "    <mkv_speed>slow</mkv_speed>\r\n"
                      "    <mkv_bit_depth>10</mkv_bit_depth>\r\n"
                      "    <webm_video_codec>"),
            std::string::npos);
  EXPECT_NE(text.find("<webm_bit_depth>0</webm_bit_depth>\r\n  </Preset1>"), std::string::npos);

  Settings read = Read(text);
  ASSERT_EQ(read.presets.size(), 2u);
  EXPECT_EQ(*read.presets[0], classic);
  EXPECT_EQ(*read.presets[1], today);
  EXPECT_EQ(SettingsToText(read), text);

  // A classic preset's file never holds them; when one does, they are not
  // read, so what is read is what would be written.
  std::string odd = text;
  odd.replace(odd.find("<format>MKV</format>"), 20, "<format>MPEG4</format>");
  read = Read(odd);
  EXPECT_EQ(read.presets[1]->added_records, cl_Conv_Preset().added_records);
}

TEST(SettingsFile, FilesAndOptionsRoundTrip) {
  Settings settings;
  settings.options = FixedOptions();
  settings.files = {{"/v/a & b.avi", true}, {"/v/<b>.mpg", false}};
  settings.options.trayicon = true;
  settings.options.same_folder = false;
  settings.presets.Append(cl_Conv_Preset{});
  settings.options.preset = "";  // selected preset with an empty name still writes the key
  settings.options.output_dir = " /out ";
  const std::string text = SettingsToText(settings);
  EXPECT_NE(text.find("  <File1>\r\n    <filename>/v/&lt;b&gt;.mpg</filename>\r\n"
                      "    <checked>0</checked>\r\n  </File1>\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("  <merge>0</merge>\r\n  <preset></preset>\r\n  <output_dir>"),
            std::string::npos);

  Settings back = Read(text);
  EXPECT_EQ(back.files, settings.files);
  EXPECT_EQ(back.options, settings.options);
  EXPECT_EQ(SettingsToText(back), text);
}

TEST(SettingsFile, APresetNameThatSelectsNoPresetIsLeftOut) {
  Settings settings;
  settings.options = FixedOptions();
  cl_Conv_Preset kept;
  kept.name = "Kept";
  settings.presets.Append(kept);
  for (const char* gone : {"Gone", "kept", "Kept "}) {
    settings.options.preset = gone;
    const std::string text = SettingsToText(settings);
    EXPECT_EQ(text.find("<preset>"), std::string::npos) << gone;
    EXPECT_NE(text.find("  <merge>0</merge>\r\n  <output_dir>"), std::string::npos) << gone;
  }
  settings.options.preset = "Kept";
  EXPECT_NE(SettingsToText(settings).find("  <preset>Kept</preset>\r\n"), std::string::npos);
}

TEST(SettingsReader, FormatTexts) {
  struct Case {
    const char* element;
    int code;
  };
  const Case cases[] = {
      {"<format>AVI</format>", 0},    {"<format>WMV</format>", 1},    {"<format>wmv</format>", 1},
      {"<format>XYZ</format>", 1},    {"<format></format>", 1},       {"<format>iPod</format>", 9},
      {"<format>Audio</format>", 11}, {"<format>FLASH</format>", 10}, {"", 0},
  };
  for (const Case& c : cases) {
    Settings s = Read(Doc(std::string("<count>1</count><Preset0>") + c.element + "</Preset0>"));
    ASSERT_EQ(s.presets.size(), 1u);
    EXPECT_EQ(static_cast<int>(s.presets[0]->format), c.code) << c.element;
  }
}

TEST(SettingsReader, IntegerAndBooleanValues) {
  struct Case {
    const char* text;
    std::int32_t integer;  // expected wmv_width (default 0)
    bool flag;             // expected wmv_original_size (default false)
  };
  const Case cases[] = {
      {"1", 1, true},
      {"0", 0, false},
      {"-5", -5, true},
      {"2", 2, true},
      {"256", 256, false},
      {"257", 257, true},  // a flag is the low 8 bits
      {"-256", -256, false},
      {"2147483647", 2147483647, true},
      {"-2147483648", -2147483648, false},
      {"2147483648", 0, false},  // beyond 32 bits: not an integer
      {"99999999999999999999", 0, false},
      {" 42 ", 42, true},  // blanks around a number are tolerated
      {"12abc", 0, false},
      {"abc", 0, false},
      {"", 0, false},
      {"1.5", 0, false},
      {"0x10", 0, false},
  };
  for (const Case& c : cases) {
    std::string t = c.text;
    Settings s =
        Read(Doc("<count>1</count><Preset0><wmv_width>" + t + "</wmv_width><wmv_original_size>" +
                 t + "</wmv_original_size></Preset0>"));
    ASSERT_EQ(s.presets.size(), 1u);
    EXPECT_EQ(s.presets[0]->wmv.width, c.integer) << '"' << t << '"';
    EXPECT_EQ(s.presets[0]->wmv.original_size, c.flag) << '"' << t << '"';
  }
}

TEST(SettingsReader, TextsKeepBlanksAndDecodeEntities) {
  Settings s =
      Read(Doc("<count>1</count><Preset0>"
               "<name>  a &amp;amp; b&apos;s &lt;x&gt; &quot;q&quot;\t</name>"
               "<comment>&#65;&#x42;&#xe9; &bogus; &amp &#xFFFFFFFF; &#0; AT&T</comment>"
               "<rm_aspect>\r\n16:9\r\n</rm_aspect>"
               "</Preset0>"));
  ASSERT_EQ(s.presets.size(), 1u);
  EXPECT_EQ(s.presets[0]->name, "  a &amp; b's <x> \"q\"\t");
  // Unknown or invalid references are kept as they stand.
  EXPECT_EQ(s.presets[0]->comment, "AB\xC3\xA9 &bogus; &amp &#xFFFFFFFF; &#0; AT&T");
  EXPECT_EQ(s.presets[0]->rm.aspect, "\r\n16:9\r\n");
}

TEST(SettingsReader, PresetsAreFoundByNameAndCountRules) {
  // Preset1 before Preset0; unknown elements everywhere; a duplicate key
  // (first wins); count 4 with only two elements gives two empty presets.
  Settings s =
      Read(Doc("<count>4</count><junk>x</junk>"
               "<Preset1><name>second</name><extra>1</extra></Preset1>"
               "<Preset0><format>MPEG</format><name>first</name><name>again</name>"
               "</Preset0>"));
  ASSERT_EQ(s.presets.size(), 4u);
  EXPECT_EQ(s.presets[0]->name, "first");
  EXPECT_EQ(s.presets[0]->format, OutputFormatCode::kMpeg);
  EXPECT_EQ(s.presets[1]->name, "second");
  EXPECT_EQ(*s.presets[2], cl_Conv_Preset{});
  EXPECT_EQ(*s.presets[3], cl_Conv_Preset{});

  // A smaller count ignores the extra elements.
  s =
      Read(Doc("<count>1</count><Preset0><name>a</name></Preset0><Preset1><name>b</name>"
               "</Preset1>"));
  ASSERT_EQ(s.presets.size(), 1u);
  EXPECT_EQ(s.presets[0]->name, "a");

  for (const char* count :
       {"", "<count>x</count>", "<count>-3</count>", "<count>0</count>", "<count>1e3</count>"})
    EXPECT_TRUE(Read(Doc(std::string(count) + "<Preset0><name>a</name></Preset0>")).presets.empty())
        << count;
}

TEST(SettingsReader, FileListRules) {
  struct Case {
    const char* files;
    std::vector<SettingsFileEntry> expected;
  };
  const Case cases[] = {
      {"<count>3</count>"
       "<File0><filename>/a</filename></File0>"  // checked missing: true
       "<File1><filename>/b</filename><checked>0</checked></File1>"
       "<File2><checked>x</checked><filename>/c</filename></File2>",  // not an integer: true
       {{"/a", true}, {"/b", false}, {"/c", true}}},
      // A missing File element stops the list there.
      {"<count>3</count><File0><filename>/a</filename></File0>"
       "<File2><filename>/c</filename></File2>",
       {{"/a", true}}},
      // A File without filename stops the list there.
      {"<count>2</count><File0><checked>1</checked></File0>"
       "<File1><filename>/b</filename></File1>",
       {}},
      // Duplicates are kept: skipping them is the file list's work.
      {"<count>2</count><File0><filename>/a</filename></File0>"
       "<File1><filename>/a</filename></File1>",
       {{"/a", true}, {"/a", true}}},
      {"<count>2147483647</count><File0><filename>/a</filename></File0>", {{"/a", true}}},
      {"<File0><filename>/a</filename></File0>", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(Doc("", c.files)).files, c.expected) << c.files;
}

TEST(SettingsReader, OptionsOnlyChangeWhatIsThere) {
  Settings s = Read(Doc("", "",
                        "<minimize>1</minimize><same_folder>zz</same_folder>"
                        "<open_list_dialog>/x/</open_list_dialog><bogus>1</bogus>"));
  SettingsOptions expected = FixedOptions();
  expected.minimize = true;
  expected.open_list_dialog = "/x/";
  EXPECT_EQ(s.options, expected);
  EXPECT_FALSE(s.options.preset.has_value());

  s = Read(Doc("", "", "<preset> My preset </preset>"));
  EXPECT_EQ(s.options.preset, " My preset ");
}

TEST(SettingsReader, SectionsAreIndependent) {
  // Broken presets section, good files and options.
  Settings s = Read(
      "<ConvPresets><count>oops</count></ConvPresets>"
      "<ConvFiles><count>1</count><File0><filename>/f</filename></File0></ConvFiles>"
      "<other><merge>1</merge></other>");
  EXPECT_TRUE(s.presets.empty());
  ASSERT_EQ(s.files.size(), 1u);
  EXPECT_TRUE(s.options.merge);
}

TEST(SettingsReader, LoadingAppendsToWhatIsThere) {
  Settings s;
  s.presets.Append(cl_Conv_Preset{});
  ReadSettingsText(Doc("<count>1</count><Preset0><name>new</name></Preset0>"), s);
  ASSERT_EQ(s.presets.size(), 2u);
  EXPECT_EQ(s.presets[1]->name, "new");
}

TEST(SettingsFileIo, SaveAndLoad) {
  test::TempDir dir;
  Settings settings;
  settings.options = FixedOptions();
  settings.presets.Append(cl_Conv_Preset{}).get()->name = "x";
  const std::string path = dir.File("settings.xml");
  ASSERT_TRUE(SaveSettings(path, settings));
  EXPECT_EQ(test::ReadFile(path), SettingsToText(settings));

  Settings loaded;
  ASSERT_TRUE(LoadSettings(path, loaded));
  ASSERT_EQ(loaded.presets.size(), 1u);
  EXPECT_EQ(loaded.presets[0]->name, "x");
}

// What cannot be read, or holds no settings at all, loads nothing and says why.
TEST(SettingsFileIo, FilesThatAreNoSettingsAreRefusedWithAReason) {
  test::TempDir dir;
  const std::string fifo = dir.File("fifo.xml");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);  // no writer: must not block
  struct Case {
    std::string path;
    const char* reason;
  } cases[] = {
      {dir.File("none.xml"), "cannot open"},
      {fifo, "not a regular file"},
      {dir.path(), "not a regular file"},
      {dir.Write("empty.xml", ""), "holds no settings"},
      {dir.Write("words.xml", "<?xml version=\"1.0\"?>\r\n<notes>hello</notes>\r\n"),
       "holds no settings"},
  };
  for (const Case& c : cases) {
    Settings settings;
    std::string error;
    EXPECT_FALSE(LoadSettings(c.path, settings, &error)) << c.path;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.path << ": " << error;
    EXPECT_EQ(settings.options, DefaultSettingsOptions());
  }
  Settings only_options;
  EXPECT_TRUE(
      LoadSettings(dir.Write("other.xml", "<other><merge>1</merge></other>"), only_options));
  EXPECT_TRUE(only_options.options.merge);
}

TEST(SettingsFileIo, MissingFileLeavesDesignValues) {
  test::TempDir dir;
  Settings settings;
  EXPECT_FALSE(LoadSettings(dir.File("none.xml"), settings));
  EXPECT_TRUE(settings.presets.empty());
  EXPECT_TRUE(settings.files.empty());
  EXPECT_EQ(settings.options, DefaultSettingsOptions());
  EXPECT_TRUE(settings.options.same_folder);
  EXPECT_FALSE(settings.options.open_file_dialog.empty());
  EXPECT_EQ(settings.options.select_dir_dialog, "");
}

TEST(SettingsFileIo, FailedWriteIsReported) {
  // A folder where the file should be cannot be replaced, whoever runs the test.
  test::TempDir dir;
  const std::string path = dir.File("settings.xml");
  std::filesystem::create_directory(path);
  dir.Write("settings.xml/keep", "previous");
  std::string error;
  EXPECT_FALSE(SaveSettings(path, Settings{}, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(test::ReadFile(path + "/keep"), "previous");
}

// A text cut short gives only its whole presets: none without a name, and
// none with defaults in place of what was cut off. A whole text whose count
// exceeds its presets still gets the nameless ones it asks for.
TEST(SettingsReader, ACutShortTextGivesOnlyItsWholePresets) {
  Settings saved;
  saved.options = FixedOptions();
  for (const char* name : {"first", "second", "third"}) {
    cl_Conv_Preset preset;
    preset.name = name;
    preset.comment = "kept";
    saved.presets.Append(preset);
  }
  const std::string whole = SettingsToText(saved);
  const std::size_t third = whole.find("<Preset2>");
  const std::size_t count = whole.find("<count>3</count>");
  ASSERT_NE(third, std::string::npos);
  ASSERT_NE(count, std::string::npos);
  std::string more = whole;
  more.replace(count, 16, "<count>4</count>");
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> names;
  } cases[] = {
      {"cut inside the third preset", whole.substr(0, third + 40), {"first", "second"}},
      {"cut just after the second", whole.substr(0, third), {"first", "second"}},
      {"cut after the count", whole.substr(0, count + 16), {}},
      {"whole, with one more counted", more, {"first", "second", "third", ""}},
  };
  for (const Case& c : cases) {
    const Settings read = Read(c.text);
    std::vector<std::string> names;
    for (const PresetPtr& p : read.presets) names.push_back(p->name);
    EXPECT_EQ(names, c.names) << c.what;
    // Nothing written from it holds a preset that was not in the file whole.
    const Settings again = Read(SettingsToText(read));
    EXPECT_EQ(again.presets.size(), c.names.size()) << c.what;
  }
}

// A settings file that is there but cannot be read whole must not be saved
// over: the saves would write the defaults, or the part read, over what it
// holds. Missing, whole and blank files may be.
TEST(SettingsFileIo, FilesReadInPartOrNotAtAllAreKept) {
  test::TempDir dir;
  Settings saved;
  saved.options = FixedOptions();
  saved.presets.Append(cl_Conv_Preset{}).get()->name = "first";
  saved.presets.Append(cl_Conv_Preset{}).get()->name = "second";
  saved.files = {{"/v/a.avi", true}, {"/v/b.avi", false}};
  const std::string whole = SettingsToText(saved);
  const std::size_t files = whole.find("<ConvFiles>");
  ASSERT_NE(files, std::string::npos);
  std::filesystem::create_directory(dir.File("folder.xml"));
  std::filesystem::create_symlink(dir.File("nowhere.xml"), dir.File("dangling.xml"));
  struct Case {
    std::string path;
    const char* keep;  // a part of the reason; "" when the file may be saved over
    std::size_t presets_read;
  } cases[] = {
      {dir.File("none.xml"), "", 0},
      {dir.Write("whole.xml", whole), "", 2},
      {dir.Write("blank.xml", " \r\n"), "", 0},
      {dir.Write("cut.xml", whole.substr(0, files + 30)), "damaged", 2},
      {dir.Write("no-files.xml", whole.substr(0, files)), "damaged", 2},
      {dir.Write("words.xml", "<notes>hello</notes>"), "holds no settings", 0},
      {dir.Write("big.xml", std::string(kMaxSettingsFileBytes + 1, ' ')), "too large", 0},
      {dir.File("folder.xml"), "not a regular file", 0},
      {dir.File("dangling.xml"), "cannot open", 0},
  };
  for (const Case& c : cases) {
    Settings settings;
    const SettingsFileLoad load = LoadSettingsFile(c.path, settings);
    if (*c.keep == '\0') {
      EXPECT_EQ(load.keep_reason, "") << c.path;
    } else {
      EXPECT_NE(load.keep_reason.find(c.keep), std::string::npos)
          << c.path << ": " << load.keep_reason;
    }
    EXPECT_EQ(settings.presets.size(), c.presets_read) << c.path;
  }
}

// The write limit is the read limit: a text the next start could not read
// is not written, and the previous file stays.
TEST(SettingsFileIo, SettingsTooLargeToReadBackAreNotWritten) {
  test::TempDir dir;
  const std::string path = dir.Write("settings.xml", "previous");
  Settings settings;
  for (int i = 0; i < 40; ++i) settings.files.push_back({std::string(1 << 20, 'a'), true});
  std::string error;
  EXPECT_FALSE(SaveSettings(path, settings, &error));
  EXPECT_NE(error.find("more than the 32.0 MiB a start reads"), std::string::npos) << error;
  EXPECT_EQ(test::ReadFile(path), "previous");
  settings.files.resize(30);
  EXPECT_TRUE(SaveSettings(path, settings, &error)) << error;
  Settings loaded;
  EXPECT_TRUE(LoadSettings(path, loaded));
  EXPECT_EQ(loaded.files.size(), 30u);
}

TEST(StartingSettings, CoversEveryFormatAndWritesBackUnchanged) {
  const std::string path = std::string(QS_SOURCE_DIR) + "resources/settings.xml";
  const std::string text = test::ReadFile(path);
  ASSERT_EQ(text.substr(0, 23), "<?xml version=\"1.0\"?>\r\n");
  Settings settings;
  ASSERT_TRUE(LoadSettings(path, settings));
  bool seen[kOutputFormatCount] = {};
  for (const PresetPtr& preset : settings.presets) {
    const auto code = static_cast<std::size_t>(preset->format);
    ASSERT_LT(code, kOutputFormatCount);
    seen[code] = true;
    EXPECT_FALSE(preset->name.empty());
    EXPECT_EQ(FindPresetByName(settings.presets, preset->name), preset) << "duplicate name";
  }
  for (std::size_t code = 0; code < kOutputFormatCount; ++code)
    EXPECT_TRUE(seen[code]) << "no preset for format " << code;
  ASSERT_TRUE(settings.options.preset.has_value());
  EXPECT_NE(FindPresetByName(settings.presets, *settings.options.preset), nullptr);
  EXPECT_EQ(SettingsToText(settings), text);
}

}  // namespace
}  // namespace qs
