#include "app/application.h"

#include <QFont>
#include <QFontDatabase>

#include "shared/program_version.h"

namespace qs {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(kProgramName);
  setApplicationVersion(kProgramVersion);
  InstallFontStandIns();
}

void InstallFontStandIns() {
  // The windows' fonts (Arial for the list, the sample of a text logo) are
  // rarely installed on Linux; faces of the same widths take their place,
  // so that texts keep the room they were laid out for.
  for (const auto& [family, stand_ins] : kFontStandIns) {
    if (QFontDatabase::hasFamily(family)) continue;
    QFont::insertSubstitutions(family, stand_ins);
  }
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
