// Child programs of the encoder front (POSIX): started without a shell, in
// the front's own process group (so a signal to the group reaches them too),
// standard input from /dev/null, standard error shared with the front so
// FFmpeg's progress and messages pass through unchanged.
//
// Termination: once InstallTerminationHandlers() has run, SIGTERM, SIGINT or
// SIGHUP to the front is forwarded to every running child; Wait() and
// ReadOutput() then give a child `kill_grace_ms` to end before SIGKILL. The
// front itself then cleans up and ends (see TerminationSignal()). A child
// also gets SIGKILL should the front die without cleaning up.
//
// Thread rule: the front is single-threaded; all of this runs on its one
// thread, except the signal handler, which only reads the child table and
// sends signals.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace qs::encoder {

void InstallTerminationHandlers();
// The first termination signal received, or 0.
int TerminationSignal();
// Ends the front by the signal it received, after its cleanup, so the parent
// sees how it ended. Does not return.
[[noreturn]] void RaiseTerminationSignal(int signal_number);

class ChildProcess {
 public:
  explicit ChildProcess(int kill_grace_ms = 1000) : kill_grace_ms_(kill_grace_ms) {}
  ~ChildProcess();  // kills and reaps a child still running
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // argv[0] is the program's path (not searched in PATH). With
  // `capture_stdout` the child's standard output is a pipe read by
  // ReadOutput(); otherwise it is the front's. False with the reason in
  // `error` when the program cannot be started.
  bool Start(const std::vector<std::string>& argv, bool capture_stdout, std::string& error);

  // Hands the captured output to `sink` until the child closes it. Returns
  // false when `sink` returns false (the child is then stopped).
  bool ReadOutput(const std::function<bool(const char*, std::size_t)>& sink);

  // Waits for the child's end. Returns its exit status, or 128 + the signal
  // that ended it.
  int Wait();

  // SIGTERM now, SIGKILL after the grace period; waits for the end.
  void Stop();

  pid_t pid() const { return pid_; }

 private:
  bool Escalate();  // SIGKILL once the grace after a termination is over
  void Unregister();

  int kill_grace_ms_;
  pid_t pid_ = -1;
  int stdout_fd_ = -1;
  int status_ = -1;
  bool reaped_ = false;
  long long term_seen_ms_ = -1;  // when a termination was first seen by this child's wait
};

}  // namespace qs::encoder
