/*
 * Starts, watches and ends one child program per Process object, with the launch helpers doing the
 * path search, the pipes and the fork itself. Start resolves the program, opens the pipes, forks
 * and then asks whether exec failed. Adopt records the child and opens a pidfd for it, and Disown
 * undoes that after a failed exec. Read and Wait both wait in bounded slices and call KillWhenDue
 * on every turn, so a SIGKILL armed by Terminate from any thread is sent by the owner's own loop.
 * pid_, own_group_, reaped_ and the kill deadline are shared with signalling threads under
 * signal_mutex_. RunAndCapture calls Read until both pipes end, then Wait.
 */
#include "process/process.h"

#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include "process/child_launch.h"

namespace qs::process {
namespace {

using launch::CloseFd;

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;

// Waits are cut into slices so that a SIGKILL armed by another thread's
// Terminate is delivered in time.
constexpr Milliseconds kSlice(20);

// Builds Start's one-line error: name "foo" with ENOENT gives: cannot start "foo": No such file or
// directory.
std::string CannotStart(const std::string& name, int error_number) {
  return "cannot start \"" + name + "\": " + std::strerror(error_number);
}

// Fills code only on a normal exit and signal only on death by a signal: exit(3) gives {true, 3,
// 0}, and SIGKILL gives {false, 0, 9}.
ExitStatus FromWaitStatus(int status) {
  ExitStatus s;
  s.exited = WIFEXITED(status);
  s.code = s.exited ? WEXITSTATUS(status) : 0;
  s.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return s;
}

// Whole milliseconds, rounded up: a wait rounded down to 0 would spin.
int CeilMilliseconds(Clock::duration d) {
  // A negative duration (a deadline already past) is clamped to 0, so poll only looks and returns
  // at once.
  return static_cast<int>(
      std::max<Milliseconds::rep>(0, std::chrono::ceil<Milliseconds>(d).count()));
}

}  // namespace

// Only a child not yet reaped is killed and waited for. Wait has no limit here, and SIGKILL cannot
// be caught, so the destructor leaves no zombie.
Process::~Process() {
  if (pid_ > 0 && !status_) {
    Signal(SIGKILL);
    Wait();
  }
  // Runs whether or not a child was started; descriptors that were never opened hold -1.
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
  // pid_ is nonzero after a successful start; Disown resets it to 0, so an object whose exec
  // failed can be started again.
  if (pid_ != 0) {
    error = "a process object starts one program";
    return false;
  }
  // An empty argv[0] is refused here and never reaches the path search.
  if (options.argv.empty() || options.argv[0].empty()) {
    error = "no program given";
    return false;
  }
  const std::string& name = options.argv[0];
  std::string program = launch::Resolve(name);
  // Resolve gives an empty string when it finds no program, and that is reported as ENOENT.
  if (program.empty()) {
    error = CannotStart(name, ENOENT);
    return false;
  }
  launch::ChildPlan plan;
  launch::PrepareChild(options, std::move(program), plan);
  launch::StartPipes pipes;
  if (!pipes.Open(options)) {
    // The message is built before CloseAll runs, so the errno from the failed Open is read before
    // any close can change it.
    error = CannotStart(name, errno);
    pipes.CloseAll();
    return false;
  }
  int fork_errno = 0;
  const pid_t pid = launch::ForkChild(plan, pipes, fork_errno);
  if (pid < 0) {
    error = CannotStart(name, fork_errno);
    pipes.CloseAll();
    return false;
  }
  // Also from this side, so that a signal sent right after Start reaches the
  // group (fails harmlessly once the child has exec'd).
  if (options.own_process_group) setpgid(pid, pid);
  // Our copies of the child's pipe ends are closed first, so end of file on the child's outputs
  // depends on the child alone.
  pipes.CloseChildEnds();
  const std::optional<int> exec_failure = pipes.ReadExecFailure();
  // Adopt runs even when exec failed, so that Disown can reap that child through Wait and close
  // its pipes the same way as for a running one.
  Adopt(pid, options.own_process_group, pipes.in[1], pipes.out[0], pipes.err[0]);
  if (exec_failure) {
    Disown();
    error = CannotStart(name, *exec_failure);
    return false;
  }
  return true;
}

void Process::Adopt(pid_t pid, bool own_group, int input_fd, int output_fd, int error_fd) {
  {
    std::lock_guard lock(signal_mutex_);
    // pid_ and own_group_ are published under the mutex because Signal and Terminate read them
    // from other threads; the descriptors below belong to the owner thread alone.
    pid_ = pid;
    own_group_ = own_group;
  }
  // The syscall returns -1 on failure, which leaves exit_fd_ at -1, and Wait then sleeps its
  // slices instead of polling.
  exit_fd_ = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));  // close-on-exec
  input_fd_ = input_fd;
  output_fd_ = output_fd;
  error_fd_ = error_fd;
}

// After a failed exec: reaps the child and leaves the object as before Start.
void Process::Disown() {
  Wait();
  ClosePipes();
  // Wait has just set status_ and reaped_; clearing them makes status() empty again and lets a
  // later Start begin afresh.
  status_.reset();
  std::lock_guard lock(signal_mutex_);
  pid_ = 0;
  reaped_ = false;
}

void Process::Signal(int signal_number) {
  std::lock_guard lock(signal_mutex_);
  // A negative id makes kill reach the whole group. reaped_ stops any signal once waitpid has let
  // the id go.
  if (pid_ > 0 && !reaped_) kill(own_group_ ? -pid_ : pid_, signal_number);
}

