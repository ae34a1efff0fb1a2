/*
 * Makes and inspects media for tests by running the system ffmpeg and ffprobe through RunProgram.
 * MakeClip and NumberedSource build lavfi inputs, and SetMp4Rotation patches the bytes of a
 * written MP4's first track header. NumberShown reads back the frame number that a numbered clip's
 * decoded picture shows.
 */
#include "support/media_fixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>

#include "shared/text.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace qs::test {

bool Ffmpeg(const std::vector<std::string>& args) {
  // "-nostdin" keeps ffmpeg from reading the terminal and "-y" overwrites an existing output; a
  // failure is recorded with ffmpeg's stderr as well as returned.
  std::vector<std::string> argv = {"ffmpeg",    "-nostdin", "-hide_banner",
                                   "-loglevel", "error",    "-y"};
  argv.insert(argv.end(), args.begin(), args.end());
  ProgramResult r = RunProgram(argv);
  EXPECT_EQ(r.exit_code, 0) << "ffmpeg failed: " << r.err;
  return r.exit_code == 0;
}

bool MakeClip(const std::string& path, double seconds, int width, int height,
              const std::string& fps, bool with_audio) {
  std::string size = std::to_string(width) + "x" + std::to_string(height);
  // std::to_string gives six decimals, so 1.0 becomes "1.000000" in the lavfi duration.
  std::string duration = std::to_string(seconds);
  std::vector<std::string> args = {
      "-f", "lavfi", "-i", "testsrc=size=" + size + ":rate=" + fps + ":duration=" + duration};
  if (with_audio) {
    args.insert(args.end(),
                {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=" + duration});
  }
  // "-shortest" ends the file with the shorter of picture and tone.
  args.insert(args.end(), {"-pix_fmt", "yuv420p", "-shortest", path});
  return Ffmpeg(args);
}

bool SetMp4Rotation(const std::string& path, int degrees) {
  std::string bytes = ReadFile(path);
  // The track header: size, "tkhd", version and flags, times, track id, a
  // reserved word, the duration, eight reserved bytes, four 16-bit fields,
  // then the 3x3 matrix of big-endian 32-bit numbers.
  std::size_t at = bytes.find("tkhd");
  // "at < 4" guarantees the box size field before the name, and "at + 5" guarantees the version
  // byte after it can be read.
  if (at == std::string::npos || at < 4 || at + 5 > bytes.size()) return false;
  // The offset skips the name (4 bytes) and version with flags (4), then 32 bytes of times, id,
  // reserved word and duration for version 1 or 20 for version 0, then 16 more. Version 0 at 100
  // gives 100+4+4+20+16 = 144.
  std::size_t matrix = at + 4 + 4 + (bytes[at + 4] == 1 ? 32 : 20) + 16;
  if (matrix + 36 > bytes.size()) return false;
  const std::int32_t one = 0x10000;
  std::int32_t a = 0, b = 0, c = 0, d = 0;
  switch (degrees) {
    case 90:
      b = one, c = -one;
      break;
    case 180:
      a = -one, d = -one;
      break;
    case 270:
      b = -one, c = one;
      break;
    default:
      return false;
  }
  const std::int32_t values[9] = {a, b, 0, c, d, 0, 0, 0, 0x40000000};
  // Each value is written big-endian: byte k takes bits 31−8k down to 24−8k, so -one, 0xFFFF0000,
  // becomes FF FF 00 00.
  for (int i = 0; i < 9; ++i) {
    auto v = static_cast<std::uint32_t>(values[i]);
    for (int k = 0; k < 4; ++k)
      bytes[matrix + 4 * i + k] = static_cast<char>((v >> (24 - 8 * k)) & 0xFF);
  }
  // The whole file is rewritten; false when the stream reports a write error.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  return static_cast<bool>(out);
}

bool HasEncoder(const std::string& name) {
  ProgramResult r = RunProgram({"ffmpeg", "-hide_banner", "-h", "encoder=" + name});
  // Matching "Encoder " plus the name plus a space stops a longer encoder name that begins with
  // `name` from counting.
  return r.exit_code == 0 && r.out.find("Encoder " + name + " ") != std::string::npos;
}

std::string ProbeField(const std::string& path, const std::string& stream,
                       const std::string& entry) {
  ProgramResult r = RunProgram({"ffprobe", "-v", "error", "-select_streams", stream,
                                "-show_entries", entry, "-of", "default=nw=1:nk=1", path});
  // "nw=1:nk=1" prints the bare value without section or key; Trim removes the trailing newline,
  // and an error yields empty text.
  return Trim(r.out);
}

std::vector<std::string> NumberedSource(int frames) {
  // geq makes luma 255 where bit trunc(X/16) of the frame number N is set. Frame 5 lights bars 0
  // and 2, while bar 9 (x 144–159) would need bit 9, never set up to 511, so it stays black.
  return {"-f", "lavfi", "-i",
          "color=c=black:s=" + std::to_string(kNumberedWidth) + "x" +
              std::to_string(kNumberedHeight) + ":r=25,format=yuv420p,trim=end_frame=" +
              std::to_string(frames) + ",geq=lum='255*gt(bitand(N,pow(2,trunc(X/" +
              std::to_string(kNumberedBarWidth) + "))),0)':cb=128:cr=128"};
}

// Samples the middle row at each bar's centre, scaled from the 160-pixel layout; at width 320 bar
// 3 is read at (48+8)*320/160 = 112. A grey level between 60 and 195, or a white tenth bar, gives
// -1.
int NumberShown(const std::uint8_t* rgb, int width, int height, int stride) {
  int number = 0;
  for (int bar = 0; bar <= kNumberedBars; ++bar) {
    int x = (bar * kNumberedBarWidth + kNumberedBarWidth / 2) * width / kNumberedWidth;
    int y = height / 2;
    const std::uint8_t* pixel = rgb + static_cast<std::size_t>(y) * stride + x * 3;
    int level = (pixel[0] + pixel[1] + pixel[2]) / 3;
    if (level > 60 && level < 195) return -1;
    bool white = level >= 195;
    if (bar == kNumberedBars && white) return -1;
    if (white) number |= 1 << bar;
  }
  return number;
}

}  // namespace qs::test
