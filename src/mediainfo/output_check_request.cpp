/*
 * Writes and reads back the output-check request as text: a header line, then "tag", "video",
 * "audio" and "seconds" lines, each "name value" and each ending in a newline.
 * OutputCheckRequestText builds that text and ParseOutputCheckRequest accepts only that exact
 * shape, rejecting the whole request on any deviation. The length goes through to_chars and
 * from_chars, so it is written without the locale and reads back as the same double.
 */
#include "mediainfo/output_check_request.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace qs {
namespace {

constexpr std::string_view kHeader = "qova-output-check 1";

bool AllDigits(std::string_view text) {
  // A tag is one to 20 decimal digits, with no sign, space or other character.
  if (text.empty() || text.size() > 20) return false;
  for (const char ch : text) {
    if (ch < '0' || ch > '9') return false;
  }
  return true;
}

std::optional<bool> Flag(std::string_view text) {
  // Only exactly "1" or "0" count; "true", "01" or " 1" give none.
  if (text == "1") return true;
  if (text == "0") return false;
  return std::nullopt;
}

}  // namespace

std::string OutputCheckRequestText(const OutputCheckRequest& request) {
  std::string text(kHeader);
  text += "\ntag " + request.writer_tag;
  text += std::string("\nvideo ") + (request.expected.video ? "1" : "0");
  text += std::string("\naudio ") + (request.expected.audio ? "1" : "0");
  // An unknown length still writes the space, leaving "seconds " with an empty value, which the
  // parser reads back as no length.
  text += "\nseconds ";
  if (request.expected.seconds) {
    char buffer[64];
    // With no format given, to_chars writes the shortest text that reads back to the same double,
    // for example 60.0 as "60".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, *request.expected.seconds);
    text.append(buffer, result.ptr);
  }
  text += '\n';
  return text;
}

std::optional<OutputCheckRequest> ParseOutputCheckRequest(std::string_view text) {
  // Each line "name value"; all four, in this order, and nothing else.
  const std::string_view names[] = {"tag", "video", "audio", "seconds"};
  std::string_view values[4];
  std::size_t start = text.find('\n');
  // The header must be the whole first line.
  if (start == std::string_view::npos || text.substr(0, start) != kHeader) return std::nullopt;
  ++start;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) return std::nullopt;  // cut short
    const std::string_view line = text.substr(start, end - start);
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos || line.substr(0, space) != names[i]) return std::nullopt;
    values[i] = line.substr(space + 1);
    start = end + 1;
  }
  // Any text after the fourth line's newline rejects the request.
  if (start != text.size()) return std::nullopt;

  OutputCheckRequest request;
  const std::optional<bool> video = Flag(values[1]);
  const std::optional<bool> audio = Flag(values[2]);
  if (!AllDigits(values[0]) || !video || !audio) return std::nullopt;
  request.writer_tag = std::string(values[0]);
  request.expected.video = *video;
  request.expected.audio = *audio;
  if (!values[3].empty()) {
    double seconds = 0;
    const std::string_view s = values[3];
    const auto result = std::from_chars(s.data(), s.data() + s.size(), seconds);
    // The whole value must be read ("12.5s" fails); "inf" and "nan" parse but fail isfinite, and
    // "-1" parses but fails the sign test.
    if (result.ec != std::errc() || result.ptr != s.data() + s.size() || !std::isfinite(seconds) ||
        seconds < 0) {
      return std::nullopt;
    }
    request.expected.seconds = seconds;
  }
  return request;
}

}  // namespace qs
