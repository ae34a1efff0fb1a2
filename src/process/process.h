// Child programs: started from an argument list without a shell, watched and
// ended. With the watcher of file_removal_on_death.h, the one place that
// forks, so that every fix (signal races, descriptor leaks, zombies,
// orphans) reaches every user.
//
// What a started child gets:
// - its own process group (unless `own_process_group` is false), so a
//   signal to the group reaches whatever it starts in turn;
// - standard input from /dev/null or a pipe; standard output and standard
//   error each to a pipe, to /dev/null or left as ours, or standard error
//   joined into standard output;
// - no other descriptor of ours (everything from 3 up is closed before
//   exec, whatever flags it was opened with);
// - default signal handling and an empty signal mask;
// - `parent_death_signal` when the thread that started it ends, the process
//   included, by any means, SIGKILL too (Linux's parent-death signal; the
//   race with a parent that dies during the start is closed by checking the
//   parent after setting it). So a child must be started by a thread that
//   outlives it: each user starts, reads and waits on one thread.
//
// Ending: Terminate() sends SIGTERM to the group and arms SIGKILL after a
// grace period, which Wait() and Read() deliver when it is due. Once the
// child itself has ended, and before it is reaped (while its group id cannot
// be reused), anything left in its own group gets SIGKILL, so no helper of
// it lingers holding a pipe. The destructor kills and reaps a child still
// running.
//
// Threads: one thread owns a Process (Start, Read, Wait, the destructor).
// Signal() and Terminate() may also be called from other threads: they do
// nothing once the child has been reaped, so they never reach a recycled
// process id.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qs::process {

enum class Input { kNull, kPipe };
enum class Output { kPipe, kNull, kInherit };
enum class ErrorOutput { kPipe, kNull, kInherit, kWithOutput };

struct LaunchOptions {
  // argv[0] is the program: a path, or a bare name searched in PATH.
  std::vector<std::string> argv;
  Input input = Input::kNull;
  Output output = Output::kPipe;
  ErrorOutput error_output = ErrorOutput::kPipe;
  bool own_process_group = true;
  std::string working_folder;                  // empty: ours
  std::vector<std::string> extra_environment;  // "NAME=value", replacing ours of that name
  int parent_death_signal = SIGKILL;           // 0: none
};

struct ExitStatus {
  bool exited = false;  // ended by itself
  int code = 0;         // its exit code, when exited
  int signal = 0;       // the signal that ended it, when not exited
  // The shell's convention: the exit code, or 128 + the signal.
  int ShellCode() const { return exited ? code : 128 + signal; }
};

enum class Stream { kOutput, kError };

enum class ReadResult {
  kData,     // `chunk` holds bytes from `from`
  kTimeout,  // nothing within the time limit
  kWoken,    // `wake_fd` became readable (not read here)
  kEnd,      // every output pipe is at end of file (or there is none)
};

class Process {
 public:
  using Milliseconds = std::chrono::milliseconds;

  Process() = default;
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // False with a one-line reason ("cannot start \"prog\": No such file or
  // directory") when the program cannot be started. Once per object.
  bool Start(const LaunchOptions& options, std::string& error);

  // The child's id, also its process group's when it has its own; 0 before
  // a successful Start. Stays set after the child is reaped.
  pid_t pid() const { return pid_; }

  int input_fd() const { return input_fd_; }
  void CloseInput();

  // Waits up to `timeout` (negative: no limit) for output or for `wake_fd`,
  // then reads at most `max_bytes` from one ready pipe. A due SIGKILL (see
  // Terminate) is sent meanwhile. A pipe at end of file is closed.
  ReadResult Read(std::string& chunk, Stream& from, std::size_t max_bytes, Milliseconds timeout,
                  int wake_fd = -1);

  // Sends `signal_number` to the child's group (or to the child, without one).
  void Signal(int signal_number);
  // SIGTERM now; SIGKILL once `grace` has passed, sent by the owner's next
  // Read or Wait. Only the first call counts (a caller may repeat it on
  // every turn of its loop).
  void Terminate(Milliseconds grace);

  // True once the child has ended (it is then reaped, and status() is set).
  // Waits up to `timeout` (negative: no limit; zero: just looks).
  bool Wait(Milliseconds timeout = Milliseconds(-1));

  std::optional<ExitStatus> status() const { return status_; }

 private:
  // Start's last steps: keeps the started child, or forgets the child
  // whose exec failed (reaped) so that the object is as before Start.
  void Adopt(pid_t pid, bool own_group, int input_fd, int output_fd, int error_fd);
  void Disown();
  bool LeaderEnded();
  void KillWhenDue();
  void ClosePipes();

  // Written by Start under the mutex, read by Signal and Terminate under it.
  pid_t pid_ = 0;
  bool own_group_ = true;
  int input_fd_ = -1;
  int output_fd_ = -1;
  int error_fd_ = -1;
  // Readable once the child has ended (a pidfd), so that Wait wakes at its
  // end rather than at the next slice; -1 where the kernel has none.
  int exit_fd_ = -1;
  std::optional<ExitStatus> status_;

  mutable std::mutex signal_mutex_;  // guards the ids, `reaped_` and the kill deadline
  bool reaped_ = false;
  bool kill_armed_ = false;
  bool killed_ = false;
  std::chrono::steady_clock::time_point kill_at_;
};

// Runs a program to its end, keeping the tail of what it prints (stdin from
// /dev/null). `cancelled` (may be empty) is polled about ten times a second;
// when it returns true the child gets SIGKILL and is waited for.
struct CapturedRun {
  bool started = false;
  std::string start_error;
  bool cancelled = false;
  ExitStatus status;
  std::string output;  // standard output (its last `max_kept_bytes`)
  std::string error;   // standard error (its last `max_kept_bytes`)
};
CapturedRun RunAndCapture(const LaunchOptions& options, const std::function<bool()>& cancelled,
                          std::size_t max_kept_bytes = 1u << 20);

}  // namespace qs::process
