/*
 * Runs one program with its outputs on pipes, through fork and execv, and a third close-on-exec
 * pipe reports a failed exec back. Start prepares the arguments before fork. The child joins its
 * own group, arms a parent-death SIGKILL, puts /dev/null on stdin and the pipes on stdout and
 * stderr, then execs. pid_ is set only after a successful start and set to -1 by Wait, so Signal
 * and the destructor act only on a child that has not been waited for.
 */
#include "reencoder/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qs::reencoder {

ChildProcess::~ChildProcess() {
  // After Wait pid_ is -1, so a child that was already waited for is neither killed nor waited for
  // again.
  if (pid_.load() > 0) {
    Signal(SIGKILL);
    Wait();
  }
  CloseStdout();
  CloseStderr();
}

bool ChildProcess::Start(const std::vector<std::string>& argv, std::string& error) {
  if (argv.empty()) {
    error = "no program given";
    return false;
  }
  int out_pipe[2], err_pipe[2], exec_pipe[2];
  // All ends are close-on-exec; the dup2 copies onto 1 and 2 lose that flag, so only those copies
  // survive the exec.
  if (pipe2(out_pipe, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    return false;
  }
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    close(out_pipe[0]);
    close(out_pipe[1]);
    return false;
  }
  // Reports a failed exec back to us.
  if (pipe2(exec_pipe, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
    return false;
  }
  // Everything the child needs is prepared before fork: after it only
  // async-signal-safe calls are allowed.
  std::vector<char*> args;
  // The pointers point into argv's strings, which stay alive in the child until execv; the
  // const_cast is there only because execv takes char*.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // Taken before fork so the child can tell whether we died before PR_SET_PDEATHSIG was armed:
  // getppid then differs and the child leaves with 127.
  pid_t parent = getpid();

  pid_t pid = fork();
  if (pid < 0) {
    error = std::strerror(errno);
    for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1], exec_pipe[0], exec_pipe[1]}) close(fd);
    return false;
  }
  if (pid == 0) {
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    int null_fd = open("/dev/null", O_RDONLY);
    // When /dev/null cannot be opened, the child keeps our stdin.
    if (null_fd >= 0) dup2(null_fd, 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Default SIGPIPE, so writing to a closed pipe ends the program the usual way.
    signal(SIGPIPE, SIG_DFL);
    execv(args[0], args.data());
    // errno is saved before write can change it. After a successful exec the close-on-exec write
    // end is gone, and our read sees end of file.
    int code = errno;
    ssize_t ignored = write(exec_pipe[1], &code, sizeof code);
    (void)ignored;
    _exit(127);
  }
  // Also from this side, so that a signal sent right after Start reaches the group.
  setpgid(pid, pid);
  close(out_pipe[1]);
  close(err_pipe[1]);
  // Our write end must be closed, or the read below would never see end of file.
  close(exec_pipe[1]);
  int code = 0;
  ssize_t got;
  do {
    got = read(exec_pipe[0], &code, sizeof code);
  } while (got < 0 && errno == EINTR);
  close(exec_pipe[0]);
  // A full int means exec failed. Zero bytes means the exec pipe closed without a report, and the
  // child counts as started.
  if (got == static_cast<ssize_t>(sizeof code)) {
    int status = 0;
    waitpid(pid, &status, 0);
    close(out_pipe[0]);
    close(err_pipe[0]);
    error = "cannot run " + argv[0] + ": " + std::strerror(code);
    return false;
  }
  out_fd_ = out_pipe[0];
  err_fd_ = err_pipe[0];
  pid_.store(pid);
  return true;
}

void ChildProcess::CloseStdout() {
  if (out_fd_ >= 0) close(out_fd_);
  out_fd_ = -1;
}

void ChildProcess::CloseStderr() {
  if (err_fd_ >= 0) close(err_fd_);
  err_fd_ = -1;
}

void ChildProcess::Signal(int signal_number) {
  pid_t pid = pid_.load();
  if (pid > 0) kill(-pid, signal_number);
}

int ChildProcess::Wait() {
  pid_t pid = pid_.load();
  if (pid <= 0) return -1;
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid, &status, 0);
  } while (r < 0 && errno == EINTR);
  // Cleared even when waitpid failed, so a second Wait returns -1 at once.
  pid_.store(-1);
  if (r < 0) return -1;
  // exit(2) gives 2; death by SIGTERM (15) gives 143.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace qs::reencoder
