/*
 * Reads and writes plain-text file lists. Reading accepts only a regular file, loads it under a
 * byte cap and splits it into lines. Writing puts CR LF after each path and replaces the target
 * file through an atomic write.
 */
#include "filelist/list_file.h"

#include <filesystem>

#include "shared/atomic_file.h"
#include "shared/text.h"

namespace qs {

std::vector<std::string> SplitListLines(std::string_view text) {
  if (StartsWith(text, "\xEF\xBB\xBF")) text.remove_prefix(3);
  std::vector<std::string> lines;
  std::size_t begin = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '\r' && c != '\n') continue;
    lines.emplace_back(text.substr(begin, i - begin));
    // A CR directly followed by LF is one ending, and skipping the LF avoids an extra empty line:
    // "a\r\nb" gives "a","b", while "a\n\rb" gives "a","","b".
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    begin = i + 1;
  }
  if (begin < text.size()) lines.emplace_back(text.substr(begin));
  return lines;
}

std::optional<std::vector<std::string>> ReadFileList(const std::string& path) {
  // Only a regular file: opening a FIFO or a device would block or never end.
  std::error_code ec;
  // A missing path, a folder or any other non-regular file gives nullopt, the same result as a
  // read failure.
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  std::string bytes;
  if (!ReadWholeFile(path, bytes, kMaxListFileBytes)) return std::nullopt;
  return SplitListLines(bytes);
}

std::string FormatFileList(const std::vector<std::string>& sources) {
  std::string text;
  for (const std::string& source : sources) {
    text += source;
    text += "\r\n";
  }
  return text;
}

bool WriteFileList(const std::string& path, const std::vector<std::string>& sources) {
  return WriteFileAtomically(path, FormatFileList(sources));
}

std::string WithTxtExtension(std::string name) {
  // The test runs on a lowered copy, so "LIST.TXT" is kept as it is, while "list.text" becomes
  // "list.text.txt".
  if (!EndsWith(AsciiLower(name), ".txt")) name += ".txt";
  return name;
}

}  // namespace qs
