/*
 * Holds the shared text helpers. Trimming and case folding work byte by byte and touch only ASCII.
 * Number parsing uses std::from_chars, and any leftover character, an empty text or a lone '+'
 * gives an empty result.
 */
#include "shared/text.h"

#include <charconv>
#include <clocale>
#include <cstdlib>

namespace qs {

std::string Trim(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  return std::string(text.substr(begin, end - begin));
}

std::string FirstWord(std::string_view text) {
  // Appending two blanks guarantees a blank to stop at.
  std::string padded(text);
  padded += "  ";
  // "320 x 240" finds its blank at 3, takes "320 " and trims it to "320". For "" the padding puts
  // a blank at 0, and the result is empty.
  return Trim(std::string_view(padded).substr(0, padded.find(' ') + 1));
}

std::optional<std::int64_t> ParseInt64(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  // from_chars accepts '-' but not '+', so a leading plus is stepped over here. "+" alone then
  // leaves nothing and is refused.
  if (*first == '+') ++first;
  if (first == last) return std::nullopt;
  std::int64_t value = 0;
  auto [ptr, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || ptr != last) return std::nullopt;
  return value;
}

std::optional<std::int32_t> ParseInt32(std::string_view text) {
  auto value = ParseInt64(text);
  // Out-of-range values fail rather than wrap: "3000000000" parses as int64 but is refused here.
  if (!value || *value < INT32_MIN || *value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(*value);
}

std::optional<double> ParseDecimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (*first == '+') ++first;
  if (first == last) return std::nullopt;
  double value = 0;
  // from_chars is locale independent and never reads past `last`.
  auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::fixed);
  if (ec != std::errc() || ptr != last) return std::nullopt;
  return value;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && AsciiLower(a) == AsciiLower(b);
}

}  // namespace qs
