// The preview area in the lower left of the main window, 344 x 258: two
// panels in the same place, the player screen `pnScreen` and the still
// picture `pnPicture` (the image `imgScreen` with the idle picture), the
// picture on top wherever both show.
//
// The window calls the operations below where the file list and the
// conversion need them. The player itself is not part of this class yet:
// `pnScreen` is an empty panel that a player widget will fill; until then
// loading an entry keeps the still picture in front.
//
// Threads: main thread only.
#pragma once

#include <QWidget>

class QLabel;

namespace qs {

inline constexpr int kPreviewWidth = 344;
inline constexpr int kPreviewHeight = 258;

class PreviewArea : public QWidget {
  Q_OBJECT
 public:
  explicit PreviewArea(QWidget* parent = nullptr);

  QWidget* screen_panel() const { return pnScreen_; }
  QWidget* picture_panel() const { return pnPicture_; }
  bool picture_shown() const;

  // Loads the idle picture into imgScreen (program start).
  void LoadIdlePicture();
  // The entry the panel shows: `being_converted` when it is the source of
  // the running job, which is never loaded.
  void LoadEntry(const QString& source, bool being_converted);
  // Empties and stops the player.
  void EmptyPlayer();
  // The still picture in front of the player.
  void ShowPicture();
  // Both panels shown again (the queue is idle).
  void ShowPanels();

 private:
  QWidget* pnScreen_;
  QWidget* pnPicture_;
  QLabel* imgScreen_;
  bool has_player_ = false;
};

}  // namespace qs
