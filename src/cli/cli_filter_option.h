// --filter SPEC: a modification for every FILE, written on the command line.
//
//   SPEC  = KIND | KIND ":" FIELD "=" VALUE { "," FIELD "=" VALUE }
//   KIND  = the kind's name in the filter table ("blur", "logo", "edit", ...)
//   FIELD = one of that kind's field names ("level", "logo_text", ...)
//   VALUE = text up to the next ",", or a double-quoted text in which \" is a
//           double quote and \\ a backslash (so it may hold commas)
//
// Numbers are decimal and must lie in the range of the kind's dialog;
// booleans are 0 or 1; colours are RRGGBB hex; font_size is in points. A field
// not named takes the value a new filter gets from its dialog; an edit covers
// the whole file (frame_step 1, begin_frame 0, end_frame = the frame count).
// The description is the one the dialog's OK composes.
//
// Used by the conversion commands for every FILE, in the order the specs
// were given, through the same list operations as the window.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "filters/file.h"

namespace qs::cli {

struct ParsedFilter {
  std::unique_ptr<cl_Filter> filter;  // null on error
  std::string error;  // names the bad part: "--filter 'blur:level=11': level 11 is ..."
  explicit operator bool() const { return filter != nullptr; }
};

// Parses one SPEC for `file` (its frame count sets an edit's default end).
// Relative picture and subtitle paths are made absolute.
ParsedFilter ParseFilterSpec(std::string_view spec, const cl_File& file);

// Parses every spec for `file` and, only when all are good, adds them in
// order (a second edit updates the first). False, with the first spec's
// error and `file` unchanged, otherwise.
bool ApplyFilterSpecs(const std::vector<std::string>& specs, cl_File& file, std::string& error);

// The first error of the specs, checked as for a file without analysis;
// empty when all are good.
std::string ValidateFilterSpecs(const std::vector<std::string>& specs);

}  // namespace qs::cli
