// One run of the encoder program: started without a shell in a process
// group of its own, standard input from /dev/null, standard output and
// standard error joined into one pipe that a worker thread reads in chunks
// of at most 255 bytes until the program ends.
//
// Thread rule: an EncoderRun is created, started, polled, stopped and
// destroyed by one owner thread (the main thread). Its worker thread writes
// the process id, the chunks, the last chunk, the outcome and the finished
// flag; every const accessor may be called by the owner at any time and sees
// a whole (possibly slightly older) state, never a torn one. Each run has its
// own finished flag, so a worker that is still ending can never be taken for
// the end of a later run. The destructor stops the program (if it still
// runs) and joins the worker: no encoder process outlives its run object.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "process/process.h"

namespace qs {

struct RunOutcome {
  bool started = false;     // the program could be started
  std::string start_error;  // why not, when !started
  bool exited = false;      // ended by itself with an exit status
  int exit_status = 0;      // when exited
  int signal = 0;           // the signal that ended it, when !exited
  bool stopped = false;     // Stop was requested during the run
  // What the after-exit step found wrong with the run's result; empty when
  // nothing (or when there is no such step).
  std::string result_failure;
};

class EncoderRun {
 public:
  // `argv[0]` is the program path; the list is passed to the program as is.
  // `environment` ("NAME=value") is added to the program's environment.
  explicit EncoderRun(std::vector<std::string> argv, int kill_grace_ms = 2000,
                      std::vector<std::string> environment = {});
  ~EncoderRun();
  EncoderRun(const EncoderRun&) = delete;
  EncoderRun& operator=(const EncoderRun&) = delete;

  // Called on the worker thread once the run has finished (finished() is
  // true by then), so that the owner learns of the end at once instead of at
  // its next look. Set before Start; it must only hand the news over (post
  // it to the owner's thread), never touch the run.
  void SetOnFinished(std::function<void()> on_finished) { on_finished_ = std::move(on_finished); }

  // Work on the program's result that must end before the run counts as
  // finished (the output check the front handed over), run on the worker
  // thread once the program has been reaped. It gets the outcome so far and
  // the stop flag, which a Stop may raise while it works; what it returns
  // becomes RunOutcome::result_failure. Set before Start; it must not touch
  // the run.
  using AfterExit =
      std::function<std::string(const RunOutcome& outcome, const std::atomic<bool>& stopping)>;
  void SetAfterExit(AfterExit after_exit) { after_exit_ = std::move(after_exit); }

  // Starts the worker thread (once).
  void Start();

  // run_finished: the worker has ended (program ended and reaped, or could
  // not be started). The outcome is complete once this is true.
  bool finished() const { return finished_.load(std::memory_order_acquire); }

  // encoder_pid: 0 until the program has started. Also its process group.
  pid_t pid() const { return pid_.load(std::memory_order_acquire); }

  RunOutcome outcome() const;

  // last_chunk
  std::string LastChunk() const;
  // The chunks read since `*cursor` (an index into output_lines), advancing
  // it. Copies only what is new.
  std::vector<std::string> ChunksSince(std::size_t* cursor) const;
  std::size_t ChunkCount() const;
  // The whole output of the run so far.
  std::string Output() const;

  // Ends the program's whole process group: SIGTERM now, SIGKILL after the
  // grace period if anything of it is still there. Returns at once; the
  // worker finishes once the program is gone.
  void Stop();

  // Stop() and wait for the worker to end.
  void StopAndWait();

 private:
  void Work();
  void Finish();
  void AddChunk(std::string chunk);
  std::chrono::milliseconds grace() const { return std::chrono::milliseconds(kill_grace_ms_); }

  std::vector<std::string> argv_;
  int kill_grace_ms_;
  std::vector<std::string> environment_;
  std::function<void()> on_finished_;
  AfterExit after_exit_;
  process::Process process_;  // started, read and waited for by the worker; Stop may terminate it
  std::thread worker_;
  std::atomic<bool> finished_{false};
  std::atomic<pid_t> pid_{0};
  std::atomic<bool> stop_requested_{false};
  int wake_pipe_[2] = {-1, -1};  // Stop wakes the worker's poll through it

  mutable std::mutex mutex_;  // guards everything below
  std::vector<std::string> output_lines_;
  std::string last_chunk_;
  RunOutcome outcome_;
};

}  // namespace qs
