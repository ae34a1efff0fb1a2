// A child program in a process group of its own, with its standard output
// and standard error on two pipes and its standard input closed. Signals go
// to the whole group, so helpers the program starts end with it. The child
// is also killed when the thread that started it ends (PR_SET_PDEATHSIG),
// so a crash of ours leaves nothing running.
//
// Thread use: one thread starts, reads, signals and waits; a signal sent
// from another thread could reach a recycled process id after the wait.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <string>
#include <vector>

namespace qs::reencoder {

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();  // kills and reaps a child still running
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts argv[0] (a path; no PATH search, no shell). False with a reason
  // when the program cannot be started.
  bool Start(const std::vector<std::string>& argv, std::string& error);

  int stdout_fd() const { return out_fd_; }
  int stderr_fd() const { return err_fd_; }
  void CloseStdout();
  void CloseStderr();

  // Sends `signal_number` to the child's process group.
  void Signal(int signal_number);

  // Waits for the child; its exit status, or 128 + signal when it was killed.
  int Wait();

 private:
  std::atomic<pid_t> pid_{-1};
  int out_fd_ = -1;
  int err_fd_ = -1;
};

}  // namespace qs::reencoder
