/*
 * Starts one child in three stages. PrepareChild fills a ChildPlan before fork; StartPipes::Open
 * makes the requested pipes, /dev/null and a report pipe; ForkChild forks with every signal
 * blocked, and RunChild wires descriptors and execs. The parent must call CloseChildEnds before
 * ReadExecFailure, because its own copy of the report write end would otherwise keep the read from
 * ever seeing end of file. A successful exec closes the child's copy through close-on-exec, while
 * a failed chdir or exec writes errno into it.
 */
#include "process/child_launch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

extern char** environ;

namespace qs::process::launch {
namespace {

// A descriptor above standard input, output and error (the caller may have
// closed those, so pipe2 could hand them out), still close-on-exec.
int AboveStdio(int fd) {
  if (fd < 0 || fd > 2) return fd;
  // The new descriptor is the lowest free one from 3 up; on failure -1 is returned after the
  // original is closed.
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  close(fd);
  return moved;
}

bool MakePipe(int fds[2]) {
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  fds[0] = AboveStdio(fds[0]);
  fds[1] = AboveStdio(fds[1]);
  if (fds[0] >= 0 && fds[1] >= 0) return true;
  // CloseFd skips an end that is already -1.
  CloseFd(fds[0]);
  CloseFd(fds[1]);
  return false;
}

std::vector<std::string> Environment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  // An entry's name is the text before its first '='. Example: with LANG=C in ours and
  // LANG=en_US.UTF-8 in extra, only the latter remains, at the end.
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
  // If close_range fails, descriptors are closed one by one up to max_fd.
  if (close_range(static_cast<unsigned>(first), static_cast<unsigned>(last), 0) == 0) return;
  for (int fd = first; fd <= std::min(last, max_fd); ++fd) close(fd);
}

[[noreturn]] void ReportAndExit(int report_fd) {
  // errno is read first, before write can change it.
  const int code = errno;
  [[maybe_unused]] ssize_t ignored = write(report_fd, &code, sizeof code);
  _exit(127);
}

// The highest descriptor the child may hold, for closing them one by one
// where close_range is missing.
int HighestDescriptor() {
  rlimit files{};
  // The cap of 1<<20, and 1<<16 when the limit is unlimited or unknown, bound the fallback closing
  // loop.
  return getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY
             ? static_cast<int>(std::min<rlim_t>(files.rlim_cur, 1 << 20))
             : 1 << 16;
}

// In the child between fork and exec: only async-signal-safe calls on data
// prepared before fork; no allocation, no locks.
[[noreturn]] void RunChild(const ChildPlan& plan, const StartPipes& pipes) {
  if (plan.own_process_group) setpgid(0, 0);
  if (plan.parent_death_signal != 0) {
    prctl(PR_SET_PDEATHSIG, plan.parent_death_signal);
    if (getppid() != plan.parent) _exit(127);  // the parent died before the line above
  }
  // Standard input is always replaced: by the pipe or by /dev/null. For output values other than
  // kPipe and kNull, our standard output and error stay.
  PlaceAt(plan.input == Input::kPipe ? pipes.in[0] : pipes.null_fd, STDIN_FILENO);
  if (plan.output == Output::kPipe) PlaceAt(pipes.out[1], STDOUT_FILENO);
  if (plan.output == Output::kNull) PlaceAt(pipes.null_fd, STDOUT_FILENO);
  if (plan.error_output == ErrorOutput::kPipe) PlaceAt(pipes.err[1], STDERR_FILENO);
  if (plan.error_output == ErrorOutput::kNull) PlaceAt(pipes.null_fd, STDERR_FILENO);
  // This runs after standard output is placed, so error joins whatever output became.
  if (plan.error_output == ErrorOutput::kWithOutput) dup2(STDOUT_FILENO, STDERR_FILENO);
  // Signals ignored here would stay ignored after exec.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int s = 1; s < NSIG; ++s) sigaction(s, &dfl, nullptr);
  const int report = pipes.report[1];
  // chdir runs before the closing below, while the report pipe can still carry errno.
  if (plan.folder && chdir(plan.folder) != 0) ReportAndExit(report);
  CloseFrom(3, report - 1, plan.max_fd);
  // Everything from 3 up except the report end is closed; the report end must stay open until a
  // successful exec closes it.
  CloseFrom(report + 1, ~0u >> 1, plan.max_fd);
  sigset_t none;
  sigemptyset(&none);
  // The mask is cleared last, undoing ForkChild's block only after setup.
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execve(plan.program.c_str(), plan.argv.data(), plan.envp.data());
  ReportAndExit(report);
}

}  // namespace

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

