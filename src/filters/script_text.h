// How values are written into a generated script.
#pragma once

#include <string>
#include <string_view>

#include "filters/filter.h"

namespace qs {

// A script string literal holding `text` unchanged: "text", or """text"""
// when the text holds a double quote (a triple-quoted string may hold
// single double quotes).
std::string ScriptString(std::string_view text);

// Why `text` cannot be written as a script string, or empty when it can.
// A line break would end the statement and let the rest of the text become
// script code; a text with a double quote that also holds three in a row or
// ends in one cannot be delimited at all.
std::string ScriptTextProblem(std::string_view text);

// The first text of a member (a path, the logo text, the font name) that
// cannot be written as a script string ("logo_text cannot be written into a
// script: <reason>"); empty when all can.
std::string FilterTextProblem(const cl_Filter& filter);

// "$RRGGBB" with upper-case hex digits.
std::string ScriptColor(ColorRef color);

}  // namespace qs
