#include "shared/private_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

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

}  // namespace
}  // namespace qs
