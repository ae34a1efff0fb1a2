/*
 * Lists the media files directly inside one folder. Each directory entry's name is lowered to
 * ASCII case and tested against the mask suffixes. The matches are then sorted without regard to
 * case, and the folder is joined to each name.
 */
#include "filelist/folder_search.h"

#include <algorithm>
#include <filesystem>

#include "shared/text.h"

namespace qs {

bool MatchesFolderSearchMask(std::string_view name) {
  // Lowering the name once lets each mask be compared as a plain suffix, since every mask is
  // written in lower case.
  std::string lower = AsciiLower(name);
  return std::any_of(kFolderSearchMasks.begin(), kFolderSearchMasks.end(),
                     [&](std::string_view mask) {
                       // Every mask is "*" followed by a literal suffix.
                       return EndsWith(lower, mask.substr(1));
                     });
}

std::vector<std::string> FindMediaFilesInFolder(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return {};
  // A failed step ends the listing early and keeps the names already found, rather than returning
  // nothing.
  for (std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    std::string name = it->path().filename().string();
    if (MatchesFolderSearchMask(name)) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    std::string la = AsciiLower(a), lb = AsciiLower(b);
    // Names that are equal apart from case fall back to their exact bytes, so the order is fixed:
    // "a.avi" and "A.avi" compare equal when lowered, and "A.avi" comes first.
    return la != lb ? la < lb : a < b;
  });

  std::string prefix = folder;
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  std::vector<std::string> paths;
  paths.reserve(names.size());
  for (const std::string& name : names) paths.push_back(prefix + name);
  return paths;
}

}  // namespace qs
