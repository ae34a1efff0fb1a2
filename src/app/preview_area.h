// The preview area in the lower left of the main window, 344 x 258: two
// panels in the same place, the player screen `pnScreen` and the still
// picture `pnPicture` (the image `imgScreen` with the idle picture), the
// picture on top wherever both show.
//
// The player is Qt Multimedia's (QMediaPlayer on a QVideoWidget) with its own
// controls under the picture: play/pause, position, volume (50 at start).
// Selecting an entry loads its file without playing it; Play plays it. The
// source of the running job is never loaded. Whatever the player cannot
// play (a missing codec, a damaged file) is not reported: the screen simply
// shows nothing playable.
//
// The player and its media back end come with the first file loaded, not
// with the window: a window that previews nothing never starts them. A
// preview made without a player (tests of other things) keeps the still
// picture in front whatever is selected.
//
// Threads: main thread only.
#pragma once

#include <QUrl>
#include <QWidget>

class QAudioOutput;
class QLabel;
class QMediaPlayer;
class QSlider;
class QToolButton;
class QVideoWidget;

namespace qs {

inline constexpr int kPreviewWidth = 344;
inline constexpr int kPreviewHeight = 258;
inline constexpr int kPreviewStartVolume = 50;

class PreviewArea : public QWidget {
  Q_OBJECT
 public:
  explicit PreviewArea(bool with_player, QWidget* parent = nullptr);

  QWidget* screen_panel() const { return pnScreen_; }
  QWidget* picture_panel() const { return pnPicture_; }
  bool picture_shown() const;
  // Null until the first file was loaded.
  QMediaPlayer* player() const { return player_; }
  QToolButton* play_button() const { return btPlay_; }
  QSlider* position_slider() const { return tbPosition_; }
  QSlider* volume_slider() const { return tbVolume_; }
  // The file the player holds; empty when none.
  QUrl loaded() const;

  // Loads the idle picture into imgScreen (program start).
  void LoadIdlePicture();
  // The entry the panel shows: `being_converted` when it is the source of
  // the running job, which is never loaded.
  void LoadEntry(const QString& source, bool being_converted);
  // Starts the player on whatever it holds.
  void Play();
  // Empties and stops the player.
  void EmptyPlayer();
  // The still picture in front of the player.
  void ShowPicture();
  // Both panels shown again (the queue is idle): the picture in front.
  void ShowPanels();
  // The main window was made anew (its flags changed): the video goes to a
  // new surface, which the old one would no longer show.
  void RenewVideoSurface();
  // The widget the video is drawn in; null until the player exists.
  QVideoWidget* video_widget() const { return WMP_; }

 private:
  void CreatePlayerControls();
  void MakeVideoSurface();
  // Makes the player on first use; false for a preview without one.
  bool EnsurePlayer();
  void ShowPlaybackState();

  QWidget* pnScreen_;
  QWidget* pnPicture_;
  QLabel* imgScreen_;
  bool with_player_;
  QVideoWidget* WMP_ = nullptr;
  QMediaPlayer* player_ = nullptr;
  QAudioOutput* audio_ = nullptr;
  QWidget* screen_area_ = nullptr;  // where the video goes, above the controls
  QToolButton* btPlay_ = nullptr;
  QSlider* tbPosition_ = nullptr;
  QSlider* tbVolume_ = nullptr;
};

}  // namespace qs
