#include "shared/partial_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

namespace qs {
namespace {

namespace fs = std::filesystem;

// Longest file name the usual Linux file systems take.
constexpr std::size_t kMaxNameBytes = 255;

// The process id a tag starts with: "4711" and "4711-2" -> 4711; nothing
// for any other text.
std::optional<pid_t> WriterOfTag(std::string_view tag) {
  const std::size_t dash = tag.find('-');
  const std::string_view id = tag.substr(0, dash);
  const std::string_view rest = dash == std::string_view::npos ? "" : tag.substr(dash + 1);
  auto digits = [](std::string_view text) {
    return !text.empty() && text.size() <= 9 &&
           text.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (!digits(id) || (dash != std::string_view::npos && !digits(rest))) return std::nullopt;
  const pid_t pid = static_cast<pid_t>(std::stol(std::string(id)));
  if (pid <= 0) return std::nullopt;
  return pid;
}

bool ProcessGone(pid_t pid) {
  // EPERM: it exists, as another user's.
  return ::kill(pid, 0) != 0 && errno == ESRCH;
}

}  // namespace

std::string PartialOutputPath(const std::string& target, std::string_view writer_tag) {
  std::error_code ec;
  fs::path path = fs::absolute(fs::path(target), ec);
  if (ec) path = fs::path(target);
  const std::string name = path.filename().string();
  const std::size_t dot = name.rfind('.');
  const bool has_extension = dot != std::string::npos && dot > 0;
  std::string stem = has_extension ? name.substr(0, dot) : name;
  const std::string extension = has_extension ? name.substr(dot) : std::string();
  const std::string middle = ".partial-" + std::string(writer_tag);
  // A target whose name is near the limit still gets a partial file: its
  // stem is shortened, the tag and the extension are kept.
  const std::size_t fixed = 1 + middle.size() + extension.size();
  if (fixed + stem.size() > kMaxNameBytes)
    stem.resize(kMaxNameBytes > fixed ? kMaxNameBytes - fixed : 0);
  return (path.parent_path() / ("." + stem + middle + extension)).string();
}

bool CommitPartialOutput(const std::string& partial, const std::string& target,
                         std::string& error) {
  struct stat info {};
  if (::stat(partial.c_str(), &info) != 0) {
    error = "no output file was written";
    return false;
  }
  if (!S_ISREG(info.st_mode) || info.st_size == 0) {
    error = "the output file is empty";
    DiscardPartialOutput(partial);
    return false;
  }
  struct stat old {};
  if (::lstat(target.c_str(), &old) == 0 && !S_ISREG(old.st_mode) && !S_ISLNK(old.st_mode)) {
    error = target + " exists and is not a regular file";
    DiscardPartialOutput(partial);
    return false;
  }
  if (::rename(partial.c_str(), target.c_str()) != 0) {
    error = "cannot rename the output to " + target + ": " + std::strerror(errno);
    DiscardPartialOutput(partial);
    return false;
  }
  return true;
}

bool FinishPartialOutput(const std::string& partial, const std::string& target,
                         const OutputFileCheck& check, const std::function<bool()>& stopped,
                         std::string& error) {
  error = check(partial);
  // A stop during the check still wins: nothing is replaced.
  if (!error.empty() || (stopped && stopped())) {
    DiscardPartialOutput(partial);
    return false;
  }
  return CommitPartialOutput(partial, target, error);
}

void DiscardPartialOutput(const std::string& partial) {
  // Only ever a file this system named; never a folder's contents.
  ::unlink(partial.c_str());
}

int RemoveAbandonedPartialOutputs(const std::string& target) {
  // The partial name of an empty tag gives the fixed parts of every other.
  const fs::path pattern(PartialOutputPath(target, ""));
  const std::string name = pattern.filename().string();
  const std::string_view marker = ".partial-";
  const std::size_t at = name.rfind(marker);
  if (at == std::string::npos) return 0;
  const std::string head = name.substr(0, at + marker.size());
  const std::string tail = name.substr(at + marker.size());
  DIR* dir = ::opendir(pattern.parent_path().c_str());
  if (!dir) return 0;
  int removed = 0;
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view entry = e->d_name;
    if (entry.size() <= head.size() + tail.size() || !entry.starts_with(head) ||
        !entry.ends_with(tail)) {
      continue;
    }
    const std::optional<pid_t> writer =
        WriterOfTag(entry.substr(head.size(), entry.size() - head.size() - tail.size()));
    struct stat info {};
    if (!writer || ::fstatat(::dirfd(dir), e->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        info.st_uid != ::geteuid() || !(S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)) ||
        !ProcessGone(*writer)) {
      continue;
    }
    if (::unlinkat(::dirfd(dir), e->d_name, 0) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

}  // namespace qs
