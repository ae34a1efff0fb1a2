// The start-up every front end (the window and the command-line tool) makes
// once, right after creating its Qt application object and before any
// conversion:
// - the environment is read (ProgramEnvironment) and kept for the run;
// - numbers keep "." whatever the user's language: the Qt application object
//   takes the user's locale for everything, but scripts and FFmpeg options
//   are written with the C library's number formats, so LC_NUMERIC goes back
//   to "C";
// - the stop signals (SIGINT, SIGTERM, and SIGHUP: the terminal closed or
//   the SSH session dropped) stop being fatal: while the object lives each
//   one is reported by stopRequested() on the main thread, through the event
//   loop, so the front end can end its work the normal way (stop the queue,
//   save the settings). The previous handlers come back when it is
//   destroyed.
//
// Thread rule: make it, use it and destroy it on the main thread; one at a
// time in a process.
#pragma once

#include <QObject>
#include <csignal>
#include <memory>
#include <vector>

#include "shared/program_environment.h"

class QSocketNotifier;

namespace qs {

class ProgramStart : public QObject {
  Q_OBJECT
 public:
  explicit ProgramStart(QObject* parent = nullptr);
  ~ProgramStart() override;
  ProgramStart(const ProgramStart&) = delete;
  ProgramStart& operator=(const ProgramStart&) = delete;

  const ProgramEnvironment& environment() const { return ProgramEnvironment::Current(); }

  // The signals reported through stopRequested.
  static const std::vector<int>& StopSignals();

  // Reports `signal_number` through stopRequested as if it had arrived, from
  // the event loop (never from within this call): for stop reasons found by
  // the program itself, such as a closed standard output (SIGPIPE).
  void RequestStop(int signal_number);

 signals:
  // A stop signal arrived (the newest, when several came at once).
  void stopRequested(int signal_number);

 private:
  void TakeSignals();

  int fds_[2] = {-1, -1};  // the handler writes one byte per signal into fds_[1]
  std::vector<struct sigaction> previous_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace qs