void Process::Terminate(Milliseconds grace) {
  {
    std::lock_guard lock(signal_mutex_);
    // A repeated call returns here and keeps the first deadline: Terminate(5 s) at t=0 and again
    // at t=3 still kills at t=5.
    if (pid_ <= 0 || reaped_ || kill_armed_) return;
    kill_armed_ = true;
    kill_at_ = Clock::now() + grace;
  }
  // Sent after the lock is released, because Signal takes the same mutex and std::mutex is not
  // recursive.
  Signal(SIGTERM);
}

void Process::KillWhenDue() {
  std::lock_guard lock(signal_mutex_);
  // killed_ makes the SIGKILL fire once, however often Read and Wait call this.
  if (kill_armed_ && !killed_ && !reaped_ && Clock::now() >= kill_at_) {
    kill(own_group_ ? -pid_ : pid_, SIGKILL);
    killed_ = true;
  }
}

// Looks without reaping, so the id and the group id stay ours.
bool Process::LeaderEnded() {
  siginfo_t info;
  std::memset(&info, 0, sizeof info);
  // WNOWAIT leaves the child a zombie, so its id cannot be reused before the waitpid in Wait. With
  // WNOHANG and no child ended, waitid returns 0 and leaves si_pid 0, hence the memset and the
  // comparison.
  if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    // EINTR counts as not yet ended, so Wait loops and asks again.
    return errno != EINTR;  // ECHILD: nothing left to wait for
  }
  return info.si_pid == pid_;
}

bool Process::Wait(Milliseconds timeout) {
  if (status_ || pid_ <= 0) return true;
  // Timeout 0 gives deadline = now, so a child still running makes the first pass return false
  // after one look and one KillWhenDue.
  const auto deadline = timeout.count() < 0 ? Clock::time_point::max() : Clock::now() + timeout;
  while (!LeaderEnded()) {
    KillWhenDue();
    const auto now = Clock::now();
    if (now >= deadline) return false;
    // At most 20 ms, so KillWhenDue runs at least that often even while the pidfd stays quiet.
    const auto slice = std::min<Clock::duration>(kSlice, deadline - now);
    if (exit_fd_ >= 0) {
      pollfd ended{exit_fd_, POLLIN, 0};
      poll(&ended, 1, CeilMilliseconds(slice));
    } else {
      std::this_thread::sleep_for(slice);
    }
  }
  // The lock covers the group kill, the reap and reaped_, so Signal from another thread cannot
  // reach the id between the reap and the flag.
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
  // r differs from pid_ when waitpid failed, for instance with ECHILD because the child was
  // already reaped.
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
  // At least one byte: a zero-length read would return 0, which would be taken as end of file and
  // close the pipe.
  std::vector<char> buffer(std::max<std::size_t>(1, max_bytes));
  for (;;) {
    // Once both outputs are closed, the call ends even when a wake_fd was given.
    if (output_fd_ < 0 && error_fd_ < 0) return ReadResult::kEnd;
    KillWhenDue();
    pollfd fds[3];
    nfds_t n = 0;
    // Positions are recorded because absent descriptors are skipped: with only standard error and
    // wake_fd, error_at is 0 and wake_at is 1.
    const int output_at = output_fd_ >= 0 ? static_cast<int>(n) : -1;
    if (output_fd_ >= 0) fds[n++] = {output_fd_, POLLIN, 0};
    const int error_at = error_fd_ >= 0 ? static_cast<int>(n) : -1;
    if (error_fd_ >= 0) fds[n++] = {error_fd_, POLLIN, 0};
    const int wake_at = wake_fd >= 0 ? static_cast<int>(n) : -1;
    if (wake_fd >= 0) fds[n++] = {wake_fd, POLLIN, 0};
    const auto now = Clock::now();
    const auto left =
        deadline == Clock::time_point::max() ? Clock::duration(kSlice * 5) : deadline - now;
    // Each poll lasts at most 100 ms (five slices), so a due SIGKILL is still sent while the child
    // prints nothing.
    const int ready = poll(fds, n, CeilMilliseconds(std::min<Clock::duration>(left, kSlice * 5)));
    if (ready < 0 && errno != EINTR) return ReadResult::kEnd;
    if (ready > 0) {
      // wake_fd is checked first and takes precedence over output that is ready at the same time.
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
        // End of file or a hard error closes that pipe; EINTR and EAGAIN keep it open for the next
        // poll.
        if (got == 0 || (errno != EINTR && errno != EAGAIN)) CloseFd(fd);
      }
      // A ready pipe that gave no data leads straight back to poll without checking the deadline.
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
  // With the default 1 MiB, a stream is cut back to its last 1 MiB only after it has grown past 2
  // MiB.
  auto keep_tail = [max_kept_bytes](std::string& text) {
    // Trimmed in halves, so the work stays linear in what is read.
    if (text.size() > 2 * max_kept_bytes) text.erase(0, text.size() - max_kept_bytes);
  };
  std::string chunk;
  Stream from = Stream::kOutput;
  for (;;) {
    // Checked once per Read, so about every 100 ms; run.cancelled keeps the SIGKILL from being
    // sent again.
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
  // Reached once both pipes are closed. A child can close its outputs and keep running, so this
  // may still block until it ends.
  child.Wait();
  for (std::string* text : {&run.output, &run.error}) {
    // The final cut leaves at most max_kept_bytes, since keep_tail allows up to twice that.
    if (text->size() > max_kept_bytes) text->erase(0, text->size() - max_kept_bytes);
  }
  // Wait with no limit returns only after status_ has been set, so the dereference follows a
  // successful Start.
  run.status = *child.status();
  return run;
}

}  // namespace qs::process
