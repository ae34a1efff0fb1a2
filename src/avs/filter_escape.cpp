/*
 * Backslash-escapes text for FFmpeg filter graphs. EscapeFilterValue applies the option level
 * first, so the graph level also escapes those backslashes: "a:b" becomes "a\\:b".
 */
#include "avs/filter_escape.h"

namespace qs::avs {

std::string EscapeLevel(const std::string& text, const std::string& special) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char c : text) {
    if (special.find(c) != std::string::npos || c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      out += '\\';
    }
    out += c;
  }
  return out;
}

std::string EscapeFilterValue(const std::string& text) {
  return EscapeLevel(EscapeLevel(text, "\\':"), "\\'[],;");
}

}  // namespace qs::avs
