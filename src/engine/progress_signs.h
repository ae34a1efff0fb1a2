// Which output of an encoder run is progress, for the stall watchdog.
//
// Only work that moved counts: an FFmpeg progress line whose frame count or
// output size changed, and a line of the encoder front's pre-pass whose count
// of bytes changed. Any other output is not: an FFmpeg hung on a stalled
// share prints the same progress line again and again, and the front shows
// how long it has been preparing the source whether its pre-pass moves or
// not.
//
// Thread use: one thread (the engine's); plain code, fed with captured
// output in tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qs {

// "Preparing the source: 2.5 s, 1048576 bytes read or written": the encoder
// front's life line while it prepares the source, with the bytes its
// pre-pass helpers have moved so far.
inline constexpr std::string_view kPreparingTheSource = "Preparing the source: ";
inline constexpr std::string_view kPrepassBytesUnit = " bytes read or written";

class ProgressSigns {
 public:
  // Takes the next chunk of the run's output; a line may be cut anywhere
  // between two chunks.
  void Feed(std::string_view chunk);

  // Grows by one each time a line showed progress; 0 before any.
  std::int64_t mark() const { return mark_; }

 private:
  void TakeLine(std::string_view line);

  std::string line_;  // the line begun so far
  std::string frame_, size_, prepass_bytes_;
  std::int64_t mark_ = 0;
};

}  // namespace qs
