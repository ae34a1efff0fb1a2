/*
 * These tests cover each file's list of filter members: appending, removing, moving and clearing
 * them, and the file's single edit reference. They also check FrameCount's reading of the analysis
 * text. AddNew and Reconfirm act like a dialog's Add and OK. They keep a separate vector of shown
 * texts in step with the members, so the tests can compare what a list shows against what
 * FilterDescriptions rebuilds from the file.
 */
#include <gtest/gtest.h>

#include "filters/file.h"

namespace qs {
namespace {

using K = FilterKind;

// The description goes into shown before the filter is moved into the file. The reference returned
// by AppendFilter stays valid because the member is held through a unique_ptr.
cl_Filter& AddNew(cl_File& file, std::vector<std::string>& shown, K kind) {
  auto filter = MakeFilterWithDialogDefaults(kind);
  shown.push_back(filter->description);
  return AppendFilter(file, std::move(filter));
}

// What a dialog's OK does for a re-opened member.
void Reconfirm(cl_Filter& filter, std::vector<std::string>& shown) {
  // The old text must be saved before the description is overwritten, because
  // UpdateShownDescription finds the entry to change by that old text.
  std::string old = filter.description;
  filter.description = ComposeDescription(filter);
  UpdateShownDescription(shown, old, filter.description);
}

// Both shown entries read "Blur (Level=2)". Updating by old text hits the first match, so the
// second member's new text lands on entry 0 while the members themselves keep their order.
TEST(FileList, ReopeningTheSecondOfTwoEqualEntriesRenamesTheFirst) {
  cl_File file("/v/a.avi");
  std::vector<std::string> shown;
  AddNew(file, shown, K::kBlur);
  cl_Filter& second = AddNew(file, shown, K::kBlur);
  ASSERT_EQ(shown, (std::vector<std::string>{"Blur (Level=2)", "Blur (Level=2)"}));

  second.level = 5;
  Reconfirm(second, shown);
  // Only the re-opened member changed; the first keeps level 2.
  EXPECT_EQ(file.filters[0]->level, 2);
  EXPECT_EQ(file.filters[1]->level, 5);
  EXPECT_EQ(shown, (std::vector<std::string>{"Blur (Level=5)", "Blur (Level=2)"}));
  // Selecting the file again rebuilds the list from the members.
  EXPECT_EQ(FilterDescriptions(file),
            (std::vector<std::string>{"Blur (Level=2)", "Blur (Level=5)"}));

  // Confirming without a change leaves the list as it was; an unknown old
  // text changes nothing.
  auto before = shown;
  // Recomposing member 0 yields "Blur (Level=2)" again, so old and new texts are equal and shown
  // keeps the same contents.
  Reconfirm(*file.filters[0], shown);
  EXPECT_EQ(shown, before);
  // A false return means no entry held the old text.
  EXPECT_FALSE(UpdateShownDescription(shown, "Reverse", "AutoCrop"));
  EXPECT_EQ(shown, before);
}

TEST(FileList, OneEditPerFileAndRemovingItClearsTheReference) {
  cl_File file;
  AppendFilter(file, MakeFilterWithDialogDefaults(K::kGreyscale));
  auto edit = MakeFilterWithDialogDefaults(K::kEdit);
  edit->end_frame = 100;
  cl_Filter& first = AppendFilter(file, std::move(edit));
  EXPECT_EQ(file.edit, &first);

  // A second edit updates the first in place.
  auto again = MakeFilterWithDialogDefaults(K::kEdit);
  again->end_frame = 50;
  cl_Filter& kept = AppendFilter(file, std::move(again));
  // A second edit does not add a member: AppendFilter returns the existing edit, the size stays 2,
  // and its end_frame takes the new value 50.
  EXPECT_EQ(&kept, &first);
  EXPECT_EQ(file.filters.size(), 2u);
  EXPECT_EQ(file.edit->end_frame, 50);

  // The edit moves with the list and stays the file's edit.
  EXPECT_TRUE(MoveFilterUp(file, 1));
  // The edit pointer still matches after the move, since swapping unique_ptrs leaves the filter's
  // address unchanged.
  EXPECT_EQ(file.filters[0].get(), file.edit);

  EXPECT_TRUE(RemoveFilter(file, 0));
  // Removing the member that file.edit points to must null the pointer, or it would dangle.
  EXPECT_EQ(file.edit, nullptr);
  ASSERT_EQ(file.filters.size(), 1u);
  EXPECT_EQ(file.filters[0]->kind, K::kGreyscale);

  // A later edit is a new one with frame_step 1.
  cl_Filter& fresh = AppendFilter(file, MakeFilterWithDialogDefaults(K::kEdit));
  EXPECT_EQ(file.edit, &fresh);
  // Nothing carries over from the removed edit: the dialog default step 1 and end frame 0 come
  // back.
  EXPECT_EQ(fresh.frame_step, 1);
  EXPECT_EQ(fresh.end_frame, 0);
}

TEST(FileList, MovesStayWithinTheListAndRemovalNeedsAMember) {
  cl_File file;
  for (K kind : {K::kGreyscale, K::kReverse, K::kAutoCrop})
    AppendFilter(file, MakeFilterWithDialogDefaults(kind));
  auto order = [&file] { return FilterDescriptions(file); };

  // The first member cannot go up and the last cannot go down. Indexes past the end return false,
  // and the order stays unchanged.
  EXPECT_FALSE(MoveFilterUp(file, 0));
  EXPECT_FALSE(MoveFilterDown(file, 2));
  EXPECT_FALSE(MoveFilterDown(file, 7));
  EXPECT_FALSE(MoveFilterUp(file, 7));
  EXPECT_EQ(order(), (std::vector<std::string>{"Greyscale", "Reverse", "AutoCrop"}));

  EXPECT_TRUE(MoveFilterDown(file, 0));
  EXPECT_EQ(order(), (std::vector<std::string>{"Reverse", "Greyscale", "AutoCrop"}));
  EXPECT_TRUE(MoveFilterUp(file, 2));
  EXPECT_EQ(order(), (std::vector<std::string>{"Reverse", "AutoCrop", "Greyscale"}));

  EXPECT_FALSE(RemoveFilter(file, 3));
  // FilterAt gives nullptr outside 0..size-1.
  EXPECT_EQ(FilterAt(file, 3), nullptr);
  EXPECT_EQ(FilterAt(file, 1)->kind, K::kAutoCrop);

  AppendFilter(file, MakeFilterWithDialogDefaults(K::kEdit));
  ClearFilters(file);
  EXPECT_TRUE(file.filters.empty());
  // ClearFilters also resets the edit reference along with the members.
  EXPECT_EQ(file.edit, nullptr);
}

TEST(FileList, TheEditSurvivesMovingTheFile) {
  cl_File file("/v/a.avi");
  AppendFilter(file, MakeFilterWithDialogDefaults(K::kEdit));
  cl_File moved = std::move(file);
  ASSERT_EQ(moved.filters.size(), 1u);
  // After moving the file, the edit still points into the moved list, because the member lives on
  // the heap behind its unique_ptr.
  EXPECT_EQ(moved.edit, moved.filters[0].get());
}

TEST(FileList, FrameCountReadsTheAnalysisText) {
  cl_File file;
  // An empty frame_count and non-numeric text such as "n/a" both give 0.
  EXPECT_EQ(FrameCount(file), 0);
  file.info.video.frame_count = "9000";
  EXPECT_EQ(FrameCount(file), 9000);
  file.info.video.frame_count = "n/a";
  EXPECT_EQ(FrameCount(file), 0);
}

}  // namespace
}  // namespace qs
