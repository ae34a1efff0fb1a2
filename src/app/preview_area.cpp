/*
 * Shows either a still picture or a media player in one fixed-size widget, using two stacked
 * panels of the same geometry and keeping one in front at a time. EnsurePlayer makes the player,
 * its audio output and its video surface lazily on the first LoadEntry. The play, position and
 * volume controls exist from the constructor on and are wired to the player once it is made.
 * LoadEntry brings the player panel forward; ShowPicture and ShowPanels put the picture back in
 * front.
 */
#include "app/preview_area.h"
#include "app/path_text.h"

#include <QAudioOutput>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaPlayer>
#include <QPalette>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVideoWidget>

#include "app/artwork.h"

namespace qs {

PreviewArea::PreviewArea(bool with_player, QWidget* parent)
    : QWidget(parent),
      pnScreen_(new QWidget(this)),
      pnPicture_(new QWidget(this)),
      imgScreen_(new QLabel(pnPicture_)),
      with_player_(with_player) {
  // The fixed size is set first, because both panels take their geometry from rect().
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

  // The controls must exist before EnsurePlayer, which reads the volume slider's value.
  CreatePlayerControls();
  ShowPanels();
}

void PreviewArea::MakeVideoSurface() {
  // The surface goes into screen_area_'s layout, above the controls.
  WMP_ = new QVideoWidget(screen_area_);
  WMP_->setObjectName("WMP");
  WMP_->setAccessibleName("Video");
  screen_area_->layout()->addWidget(WMP_);
  // Added to a panel that exists already: shown explicitly.
  WMP_->show();
}

void PreviewArea::RenewVideoSurface() {
  if (!player_) return;
  // The video widget draws into a native window of its own that does not
  // survive its top-level window being made anew; a new one takes over.
  QVideoWidget* old = WMP_;
  // The new surface is made and handed to the player before the old one is removed, and the old
  // one is deleted only once control returns to the event loop.
  MakeVideoSurface();
  player_->setVideoOutput(WMP_);
  screen_area_->layout()->removeWidget(old);
  old->hide();
  old->deleteLater();
}

bool PreviewArea::EnsurePlayer() {
  if (player_) return true;
  if (!with_player_) return false;
  MakeVideoSurface();
  player_ = new QMediaPlayer(this);
  audio_ = new QAudioOutput(this);
  player_->setVideoOutput(WMP_);
  player_->setAudioOutput(audio_);
  // The slider's 0 to 100 maps to a volume of 0.0 to 1.0, so the starting 50 gives 0.5.
  audio_->setVolume(static_cast<float>(tbVolume_->value()) / 100.0f);
  // Errors are left unanswered on purpose: nothing playable simply shows
  // nothing.
  connect(player_, &QMediaPlayer::playbackStateChanged, this, &PreviewArea::ShowPlaybackState);
  connect(player_, &QMediaPlayer::durationChanged, this,
          [this](qint64 duration_ms) { tbPosition_->setRange(0, static_cast<int>(duration_ms)); });
  connect(player_, &QMediaPlayer::positionChanged, this, [this](qint64 position_ms) {
    // While the user holds the slider, position updates are ignored so the thumb does not jump
    // back under the pointer.
    if (!tbPosition_->isSliderDown()) tbPosition_->setValue(static_cast<int>(position_ms));
  });
  // Only drags seek: the setValue calls from position updates emit valueChanged, not sliderMoved,
  // so playback never seeks itself.
  connect(tbPosition_, &QSlider::sliderMoved, player_,
          [this](int position_ms) { player_->setPosition(position_ms); });
  connect(tbVolume_, &QSlider::valueChanged, audio_,
          [this](int volume) { audio_->setVolume(static_cast<float>(volume) / 100.0f); });
  return true;
}

void PreviewArea::CreatePlayerControls() {
  btPlay_ = new QToolButton(pnScreen_);
  btPlay_->setObjectName("btPlay");
  btPlay_->setAccessibleName("Play");
  btPlay_->setAutoRaise(true);
  tbPosition_ = new QSlider(Qt::Horizontal, pnScreen_);
  tbPosition_->setObjectName("tbPosition");
  tbPosition_->setAccessibleName("Position");
  // The range stays 0 to 0 until a duration arrives.
  tbPosition_->setRange(0, 0);
  tbVolume_ = new QSlider(Qt::Horizontal, pnScreen_);
  tbVolume_->setObjectName("tbVolume");
  tbVolume_->setAccessibleName("Volume");
  tbVolume_->setRange(0, 100);
  tbVolume_->setValue(kPreviewStartVolume);
  tbVolume_->setFixedWidth(64);
  tbVolume_->setToolTip("Volume");

  auto* controls = new QHBoxLayout;
  controls->setContentsMargins(2, 0, 2, 0);
  controls->setSpacing(4);
  controls->addWidget(btPlay_);
  controls->addWidget(tbPosition_, 1);
  controls->addWidget(tbVolume_);
  // A black screen until the player comes.
  screen_area_ = new QWidget(pnScreen_);
  screen_area_->setAutoFillBackground(true);
  QPalette black = screen_area_->palette();
  black.setColor(QPalette::Window, Qt::black);
  screen_area_->setPalette(black);
  auto* screen_layout = new QVBoxLayout(screen_area_);
  screen_layout->setContentsMargins(0, 0, 0, 0);
  auto* column = new QVBoxLayout(pnScreen_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(screen_area_, 1);
  column->addLayout(controls);

  connect(btPlay_, &QToolButton::clicked, this, [this] {
    // Before the first file is loaded there is no player, and the button does nothing.
    if (!player_) return;
    if (player_->playbackState() == QMediaPlayer::PlayingState) {
      player_->pause();
    } else {
      player_->play();
    }
  });
  // Sets the Play icon, accessible name and tooltip at start, since player_ is still null.
  ShowPlaybackState();
}

void PreviewArea::ShowPlaybackState() {
  const bool playing = player_ && player_->playbackState() == QMediaPlayer::PlayingState;
  btPlay_->setIcon(style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
  btPlay_->setAccessibleName(playing ? "Pause" : "Play");
  btPlay_->setToolTip(playing ? "Pause" : "Play");
}

bool PreviewArea::picture_shown() const {
  // Uses isHidden rather than isVisible, so the answer does not depend on whether the window
  // itself is shown.
  return !pnPicture_->isHidden();
}

QUrl PreviewArea::loaded() const {
  return player_ ? player_->source() : QUrl();
}

void PreviewArea::LoadIdlePicture() {
  imgScreen_->setPixmap(RenderArtwork("idle.svg", size(), devicePixelRatioF()));
}

void PreviewArea::LoadEntry(const QString& source, bool being_converted) {
  if (being_converted || !EnsurePlayer()) {
    // The player keeps what it held, behind the picture.
    ShowPicture();
    return;
  }
  player_->setSource(PathToUrl(PathFromQString(source)));
  // Stopping after setSource leaves the file loaded at its start without playing it.
  player_->stop();  // loaded, not played
  tbPosition_->setValue(0);
  pnScreen_->show();
  pnPicture_->hide();
}

void PreviewArea::Play() {
  if (player_) player_->play();
}

void PreviewArea::EmptyPlayer() {
  if (!player_) return;
  // An empty source releases the file, and the zero range empties the position slider.
  player_->setSource(QUrl());
  player_->stop();
  tbPosition_->setRange(0, 0);
}

void PreviewArea::ShowPicture() {
  pnPicture_->show();
  // raise puts the picture above the screen panel within their parent, and the screen panel is
  // also hidden.
  pnPicture_->raise();
  pnScreen_->hide();
}

void PreviewArea::ShowPanels() {
  // The picture lies on top of the player. The video surface may be a
  // native window, which would stand above any sibling whatever the
  // stacking order, so the player behind the picture is hidden as well.
  ShowPicture();
}

}  // namespace qs
