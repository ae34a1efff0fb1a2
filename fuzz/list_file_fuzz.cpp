// List-file reader: any text splits without a crash, and a list written from
// the lines reads back unchanged.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "filelist/list_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto lines =
      qs::SplitListLines(std::string_view(reinterpret_cast<const char*>(data), size));
  // A byte-order mark at the start is not part of a path, so a first path
  // that starts with one cannot come back as it was.
  if (!lines.empty() && lines.front().rfind("\xEF\xBB\xBF", 0) == 0) return 0;
  if (qs::SplitListLines(qs::FormatFileList(lines)) != lines) std::abort();
  return 0;
}
