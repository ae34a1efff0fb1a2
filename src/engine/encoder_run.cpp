#include "engine/encoder_run.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "engine/priority.h"

namespace qs {
namespace {

void Drain(int fd) {
  char buffer[64];
  while (read(fd, buffer, sizeof buffer) > 0) {
  }
}

}  // namespace

EncoderRun::EncoderRun(std::vector<std::string> argv, int kill_grace_ms,
                       std::vector<std::string> environment)
    : argv_(std::move(argv)), kill_grace_ms_(kill_grace_ms), environment_(std::move(environment)) {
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
    fresh.assign(output_lines_.begin() + static_cast<std::ptrdiff_t>(*cursor), output_lines_.end());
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
  // Safe beside the worker: the process layer signals nobody once the
  // program has been reaped.
  process_.Terminate(grace());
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
    Finish();
  };
  if (argv_.empty()) return fail("empty command line");

  process::LaunchOptions options;
  options.argv = argv_;
  options.extra_environment = environment_;
  options.error_output = process::ErrorOutput::kWithOutput;
  // Its own process group: Stop ends the front and everything it runs, and
  // a Ctrl+C at the terminal reaches only us, which then stops it.
  options.own_process_group = true;
  // Should we die, even by SIGKILL, the front is told to end: it ends what it
  // runs and removes its temporary files.
  options.parent_death_signal = SIGTERM;
  std::string error;
  if (!process_.Start(options, error)) return fail(error);
  const pid_t pid = process_.pid();
  {
    std::lock_guard lock(mutex_);
    outcome_.started = true;
  }
  pid_.store(pid, std::memory_order_release);
  if (stop_requested_.load()) process_.Terminate(grace());  // Stop came before the start

  // The encoder starts with the level the program has now.
  SetProcessPriority(PriorityIndex(), pid);

  std::string chunk;
  process::Stream from;
  for (;;) {
    const process::ReadResult r =
        process_.Read(chunk, from, 255, std::chrono::milliseconds(100), wake_pipe_[0]);
    if (r == process::ReadResult::kEnd) break;
    if (r == process::ReadResult::kWoken) {
      Drain(wake_pipe_[0]);
    } else if (r == process::ReadResult::kData) {
      // The chunk is the text up to the first zero byte.
      chunk.resize(strnlen(chunk.data(), chunk.size()));
      AddChunk(chunk);
    } else {
      // Quiet: once the program itself has ended, a helper of its group
      // still holding the pipe is killed, so the pipe closes.
      process_.Wait(std::chrono::milliseconds(0));
    }
  }
  process_.Wait();
  const process::ExitStatus status = *process_.status();
  RunOutcome outcome;
  {
    std::lock_guard lock(mutex_);
    outcome_.exited = status.exited;
    outcome_.exit_status = status.code;
    outcome_.signal = status.signal;
    outcome_.stopped = stop_requested_.load();
    outcome = outcome_;
  }
  if (after_exit_) {
    std::string failure = after_exit_(outcome, stop_requested_);
    std::lock_guard lock(mutex_);
    outcome_.result_failure = std::move(failure);
    outcome_.stopped = stop_requested_.load();
  }
  Finish();
}

void EncoderRun::Finish() {
  finished_.store(true, std::memory_order_release);
  if (on_finished_) on_finished_();
}

}  // namespace qs
