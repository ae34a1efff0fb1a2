/*
 * Converts between the settings file's path-and-check-mark entries and the list. Restoring builds
 * FileToAdd records and adds them all as Ready. Saving reads each row's source and check mark by
 * index, in row order.
 */
#include "filelist/settings_files.h"

namespace qs {

std::size_t AddSettingsFilesToList(const std::vector<SettingsFileEntry>& files, FileList& list) {
  std::vector<FileToAdd> to_add;
  to_add.reserve(files.size());
  for (const SettingsFileEntry& file : files) to_add.push_back({file.path, file.checked});
  return list.AddFilesToList(std::span<const FileToAdd>(to_add), EntryState::kReady);
}

std::vector<SettingsFileEntry> SettingsFilesFromList(const FileList& list) {
  std::vector<SettingsFileEntry> files;
  files.reserve(list.size());
  for (std::size_t row = 0; row < list.size(); ++row) {
    const FileListEntry& entry = list.At(row);
    files.push_back({entry.source, entry.checked});
  }
  return files;
}

}  // namespace qs
