/*
 * Checks FileList, the list of source entries with their state, target, checked flag and analysis,
 * and the observer calls it makes around each change. Adding matches a path by the file it names,
 * through links and other spellings, so one file is listed once, while a path that names no
 * existing file is still listed, as Not found. Removals are announced in runs of adjacent rows,
 * and the selected file goes with its entry. A Recorder turns each observer call into one line of
 * text, so a test can compare the whole sequence at once.
 */
#include "filelist/file_list.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "filelist/list_commands.h"
#include "support/entry_status_print.h"
#include "support/temp_dir.h"

namespace qs {
namespace {

using Lines = std::vector<std::string>;

// Records every notification as one line of text.
class Recorder : public FileListObserver {
 public:
  // Before and after calls are logged as "+?" and "+" for inserts and "-?" and "-" for removals,
  // each with its first row and count: "+2x1" is one row inserted at row 2.
  void BeforeInsert(std::size_t first, std::size_t count) override { Log("+?", first, count); }
  void AfterInsert(std::size_t first, std::size_t count) override { Log("+", first, count); }
  void BeforeRemove(std::size_t first, std::size_t count) override { Log("-?", first, count); }
  void AfterRemove(std::size_t first, std::size_t count) override { Log("-", first, count); }
  void BeforeReorder() override { events.push_back("reorder?"); }
  void AfterReorder() override { events.push_back("reorder"); }
  void EntryChanged(std::size_t row, EntryField field) override {
    // Indexed by the EntryField value, so this order has to match the enum's order.
    static const char* names[] = {"state", "target", "checked", "analysis"};
    events.push_back(std::string(names[static_cast<int>(field)]) + " " + std::to_string(row));
  }
  void SelectedFileChanged() override { events.push_back("selected"); }

  Lines events;

 private:
  void Log(const char* what, std::size_t first, std::size_t count) {
    events.push_back(std::string(what) + std::to_string(first) + "x" + std::to_string(count));
  }
};

// Gives each path its own analysis result, so a test can tell which path was analysed and see that
// a missing file got none.
cl_VideoFileInfo InfoNamed(const std::string& path) {
  cl_VideoFileInfo info;
  info.file_format = "analysed " + path;
  return info;
}

class FileListTest : public ::testing::Test {
 protected:
  // The analyser counts its calls. analysed_ is declared before list_, so it is made before the
  // list and outlives it, even while list_ is being destroyed.
  FileListTest()
      : list_([this](const std::string& path) {
          ++analysed_;
          return InfoNamed(path);
        }) {
    list_.AddObserver(&recorder_);
  }
  // Makes a real file holding "x" and returns its full path.
  std::string Existing(const std::string& name) { return dir_.Write(name, "x"); }

  test::TempDir dir_;
  // Atomic, as analyses can finish later than the add that started them (see WaitForAnalyses).
  std::atomic<int> analysed_{0};
  FileList list_;
  Recorder recorder_;
};

TEST_F(FileListTest, AddFileToListMakesOneEntryPerExactPath) {
  std::string clip = Existing("clip.avi");
  std::string upper = Existing("CLIP.avi");
  std::string missing = dir_.File("gone.avi");

  // With state and checked given. The new entry has no target yet, its file has been analysed
  // already, and no analysis is left pending.
  const FileListEntry* entry = list_.AddFileToList(clip, EntryState::kReady, true);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->status, EntryState::kReady);
  EXPECT_EQ(entry->source, clip);
  EXPECT_EQ(entry->target, "");
  EXPECT_TRUE(entry->checked);
  EXPECT_EQ(entry->file->file_name, clip);
  EXPECT_EQ(entry->file->info.file_format, "analysed " + clip);
  EXPECT_TRUE(entry->file->filters.empty());
  EXPECT_EQ(entry->file->edit, nullptr);
  EXPECT_FALSE(entry->analysis_pending);

  EXPECT_EQ(list_.AddFileToList(clip), nullptr);  // duplicate: dropped silently
  // The same name in other case is another file on this folder, so it gets its own entry.
  EXPECT_EQ(list_.AddFileToList(upper, EntryState::kReady, false)->checked, false);
  // A missing path is still listed, as Not found, and the analyser is not called for it.
  const FileListEntry* gone = list_.AddFileToList(missing);
  EXPECT_EQ(gone->status, EntryState::kNotFound);
  EXPECT_EQ(gone->file->info.file_format, "");  // nothing to analyse
  EXPECT_EQ(list_.AddFileToList(dir_.path())->status,
            EntryState::kNotFound);  // a folder is no file
  EXPECT_EQ(list_.AddFileToList("")->status, EntryState::kNotFound);
  // A name with a NUL byte inside cannot name a file, so it too is listed as Not found.
  EXPECT_EQ(list_.AddFileToList(clip + std::string(1, '\0') + "x")->status, EntryState::kNotFound);

