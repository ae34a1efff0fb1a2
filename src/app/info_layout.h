// Where the information panel and the modifications list go when the window
// is resized: stacked (the list under the panel) up to a width of 800,
// side by side above it.
#pragma once

#include <QRect>

namespace qs {

inline constexpr int kStackedLayoutMaxWidth = 800;

struct InfoPanelPlaces {
  QRect info_label;     // lbInputfileInfo, "Input File Information:"
  QRect info_panel;     // pnFileInfo, holding tvFileInfo
  QRect filters_label;  // lbFlStr, "Modifications List:"
  QRect filters_list;   // lbFilters
};

// FormResize for a window of `width` x `height`: `info_label` is the place of
// "Input File Information:" (it does not move with the rule); the others are
// placed from it. Coordinates are the window's client coordinates.
//
// Stacked (width <= 800): the modifications label 217 pixels below the top
// of the information label, at its left; the list 19 below that label,
// 72 high; the panel 183 high and width - 375 wide, the list as wide.
// Side by side: the panel (width - 385) / 2 wide, rounded half to even; the
// list at the panel's top, 10 right of it, as wide; its label at the list's
// left and the information label's top; the list (and the panel) as high as
// height - the list's top - 53.
InfoPanelPlaces LayOutInfoPanel(int width, int height, const QRect& info_label,
                                const QRect& info_panel, const QRect& filters_label);

}  // namespace qs
