/*
 * Shows a fixed-size, borderless, slightly see-through splash centred on the primary screen, and
 * keeps it up with a local event loop for a set time, so it works before the application's own
 * loop runs.
 */
#include "app/splash.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include "app/artwork.h"

namespace qs {

SplashWindow::SplashWindow() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint) {
  setFixedSize(kSplashWidth, kSplashHeight);
  setWindowOpacity(240.0 / 255.0);
  setAccessibleName("Qova Strandel");
  // Without a primary screen the window keeps its default position.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->geometry();
    move(area.center() - QPoint(kSplashWidth / 2, kSplashHeight / 2));
  }
}

void SplashWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QPixmap picture = RenderArtwork("splash.svg", size(), devicePixelRatioF());
  if (!picture.isNull()) painter.drawPixmap(0, 0, picture);
}

void ShowSplash(int duration_ms) {
  SplashWindow splash;
  splash.show();
  // Paints at once instead of waiting for a queued paint event.
  splash.repaint();
  QEventLoop loop;
  QTimer::singleShot(duration_ms, &loop, &QEventLoop::quit);
  loop.exec();
  splash.hide();
}

}  // namespace qs
