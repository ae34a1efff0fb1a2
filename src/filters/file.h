// The data of one file-list entry and the operations on its modification list.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "filters/filter.h"
#include "mediainfo/video_file_info.h"

namespace qs {

// One file-list entry's data. The entry owns it. `filters` owns its members
// in application order (the order of the Modifications List, index for
// index). `edit` points at the file's one edit, which is also a member of
// `filters`, or is null; the operations below keep it so, so change
// `filters` only through them.
//
// Movable, not copyable: members keep their addresses when the file moves,
// so `edit` stays valid.
struct cl_File {
  std::string file_name;
  cl_VideoFileInfo info;
  std::vector<std::unique_ptr<cl_Filter>> filters;
  cl_Filter* edit = nullptr;

  cl_File() = default;
  explicit cl_File(std::string name) : file_name(std::move(name)) {}
  cl_File(cl_File&&) = default;
  cl_File& operator=(cl_File&&) = default;
  cl_File(const cl_File&) = delete;
  cl_File& operator=(const cl_File&) = delete;
};

// The file's frame count as a whole number (its analysis text; 0 when there
// is none or it is not a number).
std::int64_t FrameCount(const cl_File& file);

// Appends a member (what OK does for a new filter). An edit becomes the
// file's `edit`; when the file already has one, that edit takes the new
// values in place instead (a file never gets a second edit) and the given
// object is discarded. Returns the member now in the list.
cl_Filter& AppendFilter(cl_File& file, std::unique_ptr<cl_Filter> filter);

// The member at `index`, or null when there is none.
cl_Filter* FilterAt(cl_File& file, std::size_t index);

// Swaps the member at `index` with the one above / below it. False (and no
// change) for the first / last member or an index out of range.
bool MoveFilterUp(cl_File& file, std::size_t index);
bool MoveFilterDown(cl_File& file, std::size_t index);

// Removes and destroys the member at `index`; the file's `edit` becomes null
// when that member was the edit. False when there is no such member.
bool RemoveFilter(cl_File& file, std::size_t index);

// Destroys every member; the file has no edit afterwards.
void ClearFilters(cl_File& file);

// The texts of the Modifications List as they are rebuilt when the file is
// selected: each member's description, in order.
std::vector<std::string> FilterDescriptions(const cl_File& file);

// What OK does to the shown list for a re-opened member: the first shown
// text, from the top, equal to `old_description` becomes `new_description`.
// False (no change) when no text matches. The member itself stays where it
// is; the shown text and the member may therefore disagree until the list
// is rebuilt, as when two entries showed the same text.
bool UpdateShownDescription(std::vector<std::string>& shown, std::string_view old_description,
                            const std::string& new_description);

}  // namespace qs
