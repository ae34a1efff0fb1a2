// The application object of the window program. An error that escapes an
// event handler ends that handler and nothing else: no message, the program
// goes on. A failed conversion still shows in its entry's state, which the
// engine sets before anything could throw.
#pragma once

#include <QApplication>

namespace qs {

class Application : public QApplication {
  Q_OBJECT
 public:
  Application(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace qs
