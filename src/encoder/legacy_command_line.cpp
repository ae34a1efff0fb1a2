/*
 * Parses the engine's argument list into a LegacyCommand. The last item is always taken as the
 * target, and every item before it must be a known option followed by its value. A reader that
 * matches the option's type checks each value and stores it. The first bad item stops the parse
 * with a one-line message in `error`, and the fields parsed before it stay filled.
 */
#include "encoder/legacy_command_line.h"

#include "shared/text.h"

namespace qs::encoder {
namespace {

// A whole positive number for -b, -ab, -ar, -ac.
bool ReadPositive(const std::string& option, const std::string& value, const char* unit,
                  std::optional<int>& out, std::string& error) {
  // ParseInt32 gives nothing for text that is not a number, and zero and negatives are refused
  // too, so "-ar 0" fails with "a whole number of Hz greater than 0".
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
  // Both bounds are inclusive: for -crf, 0 and 63 pass and 64 fails.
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
  // Matching is exact and case-sensitive, so "Medium" is refused; the value is stored as given.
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
  // A value of only spaces is refused, but an accepted value is stored untrimmed.
  if (Trim(value).empty()) {
    error = "Empty value for " + option;
    return false;
  }
  out = value;
  return true;
}

bool IsKnownOption(const std::string& option) {
  static const char* const kKnown[] = {"-i",   "-f",      "-vcodec", "-acodec", "-b",
                                       "-r",   "-aspect", "-ab",     "-ar",     "-ac",
                                       "-crf", "-preset", "-depth",  "-target"};
  bool known = false;
  // An option listed here but not handled in ReadOption would pass and have its value dropped,
  // since ReadOption returns true for it.
  for (const char* k : kKnown) known = known || option == k;
  return known;
}

// Reads the value of a known option into `command`.
bool ReadOption(const std::string& option, const std::string& value, LegacyCommand& command,
                std::string& error) {
  if (option == "-i") {
    // The quotes are removed before the emptiness check, so an item of just two double quotes
    // counts as empty.
    command.script_path = StripOneQuotePair(value);
    return ReadText(option, command.script_path, command.script_path, error);
  }
  if (option == "-f") return ReadText(option, value, command.format, error);
  if (option == "-vcodec") return ReadText(option, value, command.video_codec, error);
  if (option == "-acodec") return ReadText(option, value, command.audio_codec, error);
  if (option == "-b") {
    return ReadPositive(option, value, "kbit/s", command.video_bitrate_kbps, error);
  }
  if (option == "-r") return ReadText(option, value, command.frame_rate, error);
  if (option == "-aspect") return ReadText(option, value, command.aspect, error);
  if (option == "-ab") {
    return ReadPositive(option, value, "kbit/s", command.audio_bitrate_kbps, error);
  }
  if (option == "-ar") return ReadPositive(option, value, "Hz", command.sample_rate, error);
  if (option == "-ac") return ReadPositive(option, value, "channels", command.channels, error);
  if (option == "-crf") return ReadInRange(option, value, 0, 63, command.quality, error);
  if (option == "-preset") return ReadSpeed(option, value, command.speed, error);
  if (option == "-depth") {
    // Only the exact texts pass, so "08" or "10 " are refused.
    if (value != "8" && value != "10") {
      error = "Invalid value \"" + value + "\" for -depth: 8 or 10 is expected";
      return false;
    }
    command.depth = value == "8" ? 8 : 10;
    return true;
  }
  if (option == "-target") return ReadText(option, value, command.target_preset, error);
  return true;
}

}  // namespace

std::string StripOneQuotePair(const std::string& item) {
  // A lone quote character (size 1) or a quote at one end only is left unchanged.
  if (item.size() >= 2 && item.front() == '"' && item.back() == '"') {
    return item.substr(1, item.size() - 2);
  }
  return item;
}

bool ParseLegacyCommandLine(const std::vector<std::string>& args, LegacyCommand& command,
                            std::string& error) {
  // Starts from defaults, so every option not given stays empty or unset.
  command = LegacyCommand{};
  if (args.empty()) {
    error = "No arguments: expected -i <script> ... <output file>";
    return false;
  }
  // The target is the last item whatever it looks like.
  command.target_path = StripOneQuotePair(args.back());
  // The options end before the target, so the target is never read as an option's value.
  const std::size_t option_end = args.size() - 1;
  bool have_script = false;

  for (std::size_t i = 0; i < option_end; ++i) {
    const std::string& option = args[i];
    // A bare value, or a lone "-", before the target is refused.
    if (option.size() < 2 || option[0] != '-') {
      error =
          "Unexpected argument \"" + option + "\": only the last argument names the output file";
      return false;
    }
    if (!IsKnownOption(option)) {
      error = "Unknown option \"" + option + "\"";
      return false;
    }
    // The value must lie before the target: for {"-i", "out"}, option_end is 1 and i + 1 is 1, so
    // the value is missing.
    if (i + 1 >= option_end) {
      error = "Missing value for " + option;
      return false;
    }
    // The increment skips over the value, so the loop resumes at the next option.
    if (!ReadOption(option, args[++i], command, error)) return false;
    // A repeated option is accepted, and its later value overwrites the earlier one.
    have_script = have_script || option == "-i";
  }

  if (!have_script) {
    error = "No input script: -i <script> is required";
    return false;
  }
  // A target of only spaces is refused here, after all options have been checked.
  if (Trim(command.target_path).empty() || args.size() < 3) {
    error = "No output file: the last argument must name it";
    return false;
  }
  return true;
}

}  // namespace qs::encoder
