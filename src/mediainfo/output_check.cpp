#include "mediainfo/output_check.h"

#include <algorithm>
#include <cstdio>

// The FFmpeg half, CheckOutputFile, is in output_file_check.cpp: a program
// may use these helpers without loading the FFmpeg libraries.
namespace qs {
namespace {

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", seconds);
  return text;
}

}  // namespace

std::optional<double> FramesToSeconds(std::int64_t frames, int fps_num, int fps_den) {
  if (frames <= 0 || fps_num <= 0 || fps_den <= 0) return std::nullopt;
  return static_cast<double>(frames) * fps_den / fps_num;
}

double OutputLengthTolerance(double expected_seconds) {
  return std::max(1.0, 0.02 * expected_seconds);
}

std::string OutputLengthMismatch(double actual_seconds, double expected_seconds) {
  std::string text = "output is " + Seconds(actual_seconds) + " s long, expected " +
                     Seconds(expected_seconds) + " s";
  // A clip cut short while the encoder reported success is nearly always a
  // source that ends before the length its header claims (a cut download).
  if (actual_seconds < expected_seconds) text += " (the source may be damaged)";
  return text;
}

}  // namespace qs
