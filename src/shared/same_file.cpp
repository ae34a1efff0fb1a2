/*
 * Compares two paths first as text, by their absolute lexically normal forms, and then by stat's
 * device and inode, so links and hard links to one file also match.
 */
#include "shared/same_file.h"

#include <sys/stat.h>

#include <filesystem>

namespace qs {

std::string NormalPath(std::string_view path) {
  if (path.empty()) return {};
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), ec);
  if (ec) absolute = std::filesystem::path(path);
  std::string normal = absolute.lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  // c_str() would cut a path at an embedded NUL, so such a path is treated as naming nothing.
  if (path.empty() || path.find('\0') != std::string::npos) return std::nullopt;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino};
}

bool SameFile(const std::string& a, const std::string& b) {
  if (NormalPath(a) == NormalPath(b)) return true;
  const auto identity_a = IdentityOf(a);
  // Two missing paths match only through the text check above, because an empty identity_a makes
  // this false.
  return identity_a && identity_a == IdentityOf(b);
}

}  // namespace qs
