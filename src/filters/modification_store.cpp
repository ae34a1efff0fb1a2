/*
 * Turns per-file lists of filter records into line-based text and reads them back. The text is a
 * header line, then a "file" line per file followed by "filter kind=N name=value ..." lines for
 * its members. One table, kFields, maps each stored name to a member pointer: filter members
 * directly, and font members through the record's font. The two colours are written separately.
 * Reading skips names it does not know and drops any filter line it cannot parse. A wrong header
 * yields no files at all.
 */
#include "filters/modification_store.h"

#include <cstdio>
#include <optional>
#include <type_traits>
#include <variant>

#include "shared/text.h"

namespace qs {
namespace {

// Must match the first line exactly, once a trailing carriage return is removed, or nothing is
// read.
constexpr std::string_view kHeader = "qova-strandel-modifications 1";

using Member = std::variant<std::int32_t cl_Filter::*, std::int64_t cl_Filter::*, bool cl_Filter::*,
                            std::string cl_Filter::*, std::int32_t LogoFont::*, bool LogoFont::*,
                            std::string LogoFont::*>;

struct StoredField {
  std::string_view name;
  Member member;
};

// Every field of the record but the kind, which is written first. Colours
// are 32-bit values kept in their own members; they are listed apart.
const StoredField kFields[] = {
    {"description", &cl_Filter::description},
    {"is_new", &cl_Filter::is_new},
    {"picture_file", &cl_Filter::picture_file},
    {"logo_text", &cl_Filter::logo_text},
    {"top", &cl_Filter::top},
    {"left", &cl_Filter::left},
    {"opacity", &cl_Filter::opacity},
    {"is_picture", &cl_Filter::is_picture},
    {"font_name", &LogoFont::name},
    {"font_height", &LogoFont::height},
    {"font_charset", &LogoFont::charset},
    {"font_orientation", &LogoFont::orientation},
    {"font_pitch", &LogoFont::pitch},
    {"font_bold", &LogoFont::bold},
    {"font_italic", &LogoFont::italic},
    {"font_underline", &LogoFont::underline},
    {"font_strike_out", &LogoFont::strike_out},
    {"threshold", &cl_Filter::threshold},
    {"strength", &cl_Filter::strength},
    {"level", &cl_Filter::level},
    {"begin_frame", &cl_Filter::begin_frame},
    {"end_frame", &cl_Filter::end_frame},
    {"frame_step", &cl_Filter::frame_step},
    {"crop_top", &cl_Filter::crop_top},
    {"crop_bottom", &cl_Filter::crop_bottom},
    {"crop_left", &cl_Filter::crop_left},
    {"crop_right", &cl_Filter::crop_right},
    {"subtitle_file", &cl_Filter::subtitle_file},
    {"vertical", &cl_Filter::vertical},
    {"horizontal", &cl_Filter::horizontal},
    {"fade_in", &cl_Filter::fade_in},
    {"fade_out", &cl_Filter::fade_out},
    {"fade_in_frames", &cl_Filter::fade_in_frames},
    {"fade_out_frames", &cl_Filter::fade_out_frames},
    {"angle", &cl_Filter::angle},
    {"bottom", &cl_Filter::bottom},
    {"right", &cl_Filter::right},
};

// Percent-encodes every byte at or below space, at or above 0x7F, plus '%' and '='. This keeps
// each value a single space-free word on one line. E.g. "a b=c" becomes "a%20b%3Dc", and an empty
// text writes nothing after the '='.
std::string Escaped(std::string_view value) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7F || c == '%' || c == '=') {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

// Accepts lower- or upper-case hex digits and copies every other byte as it is. A '%' without two
// hex digits after it rejects the whole value.
std::optional<std::string> Unescaped(std::string_view value) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '%') {
      out += value[i];
      continue;
    }
    if (i + 2 >= value.size()) return std::nullopt;
    const int high = hex(value[i + 1]);
    const int low = hex(value[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

// Splits on single spaces only; runs of spaces produce no empty words, and tabs are not
// separators.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t end = line.find(' ', at);
    const std::size_t stop = end == std::string_view::npos ? line.size() : end;
    if (stop > at) words.push_back(line.substr(at, stop - at));
    at = stop + 1;
  }
  return words;
}

// The class a member pointer belongs to.
template <class Pointer>
struct OwnerOf;
template <class Value, class Owner>
struct OwnerOf<Value Owner::*> {
  using type = Owner;
};

// The field a member pointer names in `filter` (a font member in its font).
template <class Filter, class Pointer>
auto& FieldOf(Filter& filter, Pointer pointer) {
  // Font members live in the record's `font`, so they are reached through it; every other member
  // is read from the record itself.
  if constexpr (std::is_same_v<typename OwnerOf<Pointer>::type, LogoFont>) {
    return filter.font.*pointer;
  } else {
    return filter.*pointer;
  }
}

// Texts are escaped, booleans written as 0 or 1, and every other number in decimal.
std::string ValueText(const cl_Filter& filter, const Member& member) {
  return std::visit(
      [&](auto pointer) -> std::string {
        const auto& value = FieldOf(filter, pointer);
        using Value = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<Value, std::string>) {
          return Escaped(value);
        } else if constexpr (std::is_same_v<Value, bool>) {
          return value ? "1" : "0";
        } else {
          return std::to_string(value);
        }
      },
      member);
}

