// Telling whether two path texts name the same file: "./a.mp4", "m/../a.mp4"
// and "/home/u/a.mp4" are one file, and so are a link and its target or two
// hard links.
#pragma once

#include <sys/types.h>

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace qs {

// The absolute, lexically normal form of `path` (relative paths are taken
// against the current folder; "." and ".." are resolved as text, links are
// not followed; no trailing '/'). An empty path stays empty.
std::string NormalPath(std::string_view path);

// What makes a file itself, whatever its names.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  auto operator<=>(const FileIdentity&) const = default;
};

// The identity of the file at `path` (links followed); empty when nothing is
// there.
std::optional<FileIdentity> IdentityOf(const std::string& path);

// True when `a` and `b` have the same NormalPath, or when both exist and are
// the same file.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace qs
