/*
 * Runs an external program with fork and execv, optionally reads its standard output, and passes
 * termination signals on to running children. The handler keeps the first SIGTERM, SIGINT or
 * SIGHUP in g_termination and sends each such signal to every pid in the table; Start puts a child
 * there, and Wait or Stop removes it after reaping. Once a termination is seen, ReadOutput and
 * Wait call Escalate, which sends SIGKILL when kill_grace_ms_ has passed since it first saw the
 * signal. A child is used as Start, then ReadOutput when capturing, then Wait; the destructor
 * stops one that was never reaped.
 */
#include "encoder/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace qs::encoder {
namespace {

// Children the signal handler forwards to. Lock-free atomics only: the
// handler may run between any two instructions of the main thread.
constexpr int kMaxChildren = 8;
// A slot holding 0 is free; at most kMaxChildren children at a time are in the table.
std::atomic<pid_t> g_children[kMaxChildren];
std::atomic<int> g_termination{0};
static_assert(std::atomic<pid_t>::is_always_lock_free);

void OnTerminationSignal(int signal_number) {
  int expected = 0;
  // Only the first signal is recorded; later ones are still passed to the children.
  g_termination.compare_exchange_strong(expected, signal_number);
  for (auto& child : g_children) {
    const pid_t pid = child.load();
    if (pid > 0) kill(pid, signal_number);
  }
}

long long NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // The monotonic clock keeps grace periods unaffected by changes to the wall clock.
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool Register(pid_t pid) {
  for (auto& child : g_children) {
    pid_t empty = 0;
    // Claims the first slot that still holds 0.
    if (child.compare_exchange_strong(empty, pid)) return true;
  }
  return false;
}

int StatusCode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // Example: a child killed by SIGTERM (15) gives 143.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  // Any other status counts as a failure.
  return 1;
}

}  // namespace

void InstallTerminationHandlers() {
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocking wait returns to look at the flag
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &action, nullptr);
}

int TerminationSignal() { return g_termination.load(); }

void RaiseTerminationSignal(int signal_number) {
  // With the default action restored and the signal unblocked, raise ends the process by that
  // signal; _exit with 128 plus the signal is the fallback if raise returns.
  signal(signal_number, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal_number);
  _exit(128 + signal_number);
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !reaped_) Stop();
  if (stdout_fd_ >= 0) close(stdout_fd_);
}

void ChildProcess::Unregister() {
  for (auto& child : g_children) {
    pid_t mine = pid_;
    // Clears every slot that holds this pid and leaves the others as they are.
    child.compare_exchange_strong(mine, 0);
  }
}

bool ChildProcess::Start(const std::vector<std::string>& argv, bool capture_stdout,
                         std::string& error) {
  if (argv.empty()) {
    error = "Nothing to run";
    return false;
  }
  int out_pipe[2] = {-1, -1};
  int exec_pipe[2] = {-1, -1};  // carries errno when exec fails
  // O_CLOEXEC makes a successful exec close the write end, so the parent reads end of file; a
  // failed exec writes its errno instead.
  if ((capture_stdout && pipe2(out_pipe, O_CLOEXEC) != 0) || pipe2(exec_pipe, O_CLOEXEC) != 0) {
    error = std::string("Cannot create a pipe: ") + std::strerror(errno);
    for (int fd : {out_pipe[0], out_pipe[1]}) {
      if (fd >= 0) close(fd);
    }
    return false;
  }
  std::vector<char*> c_argv;
  // The pointers refer to argv's strings, which the child's copy of memory keeps valid up to exec.
  for (const auto& a : argv) c_argv.push_back(const_cast<char*>(a.c_str()));
  c_argv.push_back(nullptr);
  const pid_t parent = getpid();

  // Block the termination signals across fork so that the handler never runs
  // in the child and the parent registers the child before forwarding.
  sigset_t block, old;
  sigemptyset(&block);
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&block, s);
  sigprocmask(SIG_BLOCK, &block, &old);

  const pid_t pid = fork();
  if (pid == 0) {
    // Child: only async-signal-safe calls until exec.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no death signal would come, so the child quits
    // at once.
    if (getppid() != parent) _exit(127);
    // Ignored signals stay ignored across exec, so SIGPIPE, ignored by the program, is set back to
    // default for the child.
    for (int s : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    // Removes the block taken around fork from the mask the child inherited.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // The child reads /dev/null rather than the program's standard input.
    const int null_fd = open("/dev/null", O_RDONLY);
    if (null_fd >= 0) {
      dup2(null_fd, STDIN_FILENO);
      if (null_fd != STDIN_FILENO) close(null_fd);
    }
    // The duplicate made by dup2 lacks O_CLOEXEC, so it survives exec as standard output.
    if (capture_stdout) dup2(out_pipe[1], STDOUT_FILENO);
    execv(c_argv[0], c_argv.data());
    const int err = errno;
    ssize_t ignored = write(exec_pipe[1], &err, sizeof err);
    (void)ignored;
    _exit(127);
  }
  // Saved at once because the calls that follow may change errno.
  const int fork_errno = errno;
  if (pid > 0) {
    pid_ = pid;
    reaped_ = false;
    status_ = -1;
    term_seen_ms_ = -1;
    // Registered while the signals are still blocked, so a signal delivered at the unblock is
    // passed to this child.
    Register(pid);
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);

  // With the parent's write ends closed, reads see end of file once the child's copies are gone.
  close(exec_pipe[1]);
  if (capture_stdout) close(out_pipe[1]);
  if (pid < 0) {
    close(exec_pipe[0]);
    if (capture_stdout) close(out_pipe[0]);
    error = std::string("Cannot start \"") + argv[0] + "\": " + std::strerror(fork_errno);
    return false;
  }
  int exec_errno = 0;
  ssize_t n;
  do {
    n = read(exec_pipe[0], &exec_errno, sizeof exec_errno);
  } while (n < 0 && errno == EINTR);
  close(exec_pipe[0]);
  // A whole errno value means exec failed; the child has exited with 127, and Wait reaps it.
  if (n == static_cast<ssize_t>(sizeof exec_errno)) {
    Wait();
    if (capture_stdout) close(out_pipe[0]);
    error = std::string("Cannot start \"") + argv[0] + "\": " + std::strerror(exec_errno);
    return false;
  }
  if (capture_stdout) stdout_fd_ = out_pipe[0];
  // A termination that came before the child was registered.
  if (TerminationSignal() != 0) kill(pid_, TerminationSignal());
  return true;
}