std::string Resolve(const std::string& name) {
  // A name with '/' is returned as given, even when relative.
  if (name.find('/') != std::string::npos) return name;
  const char* path = getenv("PATH");
  // An unset or empty PATH falls back to the standard system folders.
  std::string folders = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  // The first regular, executable file wins. Example: PATH "/opt/bin::/usr/bin" tries /opt/bin/x,
  // then ./x, then /usr/bin/x.
  for (;;) {
    const std::size_t colon = folders.find(':', start);
    const std::string folder =
        folders.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
    // An empty entry is the current folder.
    const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
    struct stat st {};
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (colon == std::string::npos) return "";
    start = colon + 1;
  }
}

void PrepareChild(const LaunchOptions& options, std::string program, ChildPlan& plan) {
  const std::string& name = options.argv[0];
  plan.program = std::move(program);
  // These pointers point into the options' strings, which must not change until the fork.
  for (const auto& a : options.argv) plan.argv.push_back(const_cast<char*>(a.c_str()));
  plan.argv[0] = const_cast<char*>(name.c_str());
  plan.argv.push_back(nullptr);
  plan.environment = Environment(options.extra_environment);
  // The environment is complete before pointers are taken, so no later reallocation moves the
  // strings.
  for (const auto& e : plan.environment) plan.envp.push_back(const_cast<char*>(e.c_str()));
  plan.envp.push_back(nullptr);
  plan.folder = options.working_folder.empty() ? nullptr : options.working_folder.c_str();
  plan.max_fd = HighestDescriptor();
  // Recorded before fork so the child can compare getppid after setting its death signal.
  plan.parent = getpid();
  plan.own_process_group = options.own_process_group;
  plan.parent_death_signal = options.parent_death_signal;
  plan.input = options.input;
  plan.output = options.output;
  plan.error_output = options.error_output;
}

bool StartPipes::Open(const LaunchOptions& options) {
  null_fd = AboveStdio(open("/dev/null", O_RDWR | O_CLOEXEC));
  // This stops at the first failure, leaving earlier descriptors open for CloseAll. The report
  // pipe is always made.
  return null_fd >= 0 && (options.input != Input::kPipe || MakePipe(in)) &&
         (options.output != Output::kPipe || MakePipe(out)) &&
         (options.error_output != ErrorOutput::kPipe || MakePipe(err)) && MakePipe(report);
}

void StartPipes::CloseAll() {
  for (int* fd :
       {&in[0], &in[1], &out[0], &out[1], &err[0], &err[1], &report[0], &report[1], &null_fd}) {
    CloseFd(*fd);
  }
}

void StartPipes::CloseChildEnds() {
  CloseFd(in[0]);
  CloseFd(out[1]);
  CloseFd(err[1]);
  CloseFd(report[1]);
  CloseFd(null_fd);
}

std::optional<int> StartPipes::ReadExecFailure() {
  int code = 0;
  ssize_t got;
  do {
    got = read(report[0], &code, sizeof code);
  } while (got < 0 && errno == EINTR);
  CloseFd(report[0]);
  // Four bytes are the child's errno. End of file, where exec succeeded, and a short read both
  // give nothing.
  if (got == static_cast<ssize_t>(sizeof code)) return code;
  return std::nullopt;
}

// No handler of ours may run in the child: every signal is blocked across
// fork and the child clears its mask just before exec.
pid_t ForkChild(const ChildPlan& plan, const StartPipes& pipes, int& fork_errno) {
  sigset_t all, saved;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &saved);
  const pid_t pid = fork();
  if (pid == 0) RunChild(plan, pipes);
  // Saved before pthread_sigmask, so the caller sees fork's own errno.
  fork_errno = errno;
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  return pid;
}

}  // namespace qs::process::launch
