// The program's pictures: SVG artwork drawn for this program, compiled into
// the executable as Qt resources (":/artwork/..."). A missing picture gives an
// empty icon or pixmap; the program runs without it.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace qs {

// The toolbar images, in the order of their indexes.
enum class ToolbarImage {
  kAdd = 0,
  kDelete = 1,
  kClear = 2,
  kStart = 3,
  kPause = 4,
  kStop = 5,
  kConvert = 6,
  kCapture = 7,
  kHelp = 8,
  kAbout = 9,
  kFilters = 10,
};

QIcon ToolbarIcon(ToolbarImage image);

// ":/artwork/" + `name`, rendered at `size` device-independent pixels for the
// screen's pixel ratio `device_pixel_ratio`.
QPixmap RenderArtwork(const QString& name, QSize size, qreal device_pixel_ratio = 1.0);

QIcon ProgramIcon();

// ":/artwork/" + `name` as an icon (the SVG rendered at every size asked for).
QIcon ArtworkIcon(const QString& name);

}  // namespace qs
