// Times SettingsToText and ReadSettingsText on large settings values.
// Usage: qs_presets_settings_bench [presets] [files]   (default 2000 20000)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "presets/settings_file.h"

namespace {

// Fractional milliseconds, so that 1500 microseconds gives 1.5.
double Milliseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
  // A negative count runs no loop, and the final comparison then fails, because the count
  // converted to size_t is far larger than 0.
  const long presets = argc > 1 ? std::atol(argv[1]) : 2000;
  const long files = argc > 2 ? std::atol(argv[2]) : 20000;

  qs::Settings settings;
  for (long i = 0; i < presets; ++i) {
    qs::cl_Conv_Preset preset;
    // The '&' gives the writer, in every name, a character that XML text must escape.
    preset.name = "Preset & number " + std::to_string(i);
    // Cycles through the codes 0 to 11.
    preset.format = static_cast<qs::OutputFormatCode>(i % 12);
    preset.mp4.video_codec = "MPEG 4 H264";
    preset.mp4.width = 640;
    preset.mp4.height = 480;
    preset.dv.audio_bitrate = static_cast<std::int32_t>(i);
    settings.presets.Append(preset);
  }
  // Paths spread over 97 folders; the flag is false for every third file (j = 0, 3, 6, ...).
  for (long j = 0; j < files; ++j)
    settings.files.push_back(
        {"/videos/folder " + std::to_string(j % 97) + "/clip " + std::to_string(j) + ".avi",
         j % 3 != 0});

  const int rounds = 5;
  std::string text;
  auto start = std::chrono::steady_clock::now();
  // The text from the last round is the one read back below.
  for (int r = 0; r < rounds; ++r) text = qs::SettingsToText(settings);
  const double write_ms = Milliseconds(std::chrono::steady_clock::now() - start) / rounds;

  std::size_t loaded_presets = 0;
  start = std::chrono::steady_clock::now();
  // Each round reads into a fresh Settings, so nothing builds up between rounds.
  for (int r = 0; r < rounds; ++r) {
    qs::Settings back;
    qs::ReadSettingsText(text, back);
    loaded_presets = back.presets.size();
  }
  const double read_ms = Milliseconds(std::chrono::steady_clock::now() - start) / rounds;

  std::printf("presets %ld, files %ld, text %.1f MiB\n", presets, files,
              static_cast<double>(text.size()) / (1024.0 * 1024.0));
  std::printf("write: %.1f ms   read: %.1f ms   (%zu presets read back)\n", write_ms, read_ms,
              loaded_presets);
  // Exit 0 only when as many presets come back as were written, e.g. 2000 of 2000.
  return loaded_presets == static_cast<std::size_t>(presets) ? 0 : 1;
}
