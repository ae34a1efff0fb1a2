/*
 * Computes the row permutation for a drag and drop. The selected rows are marked and collected top
 * to bottom. That block is then spliced into the unselected rows just before the drop target, or
 * at the end when there is none.
 */
#include "filelist/reorder.h"

#include <numeric>

namespace qs {

std::vector<std::size_t> ReorderRows(std::size_t count, std::span<const std::size_t> selected,
                                     std::optional<std::size_t> target) {
  std::vector<std::size_t> order(count);
  std::iota(order.begin(), order.end(), std::size_t{0});

  std::vector<bool> is_selected(count, false);
  bool any = false;
  for (std::size_t row : selected) {
    // A flag per row is used instead of the span, so a repeated entry marks its row only once and
    // the moved block follows row order.
    if (row < count) is_selected[row] = any = true;
  }
  // Rows go in front of `before`; `count` (no row) means at the end.
  const std::size_t before = target && *target < count ? *target : count;
  if (!any || (before < count && is_selected[before])) return order;

  std::vector<std::size_t> moved;
  std::vector<std::size_t> result;
  result.reserve(count);
  for (std::size_t row = 0; row < count; ++row) {
    if (is_selected[row]) moved.push_back(row);
  }
  for (std::size_t row = 0; row < count; ++row) {
    if (is_selected[row]) continue;
    // Example: count 5, selected {3,1} and target 0 give 1,3,0,2,4; with no target they give
    // 0,2,4,1,3.
    if (row == before) result.insert(result.end(), moved.begin(), moved.end());
    result.push_back(row);
  }
  if (before == count) result.insert(result.end(), moved.begin(), moved.end());
  return result;
}

}  // namespace qs
