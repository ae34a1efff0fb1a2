// Reading the encoder's console output: frame numbers, error texts, and the
// figures the progress and rate ticks show. Pure functions and one small
// value type; no threads, no timers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qs {

// The frame number of the first "frame=" in `chunk`: the text after it, less
// the chunk's last three characters, trimmed, its first word read as a signed
// 64-bit decimal. 0 when there is no "frame=" or nothing readable is left.
std::int64_t ParseFrameNumber(std::string_view chunk);

// current / total x 100, rounded half to even. 0 when total is not positive.
// Not limited to 100.
std::int64_t PercentDone(std::int64_t current_frame, std::int64_t total_frames);

// Frames per second between two rate ticks `interval_ms` apart, rounded half
// to even; empty when no frames were added (the panel then keeps its text).
std::optional<std::int64_t> FramesPerSecond(std::int64_t current_frame, std::int64_t previous_frame,
                                            int interval_ms);

// "25 fps"
std::string RateText(std::int64_t fps);

// "25% converted"
std::string PercentHint(std::int64_t percent);

// Why a job failed when the encoder's output holds one of the error
// patterns below; its entry shows it as an error.
inline constexpr const char* kIncorrectParametersReason =
    "incorrect bitrate, framerate, width or heigh";

struct ErrorPattern {
  std::string pattern;  // searched in the output
  std::string reason;   // why the job failed, when found
};

// The encoder's complaints about bad parameters, in search order.
std::vector<ErrorPattern> DefaultErrorPatterns();

// Finds the first error pattern in a stream of output chunks without ever
// searching the same text twice: each Feed looks only at the new chunk plus
// the few bytes before it that could start a pattern cut in two by the
// chunk boundary. Once a pattern matched, later chunks are not examined.
// Not thread-safe; one scanner per run, used by one thread.
class ErrorScanner {
 public:
  explicit ErrorScanner(std::vector<ErrorPattern> patterns = DefaultErrorPatterns());

  // Examines `chunk`; returns the reason of the first pattern (in list order)
  // found in the output so far, once, when it is first found.
  std::optional<std::string> Feed(std::string_view chunk);

  bool matched() const { return matched_; }
  void Reset();

 private:
  std::vector<ErrorPattern> patterns_;
  std::size_t longest_ = 0;
  std::string tail_;  // end of the examined output, shorter than the longest pattern
  bool matched_ = false;
};

// The last meaningful line of an encoder's output, for an error message:
// the last non-blank line, with progress lines ("frame=") and carriage-return
// overwrites skipped where something better exists. At most `max_length`
// bytes. Empty when the output holds nothing but blanks.
std::string LastMeaningfulLine(std::string_view output, std::size_t max_length = 160);

}  // namespace qs