// False when the value does not fit the field.
bool SetValue(cl_Filter& filter, const Member& member, std::string_view text) {
  // Booleans accept only "0" or "1". 64-bit members parse as 64-bit. The final branch serves every
  // 32-bit member, of the record and of its font alike.
  return std::visit(
      [&](auto pointer) -> bool {
        auto& value = FieldOf(filter, pointer);
        using Value = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<Value, std::string>) {
          std::optional<std::string> unescaped = Unescaped(text);
          if (!unescaped) return false;
          value = std::move(*unescaped);
        } else if constexpr (std::is_same_v<Value, bool>) {
          if (text != "0" && text != "1") return false;
          value = text == "1";
        } else if constexpr (std::is_same_v<Value, std::int64_t>) {
          std::optional<std::int64_t> number = ParseInt64(text);
          if (!number) return false;
          value = *number;
        } else {
          std::optional<std::int32_t> number = ParseInt32(text);
          if (!number) return false;
          value = *number;
        }
        return true;
      },
      member);
}

// Colours are unsigned 32-bit; written in decimal.
bool SetColor(ColorRef& color, std::string_view text) {
  // Parsed as 64-bit so the full unsigned 32-bit range, 0 to 0xFFFFFFFF, is accepted.
  std::optional<std::int64_t> number = ParseInt64(text);
  if (!number || *number < 0 || *number > 0xFFFFFFFFLL) return false;
  color = static_cast<ColorRef>(*number);
  return true;
}

// `words[0]` is "filter", checked by the caller, and the kind must come second. Fields missing
// from the line keep cl_Filter's construction values, not MakeFilter's logo defaults, so a logo
// stored without top reads back 0, not 10.
std::optional<cl_Filter> ReadFilter(const std::vector<std::string_view>& words) {
  if (words.size() < 2 || !StartsWith(words[1], "kind=")) return std::nullopt;
  std::optional<std::int32_t> kind = ParseInt32(words[1].substr(5));
  if (!kind || *kind < 0 || *kind >= kFilterKindCount) return std::nullopt;
  cl_Filter filter;
  filter.kind = static_cast<FilterKind>(*kind);
  for (std::size_t i = 2; i < words.size(); ++i) {
    // Splits at the first '=', so "a=b=c" is the name "a" with the value "b=c". A word without '='
    // rejects the whole line.
    const std::size_t equals = words[i].find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const std::string_view name = words[i].substr(0, equals);
    const std::string_view value = words[i].substr(equals + 1);
    // A field of a later version is left out.
    for (const StoredField& field : kFields) {
      // Each name matches at most one table entry. When a name repeats on the line, the last value
      // wins.
      if (field.name == name && !SetValue(filter, field.member, value)) return std::nullopt;
    }
    if (name == "font_color" && !SetColor(filter.font.color, value)) return std::nullopt;
    if (name == "transparent_color" && !SetColor(filter.transparent_color, value))
      return std::nullopt;
  }
  return filter;
}

}  // namespace

// Every stored field is written for every member, whatever its kind, in kFields order, with the
// two colours last.
std::string WriteModificationsText(const std::vector<FileModifications>& files) {
  std::string text(kHeader);
  text += '\n';
  for (const FileModifications& file : files) {
    text += "file " + Escaped(file.file_name) + '\n';
    for (const cl_Filter& filter : file.filters) {
      text += "filter kind=" + std::to_string(static_cast<int>(filter.kind));
      for (const StoredField& field : kFields) {
        text += ' ';
        text += field.name;
        text += '=';
        text += ValueText(filter, field.member);
      }
      text += " font_color=" + std::to_string(filter.font.color);
      text += " transparent_color=" + std::to_string(filter.transparent_color);
      text += '\n';
    }
  }
  return text;
}

// Lines end at '\n', and a trailing '\r' is dropped, so CRLF text reads the same. Blank lines and
// lines with an unknown first word are skipped.
std::vector<FileModifications> ReadModificationsText(std::string_view text) {
  std::vector<FileModifications> files;
  bool header = false;
  bool in_file = false;  // a readable "file" line precedes the members
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!header) {
      if (line != kHeader) return {};  // not this file's form
      header = true;
      continue;
    }
    const std::vector<std::string_view> words = Words(line);
    if (words.empty()) continue;
    if (words[0] == "file") {
      std::optional<std::string> name =
          words.size() == 2 ? Unescaped(words[1]) : std::optional<std::string>();
      // An unreadable or empty name ends the current file, and its following filter lines are
      // skipped until the next readable file line. Repeated names make separate entries.
      in_file = name && !name->empty();
      if (in_file) files.push_back({std::move(*name), {}});
    } else if (words[0] == "filter" && in_file) {
      if (std::optional<cl_Filter> filter = ReadFilter(words)) {
        files.back().filters.push_back(std::move(*filter));
      }
    }
  }
  return files;
}

// Keeps everything up to the last '/' and appends the fixed name. E.g. "/cfg/settings.ini" gives
// "/cfg/modifications.txt", and a path with no slash gives the bare "modifications.txt".
// Backslashes are not treated as separators.
std::string ModificationsPathBeside(const std::string& settings_path) {
  const std::size_t slash = settings_path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : settings_path.substr(0, slash + 1);
  return folder + "modifications.txt";
}

}  // namespace qs
