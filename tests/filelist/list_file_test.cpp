#include "filelist/list_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "filelist/file_list.h"
#include "filelist/list_commands.h"
#include "support/entry_status_print.h"
#include "support/temp_dir.h"

namespace qs {
namespace {

using Lines = std::vector<std::string>;

TEST(SplitListLines, LineEndings) {
  struct Case {
    const char* what;
    std::string text;
    Lines expected;
  };
  const std::vector<Case> cases = {
      {"empty file", "", {}},
      {"CR LF", "/a\r\n/b\r\n", {"/a", "/b"}},
      {"LF", "/a\n/b\n", {"/a", "/b"}},
      {"CR alone", "/a\r/b\r", {"/a", "/b"}},
      {"mixed, last line without an ending", "/a\r\n/b\n/c\r/d", {"/a", "/b", "/c", "/d"}},
      {"blank line in the middle", "/a\r\n\r\n/b\r\n", {"/a", "", "/b"}},
      {"LF CR is two endings", "/a\n\r/b", {"/a", "", "/b"}},
      {"only a line ending", "\r\n", {""}},
      {"blanks belong to the path", "  /a b \t\r\n", {"  /a b \t"}},
      {"byte-order mark is not part of the path", "\xEF\xBB\xBF/a\r\n", {"/a"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitListLines(c.text), c.expected) << c.what;
}

TEST(WithTxtExtension, AppendsUnlessPresentInAnyCase) {
  EXPECT_EQ(WithTxtExtension("/t/list"), "/t/list.txt");
  EXPECT_EQ(WithTxtExtension("/t/list.txt"), "/t/list.txt");
  EXPECT_EQ(WithTxtExtension("/t/LIST.TxT"), "/t/LIST.TxT");
  EXPECT_EQ(WithTxtExtension("/t/list.text"), "/t/list.text.txt");
  EXPECT_EQ(WithTxtExtension("/t/txt"), "/t/txt.txt");
}

TEST(ListFile, WritesCrLfLinesAndReadsThemBack) {
  test::TempDir dir;
  std::string path = dir.File("list.txt");
  Lines sources = {"/m/a.avi", " /m/with blank ", "/m/ü.mkv"};
  ASSERT_TRUE(WriteFileList(path, sources));
  EXPECT_EQ(test::ReadFile(path), "/m/a.avi\r\n /m/with blank \r\n/m/ü.mkv\r\n");
  EXPECT_EQ(ReadFileList(path), sources);

  ASSERT_TRUE(WriteFileList(path, {}));
  EXPECT_EQ(test::ReadFile(path), "");
  EXPECT_EQ(ReadFileList(path), Lines{});
}

TEST(ListFile, FailuresChangeNothing) {
  test::TempDir dir;
  EXPECT_EQ(ReadFileList(dir.File("missing.txt")), std::nullopt);
  EXPECT_EQ(ReadFileList(dir.path()), std::nullopt);  // a folder
  std::string fifo = dir.File("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(ReadFileList(fifo), std::nullopt);  // must not block

  EXPECT_FALSE(WriteFileList(dir.File("no/such/folder/list.txt"), {"/a"}));
  std::string kept = dir.Write("kept.txt", "old\r\n");
  chmod(dir.path().c_str(), 0500);
  bool wrote = WriteFileList(kept, {"/new"});
  chmod(dir.path().c_str(), 0700);
  if (geteuid() != 0) {
    EXPECT_FALSE(wrote);
  }
  if (!wrote) {
    EXPECT_EQ(test::ReadFile(kept), "old\r\n");
  }
}

// Saving a list and loading it into an empty list gives the same entries in
// the same order; a file that vanished in between comes back "Not found",
// and a blank line gives one empty "Not found" entry however often it occurs.
TEST(ListFile, SaveAndLoadThroughTheList) {
  test::TempDir dir;
  std::string a = dir.Write("a.avi", "x"), b = dir.Write("b.avi", "x"), c = dir.Write("c.avi", "x");
  FileList first;
  for (const std::string& path : {c, a, b}) first.AddFileToList(path);
  std::string list_path = dir.File("list.txt");
  ASSERT_TRUE(SaveToList(list_path, first));
  std::remove(a.c_str());

  FileList second;
  ASSERT_TRUE(LoadFromList(list_path, second));
  second.WaitForAnalyses();
  ASSERT_EQ(second.Sources(), (Lines{c, a, b}));
  EXPECT_EQ(second.At(0).status, EntryState::kReady);
  EXPECT_EQ(second.At(1).status, EntryState::kNotFound);
  EXPECT_EQ(second.At(2).status, EntryState::kReady);

  std::string with_blanks = dir.Write("blanks.txt", c + "\r\n\r\n" + b + "\n\n\r\n");
  FileList third;
  ASSERT_TRUE(LoadFromList(with_blanks, third));
  ASSERT_EQ(third.Sources(), (Lines{c, "", b}));
  EXPECT_EQ(third.At(1).status, EntryState::kNotFound);
  EXPECT_FALSE(LoadFromList(dir.File("missing.txt"), third));
  EXPECT_EQ(third.size(), 3u);
}

// A list the settings file could not keep is refused when it is loaded,
// not when every later save fails: the limit counts the whole file, presets
// and the entries already listed included.
TEST(ListCommands, AListTooLargeForTheSettingsFileIsRefused) {
  test::TempDir dir;
  Settings kept;
  kept.presets.Append(cl_Conv_Preset{}).get()->name = "p";
  const std::string line(1 << 20, 'a');
  std::string big;
  for (int i = 0; i < 33; ++i) big += "/" + std::to_string(i) + line + "\r\n";
  const std::string big_list = dir.Write("big.txt", big);
  const std::string small_list = dir.Write("small.txt", "/x/" + line + "\r\n");

  FileList list;
  std::string error;
  EXPECT_FALSE(LoadFromList(big_list, list, kept, error));
  EXPECT_NE(error.find("more than the 32.0 MiB a start reads"), std::string::npos) << error;
  EXPECT_EQ(list.size(), 0u);
  // The same list in two halves: the second does not fit beside the first.
  const std::size_t half = big.size() / 2 + 1;
  const std::size_t cut = big.find('\n', half) + 1;
  ASSERT_TRUE(LoadFromList(dir.Write("first.txt", big.substr(0, cut)), list, kept, error));
  EXPECT_EQ(error, "");
  const std::size_t first = list.size();
  EXPECT_FALSE(LoadFromList(dir.Write("second.txt", big.substr(cut)), list, kept, error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(list.size(), first);
  // One that fits, and one that cannot be read: no reason.
  EXPECT_TRUE(LoadFromList(small_list, list, kept, error));
  EXPECT_EQ(list.size(), first + 1);
  EXPECT_FALSE(LoadFromList(dir.File("missing.txt"), list, kept, error));
  EXPECT_EQ(error, "");
}

}  // namespace
}  // namespace qs
