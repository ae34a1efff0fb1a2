/*
 * Starts a program directly from its argument list, with input from /dev/null and with output and
 * errors captured through two pipes that are read together with poll. Between polls it checks the
 * cancel callback and kills the child once on request. It ends when both pipes reach end of file,
 * then reaps the child and maps its status to an exit code.
 */
#include "avs/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace qs::avs {

ChildResult RunChild(const std::vector<std::string>& argv,
                     const std::function<bool()>& cancelled) {
  ChildResult result;
  // An empty argument list returns exit code -1 without starting anything.
  if (argv.empty()) return result;
  int out_pipe[2], err_pipe[2];
  // Close-on-exec keeps the pipe ends out of the child, except where they are duplicated onto
  // descriptors 1 and 2.
  if (pipe2(out_pipe, O_CLOEXEC) != 0) return result;
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    close(out_pipe[0]);
    close(out_pipe[1]);
    return result;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  // A name without a slash is searched on PATH; a name with a slash is used as a path.
  int rc = argv[0].find('/') == std::string::npos
               ? posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ)
               : posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops its write ends, so each read end reports end of file once every process
  // holding the child's side has closed it.
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (rc != 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    result.err = "cannot start " + argv[0];
    return result;
  }

  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_fds = 2;
  char buf[4096];
  while (open_fds > 0) {
    if (!result.cancelled && cancelled && cancelled()) {
      result.cancelled = true;
      kill(pid, SIGKILL);
    }
    // The 100 ms timeout sets how often cancellation is checked.
    int n = poll(fds, 2, 100);
    if (n < 0 && errno != EINTR) break;
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t got = read(fds[k].fd, buf, sizeof buf);
      if (got > 0) {
        // Keep the captured text bounded: only the tail matters for messages.
        sinks[k]->append(buf, static_cast<std::size_t>(got));
        // Past 1 MiB the text is cut to its last 512 KiB.
        if (sinks[k]->size() > (1u << 20)) sinks[k]->erase(0, sinks[k]->size() - (1u << 19));
      } else if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
        close(fds[k].fd);
        fds[k].fd = -1;
        --open_fds;
      }
    }
  }
  for (auto& f : fds) {
    if (f.fd >= 0) close(f.fd);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    // A SIGKILL from cancelling gives 128 + 9 = 137.
    result.exit_code = 128 + WTERMSIG(status);
  }
  return result;
}

}  // namespace qs::avs
