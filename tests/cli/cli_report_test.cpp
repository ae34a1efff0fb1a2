// The run report: its JSON lines and the file they are appended to.
#include "cli/cli_report.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/temp_dir.h"

namespace qs::cli {
namespace {

// Three lines are compared against exact JSON text, so the key order and number formats are fixed
// too.
TEST(CliReport, JsonLines) {
  ReportLine full;
  full.job = 3;
  full.source = "/in/c.mov";
  full.target = "/out/c_new.mp4";
  full.status = "complete";
  // Seconds are written with three decimals: 4.25 becomes 4.250.
  full.seconds = 4.25;
  full.source_bytes = 1048576;
  full.target_bytes = 524288;
  full.shard = "1/4";
  full.node = "node7";
  full.pid = 4711;

  ReportLine failed;
  failed.job = 12;
  failed.source = "/in/\"odd\"\\name\twith\nbreaks\x01.mov";
  // Valid multibyte UTF-8 is written unescaped.
  failed.target = "/out/caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xac_new.mp4";  // kept as they are
  failed.status = "failed";
  failed.reason = "output is 1.5 s long, expected 3.0 s (the source may be damaged)";
  // 0.0004 rounds to 0.000. source_bytes set to 0 prints 0, while unset target_bytes and shard
  // print null and unset pid prints 0.
  failed.seconds = 0.0004;
  failed.source_bytes = 0;
  failed.node = "n";

  ReportLine not_utf8;
  // Each byte of an invalid UTF-8 sequence becomes one U+FFFD: the lone Latin-1 bytes give one
  // each, the overlong pair two, the surrogate three, the cut sequence two.
  not_utf8.source = "/in/latin1-\xe9t\xe9 overlong-\xc0\xaf surrogate-\xed\xa0\x80 cut-\xe2\x82";
  not_utf8.status = "not found";
  not_utf8.seconds = -1;  // never negative in the report

  struct Case {
    const ReportLine* line;
    const char* json;
  };
  const Case cases[] = {
      {&full, R"j({"job":3,"source":"/in/c.mov","target":"/out/c_new.mp4","status":"complete",)j"
              R"j("reason":"","seconds":4.250,"source_bytes":1048576,"target_bytes":524288,)j"
              R"j("shard":"1/4","node":"node7","pid":4711})j"},
      {&failed,
       R"j({"job":12,"source":"/in/\"odd\"\\name\twith\nbreaks\u0001.mov",)j"
       "\"target\":\"/out/caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xac_new.mp4\","
       R"j("status":"failed","reason":"output is 1.5 s long, expected 3.0 s (the source may be )j"
       R"j(damaged)","seconds":0.000,"source_bytes":0,"target_bytes":null,"shard":null,)j"
       R"j("node":"n","pid":0})j"},
      {&not_utf8,
       "{\"job\":0,\"source\":\"/in/latin1-\xef\xbf\xbdt\xef\xbf\xbd "
       "overlong-\xef\xbf\xbd\xef\xbf\xbd "
       "surrogate-\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd "
       "cut-\xef\xbf\xbd\xef\xbf\xbd\",\"target\":\"\","
       "\"status\":\"not found\",\"reason\":\"\",\"seconds\":0.000,\"source_bytes\":null,"
       "\"target_bytes\":null,\"shard\":null,\"node\":\"\",\"pid\":0}"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReportJson(*c.line), c.json);
}

// Two separate Open calls on one path must append, not truncate, so both runs' lines remain in
// order.
TEST(CliReport, FileGetsWholeLinesAppended) {
  test::TempDir dir;
  const std::string path = dir.File("report.jsonl");
  ReportLine line;
  line.status = "complete";
  std::string error;
  for (int run = 1; run <= 2; ++run) {
    auto report = ReportFile::Open(path, error);
    ASSERT_TRUE(report) << error;
    line.job = static_cast<std::size_t>(run);
    ASSERT_TRUE(report->Append(line, error)) << error;
  }
  line.job = 1;
  const std::string first = ReportJson(line) + "\n";
  line.job = 2;
  EXPECT_EQ(test::ReadFile(path), first + ReportJson(line) + "\n");
}

// A symbolic link is refused without writing through it, so the file it names keeps "keep".
TEST(CliReport, FileRefusesLinksAndOtherKinds) {
  test::TempDir dir;
  const std::string victim = dir.Write("victim", "keep");
  ASSERT_EQ(symlink(victim.c_str(), dir.File("link.jsonl").c_str()), 0);
  ASSERT_EQ(mkfifo(dir.File("pipe.jsonl").c_str(), 0600), 0);
  std::string error;
  EXPECT_FALSE(ReportFile::Open(dir.File("link.jsonl"), error));
  EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
  EXPECT_EQ(test::ReadFile(victim), "keep");
  // A pipe nobody reads would hold the run up for ever.
  EXPECT_FALSE(ReportFile::Open(dir.File("pipe.jsonl"), error));
  // A folder and a path whose parent folder is missing are refused too.
  EXPECT_FALSE(ReportFile::Open(dir.path(), error));
  EXPECT_FALSE(ReportFile::Open(dir.File("missing/report.jsonl"), error));
}

}  // namespace
}  // namespace qs::cli
