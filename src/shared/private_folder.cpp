#include "shared/private_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace qs {
namespace {

constexpr const char* kLockName = "/.owner";
constexpr std::size_t kUniquePart = 6;  // mkdtemp's XXXXXX

}  // namespace

bool PrivateFolder::Create(const std::string& parent, std::string_view prefix, std::string& error) {
  Remove();
  std::string pattern = parent + "/" + std::string(prefix) + "-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    error = "Cannot create a temporary folder in \"" + parent + "\"";
    return false;
  }
  path_ = std::move(pattern);
  // Locked before it gets its name, so that no one finds the lock file free
  // while this run holds the folder. Without it the folder still serves; it
  // is only never taken for abandoned.
  const std::string unnamed = path_ + kLockName + ".new";
  lock_fd_ = ::open(unnamed.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (lock_fd_ >= 0 && (::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0 ||
                        ::rename(unnamed.c_str(), (path_ + kLockName).c_str()) != 0)) {
    ::close(lock_fd_);
    lock_fd_ = -1;
  }
  return true;
}

int PrivateFolder::RemoveAbandoned(const std::string& parent, std::string_view prefix) {
  const std::string head = std::string(prefix) + "-";
  DIR* dir = ::opendir(parent.c_str());
  if (!dir) return 0;
  int removed = 0;
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name.size() != head.size() + kUniquePart || !name.starts_with(head)) continue;
    const std::string folder = parent + "/" + std::string(name);
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::geteuid()) {
      continue;
    }
    const int fd = ::open((folder + kLockName).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    // Held while the folder goes, so that two runs never remove one folder
    // at once.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      std::error_code ec;
      std::filesystem::remove_all(folder, ec);
      if (!ec) ++removed;
    }
    ::close(fd);
  }
  ::closedir(dir);
  return removed;
}

void PrivateFolder::Adopt(const std::vector<std::string>& files) {
  adopted_.insert(adopted_.end(), files.begin(), files.end());
}

void PrivateFolder::Remove() {
  std::error_code ec;
  for (const std::string& file : adopted_) std::filesystem::remove(file, ec);
  adopted_.clear();
  // remove_all removes a link inside the folder, not what it points to.
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  path_.clear();
  // Only once the folder is gone: no one may find it unlocked before.
  if (lock_fd_ >= 0) ::close(lock_fd_);
  lock_fd_ = -1;
}

}  // namespace qs
