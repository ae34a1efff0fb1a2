#include "engine/encoder_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "engine/priority.h"

extern char** environ;

namespace qs {
namespace {

using Clock = std::chrono::steady_clock;

// True once the process has ended; it stays a zombie (not reaped), so its
// id and process group id cannot be reused meanwhile.
bool HasEnded(pid_t pid) {
  siginfo_t info;
  std::memset(&info, 0, sizeof info);
  if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    return errno == ECHILD;
  }
  return info.si_pid == pid;
}

void Drain(int fd) {
  char buffer[64];
  while (read(fd, buffer, sizeof buffer) > 0) {
  }
}

}  // namespace

EncoderRun::EncoderRun(std::vector<std::string> argv, int kill_grace_ms)
    : argv_(std::move(argv)), kill_grace_ms_(kill_grace_ms) {
  if (pipe2(wake_pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
    wake_pipe_[0] = wake_pipe_[1] = -1;
  }
}

EncoderRun::~EncoderRun() {
  StopAndWait();
  for (int fd : wake_pipe_) {
    if (fd >= 0) close(fd);
  }
}

void EncoderRun::Start() {
  if (worker_.joinable() || finished()) return;
  worker_ = std::thread([this] { Work(); });
}

RunOutcome EncoderRun::outcome() const {
  std::lock_guard lock(mutex_);
  return outcome_;
}

std::string EncoderRun::LastChunk() const {
  std::lock_guard lock(mutex_);
  return last_chunk_;
}

std::vector<std::string> EncoderRun::ChunksSince(std::size_t* cursor) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> fresh;
  if (*cursor < output_lines_.size()) {
    fresh.assign(output_lines_.begin() + static_cast<std::ptrdiff_t>(*cursor),
                 output_lines_.end());
  }
  *cursor = output_lines_.size();
  return fresh;
}

std::size_t EncoderRun::ChunkCount() const {
  std::lock_guard lock(mutex_);
  return output_lines_.size();
}

std::string EncoderRun::Output() const {
  std::lock_guard lock(mutex_);
  std::string all;
  for (const auto& chunk : output_lines_) all += chunk;
  return all;
}

void EncoderRun::Stop() {
  stop_requested_.store(true);
  {
    // Under the lock the worker cannot reap the program meanwhile, so the
    // group id still belongs to it.
    std::lock_guard lock(mutex_);
    const pid_t pid = pid_.load();
    if (pid > 0 && !outcome_.exited && outcome_.signal == 0) kill(-pid, SIGTERM);
  }
  if (wake_pipe_[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] ssize_t ignored = write(wake_pipe_[1], &byte, 1);
  }
}

void EncoderRun::StopAndWait() {
  if (!worker_.joinable()) return;
  if (!finished()) Stop();
  worker_.join();
}

void EncoderRun::AddChunk(std::string chunk) {
  std::lock_guard lock(mutex_);
  last_chunk_ = chunk;
  output_lines_.push_back(std::move(chunk));
}

void EncoderRun::Work() {
  auto fail = [this](const std::string& reason) {
    {
      std::lock_guard lock(mutex_);
      outcome_.started = false;
      outcome_.start_error = reason;
      outcome_.stopped = stop_requested_.load();
    }
    finished_.store(true, std::memory_order_release);
  };
  if (argv_.empty()) return fail("empty command line");

  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return fail(std::string("pipe: ") + std::strerror(errno));

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Its own process group: Stop ends the front and everything it runs, and
  // a Ctrl+C at the terminal reaches only us, which then stops it.
  posix_spawnattr_setpgroup(&attr, 0);
  sigset_t no_signals, default_signals;
  sigemptyset(&no_signals);
  sigemptyset(&default_signals);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGCHLD}) {
    sigaddset(&default_signals, sig);
  }
  posix_spawnattr_setsigmask(&attr, &no_signals);
  posix_spawnattr_setsigdefault(&attr, &default_signals);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> args;
  for (auto& a : argv_) args.push_back(a.data());
  args.push_back(nullptr);

  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv_[0].c_str(), &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    return fail(argv_[0] + ": " + std::strerror(rc));
  }
  {
    std::lock_guard lock(mutex_);
    outcome_.started = true;
  }
  pid_.store(pid, std::memory_order_release);
  if (stop_requested_.load()) kill(-pid, SIGTERM);  // Stop came before the id was known

  // The encoder starts with the level the program has now.
  SetProcessPriority(PriorityIndex(), pid);

  const auto grace = std::chrono::milliseconds(kill_grace_ms_);
  Clock::time_point kill_at = Clock::time_point::max();
  bool killed = false;
  // Escalation shared by both phases below: after a Stop, or once the
  // program has ended but something of its group still holds the pipe,
  // whatever is left of the group gets SIGKILL after the grace period.
  auto escalate = [&](bool leader_ended) {
    if (kill_at == Clock::time_point::max() && (stop_requested_.load() || leader_ended)) {
      kill_at = Clock::now() + grace;
    }
    if (!killed && Clock::now() >= kill_at) {
      kill(-pid, SIGKILL);
      killed = true;
    }
  };

  char buffer[256];
  pollfd fds[2] = {{out[0], POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
  const nfds_t nfds = wake_pipe_[0] >= 0 ? 2 : 1;
  for (;;) {
    const int ready = poll(fds, nfds, 100);
    if (ready < 0 && errno != EINTR) break;
    if (nfds == 2 && (fds[1].revents & POLLIN)) Drain(wake_pipe_[0]);
    if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      const ssize_t got = read(out[0], buffer, 255);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      buffer[got] = '\0';
      // The chunk is the text up to the first zero byte.
      AddChunk(std::string(buffer, strnlen(buffer, static_cast<std::size_t>(got))));
      continue;
    }
    escalate(HasEnded(pid));
  }
  close(out[0]);

  // The pipe is closed; wait for the program itself.
  while (!HasEnded(pid)) {
    escalate(false);
    pollfd wake = {wake_pipe_[0], POLLIN, 0};
    if (wake.fd >= 0 && poll(&wake, 1, 50) > 0) Drain(wake_pipe_[0]);
    if (wake.fd < 0) usleep(50000);
  }

  int status = 0;
  {
    std::lock_guard lock(mutex_);
    // The program has ended but is not reaped yet, so its group id is still
    // its own: anything it left behind goes with it.
    kill(-pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    outcome_.exited = WIFEXITED(status);
    outcome_.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
    outcome_.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    outcome_.stopped = stop_requested_.load();
  }
  finished_.store(true, std::memory_order_release);
}

}  // namespace qs
