/*
 * Tests moving rows in drag order. ReorderRows is a pure function on row numbers that returns the
 * old rows in their new order. FileList::Reorder applies the same rule to entry ids and must move
 * whole entries, keeping each entry's address, target, checked flag and file. RowOf and FindEntry
 * must then follow the new positions.
 */
#include "filelist/reorder.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "filelist/file_list.h"

namespace qs {
namespace {

struct ReorderCase {
  const char* what;
  std::size_t count;
  std::vector<std::size_t> selected;
  std::optional<std::size_t> target;
  std::vector<std::size_t> expected;  // old rows in their new order
};

TEST(ReorderRows, Cases) {
  // Selected rows are put in ascending order, cut to distinct in-range rows, and placed in front
  // of the target row. For example, five rows with 1 and 3 dropped onto 0 give 1, 3, 0, 2, 4. A
  // target inside the selection leaves the order unchanged, and an absent or out-of-range target
  // means the end.
  const std::vector<ReorderCase> cases = {
      {"second and fourth onto the first", 5, {1, 3}, 0, {1, 3, 0, 2, 4}},
      {"selection given bottom-up moves top-down", 5, {3, 1}, 0, {1, 3, 0, 2, 4}},
      {"below the last entry goes to the end", 5, {0, 2}, std::nullopt, {1, 3, 4, 0, 2}},
      {"target out of range counts as the end", 5, {0, 2}, 9, {1, 3, 4, 0, 2}},
      {"downwards, in front of the target", 5, {0, 1}, 3, {2, 0, 1, 3, 4}},
      {"onto the last entry", 5, {0}, 4, {1, 2, 3, 0, 4}},
      {"already in place", 5, {1}, 2, {0, 1, 2, 3, 4}},
      {"onto one of the dragged entries", 5, {1, 3}, 3, {0, 1, 2, 3, 4}},
      {"nothing selected", 5, {}, 0, {0, 1, 2, 3, 4}},
      {"repeated and out-of-range rows ignored", 4, {2, 2, 7}, 0, {2, 0, 1, 3}},
      {"everything to the end", 3, {0, 1, 2}, std::nullopt, {0, 1, 2}},
      {"empty list", 0, {0}, std::nullopt, {}},
  };
  for (const ReorderCase& c : cases) {
    EXPECT_EQ(ReorderRows(c.count, c.selected, c.target), c.expected) << c.what;
  }
}

TEST(FileListReorder, EntriesMoveWithTheirDataAndKeepTheirAddresses) {
  FileList list;
  std::vector<EntryId> ids;
  std::vector<const FileListEntry*> addresses;
  for (const char* path : {"/nx/1", "/nx/2", "/nx/3", "/nx/4", "/nx/5"}) {
    const FileListEntry* entry = list.AddFileToList(path);
    ids.push_back(entry->id);
    addresses.push_back(entry);
  }
  list.SetTarget(ids[1], "/out/2_new.mp4");
  list.SetChecked(ids[3], false);

  EntryId selected[] = {ids[3], ids[1]};
  list.Reorder(selected, ids[0]);

  EXPECT_EQ(list.Sources(),
            (std::vector<std::string>{"/nx/2", "/nx/4", "/nx/1", "/nx/3", "/nx/5"}));
  // The entry object itself moved, not just its contents: row 0 holds the very address that the
  // second add returned.
  EXPECT_EQ(&list.At(0), addresses[1]);
  EXPECT_EQ(list.At(0).target, "/out/2_new.mp4");
  EXPECT_EQ(list.At(0).file->file_name, "/nx/2");
  EXPECT_FALSE(list.At(1).checked);
  EXPECT_EQ(list.RowOf(ids[4]), 4u);
  EXPECT_EQ(list.FindEntry("/nx/1", 1), addresses[0]);

  // With no target, the entry goes to the end: /nx/1 moves from row 2 to row 4.
  list.Reorder(std::vector<EntryId>{ids[0]}, std::nullopt);
  EXPECT_EQ(list.Sources(),
            (std::vector<std::string>{"/nx/2", "/nx/4", "/nx/3", "/nx/5", "/nx/1"}));
  EXPECT_EQ(list.RowOf(ids[0]), 4u);
}

}  // namespace
}  // namespace qs
