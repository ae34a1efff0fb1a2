// The end of an encoder-front run that handed its output check over: a run
// that succeeded but whose request is lost, unreadable or malformed is an
// error, and the target keeps what it held.
#include "engine/front_output_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "mediainfo/output_check_request.h"
#include "shared/partial_output.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"

namespace qs {
namespace {

namespace fs = std::filesystem;

RunOutcome Exited(int status) {
  RunOutcome outcome;
  outcome.started = true;
  outcome.exited = true;
  outcome.exit_status = status;
  return outcome;
}

std::string RequestText(const std::string& tag) {
  OutputCheckRequest request;
  request.writer_tag = tag;
  request.expected.video = true;
  return OutputCheckRequestText(request);
}

TEST(FrontOutputCheck, AGoodRequestCommitsTheCheckedOutput) {
  test::TempDir dir;
  const std::string target = dir.Write("clip_new.mp4", "old");
  ASSERT_TRUE(test::MakeClip(PartialOutputPath(target, "4711"), 0.4));
  const std::string request = dir.Write("ds-check.txt", RequestText("4711"));
  const std::atomic<bool> stopping{false};
  EXPECT_EQ(FinishHandedOverOutput(request, target, Exited(0), stopping), "");
  EXPECT_NE(test::ReadFile(target), "old");
  EXPECT_EQ(test::HiddenFilesIn(dir.path()), "");
  EXPECT_FALSE(fs::exists(request));
}

// The front writes its request only after a run that succeeded; a request
// that is not there or cannot be taken after such a run means the output
// was never checked, which must not pass for a finished job.
TEST(FrontOutputCheck, ALostOrBadRequestAfterSuccessIsAnError) {
  struct Case {
    const char* what;
    std::function<void(const std::string& request, const test::TempDir& dir)> make;
    const char* reason;  // a part of the error
  };
  const Case cases[] = {
      {"missing", [](const std::string&, const test::TempDir&) {}, "no output check"},
      {"malformed",
       [](const std::string& request, const test::TempDir& dir) {
         dir.Write(fs::path(request).filename(), "qova-output-check 1\ntag 4711\nvideo\n");
       },
       "unreadable output check"},
      {"empty",
       [](const std::string& request, const test::TempDir& dir) {
         dir.Write(fs::path(request).filename(), "");
       },
       "unreadable output check"},
      {"a folder",
       [](const std::string& request, const test::TempDir&) { fs::create_directory(request); },
       "not a regular file"},
      // Opened without waiting for a writer: no hang.
      {"a named pipe",
       [](const std::string& request, const test::TempDir&) { mkfifo(request.c_str(), 0600); },
       "not a regular file"},
      // Another user's request planted by a link is never followed.
      {"a link to a good request",
       [](const std::string& request, const test::TempDir& dir) {
         fs::create_symlink(dir.Write("elsewhere.txt", RequestText("4711")), request);
       },
       "cannot open"},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    const std::string target = dir.Write("clip_new.mp4", "old");
    const std::string partial = PartialOutputPath(target, "4711");
    ASSERT_TRUE(test::MakeClip(partial, 0.4)) << c.what;
    const std::string request = dir.File("ds-check.txt");
    c.make(request, dir);
    const std::atomic<bool> stopping{false};
    const std::string error = FinishHandedOverOutput(request, target, Exited(0), stopping);
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    EXPECT_TRUE(test::ReadFile(target) == "old") << c.what << ": the target was replaced";
  }
}

// A run that failed or was stopped is reported by its exit or the stop;
// without a request there is nothing more to say, and nothing is committed.
TEST(FrontOutputCheck, NoRequestAfterAFailedOrStoppedRunAddsNothing) {
  test::TempDir dir;
  const std::string target = dir.Write("clip_new.mp4", "old");
  const std::string request = dir.File("ds-check.txt");
  const std::atomic<bool> running{false};
  const std::atomic<bool> stopped{true};
  EXPECT_EQ(FinishHandedOverOutput(request, target, Exited(1), running), "");
  EXPECT_EQ(FinishHandedOverOutput(request, target, Exited(0), stopped), "");
  dir.Write("ds-check.txt", RequestText("4711"));
  ASSERT_TRUE(test::MakeClip(PartialOutputPath(target, "4711"), 0.4));
  EXPECT_EQ(FinishHandedOverOutput(request, target, Exited(1), running), "");
  EXPECT_EQ(test::ReadFile(target), "old");
  EXPECT_EQ(test::HiddenFilesIn(dir.path()), "");
}

}  // namespace
}  // namespace qs
