/*
 * Starts programs for tests with posix_spawnp, standard input from /dev/null and the inherited
 * environment overridden by extra_env. StartProgram hands back the pid and, when asked, the read
 * end of the output pipe, leaving reading and waiting to the caller. RunProgram gathers stdout and
 * stderr until both close, then waits and reports the exit code.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>

extern char** environ;

namespace qs::test {
namespace {

// The inherited environment with `extra_env` over it: an inherited entry of
// a name that `extra_env` sets is left out, since a program reads the first
// entry of a name (a desktop's own XDG_RUNTIME_DIR would win over the test's).
std::vector<std::string> Environment(const std::vector<std::string>& extra_env) {
  // A name is the text before '='; an entry without '=' counts as a name in full.
  std::set<std::string> set_here;
  for (const std::string& entry : extra_env) set_here.insert(entry.substr(0, entry.find('=')));
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (!set_here.count(entry.substr(0, entry.find('=')))) env.push_back(entry);
  }
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  return env;
}

// The pointers point into the strings' own buffers, so `texts` must stay alive and unchanged while
// they are used; the trailing null ends the argv or envp array.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

StartedProgram StartProgram(const std::vector<std::string>& argv,
                            const std::vector<std::string>& extra_env, bool capture_output) {
  StartedProgram started;
  int fds[2] = {-1, -1};
  // O_CLOEXEC keeps the pipe's own descriptors out of the child; the dup2 action gives the child a
  // fd 1 without that flag, so only the copy survives exec.
  if (capture_output && pipe2(fds, O_CLOEXEC) != 0) return started;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (capture_output) posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  std::vector<std::string> args = argv, env = Environment(extra_env);
  std::vector<char*> arg_pointers = Pointers(args), env_pointers = Pointers(env);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, arg_pointers[0], &actions, nullptr, arg_pointers.data(),
                              env_pointers.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end is closed, even on failure, so the reader sees end of file once the
  // child's copy goes.
  if (capture_output) close(fds[1]);
  if (rc != 0) {
    if (capture_output) close(fds[0]);
    return started;
  }
  started.pid = pid;
  started.out = capture_output ? fds[0] : -1;
  return started;
}

ProgramResult RunProgram(const std::vector<std::string>& argv,
                         const std::vector<std::string>& extra_env) {
  ProgramResult result;
  int out_pipe[2], err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0) return result;
  if (pipe2(err_pipe, O_CLOEXEC) != 0) return result;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);

  std::vector<std::string> arg_texts = argv, env_strings = Environment(extra_env);
  std::vector<char*> args = Pointers(arg_texts), env = Pointers(env_strings);

  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  // Closing the parent's write ends lets each read return 0 when the child exits; otherwise the
  // loop below would never end.
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (rc != 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    // posix_spawnp returns its error number rather than setting errno, so rc is the value passed
    // to strerror.
    result.err = std::string("cannot start ") + argv[0] + ": " + std::strerror(rc);
    return result;
  }

  // Both pipes are polled together, so a child that fills one pipe while the parent waits on the
  // other cannot stall the run.
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_count = 2;
  char buffer[4096];
  while (open_count > 0) {
    // A failed poll, such as one interrupted by a signal, is simply retried.
    if (poll(fds, 2, -1) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      // POLLHUP and POLLERR also lead to a read, whose 0 or error then closes that pipe; the fd is
      // set to -1, which poll ignores.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // Death by a signal is reported as 128 plus its number, so SIGKILL (9) gives 137.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace qs::test
