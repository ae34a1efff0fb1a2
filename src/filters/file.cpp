/*
 * Keeps a file's owned filter list and its `edit` pointer in step. Appending sends an edit to the
 * file's single existing edit. Moves swap the owning pointers, so every object, the edit included,
 * keeps its address. Removal clears `edit` before the object is destroyed.
 */
#include "filters/file.h"

#include <algorithm>
#include <utility>

#include "shared/text.h"

namespace qs {

std::int64_t FrameCount(const cl_File& file) {
  return Int64Or(file.info.video.frame_count, 0);
}

// `filter` must not be null. When an edit already exists, the whole record is move-assigned over
// it, including description and is_new, so it keeps its place in the list. The passed object is
// destroyed when `filter` goes out of scope.
cl_Filter& AppendFilter(cl_File& file, std::unique_ptr<cl_Filter> filter) {
  if (filter->kind == FilterKind::kEdit) {
    if (file.edit) {
      *file.edit = std::move(*filter);
      return *file.edit;
    }
    // The raw pointer is taken before the unique_ptr moves into the vector; moving the owner does
    // not move the object, so the address stays valid.
    file.edit = filter.get();
  }
  file.filters.push_back(std::move(filter));
  return *file.filters.back();
}

cl_Filter* FilterAt(cl_File& file, std::size_t index) {
  return index < file.filters.size() ? file.filters[index].get() : nullptr;
}

bool MoveFilterUp(cl_File& file, std::size_t index) {
  if (index == 0 || index >= file.filters.size()) return false;
  // Only the owning pointers trade places, so `edit` still points at the same object at its new
  // index.
  std::swap(file.filters[index - 1], file.filters[index]);
  return true;
}

bool MoveFilterDown(cl_File& file, std::size_t index) {
  if (index + 1 >= file.filters.size()) return false;
  std::swap(file.filters[index], file.filters[index + 1]);
  return true;
}

bool RemoveFilter(cl_File& file, std::size_t index) {
  if (index >= file.filters.size()) return false;
  // Cleared before the erase so `edit` never points at a destroyed object.
  if (file.filters[index].get() == file.edit) file.edit = nullptr;
  file.filters.erase(file.filters.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

void ClearFilters(cl_File& file) {
  file.edit = nullptr;
  file.filters.clear();
}

std::vector<std::string> FilterDescriptions(const cl_File& file) {
  std::vector<std::string> texts;
  texts.reserve(file.filters.size());
  for (const auto& filter : file.filters) texts.push_back(filter->description);
  return texts;
}

bool UpdateShownDescription(std::vector<std::string>& shown, std::string_view old_description,
                            const std::string& new_description) {
  auto it = std::find(shown.begin(), shown.end(), old_description);
  if (it == shown.end()) return false;
  *it = new_description;
  return true;
}

}  // namespace qs
