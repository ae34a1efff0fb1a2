/*
 * Looks up the SVG artwork compiled into the resources under ":/artwork/" and turns it into icons
 * or pixmaps. Each function returns an empty result when the resource is missing, and a pixmap is
 * also empty when the file is not valid SVG.
 */
#include "app/artwork.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>
#include <array>

namespace qs {
namespace {

// This array is indexed by the ToolbarImage value, so its order must match the enum; for example
// kFilters = 10 reads "filters". at() throws std::out_of_range for an index past 10.
constexpr std::array<const char*, 11> kToolbarNames = {"add",   "delete", "clear",   "start",
                                                       "pause", "stop",   "convert", "capture",
                                                       "help",  "about",  "filters"};

QString ArtworkPath(const QString& name) {
  return ":/artwork/" + name;
}

}  // namespace

QIcon ToolbarIcon(ToolbarImage image) {
  const QString path =
      ArtworkPath(QString("toolbar/%1.svg").arg(kToolbarNames.at(static_cast<std::size_t>(image))));
  // The SVG icon engine renders the source at every size asked for.
  return QFile::exists(path) ? QIcon(path) : QIcon();
}

QPixmap RenderArtwork(const QString& name, QSize size, qreal device_pixel_ratio) {
  if (!QFile::exists(ArtworkPath(name))) return QPixmap();
  QSvgRenderer renderer(ArtworkPath(name));
  if (!renderer.isValid()) return QPixmap();
  // The pixmap has `size` times the ratio in physical pixels, while rendering uses
  // device-independent coordinates. For example, 359 x 55 at ratio 2 gives a 718 x 110 pixmap that
  // the picture fills.
  QPixmap pixmap(size * device_pixel_ratio);
  pixmap.setDevicePixelRatio(device_pixel_ratio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
  return pixmap;
}

QIcon ProgramIcon() {
  return ArtworkIcon("app/qova-strandel.svg");
}

QIcon ArtworkIcon(const QString& name) {
  const QString path = ArtworkPath(name);
  return QFile::exists(path) ? QIcon(path) : QIcon();
}

}  // namespace qs
