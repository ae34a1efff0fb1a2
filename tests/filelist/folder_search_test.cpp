/*
 * Tests the media-name filter and the one-level folder listing built on it.
 * MatchesFolderSearchMask compares only the final extension against a fixed set and ignores letter
 * case. FindMediaFilesInFolder returns the full paths of matching names directly inside a folder,
 * files and folders alike. It returns an empty vector when the path is missing or is a plain file.
 */
#include "filelist/folder_search.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace qs {
namespace {

TEST(FolderSearchMask, MatchesEveryMaskInAnyCase) {
  for (const char* name : {"a.avi", "a.AVI", "b.Mpg", "c.mpeg", "d.wmv", "e.MOV", "f.ogm", "g.mkv",
                           "h.3gp", "i.3GP2", "j.mp4", "k.rm", ".avi", "two.dots.mkv"}) {
    EXPECT_TRUE(MatchesFolderSearchMask(name)) << name;
  }
  // Each of these fails: a trailing blank, a bare name, a stem that is only a prefix such as mp,
  // or an extension outside the set such as 3g2 or m4v.
  for (const char* name :
       {"b.txt", "c", "a.avi.txt", "clip.3g2", "x.ram", "x.mp", "avi", "x.mkv ", "x.m4v"}) {
    EXPECT_FALSE(MatchesFolderSearchMask(name)) << name;
  }
}

TEST(FindMediaFilesInFolder, OneLevelMatchingNamesIncludingHiddenAndFolders) {
  test::TempDir dir;
  dir.Write("a.AVI", "x");
  dir.Write("b.txt", "x");
  dir.Write(".hidden.mp4", "x");
  dir.Write("B.mkv", "x");
  std::filesystem::create_directory(dir.File("c"));
  dir.Write("c/inside.avi", "x");
  std::filesystem::create_directory(dir.File("folder.mov"));

  // The expected order ignores case: in plain byte order B.mkv would come before a.AVI.
  // c/inside.avi is absent because the search does not descend into folders.
  std::vector<std::string> expected = {dir.File(".hidden.mp4"), dir.File("a.AVI"),
                                       dir.File("B.mkv"), dir.File("folder.mov")};
  EXPECT_EQ(FindMediaFilesInFolder(dir.path()), expected);
  EXPECT_EQ(FindMediaFilesInFolder(dir.path() + "/"), expected);
}

TEST(FindMediaFilesInFolder, MissingFolderGivesNothing) {
  test::TempDir dir;
  EXPECT_TRUE(FindMediaFilesInFolder(dir.File("none")).empty());
  dir.Write("file.avi", "x");
  EXPECT_TRUE(FindMediaFilesInFolder(dir.File("file.avi")).empty());
}

}  // namespace
}  // namespace qs
