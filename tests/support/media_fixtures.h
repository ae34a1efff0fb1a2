// Tiny media files made at test time with the system ffmpeg.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qs::test {

// Runs the system ffmpeg ("-hide_banner -loglevel error -y" + args) and
// fails the current test (returning false) when it does not exit 0.
bool Ffmpeg(const std::vector<std::string>& args);

// A test-pattern clip with a sine tone: `seconds` long, width x height at
// `fps`, written to `path` (container from the extension).
bool MakeClip(const std::string& path, double seconds = 1.0, int width = 160, int height = 120,
              const std::string& fps = "25", bool with_audio = true);

// Gives the first track of an MP4 or MOV file a display matrix that turns
// its picture `degrees` clockwise (90, 180 or 270), as phones record it.
// False when the file has no track header to change.
bool SetMp4Rotation(const std::string& path, int degrees);

// Whether the system ffmpeg has the encoder `name` (libx265 is optional).
bool HasEncoder(const std::string& name);

// ffprobe's value of one field, e.g. ProbeField(p, "v:0", "stream=width").
std::string ProbeField(const std::string& path, const std::string& stream,
                       const std::string& entry);

// Clips whose pictures show their own frame number as a row of black and
// white bars (bar k white when bit k of the number is set), so that every
// decoded picture tells which frame it is: frame numbers up to 511.
inline constexpr int kNumberedBars = 9;
inline constexpr int kNumberedBarWidth = 16;  // pixels per bar in the stored picture
inline constexpr int kNumberedWidth = 160;    // nine bars and one always black
inline constexpr int kNumberedHeight = 32;

// ffmpeg's input options for `frames` such pictures at 25 fps.
std::vector<std::string> NumberedSource(int frames);

// The frame number an RGB picture of such a clip (at any size) shows, or
// -1 when the bars are not clean black and white (a broken or blended
// picture).
int NumberShown(const std::uint8_t* rgb, int width, int height, int stride);

}  // namespace qs::test
