// Starting a child (process.cpp's own part): everything the child needs is
// prepared before fork, where allocation is still allowed, so that the
// child's part between fork and exec makes only async-signal-safe calls on
// data it only reads.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "process/process.h"

namespace qs::process::launch {

// Closes `fd` unless it is -1, and sets it to -1.
void CloseFd(int& fd);

// The program to exec: a name without '/' is looked up in PATH. Empty when
// none is found.
std::string Resolve(const std::string& name);

// Everything the child needs. Filled in place (see PrepareChild): `argv` and
// `envp` point into the options and `environment`, so the plan is never
// moved or copied.
struct ChildPlan {
  std::string program;  // resolved path to exec
  std::vector<std::string> environment;
  std::vector<char*> argv;
  std::vector<char*> envp;
  const char* folder = nullptr;  // to change into; null: stay in ours
  int max_fd = 0;                // the highest descriptor to close by hand
  pid_t parent = 0;
  bool own_process_group = true;
  int parent_death_signal = 0;
  Input input = Input::kNull;
  Output output = Output::kPipe;
  ErrorOutput error_output = ErrorOutput::kPipe;

  ChildPlan() = default;
  ChildPlan(const ChildPlan&) = delete;
  ChildPlan& operator=(const ChildPlan&) = delete;
};

// `program` is the resolved argv[0]; `options` must outlive the plan.
void PrepareChild(const LaunchOptions& options, std::string program, ChildPlan& plan);

// The descriptors of one start: the pipes the options ask for, /dev/null,
// and the report pipe on which the child sends errno when chdir or exec
// fails (it closes unread on a successful exec). All are above standard
// error and close-on-exec.
struct StartPipes {
  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  int err[2] = {-1, -1};
  int report[2] = {-1, -1};
  int null_fd = -1;

  // False with errno set when one could not be made.
  bool Open(const LaunchOptions& options);
  void CloseAll();
  // After fork: the ends that are the child's.
  void CloseChildEnds();
  // The child's errno when it could not exec, nothing when it did.
  std::optional<int> ReadExecFailure();
};

// Forks the child, which execs the plan and never returns here. On failure,
// -1 with fork's errno in `fork_errno`.
pid_t ForkChild(const ChildPlan& plan, const StartPipes& pipes, int& fork_errno);

}  // namespace qs::process::launch