  // Every route goes through the same check.
  EXPECT_EQ(list_.AddFilesToList(Lines{clip, missing, upper, dir_.path()}), 0u);
  EXPECT_EQ(list_.Sources(),
            (Lines{clip, upper, missing, dir_.path(), "", clip + std::string(1, '\0') + "x"}));
  // Only clip and upper exist, so there are two analyses for six entries.
  EXPECT_EQ(analysed_, 2);
  // Each listed path gives one before/after insert pair at its own row; the batch, all duplicates,
  // gives none.
  EXPECT_EQ(recorder_.events, (Lines{"+?0x1", "+0x1", "+?1x1", "+1x1", "+?2x1", "+2x1", "+?3x1",
                                     "+3x1", "+?4x1", "+4x1", "+?5x1", "+5x1"}));
}

// One file is listed once however it is spelt, through either way of adding.
TEST_F(FileListTest, OneFileIsOneEntryHoweverItIsSpelt) {
  const std::string clip = Existing("a.mp4");
  ASSERT_EQ(symlink(clip.c_str(), dir_.File("link.mp4").c_str()), 0);
  ASSERT_EQ(link(clip.c_str(), dir_.File("hard.mp4").c_str()), 0);
  // Every spelling names clip's file: relative to the current folder, with "." or ".." parts, with
  // a doubled slash, through a symbolic link and through a hard link.
  const Lines spellings = {
      std::filesystem::relative(clip).string(),  // against the current folder
      dir_.path() + "/./a.mp4",
      dir_.path() + "/m/../a.mp4",
      dir_.path() + "//a.mp4",
      dir_.File("link.mp4"),
      dir_.File("hard.mp4"),
  };
  ASSERT_NE(list_.AddFileToList(clip), nullptr);
  for (const std::string& spelling : spellings) {
    EXPECT_EQ(list_.AddFileToList(spelling), nullptr) << spelling;
  }
  EXPECT_EQ(list_.AddFilesToList(spellings), 0u);

  // Within one batch, and for files that are not there, the normal form decides.
  FileList batch;
  // The first three name no file, so their normalised paths are compared; link.mp4 and clip are
  // one file. The first spelling of each is kept, which gives 2.
  const Lines paths = {"./b.mp4", "b.mp4", "x/../b.mp4", dir_.File("link.mp4"), clip};
  EXPECT_EQ(batch.AddFilesToList(paths), 2u);
  EXPECT_EQ(batch.Sources(), (Lines{"./b.mp4", dir_.File("link.mp4")}));
  // A removed entry frees its file for a later add.
  batch.Remove(std::vector<EntryId>{batch.At(1).id});
  EXPECT_NE(batch.AddFileToList(clip), nullptr);
}

// Each path left out is reported with the path whose entry has its file:
// an entry listed before the call, or an earlier path of the same call.
TEST_F(FileListTest, AddFilesToListReportsWhatItLeftOutAndWhy) {
  const std::string listed = Existing("listed.mp4");
  const std::string clip = Existing("a.mp4");
  const std::string link = dir_.File("link.mp4");
  ASSERT_EQ(symlink(clip.c_str(), link.c_str()), 0);
  const std::string listed_link = dir_.File("listed-link.mp4");
  ASSERT_EQ(symlink(listed.c_str(), listed_link.c_str()), 0);
  const std::string missing = dir_.File("gone.mp4");
  const std::string missing_spelt_again = dir_.path() + "/./gone.mp4";
  const std::string listed_spelt_again = dir_.path() + "//listed.mp4";

  struct Case {
    const char* what;
    Lines paths;
    std::vector<LeftOutFile> left_out;
  };
  // same_as is the spelling under which the file was listed before, or given earlier in the same
  // call.
  const Case cases[] = {
      {"the same path twice", {clip, clip}, {{clip, clip}}},
      {"a link after its file", {clip, link}, {{link, clip}}},
      {"a file after its link", {link, clip}, {{clip, link}}},
      {"a missing file twice", {missing, missing_spelt_again}, {{missing_spelt_again, missing}}},
      {"a path already listed", {listed, clip}, {{listed, listed}}},
      {"a link to a listed file", {listed_link}, {{listed_link, listed}}},
      {"the listed file spelt another way", {listed_spelt_again}, {{listed_spelt_again, listed}}},
      {"nothing left out", {clip, missing}, {}},
  };
  for (const Case& c : cases) {
    FileList list;
    // Each case starts from a fresh list holding only listed.
    ASSERT_NE(list.AddFileToList(listed), nullptr);
    std::vector<LeftOutFile> left_out;
    const std::size_t added = list.AddFilesToList(c.paths, EntryState::kReady, true, &left_out);
    // Every path given is either added or left out, never both.
    EXPECT_EQ(added, c.paths.size() - c.left_out.size()) << c.what;
    EXPECT_EQ(list.size(), 1 + added) << c.what;
    ASSERT_EQ(left_out.size(), c.left_out.size()) << c.what;
    for (std::size_t i = 0; i < left_out.size(); ++i) {
      EXPECT_EQ(left_out[i].path, c.left_out[i].path) << c.what;
      EXPECT_EQ(left_out[i].same_as, c.left_out[i].same_as) << c.what;
    }
  }
}

TEST_F(FileListTest, StateGivenByTheCallerIsUsedOnlyWhenTheFileExists) {
  std::string clip = Existing("a.mkv");
  // kWaiting is kept for an existing file; a missing one is Not found whatever the caller asked.
  EXPECT_EQ(list_.AddFileToList(clip, EntryState::kWaiting)->status, EntryState::kWaiting);
  EXPECT_EQ(list_.AddFileToList(dir_.File("b.mkv"), EntryState::kWaiting)->status,
            EntryState::kNotFound);
}

TEST_F(FileListTest, AddFolderResultsBecomeEntries) {
  Existing("a.AVI");
  Existing("b.txt");
  std::filesystem::create_directory(dir_.File("c"));
  std::filesystem::create_directory(dir_.File("d.mp4"));
  // AddFolder picks names by extension, case aside, not by kind: b.txt and folder c are passed
  // over, while the folder d.mp4 is listed, as Not found.
  EXPECT_EQ(AddFolder(dir_.path(), list_), 2u);
  // Lets the analyses AddFolder started end before the entries are read.
  list_.WaitForAnalyses();
  ASSERT_EQ(list_.Sources(), (Lines{dir_.File("a.AVI"), dir_.File("d.mp4")}));
  EXPECT_EQ(list_.At(0).status, EntryState::kReady);
  EXPECT_EQ(list_.At(1).status, EntryState::kNotFound);
}

TEST_F(FileListTest, FindEntryAndSetEntryState) {
  std::string a = Existing("a.avi"), b = Existing("b.avi");
  const FileListEntry* ea = list_.AddFileToList(a);
  const FileListEntry* eb = list_.AddFileToList(b);
  list_.SetTarget(eb->id, "/out/b_new.mpg");
  recorder_.events.clear();

  // The second argument is a column: 0 the state text, 1 the source, 2 the target; any other
  // column finds nothing, and the first matching row wins.
  EXPECT_EQ(list_.FindEntry(b, 1), eb);
  EXPECT_EQ(list_.FindEntry("Ready", 0), ea);  // first match wins
  EXPECT_EQ(list_.FindEntry("/out/b_new.mpg", 2), eb);
  // ea's target is still empty, so it matches "".
  EXPECT_EQ(list_.FindEntry("", 2), ea);
  EXPECT_EQ(list_.FindEntry("/nowhere", 1), nullptr);
  EXPECT_EQ(list_.FindEntry(a, 3), nullptr);
  EXPECT_EQ(list_.FindEntry(a, -1), nullptr);

  // SetEntryState finds the entry by its source path and ignores a path no entry has.
  list_.SetEntryState(b, EntryState::kConverting);
  list_.SetEntryState(b, EntryState::kConverting);  // no change, no notification
  list_.SetEntryState("/nowhere", EntryState::kComplete);
  EXPECT_EQ(eb->status, EntryState::kConverting);
  EXPECT_EQ(list_.FindEntry("Converting", 0), eb);
  list_.SetChecked(ea->id, false);
  // Only the first state change and the checked change notify, with rows 1 and 0.
  EXPECT_EQ(recorder_.events, (Lines{"state 1", "checked 0"}));

  EntryId gone = ea->id;
  list_.Remove(std::vector<EntryId>{gone});
  // An id from a removed entry is stale: SetState returns false and Find gives nullptr.
  EXPECT_FALSE(list_.SetState(gone, EntryState::kComplete));
  EXPECT_EQ(list_.Find(gone), nullptr);
}

TEST_F(FileListTest, SelectedFileFollowsClicksOnExistingFilesAndNeverOutlivesItsEntry) {
  std::string a = Existing("a.avi"), b = Existing("b.avi");
  const FileListEntry* ea = list_.AddFileToList(a);
  const FileListEntry* eb = list_.AddFileToList(b);
  const FileListEntry* missing = list_.AddFileToList(dir_.File("missing.avi"));
  EntryId ida = ea->id, idb = eb->id;
  EXPECT_EQ(list_.SelectedFile(), nullptr);

  // SelectEntry succeeds only when the entry's file exists at that moment; on failure the earlier
  // selection stays.
  EXPECT_TRUE(list_.SelectEntry(ida));
  EXPECT_EQ(list_.SelectedFile(), ea->file.get());
  EXPECT_FALSE(list_.SelectEntry(missing->id));  // keeps the previous file
  EXPECT_EQ(list_.SelectedFile(), ea->file.get());
  std::filesystem::remove(b);
  EXPECT_FALSE(list_.SelectEntry(idb));  // its file vanished after adding
  EXPECT_EQ(list_.SelectedFile(), ea->file.get());

  recorder_.events.clear();
  list_.Remove(std::vector<EntryId>{idb});  // another entry: selection stays
  EXPECT_EQ(list_.SelectedFile(), ea->file.get());
  list_.Remove(std::vector<EntryId>{ida});
  EXPECT_EQ(list_.SelectedFile(), nullptr);
  // Removing another entry leaves the selection and sends no "selected"; removing the selected
  // entry sends "selected" after its remove pair.
  EXPECT_EQ(recorder_.events, (Lines{"-?1x1", "-1x1", "-?0x1", "-0x1", "selected"}));

  list_.SelectEntry(list_.AddFileToList(Existing("c.avi"))->id);
  ASSERT_NE(list_.SelectedFile(), nullptr);
  // Clear drops the selection along with every entry.
  list_.Clear();
  EXPECT_EQ(list_.SelectedFile(), nullptr);
  EXPECT_TRUE(list_.empty());
}

TEST_F(FileListTest, RemoveAnnouncesContiguousRunsFromTheBottomUp) {
  std::vector<EntryId> ids;
  // The "/nx/" paths name no file, so these entries need nothing on disk.
  for (int i = 0; i < 7; ++i) ids.push_back(list_.AddFileToList("/nx/" + std::to_string(i))->id);
  recorder_.events.clear();

  // Rows 1, 2, 4 and 6, given in no particular order and with an unknown id.
  std::vector<EntryId> doomed = {ids[4], ids[1], 999999, ids[6], ids[2], ids[4]};
  // Remove ignores the unknown id and the repeated one, sorts the rest by row and announces each
  // run of adjacent rows from the bottom up, so rows not yet announced keep their numbers: row 6,
  // row 4, then rows 1 and 2 as one run of two.
  list_.Remove(doomed);
  EXPECT_EQ(list_.Sources(), (Lines{"/nx/0", "/nx/3", "/nx/5"}));
  EXPECT_EQ(recorder_.events, (Lines{"-?6x1", "-6x1", "-?4x1", "-4x1", "-?1x2", "-1x2"}));
  // Rows close up after removal: ids[5] moves from row 5 to row 2.
  EXPECT_EQ(list_.RowOf(ids[5]), 2u);
  EXPECT_EQ(list_.FindEntry("/nx/5", 1)->id, ids[5]);
  EXPECT_EQ(list_.FindEntry("/nx/2", 1), nullptr);

  // A removed path can be added again.
  EXPECT_NE(list_.AddFileToList("/nx/2"), nullptr);

  recorder_.events.clear();
  list_.Remove(std::vector<EntryId>{});  // no selection: nothing removed
  list_.Clear();
  list_.Clear();  // an empty list stays quiet
  // Only the first Clear, of four entries (the three left and /nx/2), is announced, as one run
  // from row 0.
  EXPECT_EQ(recorder_.events, (Lines{"-?0x4", "-0x4"}));
}

TEST_F(FileListTest, ReorderAnnouncesOnlyRealMoves) {
  std::vector<EntryId> ids;
  for (int i = 0; i < 3; ++i) ids.push_back(list_.AddFileToList("/nx/" + std::to_string(i))->id);
  recorder_.events.clear();
  // Reorder moves the given entries to just before the target entry. A move that leaves the order
  // as it was is not announced.
  list_.Reorder(std::vector<EntryId>{ids[1]}, ids[2]);  // already there
  list_.Reorder(std::vector<EntryId>{ids[1]}, ids[1]);  // onto itself
  EXPECT_TRUE(recorder_.events.empty());
  list_.Reorder(std::vector<EntryId>{ids[2]}, ids[0]);
  // A real move is announced as one before/after pair, not per row.
  EXPECT_EQ(recorder_.events, (Lines{"reorder?", "reorder"}));
  EXPECT_EQ(list_.Sources(), (Lines{"/nx/2", "/nx/0", "/nx/1"}));
}

}  // namespace
}  // namespace qs
