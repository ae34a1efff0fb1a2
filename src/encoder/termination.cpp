#include "encoder/termination.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>

namespace qs::encoder {
namespace {

// Children the signal handler forwards to. Lock-free atomics only: the
// handler may run between any two instructions of the main thread.
constexpr int kMaxChildren = 8;
std::atomic<pid_t> g_children[kMaxChildren];
std::atomic<int> g_termination{0};
static_assert(std::atomic<pid_t>::is_always_lock_free);

void OnTerminationSignal(int signal_number) {
  int expected = 0;
  g_termination.compare_exchange_strong(expected, signal_number);
  for (auto& child : g_children) {
    const pid_t pid = child.load();
    if (pid > 0) kill(pid, signal_number);
  }
}

void Register(pid_t pid) {
  for (auto& child : g_children) {
    pid_t empty = 0;
    if (child.compare_exchange_strong(empty, pid)) return;
  }
}

void Unregister(pid_t pid) {
  for (auto& child : g_children) {
    pid_t mine = pid;
    child.compare_exchange_strong(mine, 0);
  }
}

sigset_t TerminationSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, s);
  return set;
}

}  // namespace

void InstallTerminationHandlers() {
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocking call returns to look at the flag
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &action, nullptr);
}

int TerminationSignal() {
  return g_termination.load();
}

void RaiseTerminationSignal(int signal_number) {
  signal(signal_number, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal_number);
  _exit(128 + signal_number);
}

bool StartChild(process::Process& child, const process::LaunchOptions& options,
                std::string& error) {
  process::LaunchOptions o = options;
  o.own_process_group = false;
  o.parent_death_signal = SIGKILL;
  // Held while the child starts: the handler then either finds it in the
  // table or the flag is seen below.
  const sigset_t held = TerminationSignals();
  sigset_t saved;
  sigprocmask(SIG_BLOCK, &held, &saved);
  const bool started = child.Start(o, error);
  if (started) Register(child.pid());
  sigprocmask(SIG_SETMASK, &saved, nullptr);
  if (started && TerminationSignal() != 0) child.Terminate(kChildGrace);
  return started;
}

int WaitChild(process::Process& child) {
  while (!child.Wait(std::chrono::milliseconds(100))) {
    if (TerminationSignal() != 0) child.Terminate(kChildGrace);
  }
  Unregister(child.pid());
  return child.status()->ShellCode();
}

}  // namespace qs::encoder
