// Making the output folder: which folder could not be made, and why.
#include "engine/output_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace qs {
namespace {

namespace fs = std::filesystem;

TEST(MakeOutputFolder, MakesMissingFoldersOrNamesThePartInTheWay) {
  test::TempDir dir;
  dir.Write("file", "not a folder");
  ASSERT_EQ(symlink(dir.File("nowhere").c_str(), dir.File("dangling").c_str()), 0);
  const std::string long_name(300, 'x');
  struct Case {
    std::string folder;
    std::string problem;  // "" when made
  } cases[] = {
      {"", ""},
      {dir.File("new/deeper"), ""},
      {dir.File("new"), ""},  // there already
      {dir.File("file"), "cannot create the output folder " + dir.File("file") + ": " +
                             dir.File("file") + " is not a folder"},
      {dir.File("file/out"), "cannot create the output folder " + dir.File("file/out") + ": " +
                                 dir.File("file") + " is not a folder"},
      {dir.File("dangling/out"), "cannot create the output folder " + dir.File("dangling/out") +
                                     ": " + dir.File("dangling") + " is not a folder"},
      {dir.File(long_name + "/out"), "cannot create the output folder " +
                                         dir.File(long_name + "/out") + ": " + dir.File(long_name) +
                                         ": File name too long"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MakeOutputFolder(c.folder), c.problem) << c.folder;
    if (c.problem.empty() && !c.folder.empty()) {
      EXPECT_TRUE(fs::is_directory(c.folder)) << c.folder;
    }
  }
}

}  // namespace
}  // namespace qs
