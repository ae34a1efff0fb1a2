#include "shared/partial_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace qs {
namespace {

namespace fs = std::filesystem;

// Longest file name the usual Linux file systems take.
constexpr std::size_t kMaxNameBytes = 255;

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

}  // namespace qs
