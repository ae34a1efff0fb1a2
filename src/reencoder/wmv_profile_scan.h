// The internal Windows Media profiles: the ".prx" files in the program's
// wmv_profiles/ folder and its subfolders.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qs::reencoder {

// A profile's listed name: the found file name with every occurrence of the
// lower-case ".prx" removed in one left-to-right pass ("Clip.PRX" stays as it
// is, "a.prx.prx" becomes "a").
std::string ProfileNameFromFileName(std::string_view file_name);

// Searches `folder` and all its subfolders for entries whose name matches
// "*.prx" with letter case ignored (files of any kind, hidden ones included,
// and folders whose names match), and returns their listed names in the order
// found: within each folder the matching entries by name, then the subfolders
// by name, depth first. Symbolic links to folders are not followed. A missing
// or unreadable folder gives what could be read (possibly nothing).
std::vector<std::string> ScanWmvProfiles(const std::string& folder);

// The path of an internal profile: folder + name + ".prx", the name unchanged.
std::string InternalProfilePath(const std::string& program_folder, const std::string& profile_name);

}  // namespace qs::reencoder
