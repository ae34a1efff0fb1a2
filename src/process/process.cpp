#include "process/process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace qs::process {
namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;

// Waits are cut into slices so that a SIGKILL armed by another thread's
// Terminate is delivered in time.
constexpr Milliseconds kSlice(20);

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// A descriptor above standard input, output and error (the caller may have
// closed those, so pipe2 could hand them out), still close-on-exec.
int AboveStdio(int fd) {
  if (fd < 0 || fd > 2) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  close(fd);
  return moved;
}

bool MakePipe(int fds[2]) {
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  fds[0] = AboveStdio(fds[0]);
  fds[1] = AboveStdio(fds[1]);
  if (fds[0] >= 0 && fds[1] >= 0) return true;
  CloseFd(fds[0]);
  CloseFd(fds[1]);
  return false;
}

// The program to exec: a name without '/' is looked up in PATH here, before
// fork, where allocation is still allowed.
std::string Resolve(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = getenv("PATH");
  std::string folders = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  for (;;) {
    const std::size_t colon = folders.find(':', start);
    std::string folder =
        folders.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    if (folder.empty()) folder = ".";
    const std::string candidate = folder + "/" + name;
    struct stat st {};
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (colon == std::string::npos) return "";
    start = colon + 1;
  }
}

std::vector<std::string> Environment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  auto name_of = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  for (char** e = environ; e && *e; ++e) {
    const std::string entry = *e;
    const std::string name = name_of(entry);
    const bool replaced = std::any_of(extra.begin(), extra.end(),
                                      [&](const std::string& x) { return name_of(x) == name; });
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// In the child between fork and exec: only async-signal-safe calls.
void PlaceAt(int fd, int target) {
  if (fd == target) {
    fcntl(fd, F_SETFD, 0);  // dup2 onto itself would keep close-on-exec
  } else {
    dup2(fd, target);
  }
}

void CloseFrom(int first, int last, int max_fd) {
  if (first > last) return;
  if (close_range(static_cast<unsigned>(first), static_cast<unsigned>(last), 0) == 0) return;
  for (int fd = first; fd <= std::min(last, max_fd); ++fd) close(fd);
}

[[noreturn]] void ReportAndExit(int report_fd) {
  const int code = errno;
  [[maybe_unused]] ssize_t ignored = write(report_fd, &code, sizeof code);
  _exit(127);
}

ExitStatus FromWaitStatus(int status) {
  ExitStatus s;
  s.exited = WIFEXITED(status);
  s.code = s.exited ? WEXITSTATUS(status) : 0;
  s.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return s;
}

// Whole milliseconds, rounded up: a wait rounded down to 0 would spin.
int CeilMilliseconds(Clock::duration d) {
  return static_cast<int>(
      std::max<Milliseconds::rep>(0, std::chrono::ceil<Milliseconds>(d).count()));
}

}  // namespace

Process::~Process() {
  if (pid_ > 0 && !status_) {
    Signal(SIGKILL);
    Wait();
  }
  ClosePipes();
  CloseFd(exit_fd_);
}

void Process::ClosePipes() {
  CloseFd(input_fd_);
  CloseFd(output_fd_);
  CloseFd(error_fd_);
}

void Process::CloseInput() {
  CloseFd(input_fd_);
}

