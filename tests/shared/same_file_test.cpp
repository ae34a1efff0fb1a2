/*
 * Tests for NormalPath, which makes a path absolute against the working folder and resolves ".",
 * ".." and doubled slashes purely as text, and for SameFile, which says whether two paths name one
 * file.
 */
#include "shared/same_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace qs {
namespace {

// Example: "m/../a.mp4" becomes the working folder plus "/a.mp4" even though "m" need not exist. A
// trailing slash is dropped except on "/", and an empty path stays empty.
TEST(NormalPath, MakesPathsAbsoluteAndResolvesDotsAsText) {
  const std::string cwd = std::filesystem::current_path().string();
  struct Case {
    const char* path;
    std::string normal;
  } cases[] = {
      {"", ""},
      {"a.mp4", cwd + "/a.mp4"},
      {"./a.mp4", cwd + "/a.mp4"},
      {"m/../a.mp4", cwd + "/a.mp4"},
      {"/v//clips/./x/../a.mp4", "/v/clips/a.mp4"},
      {"/v/out/", "/v/out"},
      {"/", "/"},
  };
  for (const Case& c : cases) EXPECT_EQ(NormalPath(c.path), c.normal) << c.path;
}

// Symbolic and hard links count as the same file. Two missing files compare by their normal paths,
// and an existing file never matches a missing one.
TEST(SameFile, OneFileUnderEveryNameAndOnlyThatFile) {
  test::TempDir dir;
  const std::string a = dir.Write("a.mp4", "a");
  const std::string other = dir.Write("A.mp4", "A");
  ASSERT_EQ(symlink(a.c_str(), dir.File("link.mp4").c_str()), 0);
  ASSERT_EQ(link(a.c_str(), dir.File("hard.mp4").c_str()), 0);
  struct Case {
    std::string first, second;
    bool same;
  } cases[] = {
      {a, dir.path() + "/./sub/../a.mp4", true},  // spelt differently, and "sub" is not there
      {a, dir.File("link.mp4"), true},
      {a, dir.File("hard.mp4"), true},
      {a, other, false},  // letter case makes another file
      {dir.File("gone.mp4"), dir.path() + "//gone.mp4", true},
      {dir.File("gone.mp4"), dir.File("gone2.mp4"), false},
      {a, dir.File("gone.mp4"), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SameFile(c.first, c.second), c.same) << c.first << " vs " << c.second;
  }
}

}  // namespace
}  // namespace qs
