// Saved file lists: plain text, one source path per line.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qs {

// Lists larger than this are refused as unreadable rather than loaded.
inline constexpr std::size_t kMaxListFileBytes = 64u * 1024u * 1024u;

// Splits list-file text into lines. A line ends at CR, LF or the pair CR LF;
// a last line without an ending still counts, but the empty rest after the
// final line ending does not. Lines are kept exactly (no trimming), so an
// empty line in the middle yields an empty path. A UTF-8 byte-order mark at
// the very start, as some editors write one, is not part of the first path.
std::vector<std::string> SplitListLines(std::string_view text);

// Reads a list file into its lines; empty when the file cannot be read (the
// caller then leaves the list unchanged).
std::optional<std::vector<std::string>> ReadFileList(const std::string& path);

// The text of a saved list: every path followed by CR LF, nothing for an
// empty list. ReadFileList reads it back unchanged.
std::string FormatFileList(const std::vector<std::string>& sources);

// Writes FormatFileList(sources) to `path`, replacing the file. The write goes
// through a temporary file, so a failure leaves any previous file whole;
// false on failure.
bool WriteFileList(const std::string& path, const std::vector<std::string>& sources);

// The name chosen in the save dialog with the "Text files" filter: ".txt" is
// appended unless the name already ends in it (any letter case).
std::string WithTxtExtension(std::string name);

}  // namespace qs
