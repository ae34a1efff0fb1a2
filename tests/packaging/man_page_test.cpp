// The command-line program's manual page names every option it has.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/cli_options.h"
#include "support/temp_dir.h"

namespace qs {
namespace {

TEST(ManPage, DescribesEveryCommandLineOption) {
  const std::string page =
      test::ReadFile(std::string(QS_BUILD_DIR) + "/packaging/man/qova-strandel-cli.1");
  ASSERT_FALSE(page.empty());
  std::istringstream usage(cli::CliUsage());
  int options = 0;
  for (std::string line; std::getline(usage, line);) {
    if (line.rfind("  --", 0) != 0) continue;
    std::string name = line.substr(2, line.find(' ', 2) - 2);
    // Each option is the tag of an entry (.B or .BI), hyphens escaped.
    std::string troff;
    for (char c : name) troff += c == '-' ? std::string("\\-") : std::string(1, c);
    const bool listed = page.find("\n.B " + troff + "\n") != std::string::npos ||
                        page.find("\n.BI " + troff + " ") != std::string::npos;
    EXPECT_TRUE(listed) << name << " is not described in qova-strandel-cli.1";
    ++options;
  }
  EXPECT_GE(options, 10);
}

// Both state the range the option parser takes.
TEST(ManPage, StatesTheRangeOfJobsAsTheHelpDoes) {
  const std::string page =
      test::ReadFile(std::string(QS_BUILD_DIR) + "/packaging/man/qova-strandel-cli.1");
  const std::string range = "1 to " + std::to_string(cli::kMaxJobs);
  const std::string usage = cli::CliUsage();
  const std::size_t jobs = usage.find("  --jobs ");
  ASSERT_NE(jobs, std::string::npos);
  const std::size_t next = usage.find("\n  --", jobs + 1);
  EXPECT_NE(usage.substr(jobs, next - jobs).find(range), std::string::npos) << usage;
  EXPECT_NE(page.find("(" + range + ";"), std::string::npos);
}

}  // namespace
}  // namespace qs
