#include "app/application.h"

#include "shared/program_version.h"

namespace qs {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(kProgramName);
  setApplicationVersion(kProgramVersion);
}

bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    // Swallowed on purpose: the handler that threw is over; the window and
    // its data are in the state the handler left them in.
    return false;
  }
}

}  // namespace qs
