#include "shared/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>

#include "support/temp_dir.h"

namespace qs {
namespace {

namespace fs = std::filesystem;

int EntriesIn(const std::string& folder) {
  int count = 0;
  for (auto& entry : fs::directory_iterator(folder)) {
    (void)entry;
    ++count;
  }
  return count;
}

TEST(WriteFileAtomically, ReplacesTheFileAndLeavesNoTemporary) {
  test::TempDir dir;
  std::string path = dir.Write("settings.xml", "old");
  ASSERT_TRUE(WriteFileAtomically(path, "new text"));
  EXPECT_EQ(test::ReadFile(path), "new text");
  EXPECT_EQ(EntriesIn(dir.path()), 1);
}

TEST(WriteFileAtomically, KeepsTheOldFileWhenTheFolderIsMissing) {
  test::TempDir dir;
  std::string error;
  EXPECT_FALSE(WriteFileAtomically(dir.File("missing/settings.xml"), "x", &error));
  EXPECT_FALSE(error.empty());
}

// A link is followed: the file it names is replaced in its own folder, the
// link stays; a dangling link makes the file it names.
TEST(WriteFileAtomically, FollowsLinksAndReplacesTheFileTheyName) {
  test::TempDir dir;
  fs::create_directory(dir.File("real"));
  fs::create_directory(dir.File("links"));
  const std::string real = dir.Write("real/settings.xml", "old");
  struct Case {
    const char* link;
    std::string points_to;
    std::string file;
  } cases[] = {
      {"links/absolute.xml", real, real},
      {"links/relative.xml", "../real/settings.xml", real},
      {"links/chain.xml", "relative.xml", real},
      {"links/dangling.xml", "../real/new.xml", dir.File("real/new.xml")},
  };
  for (const Case& c : cases) {
    const std::string link = dir.File(c.link);
    ASSERT_EQ(symlink(c.points_to.c_str(), link.c_str()), 0) << c.link;
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(link, std::string("via ") + c.link, &error)) << error;
    EXPECT_TRUE(fs::is_symlink(link)) << c.link;
    EXPECT_EQ(test::ReadFile(c.file), std::string("via ") + c.link);
  }
  EXPECT_EQ(EntriesIn(dir.File("links")), 4);  // no temporary file left beside the links
  EXPECT_EQ(EntriesIn(dir.File("real")), 2);
}

TEST(WriteFileAtomically, RefusesWhatIsNoRegularFile) {
  test::TempDir dir;
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = dir.File("folder");
  fs::create_directory(folder);
  const std::string fifo_link = dir.File("fifo-link");
  ASSERT_EQ(symlink(fifo.c_str(), fifo_link.c_str()), 0);
  std::vector<std::string> targets = {fifo, folder, fifo_link};
  // A device node made here (same numbers as /dev/null); only root may.
  const std::string device = dir.File("null");
  if (geteuid() == 0 && mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
    targets.push_back(device);
  }
  for (const std::string& target : targets) {
    std::string error;
    EXPECT_FALSE(WriteFileAtomically(target, "x", &error)) << target;
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  }
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_directory(folder));
  if (targets.size() == 4) {
    EXPECT_TRUE(fs::is_character_file(device));
  }
  EXPECT_EQ(EntriesIn(dir.path()), static_cast<int>(targets.size()));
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

// A pipe without a writer would block an ordinary open forever.
TEST(ReadWholeFile, ReadsOnlyRegularFilesAndNeverBlocks) {
  test::TempDir dir;
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string bytes, error;
  EXPECT_FALSE(ReadWholeFile(fifo, bytes, 100, &error));
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  EXPECT_FALSE(ReadWholeFile(dir.path(), bytes, 100));
  const std::string link = dir.File("link");
  const std::string file = dir.Write("file", "text");
  ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
  EXPECT_TRUE(ReadWholeFile(link, bytes, 100));
  EXPECT_EQ(bytes, "text");
}

// A run file is made anew: what another user planted at its name (a link to
// a file of the victim's, a pipe that would block the writer) is replaced,
// never written through or waited on.
TEST(WriteRunFile, ReplacesLinksAndPipesInsteadOfWritingThroughThem) {
  test::TempDir dir;
  const std::string precious = dir.Write("precious-notes.txt", "mine");
  const std::string via_link = dir.File("ds-sources.txt");
  ASSERT_EQ(symlink(precious.c_str(), via_link.c_str()), 0);
  const std::string fifo = dir.File("ds-check.txt");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  for (const std::string& path : {via_link, fifo}) {
    std::string error;
    ASSERT_TRUE(WriteRunFile(path, "notes", &error)) << path << ": " << error;
    struct stat info {};
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode)) << path;
    EXPECT_EQ(info.st_mode & 0777, 0600u) << path;
    EXPECT_EQ(test::ReadFile(path), "notes");
  }
  EXPECT_EQ(test::ReadFile(precious), "mine");
  // A folder at the name is no file to replace.
  fs::create_directory(dir.File("folder"));
  std::string error;
  EXPECT_FALSE(WriteRunFile(dir.File("folder"), "x", &error));
  EXPECT_FALSE(error.empty());
}

// Only a file this user's program made is read back: no link, no pipe, no
// second name, no file of another user's.
TEST(ReadRunFile, ReadsOnlyThisUsersOwnPlainFile) {
  test::TempDir dir;
  const std::string own = dir.File("own");
  ASSERT_TRUE(WriteRunFile(own, "request"));
  std::string bytes, error;
  ASSERT_TRUE(ReadRunFile(own, bytes, 100, &error)) << error;
  EXPECT_EQ(bytes, "request");
  EXPECT_FALSE(ReadRunFile(own, bytes, 3));

  const std::string link = dir.File("link");
  ASSERT_EQ(symlink(own.c_str(), link.c_str()), 0);
  const std::string fifo = dir.File("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  const std::string other_name = dir.File("other-name");
  const std::string linked = dir.Write("linked", "x");
  ASSERT_EQ(::link(linked.c_str(), other_name.c_str()), 0);
  std::vector<std::string> refused = {link, fifo, other_name, dir.File("missing")};
  // A file of another user's (only root can give one away).
  const std::string foreign = dir.Write("foreign", "crafted");
  if (geteuid() == 0 && chown(foreign.c_str(), 65534, 65534) == 0) refused.push_back(foreign);
  for (const std::string& path : refused) {
    EXPECT_FALSE(ReadRunFile(path, bytes, 100, &error)) << path;
    EXPECT_TRUE(bytes.empty()) << path;
  }
}

}  // namespace
}  // namespace qs
