#include "shared/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace qs {
namespace {

namespace fs = std::filesystem;

bool Fail(std::string* error, const std::string& what) {
  if (error) *error = what + ": " + std::strerror(errno);
  return false;
}

bool Refuse(std::string* error, const std::string& what) {
  if (error) *error = what;
  return false;
}

// The file a write to `path` must replace: `path` itself, or, when it is a
// symbolic link, the file at the end of the chain of links (which need not
// exist yet). Relative link texts are read against the link's folder.
bool ResolveLinks(const std::string& path, fs::path& resolved, std::string* error) {
  fs::path current(path);
  for (int hops = 0; hops < 40; ++hops) {
    struct stat link_stat {};
    if (::lstat(current.c_str(), &link_stat) != 0 || !S_ISLNK(link_stat.st_mode)) {
      resolved = current;
      return true;
    }
    std::error_code ec;
    fs::path link_text = fs::read_symlink(current, ec);
    if (ec) {
      errno = ec.value();
      return Fail(error, "cannot read the link " + current.string());
    }
    current = link_text.is_absolute() ? link_text : current.parent_path() / link_text;
  }
  errno = ELOOP;
  return Fail(error, "cannot follow the links at " + path);
}

// Reads `fd` (a regular file) to its end into `bytes`, at most `max_bytes`;
// closes it.
bool ReadOpenFile(int fd, const std::string& path, std::string& bytes, std::size_t max_bytes,
                  std::string* error) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      Fail(error, "cannot read " + path);
      ::close(fd);
      return false;
    }
    if (got == 0) break;
    if (bytes.size() + static_cast<std::size_t>(got) > max_bytes) {
      ::close(fd);
      if (error) *error = path + " is too large";
      return false;
    }
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return true;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string* error) {
  fs::path target;
  if (!ResolveLinks(path, target, error)) return false;
  // Renaming over a device or a pipe would replace the node itself; over a
  // folder it fails anyway. Only regular files are ever replaced.
  struct stat old_stat {};
  const bool exists = ::stat(target.c_str(), &old_stat) == 0;
  if (exists && !S_ISREG(old_stat.st_mode)) {
    return Refuse(error, target.string() + " exists and is not a regular file");
  }
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) return Fail(error, "cannot create a temporary file in " + folder.string());

  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      Fail(error, "cannot write " + std::string(name.data()));
      ::close(fd);
      ::unlink(name.data());
      return false;
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  // Keep the permissions of the file we replace; a new file gets 0644.
  ::fchmod(fd, exists ? (old_stat.st_mode & 07777) : 0644);
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    Fail(error, "cannot flush " + std::string(name.data()));
    ::unlink(name.data());
    return false;
  }
  if (::rename(name.data(), target.c_str()) != 0) {
    Fail(error, "cannot replace " + target.string());
    ::unlink(name.data());
    return false;
  }
  return true;
}

bool ReadWholeFile(const std::string& path, std::string& bytes, std::size_t max_bytes,
                   std::string* error) {
  bytes.clear();
  // O_NONBLOCK: opening a pipe that has no writer returns at once instead of
  // waiting for one; the type check below then turns it away.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return Fail(error, "cannot open " + path);
  struct stat file_stat {};
  if (::fstat(fd, &file_stat) != 0 || !S_ISREG(file_stat.st_mode)) {
    ::close(fd);
    return Refuse(error, path + " is not a regular file");
  }
  return ReadOpenFile(fd, path, bytes, max_bytes, error);
}

bool WriteRunFile(const std::string& path, std::string_view bytes, std::string* error) {
  // Removed, not opened: a link would be followed and a pipe would block.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return Fail(error, "cannot replace " + path);
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) return Fail(error, "cannot create " + path);
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      Fail(error, "cannot write " + path);
      ::close(fd);
      return false;
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  if (::close(fd) != 0) return Fail(error, "cannot write " + path);
  return true;
}

bool ReadRunFile(const std::string& path, std::string& bytes, std::size_t max_bytes,
                 std::string* error) {
  bytes.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
  if (fd < 0) return Fail(error, "cannot open " + path);
  struct stat file_stat {};
  const char* wrong = nullptr;
  if (::fstat(fd, &file_stat) != 0 || !S_ISREG(file_stat.st_mode)) {
    wrong = " is not a regular file";
  } else if (file_stat.st_uid != ::geteuid()) {
    wrong = " belongs to another user";
  } else if (file_stat.st_nlink != 1) {
    wrong = " has other names";  // a hard link to a file of someone else's
  }
  if (wrong) {
    ::close(fd);
    return Refuse(error, path + wrong);
  }
  return ReadOpenFile(fd, path, bytes, max_bytes, error);
}

}  // namespace qs
