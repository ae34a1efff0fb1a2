/*
 * Chooses output names that clash with no source or earlier claim. TargetClaims keeps each
 * reservation both as a key (the normal path, with the file name case-folded in folders that fold
 * case) and as the identity IdentityOf returns. Claim takes the target when free, otherwise the
 * first free numbered name, and reserves its pick.
 */
#include "engine/target_claims.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <QString>

#include <filesystem>

namespace qs {
namespace {

// Numbered names tried before a job is given up on.
constexpr int kMaxNumber = 9999;

// File systems whose names differ in case only name one file: vfat, exFAT,
// and shares of Windows (SMB, CIFS).
constexpr long kFoldingFileSystems[] = {0x4d44, 0x2011BAB0, 0xFF534D42, 0xFE534D42};

bool AnythingAt(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;  // a dangling link counts too
}

}  // namespace

// Example: "/out/clip.mkv" with 2 gives "/out/clip(2).mkv"; "/a.b/.rc" has its only dot at the
// name's start, so it gives "/a.b/.rc(2)".
std::string NumberedTargetName(std::string_view target, int number) {
  const std::size_t slash = target.rfind('/');
  const std::size_t name_start = slash == std::string_view::npos ? 0 : slash + 1;
  std::size_t dot = target.rfind('.');
  if (dot == std::string_view::npos || dot <= name_start) dot = target.size();
  std::string numbered(target.substr(0, dot));
  numbered += "(" + std::to_string(number) + ")";
  numbered += target.substr(dot);
  return numbered;
}

bool FolderFoldsCase(const std::string& folder) {
  std::filesystem::path at = NormalPath(folder);
  struct stat info {};
  // Climbs to the nearest existing folder, because the target folder may not exist yet; false when
  // no folder is found up to the root.
  while (::stat(at.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    if (!at.has_relative_path()) return false;
    at = at.parent_path();
  }
  struct statfs fs {};
  if (::statfs(at.c_str(), &fs) == 0) {
    for (const long type : kFoldingFileSystems) {
      if (static_cast<long>(fs.f_type) == type) return true;
    }
  }
  const int fd = ::open(at.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  int flags = 0;
  // ext4's and f2fs's case folding: a flag of the folder.
  const bool folds = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_CASEFOLD_FL) != 0;
  ::close(fd);
  return folds;
}

std::string FoldedName(std::string_view name) {
  const QByteArray bytes(name.data(), static_cast<qsizetype>(name.size()));
  const QString text = QString::fromUtf8(bytes);
  // Qt folds the name only when it round-trips through UTF-8 unchanged; otherwise only ASCII
  // letters are lowered, so the other bytes stay as they are.
  if (text.toUtf8() == bytes) return text.toCaseFolded().toStdString();
  std::string folded(name);
  for (char& ch : folded) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return folded;
}

TargetClaims::TargetClaims(const std::vector<std::string>& sources, CaseFoldTest folds_case)
    : folds_case_(std::move(folds_case)) {
  for (const std::string& source : sources) Reserve(source);
}

std::string TargetClaims::Key(const std::string& path) {
  const std::string normal = NormalPath(path);
  const std::size_t slash = normal.rfind('/');
  if (slash == std::string::npos || !folds_case_) return normal;
  const std::string folder = slash == 0 ? "/" : normal.substr(0, slash);
  auto known = folder_folds_case_.find(folder);
  // The test is cached per folder, so each folder is probed once per TargetClaims.
  if (known == folder_folds_case_.end())
    known = folder_folds_case_.emplace(folder, folds_case_(folder)).first;
  if (!known->second) return normal;
  // Only the file name is folded: in a folding folder "/m/Clip.MKV" keys as "/m/clip.mkv".
  return normal.substr(0, slash + 1) + FoldedName(std::string_view(normal).substr(slash + 1));
}

void TargetClaims::Reserve(const std::string& path) {
  normal_paths_.insert(Key(path));
  if (auto identity = IdentityOf(path)) files_.insert(*identity);
}

bool TargetClaims::Reserved(const std::string& path) {
  if (normal_paths_.count(Key(path))) return true;
  const auto identity = IdentityOf(path);
  return identity && files_.count(*identity);
}

std::string TargetClaims::Claim(const std::string& target,
                                const std::function<bool(const std::string&)>& earlier_output) {
  std::string chosen;
  if (!Reserved(target)) {
    chosen = target;
  } else {
    // Numbered names are tried in their plain spelling, so that what is
    // found there is what a write would meet.
    const std::string normal = NormalPath(target);
    // If numbers 2 to kMaxNumber are all taken, chosen stays empty and nothing is reserved.
    for (int number = 2; number <= kMaxNumber && chosen.empty(); ++number) {
      std::string candidate = NumberedTargetName(normal, number);
      if (Reserved(candidate)) continue;
      // A name already on disk is taken only when earlier_output accepts it.
      if (!AnythingAt(candidate) || (earlier_output && earlier_output(candidate))) {
        chosen = std::move(candidate);
      }
    }
  }
  // Reserving the pick makes a later Claim of the same target move on to the next number.
  if (!chosen.empty()) Reserve(chosen);
  return chosen;
}

}  // namespace qs
