/*
 * Computes where the information panel, the modifications label and the modifications list go for
 * a window size, placing each from the information label, which itself never moves.
 */
#include "app/info_layout.h"

#include "shared/number_format.h"

namespace qs {

InfoPanelPlaces LayOutInfoPanel(int width, int height, const QRect& info_label,
                                const QRect& info_panel, const QRect& filters_label) {
  InfoPanelPlaces places{info_label, info_panel, filters_label, {}};
  // Stacked example: at width 800 the panel and list are 425 wide. The label sits 217 below the
  // info label's top and the list 236 below it.
  if (width <= kStackedLayoutMaxWidth) {
    places.filters_label.moveTo(info_label.left(), info_label.top() + 217);
    places.info_panel.setHeight(183);
    places.info_panel.setWidth(width - 375);
    places.filters_list =
        QRect(info_label.left(), places.filters_label.top() + 19, places.info_panel.width(), 72);
    return places;
  }
  // Side by side example: at width 1000, (1000 - 385) / 2 = 307.5, which rounds half to even to
  // 308.
  const int panel_width = static_cast<int>(RoundHalfEven((width - 385) / 2.0));
  places.info_panel.setWidth(panel_width);
  const int list_top = places.info_panel.top();
  const int list_left = places.info_panel.left() + panel_width + 10;
  // At height 680 with the list's top at 100, this gives 527. The panel takes the same height, so
  // the bottoms of both line up.
  const int list_height = height - list_top - 53;
  places.filters_list = QRect(list_left, list_top, panel_width, list_height);
  places.filters_label.moveTo(list_left, info_label.top());
  places.info_panel.setHeight(list_height);
  return places;
}

}  // namespace qs
