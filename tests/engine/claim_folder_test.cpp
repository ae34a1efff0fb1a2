// Claims on a shared folder: one holder per job, done markers, stale claims
// taken over, and nothing followed or half-written.
#include "engine/claim_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "support/temp_dir.h"

namespace qs {
namespace {

namespace fs = std::filesystem;

// Makes a claim look as if its process stopped refreshing it `seconds` ago.
void Age(const std::string& path, int seconds) {
  struct stat info {};
  ASSERT_EQ(lstat(path.c_str(), &info), 0) << path;
  const timespec times[2] = {{info.st_atim.tv_sec - seconds, 0},
                             {info.st_mtim.tv_sec - seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class ClaimFolderTest : public ::testing::Test {
 protected:
  std::unique_ptr<ClaimFolder> Open(const std::string& batch = "batch one") {
    std::string error;
    auto folder = ClaimFolder::Open(path_, batch, 60, error);
    EXPECT_TRUE(folder) << error;
    return folder;
  }
  std::string Claim(std::size_t job) const { return path_ + "/" + ClaimFolder::ClaimName(job); }

  test::TempDir dir_;
  std::string path_ = dir_.File("claims");
};

TEST_F(ClaimFolderTest, OneHolderPerJobUntilDoneOrReleased) {
  auto first = Open();
  auto second = Open();
  using Take = ClaimFolder::Take;
  EXPECT_EQ(first->TryTake(0), Take::kTaken);
  EXPECT_EQ(second->TryTake(0), Take::kHeld);
  EXPECT_EQ(second->StateOf(0), ClaimFolder::State::kHeld);
  EXPECT_EQ(second->TryTake(1), Take::kTaken);

  // A failed job is released without a marker: another may try it.
  second->Release(1);
  EXPECT_EQ(first->StateOf(1), ClaimFolder::State::kFree);
  EXPECT_EQ(first->TryTake(1), Take::kTaken);

  ASSERT_TRUE(first->MarkDone(0, "complete"));
  EXPECT_EQ(second->TryTake(0), Take::kDone);
  EXPECT_EQ(second->StateOf(0), ClaimFolder::State::kDone);
  first->Release(1);
  first.reset();
  second.reset();
  // What stays is the batch's name and the done marker; no claim, no
  // owner's file, no clock.
  EXPECT_EQ(Names(path_), (std::vector<std::string>{"batch", "job-000001.done"}));
}

TEST_F(ClaimFolderTest, StaleClaimIsTakenOverAndItsOwnerSeesItLost) {
  auto dead = Open();
  auto alive = Open();
  ASSERT_EQ(dead->TryTake(3), ClaimFolder::Take::kTaken);
  EXPECT_EQ(alive->TryTake(3), ClaimFolder::Take::kHeld);
  // A claim refreshed within the stale time is kept.
  Age(Claim(3), 30);
  EXPECT_EQ(alive->TryTake(3), ClaimFolder::Take::kHeld);
  Age(Claim(3), 31);
  EXPECT_EQ(alive->StateOf(3), ClaimFolder::State::kStale);
  EXPECT_EQ(alive->TryTake(3), ClaimFolder::Take::kTaken);
  EXPECT_TRUE(alive->Holds(3));
  // The dead owner's own name of the claim went with the takeover.
  int owners = 0;
  for (const std::string& name : Names(path_)) owners += name.rfind("job-000004.own.", 0) == 0;
  EXPECT_EQ(owners, 1);
  // The old holder learns it on its next refresh, and its release leaves
  // the new claim alone.
  EXPECT_EQ(dead->Refresh(), std::vector<std::size_t>{3});
  dead->Release(3);
  EXPECT_TRUE(fs::exists(Claim(3)));
  EXPECT_TRUE(alive->Refresh().empty());
}

TEST_F(ClaimFolderTest, RefreshKeepsAClaimFromGoingStale) {
  auto holder = Open();
  auto other = Open();
  ASSERT_EQ(holder->TryTake(0), ClaimFolder::Take::kTaken);
  Age(Claim(0), 120);
  EXPECT_TRUE(holder->Refresh().empty());
  EXPECT_EQ(other->TryTake(0), ClaimFolder::Take::kHeld);
}

TEST_F(ClaimFolderTest, AFolderOfAnotherBatchIsRefused) {
  auto first = Open("batch one");
  std::string error;
  EXPECT_FALSE(ClaimFolder::Open(path_, "batch two", 60, error));
  EXPECT_NE(error.find("another batch"), std::string::npos) << error;
  EXPECT_TRUE(Open("batch one"));
}

TEST_F(ClaimFolderTest, LinksPlantedAtItsNamesAreNeverFollowed) {
  auto folder = Open();
  const std::string victim = dir_.Write("victim.txt", "keep me");
  // A link where a done marker or a claim would be is no marker and no
  // claim of ours: nothing is written through it, nothing it names goes.
  ASSERT_EQ(symlink(victim.c_str(), (path_ + "/job-000001.done").c_str()), 0);
  EXPECT_EQ(folder->StateOf(0), ClaimFolder::State::kDone);
  ASSERT_EQ(symlink(victim.c_str(), Claim(1).c_str()), 0);
  EXPECT_EQ(folder->TryTake(1), ClaimFolder::Take::kHeld);
  Age(Claim(1), 600);
  EXPECT_EQ(folder->TryTake(1), ClaimFolder::Take::kTaken);
  ASSERT_TRUE(folder->MarkDone(1, "complete"));
  EXPECT_EQ(test::ReadFile(victim), "keep me");
  struct stat info {};
  ASSERT_EQ(lstat(Claim(1).c_str(), &info), -1);
}

TEST(BatchLine, TellsBatchesApart) {
  const std::string one = BatchLine({"preset P merge 0", "a.mov\ta_new.mp4"});
  EXPECT_EQ(one, BatchLine({"preset P merge 0", "a.mov\ta_new.mp4"}));
  EXPECT_NE(one, BatchLine({"preset P merge 0", "a.mov\ta_new(2).mp4"}));
  EXPECT_NE(one, BatchLine({"preset P merge 0", "a.mov", "a_new.mp4"}));
  EXPECT_EQ(one.find('\n'), std::string::npos);
  EXPECT_NE(one.find("2 lines"), std::string::npos) << one;
}

}  // namespace
}  // namespace qs
