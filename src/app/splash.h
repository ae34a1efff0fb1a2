// The splash window: the splash picture, borderless and slightly
// translucent, centred on the screen for about 1.3 seconds while the program
// starts.
#pragma once

#include <QWidget>

namespace qs {

inline constexpr int kSplashWidth = 330;
inline constexpr int kSplashHeight = 231;
inline constexpr int kSplashTimeMs = 1300;

class SplashWindow : public QWidget {
  Q_OBJECT
 public:
  SplashWindow();

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// Shows the splash, keeps the event loop turning until its timer has fired
// once (`duration_ms`), then hides and destroys it.
void ShowSplash(int duration_ms = kSplashTimeMs);

}  // namespace qs
