#include "shared/private_folder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"

namespace qs {
namespace {

namespace fs = std::filesystem;

TEST(PrivateFolder, IsTheOwnersAloneAndGoesWithEverythingInIt) {
  test::TempDir dir;
  const std::string outside = dir.Write("kept.txt", "not ours");
  const std::string adopted = dir.Write("prepass.y4m", "ours");
  std::string made;
  {
    PrivateFolder folder;
    std::string error;
    ASSERT_TRUE(folder.Create(dir.path(), "qova-run", error)) << error;
    made = folder.path();
    EXPECT_EQ(fs::path(made).parent_path(), fs::path(dir.path()));
    EXPECT_EQ(fs::path(made).filename().string().rfind("qova-run-", 0), 0u) << made;
    struct stat info {};
    ASSERT_EQ(stat(made.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    fs::create_directory(made + "/sub");
    std::ofstream(made + "/sub/graph.txt") << "graph";
    fs::create_symlink(outside, made + "/link");  // a link's target stays
    folder.Adopt({adopted});
  }
  EXPECT_FALSE(fs::exists(made));
  EXPECT_FALSE(fs::exists(adopted));
  EXPECT_EQ(test::ReadFile(outside), "not ours");
}

TEST(PrivateFolder, SaysWhereItCouldNotBeMade) {
  test::TempDir dir;
  PrivateFolder folder;
  std::string error;
  EXPECT_FALSE(folder.Create(dir.File("missing"), "qova-run", error));
  EXPECT_EQ(error, "Cannot create a temporary folder in \"" + dir.File("missing") + "\"");
  EXPECT_TRUE(folder.path().empty());
}

// What a run killed outright left is removed by the next run of its kind;
// a live run's folder, another user's, and one without the lock stay.
TEST(PrivateFolder, TheNextRunRemovesOnlyFoldersWhoseOwnerIsGone) {
  test::TempDir dir;
  PrivateFolder live;
  std::string error;
  ASSERT_TRUE(live.Create(dir.path(), "qova-run", error)) << error;
  // A child makes its folder and is killed, as by kill -9: no destructor runs.
  const pid_t child = fork();
  if (child == 0) {
    PrivateFolder* left = new PrivateFolder;
    std::string child_error;
    if (left->Create(dir.path(), "qova-run", child_error))
      std::ofstream(left->path() + "/seg.nut") << "x";
    raise(SIGKILL);
    _exit(1);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    if (entry.path().string() != live.path()) left.push_back(entry.path().string());
  }
  ASSERT_EQ(left.size(), 1u);
  // No lock file: not known to be ours.
  fs::create_directory(dir.File("qova-run-nolock"));
  // Another user's, lock free: left alone (only where the test may give it away).
  fs::create_directory(dir.File("qova-run-other"));
  std::ofstream(dir.File("qova-run-other/.owner")) << "";
  const bool given_away = chown(dir.File("qova-run-other").c_str(), 65534, 65534) == 0;

  EXPECT_EQ(PrivateFolder::RemoveAbandoned(dir.path(), "qova-run"), given_away ? 1 : 2);
  EXPECT_FALSE(fs::exists(left[0]));
  EXPECT_TRUE(fs::exists(live.path() + "/.owner"));
  EXPECT_TRUE(fs::exists(dir.File("qova-run-nolock")));
  EXPECT_EQ(fs::exists(dir.File("qova-run-other")), given_away);
  EXPECT_EQ(PrivateFolder::RemoveAbandoned(dir.path(), "qova-run"), 0);
  live.Remove();
  EXPECT_EQ(PrivateFolder::RemoveAbandoned(dir.path(), "qova-run"), 0);
}

}  // namespace
}  // namespace qs
