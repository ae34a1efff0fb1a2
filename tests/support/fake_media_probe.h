// A media probe with scripted answers, for exact tests of the analysis rules.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "mediainfo/media_probe.h"

namespace qs {

// A probe with scripted answers, for exact tests of the analysis rules.
// Files are keyed by path; a path not registered fails to open.
class FakeMediaProbe final : public MediaProbe {
 public:
  struct File {
    std::optional<int> stream_count;                   // empty: count unreadable
    std::vector<std::optional<ProbedStream>> streams;  // empty entry: cannot be selected
  };

  void Add(const std::string& path, File file) { files_[path] = std::move(file); }

  bool Open(const std::string& path) override;
  std::optional<int> StreamCount() override;
  std::optional<ProbedStream> Stream(int index) override;

  int open_calls() const { return open_calls_; }

 private:
  std::map<std::string, File> files_;
  const File* current_ = nullptr;
  int open_calls_ = 0;
};

}  // namespace qs
