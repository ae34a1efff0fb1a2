/*
 * Turns filter values into script text: strings are wrapped in single or triple double quotes,
 * texts that no quoting can hold are reported with a reason, and colours become hex literals.
 * FilterTextProblem runs ScriptTextProblem over a kind's text fields, so a caller can refuse a
 * filter before ScriptString writes it.
 */
#include "filters/script_text.h"

namespace qs {

std::string ScriptString(std::string_view text) {
  // Plain quotes when the text has no double quote ("a b" stays "a b" inside "…"); any double
  // quote switches to triple quotes.
  const char* quote = text.find('"') == std::string_view::npos ? "\"" : "\"\"\"";
  std::string out = quote;
  out += text;
  out += quote;
  return out;
}

std::string ScriptTextProblem(std::string_view text) {
  if (text.find_first_of("\r\n") != std::string_view::npos) return "it holds a line break";
  // back() is reached only once a quote was found, so the text is never empty here.
  if (text.find('"') != std::string_view::npos &&
      (text.find("\"\"\"") != std::string_view::npos || text.back() == '"'))
    return "it holds three double quotes in a row or ends in a double quote";
  return {};
}

std::string FilterTextProblem(const cl_Filter& filter) {
  for (const FilterFieldInfo& field : KindInfo(filter.kind).fields) {
    const std::string* text = nullptr;
    // Only string members and the font-name part are text; every other field ref is skipped.
    if (auto* member = std::get_if<std::string cl_Filter::*>(&field.ref))
      text = &(filter.*(*member));
    else if (auto* part = std::get_if<FontPart>(&field.ref); part && *part == FontPart::kName)
      text = &filter.font.name;
    if (!text) continue;
    if (std::string problem = ScriptTextProblem(*text); !problem.empty())
      return std::string(field.name) + " cannot be written into a script: " + problem;
  }
  return {};
}

std::string ScriptColor(ColorRef color) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "$";
  // The low byte is written first: 0x0000FF gives "$FF0000".
  for (int shift : {0, 8, 16}) {
    unsigned component = (color >> shift) & 0xFF;
    out += kHex[component >> 4];
    out += kHex[component & 0xF];
  }
  return out;
}

}  // namespace qs
