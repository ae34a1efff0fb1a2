// Escaping of texts placed inside an FFmpeg filter graph. A value inside a
// filter option passes two parsers: the option parser (key=value, ":"
// separated) and then the graph parser ("," ";" "[" "]" separated). Each
// level takes a backslash as "the next character is literal".
#pragma once

#include <string>

namespace qs::avs {

// One level: backslash before every character in `special` and before
// blanks (which either parser would trim at the ends of a value).
std::string EscapeLevel(const std::string& text, const std::string& special);

// A value (file name, text) for a filter option in a graph given to
// -filter_complex: both levels applied.
std::string EscapeFilterValue(const std::string& text);

}  // namespace qs::avs
