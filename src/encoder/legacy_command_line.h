// The command line the conversion engine gives the encoder front: the
// builder's token list, one argv item per token, in the old encoder's
// option language.
//
//   -i <script> [-f F] [-vcodec V] [-acodec A] [-b kbit/s] [-r rate]
//   [-aspect A] [-ab kbit/s] [-ar Hz] [-ac n] [-crf n] [-preset speed]
//   [-depth bits] [-target T] <target>
//
// -crf, -preset and -depth come from the formats added after the first
// twelve: a constant quality (the encoder's rate factor), a speed preset by
// its common name ("medium"), and the picture's bits per sample (8 or 10).
//
// The target is always the last item, so a file name that begins with a dash
// is still a file name. Bit rates are kbit/s, as the old encoder read them.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qs::encoder {

struct LegacyCommand {
  std::string script_path;                // after -i
  std::string format;                     // -f, empty when not given
  std::string video_codec;                // -vcodec, old encoder name ("h264", "rv20", ...)
  std::string audio_codec;                // -acodec, old encoder name ("mp3", "amr_nb", ...)
  std::optional<int> video_bitrate_kbps;  // -b
  std::string frame_rate;                 // -r, the text as given ("23.976")
  std::string aspect;                     // -aspect, the text as given ("16:9")
  std::optional<int> audio_bitrate_kbps;  // -ab
  std::optional<int> sample_rate;         // -ar, Hz
  std::optional<int> channels;            // -ac
  std::optional<int> quality;             // -crf, 0 to 63
  std::string speed;                      // -preset, one of kSpeedNames
  std::optional<int> depth;               // -depth, 8 or 10
  std::string target_preset;              // -target ("pal-dvd", ...)
  std::string target_path;                // the last item
};

// The speed presets -preset takes, fastest first.
inline constexpr const char* kSpeedNames[] = {
    "ultrafast", "superfast", "veryfast", "faster", "fast", "medium", "slow", "slower", "veryslow"};

// Parses the items after the program name. On failure returns false with one
// line in `error` saying which item is wrong.
bool ParseLegacyCommandLine(const std::vector<std::string>& args, LegacyCommand& command,
                            std::string& error);

// A path item may arrive still wrapped in the double quotes of the rendered
// command line; one surrounding pair is removed.
std::string StripOneQuotePair(const std::string& item);

}  // namespace qs::encoder
