// The settings a user can change on an FFmpeg encoder: its private options
// meant for encoding. These take the place of a compressor's own settings
// dialog; the preset editor builds a form from them.
#pragma once

#include <string>
#include <vector>

namespace qs::reencoder {

struct SettingChoice {
  std::string name;  // what to pass as the value
  std::string help;
  std::string number;  // the number it stands for, as `default_value` shows it for numeric options
};

struct CompressorSetting {
  std::string name;  // option name, e.g. "crf"
  std::string type;  // "int", "int64", "uint64", "float", "double", "bool", "string",
                     // "flags", "rational", "duration", "image_size", "pixel_format",
                     // "sample_format", "video_rate", "color", "channel_layout",
                     // "dictionary", "binary"
  std::string help;
  std::string default_value;  // as text, as the option itself prints it
  double minimum = 0;         // numeric range; meaningless for texts
  double maximum = 0;
  std::vector<SettingChoice> choices;  // named values, when the option has them
};

// The private encoding options of encoder `encoder` (FFmpeg's name, e.g.
// "libx264"), in the encoder's own order. Empty when it has none or is unknown.
std::vector<CompressorSetting> EncoderSettings(const std::string& encoder);

// True when `value` is accepted for `option` of `encoder`; otherwise false
// with FFmpeg's reason.
bool ValidateEncoderSetting(const std::string& encoder, const std::string& option,
                            const std::string& value, std::string& error);

// True when `value`, a number, lies outside the numeric range of `setting`;
// `reason` then says the range. False for texts and for values in range.
bool OutsideRange(const CompressorSetting& setting, const std::string& value, std::string& reason);

// Opens encoder `encoder` with `settings` (option, value) on a small stream
// of its kind (320 x 240 at 25 frames per second, or 44.1 kHz stereo where
// it takes them) and closes it again: a value that each option takes on
// its own but the encoder refuses when it starts (an unknown x264 preset
// name) is found here. False with the encoder's own words. An encoder that
// does not open on that stream even without the settings is not held
// against them: true then.
// Threads: any; the encoder's log lines of this thread are caught while it opens.
bool EncoderOpensWith(const std::string& encoder,
                      const std::vector<std::pair<std::string, std::string>>& settings,
                      std::string& error);

}  // namespace qs::reencoder
