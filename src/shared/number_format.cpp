/*
 * Rounds doubles to 64-bit integers and writes them as decimal text that does not depend on the
 * locale. Each formatter goes through std::to_chars and answers "0" when it reports an error.
 * FormatGeneral then reshapes the scientific output into fixed or E notation.
 */
#include "shared/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace qs {

std::int64_t RoundHalfEven(double value) {
  if (std::isnan(value)) return 0;
  // This constant is 2^63 as a double; at or past it the cast would overflow, so the result
  // saturates.
  if (value >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (value <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  double floor_value = std::floor(value);
  double diff = value - floor_value;
  auto result = static_cast<std::int64_t>(floor_value);
  // -2.5 gives floor -3 and diff 0.5; -3 is odd (remainder -1), so the result is -2.
  if (diff > 0.5) return result + 1;
  if (diff < 0.5) return result;
  return (result % 2 == 0) ? result : result + 1;
}

std::string FormatGeneral(double value, int significant_digits, char decimal_separator) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  if (significant_digits < 1) significant_digits = 1;
  if (significant_digits > 17) significant_digits = 17;
  if (value == 0) return "0";

  // Scientific form rounded to the requested digits (halves as the binary
  // value lies); to_chars never looks at the C locale, unlike printf.
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value,
                                 std::chars_format::scientific, significant_digits - 1);
  if (ec != std::errc()) return "0";
  std::string text(buffer, end);
  bool negative = text[0] == '-';
  if (negative) text.erase(0, 1);
  std::size_t e_pos = text.find('e');
  int exponent = std::atoi(text.c_str() + e_pos + 1);
  std::string digits;
  for (std::size_t i = 0; i < e_pos; ++i)
    if (text[i] != '.') digits += text[i];
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out = negative ? "-" : "";
  bool scientific = exponent >= significant_digits || std::fabs(value) < 0.00001;
  if (scientific) {
    out += digits[0];
    if (digits.size() > 1) {
      out += decimal_separator;
      out += digits.substr(1);
    }
    out += 'E';
    out += exponent < 0 ? '-' : '+';
    out += std::to_string(std::abs(exponent));
  } else if (exponent < 0) {
    out += '0';
    out += decimal_separator;
    out += std::string(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
  } else {
    auto integer_digits = static_cast<std::size_t>(exponent + 1);
    if (digits.size() <= integer_digits) {
      // 1200 at 5 digits leaves digits "12" with exponent 3, padded with two zeros to "1200".
      out += digits + std::string(integer_digits - digits.size(), '0');
    } else {
      out += digits.substr(0, integer_digits);
      out += decimal_separator;
      out += digits.substr(integer_digits);
    }
  }
  return out;
}

std::string FormatFixed(double value, int decimals) {
  char buffer[400];
  // When the text does not fit in the 400 bytes, "0" is returned.
  auto [ptr, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  if (ec != std::errc()) return "0";
  return std::string(buffer, ptr);
}

std::string FormatShortest(double value) {
  char buffer[64];
  auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (ec != std::errc()) return "0";
  return std::string(buffer, ptr);
}

}  // namespace qs
