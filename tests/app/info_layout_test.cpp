// FormResize's rule for the information panel and the modifications list.
#include "app/info_layout.h"

#include <gtest/gtest.h>

namespace qs {
namespace {

// The information label at (360, 300) in a window 600 high.
const QRect kInfoLabel(360, 300, 200, 17);
const QRect kInfoPanel(360, 319, 200, 183);
const QRect kFiltersLabel(360, 517, 200, 17);
constexpr int kHeight = 600;

TEST(InfoLayout, UpTo800WideTheListGoesUnderThePanel) {
  const InfoPanelPlaces p = LayOutInfoPanel(800, kHeight, kInfoLabel, kInfoPanel, kFiltersLabel);
  EXPECT_EQ(p.info_label, kInfoLabel);
  EXPECT_EQ(p.info_panel, QRect(360, 319, 425, 183));
  EXPECT_EQ(p.filters_label.topLeft(), QPoint(360, 517));
  EXPECT_EQ(p.filters_list, QRect(360, 536, 425, 72));
}

TEST(InfoLayout, AboveThatPanelAndListStandSideBySide) {
  struct Case {
    int width;
    int panel_width;
  };
  // (W - 385) / 2, halves to the even neighbour: 307.5 -> 308, 308.5 -> 308.
  for (const Case c : {Case{801, 208}, Case{1000, 308}, Case{1002, 308}, Case{1004, 310}}) {
    SCOPED_TRACE(c.width);
    const InfoPanelPlaces p =
        LayOutInfoPanel(c.width, kHeight, kInfoLabel, kInfoPanel, kFiltersLabel);
    const int list_left = 360 + c.panel_width + 10;
    const int height = kHeight - 319 - 53;
    EXPECT_EQ(p.info_panel, QRect(360, 319, c.panel_width, height));
    EXPECT_EQ(p.filters_list, QRect(list_left, 319, c.panel_width, height));
    EXPECT_EQ(p.filters_label.topLeft(), QPoint(list_left, 300));
  }
}

}  // namespace
}  // namespace qs
