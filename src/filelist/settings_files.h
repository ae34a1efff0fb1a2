// The file list as the settings file stores it: each entry's path and check
// mark, in list order.
#pragma once

#include <vector>

#include "filelist/file_list.h"
#include "presets/settings_file.h"

namespace qs {

// Restores the stored entries, in order, the way every entry is made: a path
// already listed is skipped, the state is "Ready" ("Not found" when there is
// no file), the check mark is the stored one, and every file is analysed
// again. The analyses run on the list's workers; call WaitForAnalyses (or let
// the owner's event loop deliver them) before the conversion needs them.
// Returns the number of entries added.
std::size_t AddSettingsFilesToList(const std::vector<SettingsFileEntry>& files, FileList& list);

// The entries to store when the settings are saved.
std::vector<SettingsFileEntry> SettingsFilesFromList(const FileList& list);

}  // namespace qs
