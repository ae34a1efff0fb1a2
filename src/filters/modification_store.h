// The modifications of the listed files, kept across restarts in a file of
// their own beside settings.xml (whose form stays as it is).
//
// The text form, one record per line, fields separated by blanks:
//   qova-strandel-modifications 1
//   file <path>
//   filter kind=<code> <field>=<value> ...
// Values are written byte for byte except '%', '=', control bytes, blanks
// and bytes from 0x7F, which are written as %XX; so paths that are not
// UTF-8 come back unchanged. Every field of a member is written. A reader
// of this outside text survives anything: unknown fields are ignored, a
// line it cannot read is left out, never a crash.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "filters/filter.h"

namespace qs {

struct FileModifications {
  std::string file_name;
  std::vector<cl_Filter> filters;  // in application order

  bool operator==(const FileModifications&) const = default;
};

std::string WriteModificationsText(const std::vector<FileModifications>& files);
std::vector<FileModifications> ReadModificationsText(std::string_view text);

// The file's place: beside the settings file at `settings_path`.
std::string ModificationsPathBeside(const std::string& settings_path);

}  // namespace qs
