// The leak checker of the sanitizer build reads these. Besides the foreign
// libraries every program leaves alone (tests/support/leak_suppressions.h),
// Qt Multimedia's media back end (its integration with the device monitor
// and sound-server connection) is made once per process on the first player
// and lives until exit, and so do the paint buffers of the video widget's
// inner window, which that window never hands back; both are named by Qt's
// exported functions, which every machine can name.
#include <string>

#include "support/leak_suppressions.h"

extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions() {
  static const std::string suppressions = std::string(qs::test::kForeignLeakSuppressions) +
                                          "leak:QPlatformMediaIntegration::instance\n"
                                          "leak:QVideoWindow::event\n";
  return suppressions.c_str();
}
