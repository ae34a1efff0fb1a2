// The "Add Folder" search: media files directly inside one folder.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace qs {

// Name masks of the folder search, matched without regard to letter case.
// "*.3gp2" (not "*.3g2") is what this search has always looked for.
inline constexpr std::array<std::string_view, 11> kFolderSearchMasks = {
    "*.avi", "*.mpg", "*.mpeg", "*.wmv", "*.mov", "*.ogm",
    "*.mkv", "*.3gp", "*.3gp2", "*.mp4", "*.rm"};

// True when a file name (no folder part) matches any of the masks.
bool MatchesFolderSearchMask(std::string_view name);

// The full paths (folder joined to name) of the matching names directly in
// `folder`, not in its subfolders. Hidden names and folders whose names match
// are found too (a matching folder later becomes a "Not found" entry). The
// paths are sorted by name, ignoring letter case, so the list fills in the
// order a file manager shows. An unreadable or missing folder gives nothing.
std::vector<std::string> FindMediaFilesInFolder(const std::string& folder);

}  // namespace qs
