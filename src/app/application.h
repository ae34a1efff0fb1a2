// The application object of the window program. An error that escapes an
// event handler ends that handler and nothing else: no message, the program
// goes on. A failed conversion still shows in its entry's state, which the
// engine sets before anything could throw.
#pragma once

#include <QApplication>
#include <QString>
#include <QStringList>
#include <utility>

namespace qs {

// Faces with the same widths as the fonts the windows name, in the order
// they are tried (Liberation from fonts-liberation, then Croscore's).
inline const std::pair<QString, QStringList> kFontStandIns[] = {
    {"Arial", {"Liberation Sans", "Arimo"}},
    {"Times New Roman", {"Liberation Serif", "Tinos"}},
    {"Courier New", {"Liberation Mono", "Cousine"}},
};
// Puts the stand-ins in place for each of those fonts that is missing.
// The Application does it at its start.
void InstallFontStandIns();

class Application : public QApplication {
  Q_OBJECT
 public:
  Application(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace qs
