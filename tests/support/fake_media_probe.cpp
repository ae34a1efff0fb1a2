/*
 * Answers MediaProbe calls from files registered with Add. Open picks the current file by path and
 * counts every call, and the other queries read only that file.
 */
#include "support/fake_media_probe.h"

namespace qs {

bool FakeMediaProbe::Open(const std::string& path) {
  ++open_calls_;
  auto it = files_.find(path);
  // An unknown path clears current_, so later queries fail instead of answering for a previously
  // opened file.
  current_ = it == files_.end() ? nullptr : &it->second;
  return current_ != nullptr;
}

std::optional<int> FakeMediaProbe::StreamCount() {
  if (current_ == nullptr) return std::nullopt;
  return current_->stream_count;
}

// Gives nothing before a successful Open or for an index outside the list; a listed entry may
// itself be empty.
std::optional<ProbedStream> FakeMediaProbe::Stream(int index) {
  if (current_ == nullptr || index < 0 ||
      static_cast<std::size_t>(index) >= current_->streams.size())
    return std::nullopt;
  return current_->streams[static_cast<std::size_t>(index)];
}

}  // namespace qs