bool Process::Start(const LaunchOptions& options, std::string& error) {
  if (pid_ != 0) {
    error = "a process object starts one program";
    return false;
  }
  if (options.argv.empty() || options.argv[0].empty()) {
    error = "no program given";
    return false;
  }
  const std::string& name = options.argv[0];
  const std::string program = Resolve(name);
  if (program.empty()) {
    error = "cannot start \"" + name + "\": " + std::strerror(ENOENT);
    return false;
  }

  // Everything the child needs is made before fork.
  std::vector<char*> argv;
  for (const auto& a : options.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv[0] = const_cast<char*>(name.c_str());
  argv.push_back(nullptr);
  const std::vector<std::string> env_text = Environment(options.extra_environment);
  std::vector<char*> envp;
  for (const auto& e : env_text) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const char* folder = options.working_folder.empty() ? nullptr : options.working_folder.c_str();
  rlimit files{};
  const int max_fd = getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
                         ? static_cast<int>(std::min<rlim_t>(files.rlim_cur, 1 << 20))
                         : 1 << 16;

  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1}, report[2] = {-1, -1};
  int null_fd = AboveStdio(open("/dev/null", O_RDWR | O_CLOEXEC));
  auto close_all = [&] {
    for (int* fd :
         {&in[0], &in[1], &out[0], &out[1], &err[0], &err[1], &report[0], &report[1], &null_fd}) {
      CloseFd(*fd);
    }
  };
  if (null_fd < 0 || (options.input == Input::kPipe && !MakePipe(in)) ||
      (options.output == Output::kPipe && !MakePipe(out)) ||
      (options.error_output == ErrorOutput::kPipe && !MakePipe(err)) || !MakePipe(report)) {
    error = "cannot start \"" + name + "\": " + std::strerror(errno);
    close_all();
    return false;
  }

  const pid_t parent = getpid();
  // No handler of ours may run in the child: every signal is blocked across
  // fork and the child clears its mask just before exec.
  sigset_t all, saved;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &saved);
  const pid_t pid = fork();
  if (pid == 0) {
    if (options.own_process_group) setpgid(0, 0);
    if (options.parent_death_signal != 0) {
      prctl(PR_SET_PDEATHSIG, options.parent_death_signal);
      if (getppid() != parent) _exit(127);  // the parent died before the line above
    }
    PlaceAt(options.input == Input::kPipe ? in[0] : null_fd, STDIN_FILENO);
    if (options.output == Output::kPipe) PlaceAt(out[1], STDOUT_FILENO);
    if (options.output == Output::kNull) PlaceAt(null_fd, STDOUT_FILENO);
    if (options.error_output == ErrorOutput::kPipe) PlaceAt(err[1], STDERR_FILENO);
    if (options.error_output == ErrorOutput::kNull) PlaceAt(null_fd, STDERR_FILENO);
    if (options.error_output == ErrorOutput::kWithOutput) dup2(STDOUT_FILENO, STDERR_FILENO);
    // Signals ignored here would stay ignored after exec.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int s = 1; s < NSIG; ++s) sigaction(s, &dfl, nullptr);
    if (folder && chdir(folder) != 0) ReportAndExit(report[1]);
    CloseFrom(3, report[1] - 1, max_fd);
    CloseFrom(report[1] + 1, ~0u >> 1, max_fd);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(program.c_str(), argv.data(), envp.data());
    ReportAndExit(report[1]);
  }
  const int fork_errno = errno;
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  if (pid < 0) {
    error = "cannot start \"" + name + "\": " + std::strerror(fork_errno);
    close_all();
    return false;
  }
  // Also from this side, so that a signal sent right after Start reaches the
  // group (fails harmlessly once the child has exec'd).
  if (options.own_process_group) setpgid(pid, pid);
  CloseFd(in[0]);
  CloseFd(out[1]);
  CloseFd(err[1]);
  CloseFd(report[1]);
  CloseFd(null_fd);
  int code = 0;
  ssize_t got;
  do {
    got = read(report[0], &code, sizeof code);
  } while (got < 0 && errno == EINTR);
  CloseFd(report[0]);
  {
    std::lock_guard lock(signal_mutex_);
    pid_ = pid;
    own_group_ = options.own_process_group;
  }
  exit_fd_ = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));  // close-on-exec
  input_fd_ = in[1];
  output_fd_ = out[0];
  error_fd_ = err[0];
  if (got == static_cast<ssize_t>(sizeof code)) {
    Wait();
    ClosePipes();
    status_.reset();
    std::lock_guard lock(signal_mutex_);
    pid_ = 0;
    reaped_ = false;
    error = "cannot start \"" + name + "\": " + std::strerror(code);
    return false;
  }
  return true;
}

void Process::Signal(int signal_number) {
  std::lock_guard lock(signal_mutex_);
  if (pid_ > 0 && !reaped_) kill(own_group_ ? -pid_ : pid_, signal_number);
}

void Process::Terminate(Milliseconds grace) {
  {
    std::lock_guard lock(signal_mutex_);
    if (pid_ <= 0 || reaped_ || kill_armed_) return;
    kill_armed_ = true;
    kill_at_ = Clock::now() + grace;
  }
  Signal(SIGTERM);
}

void Process::KillWhenDue() {
  std::lock_guard lock(signal_mutex_);
  if (kill_armed_ && !killed_ && !reaped_ && Clock::now() >= kill_at_) {
    kill(own_group_ ? -pid_ : pid_, SIGKILL);
    killed_ = true;
  }
}

// Looks without reaping, so the id and the group id stay ours.
bool Process::LeaderEnded() {
  siginfo_t info;
  std::memset(&info, 0, sizeof info);
  if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    return errno != EINTR;  // ECHILD: nothing left to wait for
  }
  return info.si_pid == pid_;
}

