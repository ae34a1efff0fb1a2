#include "engine/progress_signs.h"

namespace qs {
namespace {

// A line longer than this is no progress line; it is dropped, not kept.
constexpr std::size_t kMaxLineBytes = 4096;

// The word after `key` in `line` ("frame=   57" -> "57"); empty without one.
std::string_view ValueAfter(std::string_view line, std::string_view key) {
  std::size_t at = line.find(key);
  if (at == std::string_view::npos) return {};
  at += key.size();
  while (at < line.size() && line[at] == ' ') ++at;
  std::size_t end = at;
  while (end < line.size() && line[end] != ' ') ++end;
  return line.substr(at, end - at);
}

// Whether `value` is new, keeping it.
bool Moved(std::string& kept, std::string_view value) {
  if (value.empty() || value == kept) return false;
  kept = value;
  return true;
}

}  // namespace

void ProgressSigns::Feed(std::string_view chunk) {
  for (const char ch : chunk) {
    if (ch == '\r' || ch == '\n') {
      if (!line_.empty()) TakeLine(line_);
      line_.clear();
    } else if (line_.size() < kMaxLineBytes) {
      line_ += ch;
    }
  }
  // FFmpeg ends its progress line with the next one's carriage return; a
  // line that is whole but not ended yet counts now, not one line later.
  if (line_.find(" bitrate=") != std::string::npos || line_.ends_with(kPrepassBytesUnit)) {
    TakeLine(line_);
  }
}

void ProgressSigns::TakeLine(std::string_view line) {
  bool moved = false;
  if (line.starts_with(kPreparingTheSource)) {
    const std::size_t unit = line.rfind(kPrepassBytesUnit);
    const std::size_t comma = line.rfind(", ", unit);
    if (unit != std::string_view::npos && comma != std::string_view::npos) {
      moved = Moved(prepass_bytes_, line.substr(comma + 2, unit - comma - 2));
    }
  } else if (line.find("frame=") != std::string_view::npos ||
             line.find("size=") != std::string_view::npos) {
    // Both are compared; either moving is progress (sound alone has no
    // frame count, a still picture may keep its size for a while).
    const bool frame = Moved(frame_, ValueAfter(line, "frame="));
    const bool size = Moved(size_, ValueAfter(line, "size="));
    moved = frame || size;
  }
  if (moved) ++mark_;
}

}  // namespace qs