bool ChildProcess::Escalate() {
  if (TerminationSignal() == 0 || reaped_) return false;
  if (term_seen_ms_ < 0) term_seen_ms_ = NowMs();
  if (NowMs() - term_seen_ms_ >= kill_grace_ms_) {
    kill(pid_, SIGKILL);
    return true;
  }
  return false;
}

bool ChildProcess::ReadOutput(const std::function<bool(const char*, std::size_t)>& sink) {
  if (stdout_fd_ < 0) return true;
  char buffer[65536];
  bool sink_ok = true;
  for (;;) {
    pollfd p{stdout_fd_, POLLIN, 0};
    // The 100 ms timeout lets Escalate run regularly while no output comes.
    const int ready = poll(&p, 1, 100);
    if (ready < 0 && errno != EINTR) break;
    Escalate();
    if (ready <= 0) continue;
    const ssize_t n = read(stdout_fd_, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    // When the sink refuses data the child is sent SIGTERM, but reading goes on to end of file and
    // only the sink calls stop; the result is then false.
    if (sink_ok && !sink(buffer, static_cast<std::size_t>(n))) {
      sink_ok = false;
      kill(pid_, SIGTERM);
    }
  }
  close(stdout_fd_);
  stdout_fd_ = -1;
  return sink_ok;
}

int ChildProcess::Wait() {
  if (pid_ <= 0) return -1;
  while (!reaped_) {
    const bool terminating = TerminationSignal() != 0;
    int status = 0;
    // While terminating, the wait does not block, so Escalate can run every 10 ms; otherwise it
    // blocks, and a caught signal ends it with EINTR because the handlers are installed without
    // SA_RESTART.
    const pid_t r = waitpid(pid_, &status, terminating ? WNOHANG : 0);
    if (r == pid_) {
      reaped_ = true;
      status_ = StatusCode(status);
      break;
    }
    // Any error other than EINTR is taken as the end of the child, with status 1.
    if (r < 0 && errno != EINTR) {
      reaped_ = true;
      status_ = 1;
      break;
    }
    if (terminating) {
      Escalate();
      timespec pause{0, 10 * 1000 * 1000};
      nanosleep(&pause, nullptr);
    }
  }
  Unregister();
  return status_;
}

void ChildProcess::Stop() {
  if (pid_ <= 0 || reaped_) return;
  kill(pid_, SIGTERM);
  const long long start = NowMs();
  while (!reaped_) {
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_ || (r < 0 && errno != EINTR)) {
      reaped_ = true;
      status_ = r == pid_ ? StatusCode(status) : 1;
      break;
    }
    // After the grace period SIGKILL is sent again every 10 ms until the child is reaped.
    if (NowMs() - start >= kill_grace_ms_) kill(pid_, SIGKILL);
    timespec pause{0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  Unregister();
}

}  // namespace qs::encoder
