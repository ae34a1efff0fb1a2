// The encoder-output scanner fed in random chunk splits: it reports the
// error state exactly at the chunk that completes the first pattern in the
// output, whatever the split; the frame parser and the message picker take
// any chunk.
//
// Input: the first byte seeds the chunk lengths (1 to 255 bytes, as the
// runner reads them); the rest is the output.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/progress.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::uint32_t state = data[0] * 2654435761u + 1;
  const std::string_view output(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto patterns = qs::DefaultErrorPatterns();
  auto holds_pattern = [&](std::string_view text) {
    for (const auto& p : patterns) {
      if (text.find(p.pattern) != std::string_view::npos) return true;
    }
    return false;
  };

  qs::ErrorScanner scanner;
  std::size_t pos = 0;
  bool reported = false;
  while (pos < output.size()) {
    state = state * 1103515245u + 12345u;
    const std::size_t length = std::min<std::size_t>(1 + (state >> 16) % 255, output.size() - pos);
    const std::string_view chunk = output.substr(pos, length);
    pos += length;
    (void)qs::ParseFrameNumber(chunk);
    const bool matched_now = scanner.Feed(chunk).has_value();
    const bool expected_now = !reported && holds_pattern(output.substr(0, pos));
    if (matched_now != expected_now) std::abort();
    reported = reported || matched_now;
  }
  if (scanner.matched() != holds_pattern(output)) std::abort();
  const std::string line = qs::LastMeaningfulLine(output);
  if (line.size() > 160) std::abort();
  return 0;
}
