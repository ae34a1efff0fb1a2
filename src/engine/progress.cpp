/*
 * Reads FFmpeg console output into frame numbers, percentages and rates, formats them for the
 * panels, and finds error texts. ErrorScanner keeps a short tail between chunks so that a pattern
 * split by a read is still found. LastMeaningfulLine walks the output backwards to pick a line for
 * an error message.
 */
#include "engine/progress.h"

#include <algorithm>

#include "shared/number_format.h"
#include "shared/text.h"

namespace qs {

std::int64_t ParseFrameNumber(std::string_view chunk) {
  constexpr std::string_view kKey = "frame=";
  const std::size_t at = chunk.find(kKey);
  if (at == std::string_view::npos) return 0;
  const std::size_t begin = at + kKey.size();
  // The chunk's last three characters are dropped: they are usually the end
  // of a line that may have been cut by the read.
  if (chunk.size() < begin + 3) return 0;
  // Example: "frame=  57 fps=25\r\n" leaves "  57 fps=2" here, whose first word is 57.
  const std::string_view rest = chunk.substr(begin, chunk.size() - 3 - begin);
  const std::string word = Trim(FirstWord(Trim(rest)));
  if (word.empty()) return 0;
  return ParseInt64(word).value_or(0);
}

std::int64_t PercentDone(std::int64_t current_frame, std::int64_t total_frames) {
  if (total_frames <= 0) return 0;
  // Example: 100 of 400 frames gives 25; 500 of 400 gives 125, since nothing caps it.
  return RoundHalfEven(static_cast<double>(current_frame) / static_cast<double>(total_frames) *
                       100.0);
}

std::optional<std::int64_t> FramesPerSecond(std::int64_t current_frame, std::int64_t previous_frame,
                                            int interval_ms) {
  const std::int64_t added = current_frame - previous_frame;
  // A smaller current frame, such as after a reset, or a zero interval gives no rate. Example: 50
  // frames added over 2000 ms give 25.
  if (added <= 0 || interval_ms <= 0) return std::nullopt;
  return RoundHalfEven(static_cast<double>(added) * 1000.0 / interval_ms);
}

std::string RateText(std::int64_t fps) {
  return std::to_string(fps) + " fps";
}

std::string PercentHint(std::int64_t percent) {
  return std::to_string(percent) + "% converted";
}

std::vector<ErrorPattern> DefaultErrorPatterns() {
  std::vector<ErrorPattern> patterns;
  for (const char* text : {"maybe", "such as", "bit_rate", "rate, width", "or height"}) {
    patterns.push_back({text, kIncorrectParametersReason});
  }
  return patterns;
}

ErrorScanner::ErrorScanner(std::vector<ErrorPattern> patterns) : patterns_(std::move(patterns)) {
  // longest_ sets the tail length; with no patterns, or only empty ones, it stays 0 and Feed never
  // searches.
  for (const auto& p : patterns_) longest_ = std::max(longest_, p.pattern.size());
}

void ErrorScanner::Reset() {
  tail_.clear();
  matched_ = false;
}

std::optional<std::string> ErrorScanner::Feed(std::string_view chunk) {
  if (matched_ || chunk.empty() || longest_ == 0) return std::nullopt;
  // The window is the kept tail plus the new chunk; a match lying wholly in
  // the tail would have been found by the previous Feed, so the tail is kept
  // shorter than the longest pattern.
  std::string window;
  window.reserve(tail_.size() + chunk.size());
  window += tail_;
  window += chunk;
  for (const auto& p : patterns_) {
    if (!p.pattern.empty() && window.find(p.pattern) != std::string::npos) {
      matched_ = true;
      tail_.clear();
      return p.reason;
    }
  }
  // A match crossing the chunk boundary must start within the last longest-1 bytes; with the
  // default patterns the longest, "rate, width", is 11 bytes, so 10 are kept.
  const std::size_t keep = std::min(window.size(), longest_ - 1);
  tail_.assign(window, window.size() - keep, keep);
  return std::nullopt;
}

std::string LastMeaningfulLine(std::string_view output, std::size_t max_length) {
  std::string fallback;
  std::size_t end = output.size();
  while (end > 0) {
    std::size_t begin = end;
    while (begin > 0 && output[begin - 1] != '\n' && output[begin - 1] != '\r') --begin;
    std::string line = Trim(output.substr(begin, end - begin));
    // Steps past the break character; the empty piece between a "\r\n" pair is then dropped as
    // blank.
    end = begin > 0 ? begin - 1 : 0;
    if (line.empty()) continue;
    const bool progress = StartsWith(line, "frame=") || StartsWith(line, "size=");
    if (!progress) {
      fallback = std::move(line);
      break;
    }
    // Walking backwards, the first progress line met (the latest) stays as fallback; an earlier
    // non-progress line replaces it and ends the search.
    if (fallback.empty()) fallback = std::move(line);
  }
  if (fallback.size() > max_length) fallback.resize(max_length);
  return fallback;
}

}  // namespace qs
