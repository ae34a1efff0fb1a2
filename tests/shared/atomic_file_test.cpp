#include "shared/atomic_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace qs {
namespace {

TEST(WriteFileAtomically, ReplacesTheFileAndLeavesNoTemporary) {
  test::TempDir dir;
  std::string path = dir.Write("settings.xml", "old");
  ASSERT_TRUE(WriteFileAtomically(path, "new text"));
  EXPECT_EQ(test::ReadFile(path), "new text");
  int count = 0;
  for (auto& entry : std::filesystem::directory_iterator(dir.path())) {
    (void)entry;
    ++count;
  }
  EXPECT_EQ(count, 1);
}

TEST(WriteFileAtomically, KeepsTheOldFileWhenTheFolderIsMissing) {
  test::TempDir dir;
  std::string error;
  EXPECT_FALSE(WriteFileAtomically(dir.File("missing/settings.xml"), "x", &error));
  EXPECT_FALSE(error.empty());
}

TEST(ReadWholeFile, RefusesFilesOverTheLimit) {
  test::TempDir dir;
  std::string path = dir.Write("big", std::string(1000, 'a'));
  std::string bytes;
  EXPECT_TRUE(ReadWholeFile(path, bytes, 1000));
  EXPECT_EQ(bytes.size(), 1000u);
  EXPECT_FALSE(ReadWholeFile(path, bytes, 999));
  EXPECT_FALSE(ReadWholeFile(dir.File("none"), bytes, 10));
}

}  // namespace
}  // namespace qs
