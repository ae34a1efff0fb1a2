#include "app/preview_area.h"

#include <QLabel>

#include "app/artwork.h"

namespace qs {

PreviewArea::PreviewArea(QWidget* parent)
    : QWidget(parent),
      pnScreen_(new QWidget(this)),
      pnPicture_(new QWidget(this)),
      imgScreen_(new QLabel(pnPicture_)) {
  setFixedSize(kPreviewWidth, kPreviewHeight);
  setAccessibleName("Preview");
  pnScreen_->setObjectName("pnScreen");
  pnScreen_->setAccessibleName("Player");
  pnPicture_->setObjectName("pnPicture");
  pnPicture_->setAccessibleName("Preview picture");
  imgScreen_->setObjectName("imgScreen");
  imgScreen_->setAccessibleName("Preview picture");
  for (QWidget* panel : {pnScreen_, pnPicture_}) panel->setGeometry(rect());
  imgScreen_->setGeometry(pnPicture_->rect());
  imgScreen_->setAlignment(Qt::AlignCenter);
  pnPicture_->raise();
}

bool PreviewArea::picture_shown() const {
  return !pnPicture_->isHidden();
}

void PreviewArea::LoadIdlePicture() {
  imgScreen_->setPixmap(RenderArtwork("idle.svg", size(), devicePixelRatioF()));
}

void PreviewArea::LoadEntry(const QString&, bool being_converted) {
  if (being_converted || !has_player_) {
    ShowPicture();
    return;
  }
  pnScreen_->show();
  pnPicture_->hide();
}

void PreviewArea::EmptyPlayer() {}

void PreviewArea::ShowPicture() {
  pnPicture_->show();
  pnPicture_->raise();
  pnScreen_->hide();
}

void PreviewArea::ShowPanels() {
  pnScreen_->show();
  pnPicture_->show();
  pnPicture_->raise();
}

}  // namespace qs
