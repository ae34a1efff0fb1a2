// Small text helpers shared by every subsystem. Texts are UTF-8 std::string.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qs {

// Removes blanks and control characters (every byte <= ' ') at both ends.
std::string Trim(std::string_view text);

// The text before the first blank, trimmed: "29.976 fps" -> "29.976",
// "320 x 240" -> "320", "Original" -> "Original", "" -> "".
std::string FirstWord(std::string_view text);

// Strict decimal integer: optional sign, digits, nothing else (no blanks).
// Empty on any other text or when the value does not fit.
std::optional<std::int64_t> ParseInt64(std::string_view text);
std::optional<std::int32_t> ParseInt32(std::string_view text);

// Numbers read from outside texts fall back instead of failing.
inline std::int32_t IntOr(std::string_view text, std::int32_t fallback) {
  return ParseInt32(text).value_or(fallback);
}
inline std::int64_t Int64Or(std::string_view text, std::int64_t fallback) {
  return ParseInt64(text).value_or(fallback);
}

// Decimal number with "." as the separator, whatever the locale
// ("23.976", "-1.5", "25"). Empty when the text is not such a number.
std::optional<double> ParseDecimal(std::string_view text);

bool StartsWith(std::string_view text, std::string_view prefix);
bool EndsWith(std::string_view text, std::string_view suffix);

// ASCII-only case folding, for file masks and extensions.
std::string AsciiLower(std::string_view text);
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b);

}  // namespace qs
