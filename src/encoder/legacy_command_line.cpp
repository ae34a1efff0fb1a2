#include "encoder/legacy_command_line.h"

#include "shared/text.h"

namespace qs::encoder {
namespace {

// A whole positive number for -b, -ab, -ar, -ac.
bool ReadPositive(const std::string& option, const std::string& value, const char* unit,
                  std::optional<int>& out, std::string& error) {
  const auto number = ParseInt32(value);
  if (!number || *number <= 0) {
    error = "Invalid value \"" + value + "\" for " + option + ": a whole number of " + unit +
            " greater than 0 is expected";
    return false;
  }
  out = *number;
  return true;
}

// A whole number from `low` to `high`.
bool ReadInRange(const std::string& option, const std::string& value, int low, int high,
                 std::optional<int>& out, std::string& error) {
  const auto number = ParseInt32(value);
  if (!number || *number < low || *number > high) {
    error = "Invalid value \"" + value + "\" for " + option + ": a whole number from " +
            std::to_string(low) + " to " + std::to_string(high) + " is expected";
    return false;
  }
  out = *number;
  return true;
}

bool ReadSpeed(const std::string& option, const std::string& value, std::string& out,
               std::string& error) {
  for (const char* name : kSpeedNames) {
    if (value == name) {
      out = value;
      return true;
    }
  }
  error = "Invalid value \"" + value + "\" for " + option + ": a speed from ultrafast to " +
          "veryslow is expected";
  return false;
}

bool ReadText(const std::string& option, const std::string& value, std::string& out,
              std::string& error) {
  if (Trim(value).empty()) {
    error = "Empty value for " + option;
    return false;
  }
  out = value;
  return true;
}

}  // namespace

std::string StripOneQuotePair(const std::string& item) {
  if (item.size() >= 2 && item.front() == '"' && item.back() == '"') {
    return item.substr(1, item.size() - 2);
  }
  return item;
}

bool ParseLegacyCommandLine(const std::vector<std::string>& args, LegacyCommand& command,
                            std::string& error) {
  command = LegacyCommand{};
  if (args.empty()) {
    error = "No arguments: expected -i <script> ... <output file>";
    return false;
  }
  // The target is the last item whatever it looks like.
  command.target_path = StripOneQuotePair(args.back());
  const std::size_t option_end = args.size() - 1;
  bool have_script = false;

  for (std::size_t i = 0; i < option_end; ++i) {
    const std::string& option = args[i];
    if (option.size() < 2 || option[0] != '-') {
      error =
          "Unexpected argument \"" + option + "\": only the last argument names the output file";
      return false;
    }
    static const char* const kKnown[] = {"-i",   "-f",      "-vcodec", "-acodec", "-b",
                                         "-r",   "-aspect", "-ab",     "-ar",     "-ac",
                                         "-crf", "-preset", "-depth",  "-target"};
    bool known = false;
    for (const char* k : kKnown) known = known || option == k;
    if (!known) {
      error = "Unknown option \"" + option + "\"";
      return false;
    }
    if (i + 1 >= option_end) {
      error = "Missing value for " + option;
      return false;
    }
    const std::string& value = args[++i];
    bool ok = true;
    if (option == "-i") {
      command.script_path = StripOneQuotePair(value);
      ok = ReadText(option, command.script_path, command.script_path, error);
      have_script = ok;
    } else if (option == "-f") {
      ok = ReadText(option, value, command.format, error);
    } else if (option == "-vcodec") {
      ok = ReadText(option, value, command.video_codec, error);
    } else if (option == "-acodec") {
      ok = ReadText(option, value, command.audio_codec, error);
    } else if (option == "-b") {
      ok = ReadPositive(option, value, "kbit/s", command.video_bitrate_kbps, error);
    } else if (option == "-r") {
      ok = ReadText(option, value, command.frame_rate, error);
    } else if (option == "-aspect") {
      ok = ReadText(option, value, command.aspect, error);
    } else if (option == "-ab") {
      ok = ReadPositive(option, value, "kbit/s", command.audio_bitrate_kbps, error);
    } else if (option == "-ar") {
      ok = ReadPositive(option, value, "Hz", command.sample_rate, error);
    } else if (option == "-ac") {
      ok = ReadPositive(option, value, "channels", command.channels, error);
    } else if (option == "-crf") {
      ok = ReadInRange(option, value, 0, 63, command.quality, error);
    } else if (option == "-preset") {
      ok = ReadSpeed(option, value, command.speed, error);
    } else if (option == "-depth") {
      ok = value == "8" || value == "10";
      if (ok) {
        command.depth = value == "8" ? 8 : 10;
      } else {
        error = "Invalid value \"" + value + "\" for -depth: 8 or 10 is expected";
      }
    } else if (option == "-target") {
      ok = ReadText(option, value, command.target_preset, error);
    }
    if (!ok) return false;
  }

  if (!have_script) {
    error = "No input script: -i <script> is required";
    return false;
  }
  if (Trim(command.target_path).empty() || args.size() < 3) {
    error = "No output file: the last argument must name it";
    return false;
  }
  return true;
}

}  // namespace qs::encoder
