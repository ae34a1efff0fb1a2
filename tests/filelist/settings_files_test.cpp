/*
 * Tests restoring the stored file list from settings into a FileList, and writing it back. Stored
 * pairs of path and checked flag are added after the entries already listed. Paths already present
 * are skipped. A missing path is kept as a not-found entry with its own checked flag and is not
 * analysed.
 */
#include "filelist/settings_files.h"

#include <gtest/gtest.h>

#include "support/entry_status_print.h"
#include "support/temp_dir.h"

namespace qs {
namespace {

TEST(SettingsFiles, RestoredLikeEveryOtherEntryAndStoredBackInListOrder) {
  test::TempDir dir;
  std::string a = dir.Write("a.avi", "x"), b = dir.Write("b.avi", "x");
  std::string gone = dir.File("gone.avi");
  int analysed = 0;
  FileList list(
      [&](const std::string& path) {
        ++analysed;
        cl_VideoFileInfo info;
        info.file_format = path;
        return info;
      },
      1);
  list.AddFileToList(b);  // e.g. from the command line, which comes first

  std::vector<SettingsFileEntry> stored = {{a, false}, {gone, true}, {b, false}, {a, true}};
  // Two of the four are added: b is already listed, and the second a repeats the first.
  EXPECT_EQ(AddSettingsFilesToList(stored, list), 2u);
  list.WaitForAnalyses();

  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list.At(1).source, a);
  EXPECT_FALSE(list.At(1).checked);
  EXPECT_EQ(list.At(1).status, EntryState::kReady);
  EXPECT_EQ(list.At(1).file->info.file_format, a);
  EXPECT_EQ(list.At(2).status, EntryState::kNotFound);
  EXPECT_TRUE(list.At(2).checked);
  EXPECT_TRUE(list.At(0).checked);  // the duplicate did not change the first entry
  // The two analyses are b, added beforehand, and a; the missing file is never analysed.
  EXPECT_EQ(analysed, 2);

  std::vector<SettingsFileEntry> saved = {{b, true}, {a, false}, {gone, true}};
  // Writing back follows list order and records each entry's current checked flag, so b, added
  // directly, is stored as checked.
  EXPECT_EQ(SettingsFilesFromList(list), saved);
  EXPECT_TRUE(SettingsFilesFromList(FileList()).empty());
}

}  // namespace
}  // namespace qs
