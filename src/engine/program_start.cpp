/*
 * Turns stop signals into a Qt signal through a pipe: the handler only writes the signal number as
 * one byte, a QSocketNotifier on the read end wakes the event loop, and TakeSignals drains the
 * pipe and emits stopRequested. The global write end is set before the handlers are installed and
 * cleared only after they are restored.
 */
#include "engine/program_start.h"

#include <fcntl.h>
#include <unistd.h>
#include <QSocketNotifier>

#include <clocale>

namespace qs {
namespace {

// The write end of the pipe the signal handler reports through; -1 while no
// ProgramStart lives.
volatile sig_atomic_t g_signal_pipe = -1;

void OnStopSignal(int sig) {
  // The global is read once into a local; write is async-signal-safe, and on the non-blocking pipe
  // a full buffer only loses the byte.
  const int fd = g_signal_pipe;
  if (fd >= 0) {
    const unsigned char byte = static_cast<unsigned char>(sig);
    [[maybe_unused]] ssize_t ignored = write(fd, &byte, 1);
  }
}

}  // namespace

const std::vector<int>& ProgramStart::StopSignals() {
  static const std::vector<int> kSignals = {SIGINT, SIGTERM, SIGHUP};
  return kSignals;
}

ProgramStart::ProgramStart(QObject* parent) : QObject(parent) {
  ProgramEnvironment::Current();
  std::setlocale(LC_NUMERIC, "C");

  if (pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) {
    fds_[0] = fds_[1] = -1;
    return;  // the signals keep their default effect
  }
  g_signal_pipe = fds_[1];
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int sig : StopSignals()) {
    struct sigaction old {};
    sigaction(sig, &action, &old);
    previous_.push_back(old);
  }
  notifier_ = std::make_unique<QSocketNotifier>(fds_[0], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &ProgramStart::TakeSignals);
}

ProgramStart::~ProgramStart() {
  // previous_ was filled in StopSignals order, so index i matches; it stays empty when the pipe
  // failed, and then no handler is touched.
  for (std::size_t i = 0; i < previous_.size(); ++i) {
    sigaction(StopSignals()[i], &previous_[i], nullptr);
  }
  g_signal_pipe = -1;
  notifier_.reset();
  for (int fd : fds_) {
    if (fd >= 0) close(fd);
  }
}

void ProgramStart::RequestStop(int signal_number) {
  if (fds_[1] >= 0) OnStopSignal(signal_number);
}

void ProgramStart::TakeSignals() {
  unsigned char byte = 0;
  int last = 0;
  while (read(fds_[0], &byte, 1) == 1) last = byte;
  if (last != 0) emit stopRequested(last);
}

}  // namespace qs
