// The check a converter makes of its finished output before it replaces the
// target: an encoder that exits with status 0 may still have written a file
// that is unreadable, lacks a stream, or holds only part of the clip (a
// source that claims more than it holds, a run cut short). Such a run is a
// failure with the reason, never a success.
//
// One probe of the file's header and first packets, as the media probe opens
// files (the file protocol alone, bounded reads, a time limit); the file is
// not decoded.
// Thread use: any thread; each call opens its own probe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qs {

struct OutputExpectation {
  bool video = true;   // the output must hold a picture
  bool audio = false;  // the output must hold sound
  // The length the output should have (the script's clip); empty when not
  // known, then only the streams are checked.
  std::optional<double> seconds;
};

// The length of `frames` frames at fps_num/fps_den frames per second; empty
// when there are no frames or no rate.
std::optional<double> FramesToSeconds(std::int64_t frames, int fps_num, int fps_den);

// How far a length may stray from the expected one: frame-rate changes and
// container rounding. 2 % or 1 s, whichever is larger.
double OutputLengthTolerance(double expected_seconds);

// "output is 41.2 s long, expected 60.0 s (the source may be damaged)"
std::string OutputLengthMismatch(double actual_seconds, double expected_seconds);

// Empty when the file at `path` meets `expected`; otherwise one short line
// saying what is wrong ("the output has no audio stream"). Lengths of
// formats that store none (FFmpeg guesses them from the bit rate) are not
// checked, only their streams.
std::string CheckOutputFile(const std::string& path, const OutputExpectation& expected);

}  // namespace qs
