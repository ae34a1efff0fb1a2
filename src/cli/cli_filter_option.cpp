/*
 * Turns --filter texts of the form KIND:FIELD=VALUE,... into filters for a file. ParseFilterSpec
 * finds the kind by name, SplitFields cuts the rest into field and value pairs, and Store checks
 * each value and writes it through the field's member reference, with CheckNumber for numbers and
 * ParseHexColor for colours. Each error comes back as a text that quotes the whole spec.
 * ApplyFilterSpecs parses every spec before it appends any, and ValidateFilterSpecs runs the same
 * parse against a file with no analysis to check the texts before a run.
 */
#include "cli/cli_filter_option.h"

#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "filters/script_text.h"
#include "shared/text.h"

namespace qs::cli {
namespace {

// One parsed pair: the field's entry in the kind's table and its raw value text, which is not
// checked yet.
struct FieldValue {
  const FilterFieldInfo* field;
  std::string value;
};

// Comma-separated names of all filter kinds, for error texts.
std::string KnownKinds() {
  std::string names;
  for (const FilterKindInfo& info : FilterKinds()) {
    if (!names.empty()) names += ", ";
    names += info.name;
  }
  return names;
}

// For error texts: the kind's field names, or a note that it takes none.
std::string KnownFields(const FilterKindInfo& kind) {
  if (kind.fields.empty()) return std::string(kind.name) + " takes no fields";
  std::string names;
  for (const FilterFieldInfo& field : kind.fields) {
    if (!names.empty()) names += ", ";
    names += field.name;
  }
  return "expected " + names;
}

// Splits "FIELD=VALUE,FIELD=VALUE" into pairs; returns an error text or empty.
std::string SplitFields(std::string_view text, const FilterKindInfo& kind,
                        std::vector<FieldValue>& out) {
  if (text.empty()) return "nothing after ':' (" + KnownFields(kind) + ")";
  std::size_t pos = 0;
  while (true) {
    std::size_t equals = text.find('=', pos);
    std::size_t comma = text.find(',', pos);
    // No '=' before the next comma (or no '=' at all) means the item at pos has no value; e.g.
    // "width,height=5" stops at "width" with "field 'width' has no '=VALUE'".
    if (equals == std::string_view::npos || (comma != std::string_view::npos && comma < equals)) {
      std::string_view item =
          text.substr(pos, comma == std::string_view::npos ? text.npos : comma - pos);
      if (item.empty()) return "empty field (" + KnownFields(kind) + ")";
      return "field '" + std::string(item) + "' has no '=VALUE'";
    }
    std::string name(text.substr(pos, equals - pos));
    const FilterFieldInfo* field = FindField(kind, name);
    if (!field)
      return "unknown field '" + name + "' for " + std::string(kind.name) + " (" +
             KnownFields(kind) + ")";
    // Duplicates are found by comparing table entries, so a field given twice is refused wherever
    // its second copy stands.
    for (const FieldValue& seen : out)
      if (seen.field == field) return "field '" + name + "' is given twice";

    std::string value;
    pos = equals + 1;
    // A value that starts with a double quote may hold commas; inside it only backslash-quote and
    // backslash-backslash are escapes, e.g. text="a,\"b" gives a,"b.
    if (pos < text.size() && text[pos] == '"') {
      ++pos;
      bool closed = false;
      while (pos < text.size()) {
        char c = text[pos++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c == '\\') {
          if (pos < text.size() && (text[pos] == '"' || text[pos] == '\\')) {
            value += text[pos++];
            continue;
          }
          return "the value of " + name + " holds a backslash that is not \\\" or \\\\";
        }
        value += c;
      }
      if (!closed) return "the value of " + name + " has no closing double quote";
      // After the closing quote only a comma or the end of the text may follow.
      if (pos < text.size() && text[pos] != ',')
        return "the quoted value of " + name + " is followed by '" + std::string(text.substr(pos)) +
               "' instead of ','";
    } else {
      // An unquoted value runs to the next comma, so it cannot hold one; an empty value passes
      // here and is left to Store.
      std::size_t end = text.find(',', pos);
      value = std::string(text.substr(pos, end == std::string_view::npos ? text.npos : end - pos));
      pos = end == std::string_view::npos ? text.size() : end;
    }
    out.push_back({field, std::move(value)});
    // The end of the text after a value ends the list; a trailing comma is an error, not an empty
    // last field.
    if (pos >= text.size()) return {};
    ++pos;  // the comma
    if (pos >= text.size()) return "empty field after the last ','";
  }
}

std::optional<ColorRef> ParseHexColor(std::string_view text) {
  // Exactly six hex digits in either case, with no prefix; e.g. "FF8000" gives red 255, green 128,
  // blue 0.
  if (text.size() != 6) return std::nullopt;
  std::uint32_t rgb = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return std::nullopt;
    rgb = rgb * 16 + static_cast<std::uint32_t>(digit);
  }
  return MakeColorRef((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// A whole number within the field's range or set; an error text otherwise.
std::string CheckNumber(const FilterFieldInfo& field, const std::string& value,
                        std::int64_t& number) {
  std::optional<std::int64_t> parsed = ParseInt64(value);
  if (!parsed) return std::string(field.name) + " '" + value + "' is not a whole number";
  number = *parsed;
  // A field with an allowed set is checked against that set only; its min and max are not used
  // then.
  if (!field.allowed.empty()) {
    std::string set;
    for (std::int64_t allowed : field.allowed) {
      if (allowed == number) return {};
      set += (set.empty() ? "" : ", ") + std::to_string(allowed);
    }
    return std::string(field.name) + " " + value + " is not one of " + set;
  }
  // Both bounds are inclusive.
  if (number < field.min || number > field.max)
    return std::string(field.name) + " " + value + " is out of range " + std::to_string(field.min) +
           ".." + std::to_string(field.max);
  return {};
}

// Made absolute against the current directory and normalized; an empty path, or one that fails, is
// kept as given.
std::string AbsolutePath(const std::string& path) {
  if (path.empty()) return path;
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  return ec ? path : absolute.lexically_normal().string();
}

// Stores one value into the filter; returns an error text or empty.
std::string Store(const FilterFieldInfo& field, const std::string& value, cl_Filter& filter) {
  // Dispatches on the kind of member the field refers to: text, flag, colour, font part, or else a
  // number set through SetFieldNumber.
  return std::visit(
      [&](auto ref) -> std::string {
        using Ref = decltype(ref);
        if constexpr (std::is_same_v<Ref, std::string cl_Filter::*>) {
          std::string text = value;
          // The logo window trims its two texts; the file choices give full paths.
          if (ref == &cl_Filter::logo_text || ref == &cl_Filter::picture_file) text = Trim(text);
          if (ref == &cl_Filter::picture_file || ref == &cl_Filter::subtitle_file)
            text = AbsolutePath(text);
          filter.*ref = std::move(text);
          return {};
        } else if constexpr (std::is_same_v<Ref, bool cl_Filter::*>) {
          // Flags take only the exact texts 0 and 1.
          if (value != "0" && value != "1")
            return std::string(field.name) + " '" + value + "' is not 0 or 1";
          filter.*ref = value == "1";
          return {};
        } else if constexpr (std::is_same_v<Ref, ColorRef cl_Filter::*>) {
          std::optional<ColorRef> color = ParseHexColor(value);
          if (!color) return std::string(field.name) + " '" + value + "' is not an RRGGBB colour";
          filter.*ref = *color;
          return {};
        } else if constexpr (std::is_same_v<Ref, FontPart>) {
          // A blank font name is refused but a valid one is stored untrimmed; any part other than
          // name and colour is read as a size in points.
          if (ref == FontPart::kName) {
            if (Trim(value).empty()) return "font_name is empty";
            filter.font.name = value;
            return {};
          }
          if (ref == FontPart::kColor) {
            std::optional<ColorRef> color = ParseHexColor(value);
            if (!color) return std::string(field.name) + " '" + value + "' is not an RRGGBB colour";
            filter.font.color = *color;
            return {};
          }
          std::int64_t points = 0;
          if (std::string error = CheckNumber(field, value, points); !error.empty()) return error;
          // The point size, checked against the field's range first, is stored as the height
          // FontHeightFromPoints gives for it.
          filter.font.height = FontHeightFromPoints(static_cast<std::int32_t>(points));
          return {};
        } else {
          std::int64_t number = 0;
          if (std::string error = CheckNumber(field, value, number); !error.empty()) return error;
          SetFieldNumber(filter, field.ref, number);
          return {};
        }
      },
      field.ref);
}

}  // namespace

// On any problem fail clears the filter and sets the error text, so the caller gets no filter at
// all.
ParsedFilter ParseFilterSpec(std::string_view spec, const cl_File& file) {
  ParsedFilter result;
  auto fail = [&](const std::string& problem) {
    result.filter.reset();
    result.error = "--filter '" + std::string(spec) + "': " + problem;
    return std::move(result);
  };

  // Without ':' the whole spec is the kind name and no fields are read, which leaves the dialog
  // defaults.
  std::size_t colon = spec.find(':');
  std::string_view kind_name = spec.substr(0, colon);
  const FilterKindInfo* kind = FindKindByName(kind_name);
  if (!kind)
    return fail(kind_name.empty() ? "no kind (expected " + KnownKinds() + ")"
                                  : "unknown kind '" + std::string(kind_name) + "' (expected " +
                                        KnownKinds() + ")");

  std::vector<FieldValue> values;
  if (colon != std::string_view::npos) {
    if (std::string error = SplitFields(spec.substr(colon + 1), *kind, values); !error.empty())
      return fail(error);
  }

  // Fields are split before the filter is made, so a syntax error never builds one.
  result.filter = MakeFilterWithDialogDefaults(kind->kind);
  cl_Filter& filter = *result.filter;
  // An edit filter first spans every frame of the file with step 1, and only the fields given
  // narrow it.
  if (kind->kind == FilterKind::kEdit) {
    filter.frame_step = 1;
    filter.begin_frame = 0;
    filter.end_frame = FrameCount(file);
  }
  for (const FieldValue& item : values)
    if (std::string error = Store(*item.field, item.value, filter); !error.empty())
      return fail(error);

  // Checked after all fields are stored, since subtitle_file may stand anywhere in the list.
  if (kind->kind == FilterKind::kSubtitle && filter.subtitle_file.empty())
    return fail("subtitle needs subtitle_file=PATH");
  // Texts the script could not carry are refused now, before any conversion.
  if (std::string problem = FilterTextProblem(filter); !problem.empty()) return fail(problem);

  filter.is_new = 1;
  filter.description = ComposeDescription(filter);
  return result;
}

// All specs are parsed before any is appended, so the first bad spec returns its error and leaves
// the file's filters unchanged.
bool ApplyFilterSpecs(const std::vector<std::string>& specs, cl_File& file, std::string& error) {
  std::vector<std::unique_ptr<cl_Filter>> parsed;
  for (const std::string& spec : specs) {
    ParsedFilter one = ParseFilterSpec(spec, file);
    if (!one) {
      error = one.error;
      return false;
    }
    parsed.push_back(std::move(one.filter));
  }
  for (auto& filter : parsed) AppendFilter(file, std::move(filter));
  return true;
}

std::string ValidateFilterSpecs(const std::vector<std::string>& specs) {
  // Parses each spec against a file with no analysis, so only the texts are checked; returns the
  // first error, or empty when all parse.
  cl_File no_analysis;
  for (const std::string& spec : specs)
    if (ParsedFilter one = ParseFilterSpec(spec, no_analysis); !one) return one.error;
  return {};
}

}  // namespace qs::cli
