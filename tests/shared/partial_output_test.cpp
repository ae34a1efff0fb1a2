/*
 * Checks the temporary-output scheme. PartialOutputPath names a hidden file beside the target.
 * CommitPartialOutput moves it over the target only when it is non-empty and the target is a
 * regular file. FinishPartialOutput runs a check and a stop query before committing, and
 * RemoveAbandonedPartialOutputs deletes leftovers of writers that no longer run. In each failing
 * case shown, the partial file is removed and the target keeps its earlier content.
 */
#include "shared/partial_output.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace qs {
namespace {

namespace fs = std::filesystem;

// The name is a dot, the target's stem, ".partial-" and the tag, then the extension, placed in the
// target's folder; a relative target resolves against the working folder. A long stem is shortened
// to keep the name within 255 bytes: 255 minus 1 for the dot, 14 for ".partial-12345" and 4 for
// ".mp4" leaves 236 characters.
TEST(PartialOutputPath, HiddenBesideTheTargetWithItsExtension) {
  const std::string cwd = fs::current_path().string();
  struct Case {
    std::string target;
    const char* tag;
    std::string partial;
  } cases[] = {
      {"/v/clip_new.mp4", "4711", "/v/.clip_new.partial-4711.mp4"},
      {"/v/clip_new", "1", "/v/.clip_new.partial-1"},
      {"/v/.hidden", "1", "/v/..hidden.partial-1"},
      {"a.b_new.vob", "9", cwd + "/.a.b_new.partial-9.vob"},
      {"/v/" + std::string(250, 'x') + ".mp4", "12345",
       "/v/." + std::string(255 - 1 - 14 - 4, 'x') + ".partial-12345.mp4"},
  };
  for (const Case& c : cases) {
    const std::string partial = PartialOutputPath(c.target, c.tag);
    EXPECT_EQ(partial, c.partial) << c.target;
    EXPECT_LE(fs::path(partial).filename().string().size(), 255u);
  }
}

TEST(CommitPartialOutput, ReplacesTheTargetOnlyWithAWholeFile) {
  test::TempDir dir;
  const std::string target = dir.Write("clip_new.mp4", "earlier output");
  const std::string partial = PartialOutputPath(target, "1");

  std::string error;
  // With no partial file the commit fails with its own message. An empty partial file also fails,
  // and it is deleted.
  EXPECT_FALSE(CommitPartialOutput(partial, target, error));  // nothing was written
  EXPECT_EQ(error, "no output file was written");
  dir.Write(fs::path(partial).filename().string(), "");
  EXPECT_FALSE(CommitPartialOutput(partial, target, error));
  EXPECT_EQ(error, "the output file is empty");
  EXPECT_FALSE(fs::exists(partial));
  EXPECT_EQ(test::ReadFile(target), "earlier output");

  dir.Write(fs::path(partial).filename().string(), "new output");
  ASSERT_TRUE(CommitPartialOutput(partial, target, error)) << error;
  EXPECT_EQ(test::ReadFile(target), "new output");
  EXPECT_FALSE(fs::exists(partial));
}

TEST(CommitPartialOutput, NeverReplacesWhatIsNoFile) {
  test::TempDir dir;
  const std::string folder = dir.File("clip_new.mp4");
  fs::create_directory(folder);
  const std::string fifo = dir.File("clip_new.mpg");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Even with a complete partial file, a target that is a folder or a pipe is refused, and the
  // partial file is deleted.
  for (const std::string& target : {folder, fifo}) {
    const std::string partial = PartialOutputPath(target, "2");
    dir.Write(fs::path(partial).filename().string(), "output");
    std::string error;
    EXPECT_FALSE(CommitPartialOutput(partial, target, error)) << target;
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(partial));
  }
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST(FinishPartialOutput, CommitsOnlyAGoodOutputOfARunNotStopped) {
  struct Case {
    const char* name;
    std::string wrong;  // what the check finds
    bool stopped;       // said once the check is done
    bool committed;
    std::string error;
  };
  const Case cases[] = {
      {"good", "", false, true, ""},
      {"refused by the check", "the output has no audio stream", false, false,
       "the output has no audio stream"},
      {"stopped during the check", "", true, false, ""},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    const std::string target = dir.Write("clip_new.mp4", "earlier output");
    const std::string partial = PartialOutputPath(target, "3");
    dir.Write(fs::path(partial).filename().string(), "new output");
    std::string checked;
    std::string error = "left from before";
    // The check gets the partial path and returns a message, where empty means the output is fine;
    // the stop query is asked after it. The error is overwritten even when nothing goes wrong, so
    // "left from before" never survives.
    const bool committed = FinishPartialOutput(
        partial, target,
        [&](const std::string& path) {
          checked = path;
          return c.wrong;
        },
        [&] { return c.stopped; }, error);
    EXPECT_EQ(committed, c.committed) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
    EXPECT_EQ(checked, partial) << c.name;
    EXPECT_FALSE(fs::exists(partial)) << c.name;
    EXPECT_EQ(test::ReadFile(target), c.committed ? "new output" : "earlier output") << c.name;
  }
}

// What writers killed outright left beside a target goes; a live writer's
// file, another user's, and names not of the partial form stay.
TEST(RemoveAbandonedPartialOutputs, OnlyFilesOfThisUsersWritersThatAreGone) {
  test::TempDir dir;
  const std::string target = dir.File("clip_new.avi");
  // A process id that was in use and is free again.
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  const std::string dead = std::to_string(gone);
  const std::string live = std::to_string(getpid());
  const std::string removed[] = {
      ".clip_new.partial-" + dead + "-1.avi",  // the re-encoding component's form
      ".clip_new.partial-" + dead + ".avi",    // the encoder front's
  };
  const std::string kept[] = {
      ".clip_new.partial-" + live + "-1.avi",   // a live writer's
      ".clip_new.partial-" + dead + "-1.mp4",   // another target's
      ".clip_new.partial-" + dead + "-x.avi",   // not a tag of ours
      ".clip_new.partial-" + dead + "-.avi",    //
      ".clip_new.partial--" + dead + ".avi",    //
      ".other_new.partial-" + dead + "-1.avi",  //
      "clip_new.avi",                           //
  };
  for (const std::string& name : removed) dir.Write(name, "partial");
  for (const std::string& name : kept) dir.Write(name, "other");
  const std::string others = ".clip_new.partial-" + dead + "-2.avi";
  dir.Write(others, "another user's");
  // Changing the owner works only for root. When it fails, the file stays this user's and is
  // removed like the other two, so the count is 3 instead of 2.
  const bool given_away = chown(dir.File(others).c_str(), 65534, 65534) == 0;

  EXPECT_EQ(RemoveAbandonedPartialOutputs(target), given_away ? 2 : 3);
  for (const std::string& name : removed) EXPECT_FALSE(fs::exists(dir.File(name))) << name;
  for (const std::string& name : kept) EXPECT_TRUE(fs::exists(dir.File(name))) << name;
  EXPECT_EQ(fs::exists(dir.File(others)), given_away);
}

}  // namespace
}  // namespace qs
