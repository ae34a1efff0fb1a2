/*
 * Tests ParseCliOptions and CliUsage without running the program. Each test fills a fresh
 * CliOptions and error string from an argument list, then checks either the parsed fields or the
 * error text. Options are tried both as "--opt value" and as "--opt=value", and FILE arguments are
 * tried before and after "--". The usage-error cases pin down which inputs are refused and require
 * each message to name the offending part on a single line.
 */
#include "cli/cli_options.h"

#include <gtest/gtest.h>

namespace qs::cli {
namespace {

TEST(CliOptions, ParsesEveryOptionInBothForms) {
  CliOptions o;
  std::string error;
  // Options and FILEs are interleaved ("a.avi" sits between two filters). Everything after "--" is
  // a FILE, even "--merge" and "-".
  ASSERT_TRUE(ParseCliOptions({"--settings",
                               "in.xml",
                               "--write-settings=out.xml",
                               "--filter",
                               "crop=1",
                               "a.avi",
                               "--filter=greyscale",
                               "--preset=MPEG 4 = fast",
                               "--output-dir",
                               "/o",
                               "--merge",
                               "--dry-run",
                               "--on-completion=standby",
                               "--stall-timeout=0",
                               "--list-presets",
                               "--list-compressors",
                               "--list-wmv-profiles",
                               "--info",
                               "--help",
                               "--",
                               "--merge",
                               "-",
                               "b.avi"},
                              o, error))
      << error;
  EXPECT_EQ(o.settings_path, "in.xml");
  EXPECT_EQ(o.write_settings_path, "out.xml");
  // A repeated --filter accumulates in the order given instead of replacing the earlier one.
  EXPECT_EQ(o.filters, (std::vector<std::string>{"crop=1", "greyscale"}));
  EXPECT_EQ(o.preset, "MPEG 4 = fast");  // only the first '=' separates
  EXPECT_EQ(o.output_dir, "/o");
  EXPECT_TRUE(o.merge && o.dry_run && o.list_presets && o.list_compressors && o.list_wmv_profiles &&
              o.info && o.help);
  EXPECT_EQ(o.on_completion, "standby");
  EXPECT_EQ(o.stall_timeout_seconds, 0);  // 0: never stopped
  // FILEs keep their command-line order across the "--" boundary, so "a.avi" from before the
  // options comes first.
  EXPECT_EQ(o.files, (std::vector<std::string>{"a.avi", "--merge", "-", "b.avi"}));
}

TEST(CliOptions, ValuesMayLookLikeOptionsOrBeEmpty) {
  CliOptions o;
  std::string error;
  // A value-taking option swallows the next argument even when it starts with "--", so merge stays
  // false. "--settings=" is accepted with an empty path, unlike "--output-dir=" below.
  ASSERT_TRUE(ParseCliOptions({"--preset", "--merge", "--settings="}, o, error)) << error;
  EXPECT_EQ(o.preset, "--merge");
  EXPECT_FALSE(o.merge);
  EXPECT_EQ(o.settings_path, "");
}

TEST(CliOptions, CompletionWords) {
  // Every word in kCompletionWords must parse and be stored exactly as written.
  for (const char* word : kCompletionWords) {
    CliOptions o;
    std::string error;
    EXPECT_TRUE(ParseCliOptions({"--on-completion", word}, o, error)) << word;
    EXPECT_EQ(o.on_completion, word);
  }
}

TEST(CliOptions, UsageErrors) {
  struct Case {
    std::vector<std::string> args;
    const char* mentions;
  };
  // Each args list is paired with text its error must contain. Matching is case-sensitive
  // ("Shutdown" fails), flags refuse "=value", 86401 is past the stall-timeout limit while 0
  // passed earlier, and "--claim-stale 1" is below the minimum of 2.
  const Case cases[] = {
      {{"--bogus"}, "--bogus"},
      {{"-x"}, "-x"},
      {{"--preset"}, "--preset"},
      {{"a", "--settings"}, "--settings"},
      {{"--merge=1"}, "--merge"},
      {{"--on-completion", "Shutdown"}, "Shutdown"},
      {{"--on-completion=reboot"}, "reboot"},
      {{"--on-completion="}, "--on-completion"},
      {{"--list-presets=yes"}, "--list-presets"},
      {{"--output-dir", "", "a.avi"}, "--output-dir needs a folder"},  // never "/"
      {{"--output-dir="}, "--output-dir needs a folder"},
      {{"--stall-timeout", "-1"}, "-1"},
      {{"--stall-timeout=5m"}, "5m"},
      {{"--stall-timeout", "86401"}, "86401"},
      {{"--shard", "4/4"}, "4/4"},
      {{"--shard=auto/0"}, "auto/0"},
      {{"--claim-dir="}, "--claim-dir needs a folder"},
      {{"--claim-stale", "1"}, "from 2"},
      {{"--report", ""}, "--report needs a file"},
      {{"--skip-done=yes"}, "--skip-done"},
  };
  for (const Case& c : cases) {
    CliOptions o;
    std::string error;
    EXPECT_FALSE(ParseCliOptions(c.args, o, error)) << c.args[0];
    EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
    // Errors must be one line, because the program prints them as a single prefixed line.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

TEST(CliOptions, HelpDescribesEveryOption) {
  const std::string usage = CliUsage();
  for (const char* option :
       {"--help", "--settings PATH", "--write-settings PATH", "--list-presets", "--info",
        "--filter SPEC", "--preset NAME", "--output-dir DIR", "--merge", "--dry-run",
        "--on-completion ACTION", "--list-compressors", "--list-wmv-profiles",
        "--stall-timeout SECONDS", "--shard I/N", "--skip-done", "--claim-dir DIR",
        "--claim-stale SECONDS", "--report FILE"})
    EXPECT_NE(usage.find(std::string("  ") + option + " "), std::string::npos) << option;
}

}  // namespace
}  // namespace qs::cli
