#pragma once

#include <string>

namespace qs::test {

// A fresh folder under $TMPDIR, removed with everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string File(const std::string& name) const;
  // Writes `bytes` to File(name) and returns that path.
  std::string Write(const std::string& name, const std::string& bytes) const;

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path);

// The names of the hidden files in `folder` (where converters keep their
// partial outputs), sorted, joined by blanks; empty when there are none.
std::string HiddenFilesIn(const std::string& folder);

}  // namespace qs::test
