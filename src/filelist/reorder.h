// Moving dragged rows of the file list in front of a drop target.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace qs {

// The order of a list of `count` rows after the rows in `selected` were
// dragged onto `target`: the selected rows, in their former relative order
// (top to bottom, whatever order `selected` lists them in), end up directly
// before the target row, or at the end of the list when there is no target
// (the drop landed below the last row). Unselected rows keep their order.
//
// The result lists old row numbers in their new order. It is the identity
// when nothing is selected, and also when the target is itself one of the
// dragged rows: moving a block in front of one of its own members has no
// sensible meaning, so the list is left as it was. Rows out of range and
// repeated rows in `selected` are ignored; a target out of range counts as
// no target.
std::vector<std::size_t> ReorderRows(std::size_t count, std::span<const std::size_t> selected,
                                     std::optional<std::size_t> target);

}  // namespace qs
