// Notes on source files that were read already, so that a later compile of a
// script can take a file's streams from them instead of reading the file
// again. The converter reads each job's sources in its own process (where
// the FFmpeg libraries are loaded anyway) and hands the notes to the encoder
// front, which then compiles the script without loading those libraries.
//
// A note names its file by identity (device, inode, size, modification and
// change times), so it serves only while the file is unchanged; a note that
// does not fit is ignored and the file is read as usual. The notes are one
// text file: a header line, then one line per file with tab-separated
// fields; tabs, line ends and backslashes inside a field are escaped, numbers
// are written exactly and independently of the locale. Reading never fails:
// a line that is not a whole note is skipped.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "avs/source_probe.h"

namespace qs::avs {

struct SourceIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;

  // The identity of the file at `path` now (links followed); none when it
  // cannot be read.
  static std::optional<SourceIdentity> Of(const std::string& path);
  bool operator==(const SourceIdentity&) const = default;
};

struct SourceNote {
  std::string path;  // as the converter named it; informative only
  SourceIdentity identity;
  SourceInfo info;
};

std::string SourceNotesText(const std::vector<SourceNote>& notes);
std::vector<SourceNote> ParseSourceNotes(std::string_view text);

// The note for the file at `path` as it is now, or null.
const SourceNote* FindSourceNote(const std::vector<SourceNote>& notes, const std::string& path);

}  // namespace qs::avs
