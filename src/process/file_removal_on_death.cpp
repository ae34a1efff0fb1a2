#include "process/file_removal_on_death.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace qs::process {
namespace {

void CloseRange(int first, int last) {
  if (first <= last) close_range(static_cast<unsigned>(first), static_cast<unsigned>(last), 0);
}

// In the watcher, after fork: only async-signal-safe calls from here on.
[[noreturn]] void WatchAndRemove(const char* path, int released_fd, int writer_fd) {
  setpgid(0, 0);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int s = 1; s < NSIG; ++s) sigaction(s, &dfl, nullptr);
  const int low = writer_fd >= 0 ? std::min(released_fd, writer_fd) : released_fd;
  const int high = std::max(released_fd, writer_fd);
  CloseRange(3, low - 1);
  CloseRange(low + 1, high - 1);
  CloseRange(high + 1, INT_MAX);
  const int null_fd = open("/dev/null", O_RDWR);
  for (int fd = 0; fd <= 2 && null_fd >= 0; ++fd) dup2(null_fd, fd);
  if (null_fd > 2) close(null_fd);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);

  char byte = 0;
  ssize_t n;
  do {
    n = read(released_fd, &byte, 1);
  } while (n < 0 && errno == EINTR);
  if (n == 0) {
    // Our parent ended without releasing the file. Its writer got its
    // parent-death signal; once it is gone it cannot make the file again.
    if (writer_fd >= 0) {
      pollfd ended{writer_fd, POLLIN, 0};
      while (poll(&ended, 1, -1) < 0 && errno == EINTR) {
      }
    }
    unlink(path);
  }
  _exit(0);
}

}  // namespace

bool FileRemovalOnDeath::Watch(const std::string& path, pid_t writer, std::string& error) {
  Release();
  // A socket pair rather than a pipe: telling a watcher that is gone
  // (killed by someone) must not raise SIGPIPE here.
  int pipe_fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pipe_fds) != 0) {
    error = std::string("cannot watch the partial file: ") + std::strerror(errno);
    return false;
  }
  // Opened while the writer is our child and not yet reaped, so the id
  // cannot name another process. Without it (an old kernel) the file is
  // removed at once, which still leaves nothing behind once the writer is
  // gone, unless the writer makes it again in that instant.
  const int writer_fd = writer > 0 ? static_cast<int>(syscall(SYS_pidfd_open, writer, 0)) : -1;
  sigset_t all, saved;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &saved);
  const pid_t pid = fork();
  if (pid == 0) WatchAndRemove(path.c_str(), pipe_fds[0], writer_fd);
  const int fork_errno = errno;
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  close(pipe_fds[0]);
  if (writer_fd >= 0) close(writer_fd);
  if (pid < 0) {
    close(pipe_fds[1]);
    error = std::string("cannot watch the partial file: ") + std::strerror(fork_errno);
    return false;
  }
  watcher_ = pid;
  released_fd_ = pipe_fds[1];
  return true;
}

void FileRemovalOnDeath::Release() {
  if (watcher_ <= 0) return;
  const char released = 1;
  [[maybe_unused]] const ssize_t sent = send(released_fd_, &released, 1, MSG_NOSIGNAL);
  close(released_fd_);
  released_fd_ = -1;
  while (waitpid(watcher_, nullptr, 0) < 0 && errno == EINTR) {
  }
  watcher_ = 0;
}

}  // namespace qs::process
