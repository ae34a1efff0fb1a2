// The settings commands through the real program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace qs {
namespace {

// QS_PROGRAM_DIR is joined without a separator, so it must end in one.
const std::string kCli = std::string(QS_PROGRAM_DIR) + "qova-strandel-cli";
const std::string kRoundTrip = std::string(QS_CLI_TEST_DATA) + "roundtrip.xml";

// Unlike the shared helper, this passes no settings or environment. Each test chooses its own
// --settings.
test::ProgramResult Cli(std::vector<std::string> args) {
  args.insert(args.begin(), kCli);
  return test::RunProgram(args);
}

// Reading and writing back the sample must reproduce it byte for byte and print nothing.
TEST(CliSettings, WriteSettingsRoundTripsByteForByte) {
  test::TempDir dir;
  const std::string out = dir.File("out.xml");
  auto result = Cli({"--settings", kRoundTrip, "--write-settings", out});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(test::ReadFile(out), test::ReadFile(kRoundTrip));
}

// The <preset> entry names no existing preset ("Deleted"), so it is dropped from the output while
// the kept preset stays.
TEST(CliSettings, WriteSettingsLeavesOutAPresetNameThatSelectsNothing) {
  test::TempDir dir;
  const std::string in =
      dir.Write("in.xml",
                "<ConvPresets><count>1</count><Preset0><name>Kept</name></Preset0></ConvPresets>"
                "<other><preset>Deleted</preset></other>");
  const std::string out = dir.File("out.xml");
  auto result = Cli({"--settings", in, "--write-settings", out});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const std::string text = test::ReadFile(out);
  EXPECT_NE(text.find("<name>Kept</name>"), std::string::npos) << text;
  EXPECT_EQ(text.find("<preset>"), std::string::npos) << text;
}

// Presets come out in file order with names printed raw; two names differing only in case are both
// listed.
TEST(CliSettings, ListPresetsInListOrder) {
  auto result = Cli({"--settings=" + kRoundTrip, "--list-presets"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out,
            "Tom & Jerry's <\"cut\">\n"
            "tom & jerry's <\"cut\">\n"
            "DV and FLASH pass-through\n");
}

// The FILE arguments are merged into the settings' file list.
TEST(CliSettings, FileArgumentsAreAddedAbsoluteAndOnce) {
  test::TempDir dir;
  const std::string in =
      dir.Write("in.xml",
                "<ConvFiles><count>1</count><File0><filename>/videos/b.mpg</filename>"
                "<checked>0</checked></File0></ConvFiles>");
  const std::string out = dir.File("out.xml");
  auto result = Cli({"--settings", in, "--write-settings", out, "--", "/videos/b.mpg",
                     "/videos/./new.avi", "rel dir/c.avi", "/videos/new.avi"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const std::string text = test::ReadFile(out);
  const std::string cwd = std::filesystem::current_path().string();
  // The result has three entries. b.mpg is already listed and keeps checked 0. "/videos/./new.avi"
  // and "/videos/new.avi" count as one added entry, checked 1. The relative path is made absolute
  // from the working folder. Output uses CRLF and two-space indents.
  EXPECT_NE(text.find("  <count>3</count>\r\n"
                      "  <File0>\r\n    <filename>/videos/b.mpg</filename>\r\n"
                      "    <checked>0</checked>\r\n  </File0>\r\n"
                      "  <File1>\r\n    <filename>/videos/new.avi</filename>\r\n"
                      "    <checked>1</checked>\r\n  </File1>\r\n"
                      "  <File2>\r\n    <filename>" +
                      cwd + "/rel dir/c.avi</filename>\r\n"),
            std::string::npos)
      << text;
}

// Usage errors exit 2 and failures met while running exit 1. Every failure prints one
// "qova-strandel-cli: " line on standard error and nothing on standard output.
TEST(CliSettings, Failures) {
  test::TempDir dir;
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    const char* message;
  };
  const std::string missing = dir.File("missing.xml");
  const std::string fifo = dir.File("fifo.xml");
  // A FIFO nobody writes to would block a plain read, so reading and writing settings through it
  // must be refused instead.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string not_settings = dir.Write("notes.txt", "shopping list\n");
  const Case cases[] = {
      {{}, 2, "no FILE"},
      {{"--nope"}, 2, "unknown option '--nope'"},
      {{"--on-completion", "reboot", "a.avi"}, 2, "reboot"},
      {{"--list-presets", "a.avi"}, 2, "unexpected FILE argument 'a.avi'"},
      {{"--list-presets", "--write-settings", "x"}, 2, "cannot be used together"},
      {{"--write-settings", "x", "--preset", "p"}, 2, "--preset cannot be used with"},
      {{"--info"}, 2, "--info needs at least one FILE"},
      {{"--settings", missing, "--list-presets"}, 1, "cannot read settings"},
      {{"--settings", fifo, "--list-presets"}, 1, "not a regular file"},  // and no hang
      {{"--settings", not_settings, "--list-presets"}, 1, "holds no settings"},
      {{"--settings", kRoundTrip, "--write-settings", fifo}, 1, "not a regular file"},
      {{"--settings", kRoundTrip, "--write-settings", dir.path()}, 1, "not a regular file"},
      {{"--settings", kRoundTrip, "--write-settings", dir.File("no/such/dir/out.xml")},
       1,
       "cannot write settings"},
  };
  for (const Case& c : cases) {
    auto result = Cli(c.args);
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    EXPECT_EQ(result.exit_code, c.exit_code) << joined << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << joined << result.err;
    EXPECT_EQ(result.err.find("qova-strandel-cli: "), 0u) << result.err;
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
    EXPECT_EQ(result.out, "") << joined;
  }
  // Failed runs must leave their inputs alone: no settings file is created, the FIFO stays a FIFO
  // and the text file is unchanged.
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
  EXPECT_EQ(test::ReadFile(not_settings), "shopping list\n");
}

// Writing through a link replaces the file it names; the link stays.
TEST(CliSettings, WriteSettingsFollowsALink) {
  test::TempDir dir;
  const std::string real = dir.Write("real.xml", "old");
  const std::string link = dir.File("link.xml");
  // The link target is relative, so it resolves against the link's own folder.
  ASSERT_EQ(symlink("real.xml", link.c_str()), 0);
  auto result = Cli({"--settings", kRoundTrip, "--write-settings", link});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(test::ReadFile(real), test::ReadFile(kRoundTrip));
}

// Help goes to standard output with exit 0, unlike the usage errors above.
TEST(CliSettings, HelpExitsZero) {
  auto result = Cli({"--help"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_NE(result.out.find("--write-settings PATH"), std::string::npos);
  EXPECT_EQ(result.err, "");
}

}  // namespace
}  // namespace qs