bool Process::Wait(Milliseconds timeout) {
  if (status_ || pid_ <= 0) return true;
  const auto deadline = timeout.count() < 0 ? Clock::time_point::max() : Clock::now() + timeout;
  while (!LeaderEnded()) {
    KillWhenDue();
    const auto now = Clock::now();
    if (now >= deadline) return false;
    const auto slice = std::min<Clock::duration>(kSlice, deadline - now);
    if (exit_fd_ >= 0) {
      pollfd ended{exit_fd_, POLLIN, 0};
      poll(&ended, 1, CeilMilliseconds(slice));
    } else {
      std::this_thread::sleep_for(slice);
    }
  }
  std::lock_guard lock(signal_mutex_);
  // Whatever the child left in its own group goes with it.
  if (own_group_) kill(-pid_, SIGKILL);
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid_, &status, 0);
  } while (r < 0 && errno == EINTR);
  reaped_ = true;
  CloseFd(exit_fd_);
  if (r == pid_) {
    status_ = FromWaitStatus(status);
  } else {
    status_ = ExitStatus{false, 0, SIGKILL};  // reaped elsewhere; the cause is unknown
  }
  return true;
}

ReadResult Process::Read(std::string& chunk, Stream& from, std::size_t max_bytes,
                         Milliseconds timeout, int wake_fd) {
  const auto deadline = timeout.count() < 0 ? Clock::time_point::max() : Clock::now() + timeout;
  std::vector<char> buffer(std::max<std::size_t>(1, max_bytes));
  for (;;) {
    if (output_fd_ < 0 && error_fd_ < 0) return ReadResult::kEnd;
    KillWhenDue();
    pollfd fds[3];
    nfds_t n = 0;
    const int output_at = output_fd_ >= 0 ? static_cast<int>(n) : -1;
    if (output_fd_ >= 0) fds[n++] = {output_fd_, POLLIN, 0};
    const int error_at = error_fd_ >= 0 ? static_cast<int>(n) : -1;
    if (error_fd_ >= 0) fds[n++] = {error_fd_, POLLIN, 0};
    const int wake_at = wake_fd >= 0 ? static_cast<int>(n) : -1;
    if (wake_fd >= 0) fds[n++] = {wake_fd, POLLIN, 0};
    const auto now = Clock::now();
    const auto left =
        deadline == Clock::time_point::max() ? Clock::duration(kSlice * 5) : deadline - now;
    const int ready = poll(fds, n, CeilMilliseconds(std::min<Clock::duration>(left, kSlice * 5)));
    if (ready < 0 && errno != EINTR) return ReadResult::kEnd;
    if (ready > 0) {
      if (wake_at >= 0 && (fds[wake_at].revents & (POLLIN | POLLHUP | POLLERR)))
        return ReadResult::kWoken;
      // Standard error first when both are ready, so a flood on standard
      // output cannot hold back the messages.
      for (int at : {error_at, output_at}) {
        if (at < 0 || !(fds[at].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        int& fd = at == output_at ? output_fd_ : error_fd_;
        const ssize_t got = read(fd, buffer.data(), buffer.size());
        if (got > 0) {
          chunk.assign(buffer.data(), static_cast<std::size_t>(got));
          from = at == output_at ? Stream::kOutput : Stream::kError;
          return ReadResult::kData;
        }
        if (got == 0 || (errno != EINTR && errno != EAGAIN)) CloseFd(fd);
      }
      continue;
    }
    if (Clock::now() >= deadline) return ReadResult::kTimeout;
  }
}

CapturedRun RunAndCapture(const LaunchOptions& options, const std::function<bool()>& cancelled,
                          std::size_t max_kept_bytes) {
  CapturedRun run;
  Process child;
  if (!child.Start(options, run.start_error)) return run;
  run.started = true;
  auto keep_tail = [max_kept_bytes](std::string& text) {
    // Trimmed in halves, so the work stays linear in what is read.
    if (text.size() > 2 * max_kept_bytes) text.erase(0, text.size() - max_kept_bytes);
  };
  std::string chunk;
  Stream from = Stream::kOutput;
  for (;;) {
    if (!run.cancelled && cancelled && cancelled()) {
      run.cancelled = true;
      child.Signal(SIGKILL);
    }
    const ReadResult r = child.Read(chunk, from, 65536, Milliseconds(100));
    if (r == ReadResult::kEnd) break;
    if (r != ReadResult::kData) continue;
    std::string& sink = from == Stream::kOutput ? run.output : run.error;
    sink += chunk;
    keep_tail(sink);
  }
  child.Wait();
  for (std::string* text : {&run.output, &run.error}) {
    if (text->size() > max_kept_bytes) text->erase(0, text->size() - max_kept_bytes);
  }
  run.status = *child.status();
  return run;
}

}  // namespace qs::process
