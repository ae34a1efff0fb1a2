/*
 * Connects the list's file commands to the folder search and the list-file reader. Each command
 * finds or reads paths and hands them to FileList::AddFilesToList as checked, Ready entries. The
 * settings-aware load first renders the settings text a save would produce and measures it, and
 * only then touches the list.
 */
#include "filelist/list_commands.h"

#include <unordered_set>

#include "filelist/folder_search.h"
#include "filelist/list_file.h"
#include "filelist/settings_files.h"

namespace qs {

std::size_t AddFolder(const std::string& folder, FileList& list) {
  return list.AddFilesToList(FindMediaFilesInFolder(folder), EntryState::kReady, true);
}

bool LoadFromList(const std::string& path, FileList& list) {
  auto lines = ReadFileList(path);
  if (!lines) return false;
  list.AddFilesToList(*lines, EntryState::kReady, true);
  return true;
}

bool LoadFromList(const std::string& path, FileList& list, const Settings& kept,
                  std::string& error) {
  error.clear();
  auto lines = ReadFileList(path);
  if (!lines) return false;
  // The settings as the next save would write them; paths already listed
  // are not added again.
  Settings after;
  after.presets = kept.presets;
  after.options = kept.options;
  after.files = SettingsFilesFromList(list);
  std::unordered_set<std::string> listed;
  for (const SettingsFileEntry& entry : after.files) listed.insert(entry.path);
  for (const std::string& line : *lines) {
    // insert(...).second is false for a path already seen, so a path repeated in the file, or one
    // already in the list, is counted only once in the estimate.
    if (listed.insert(line).second) after.files.push_back({line, true});
  }
  const std::size_t bytes = SettingsToText(after).size();
  // Only the length of the rendered text matters here; `after` is thrown away whether the load
  // goes ahead or not.
  if (bytes > kMaxSettingsFileBytes) {
    error = SettingsTooLarge(bytes);
    return false;
  }
  list.AddFilesToList(*lines, EntryState::kReady, true);
  return true;
}

bool SaveToList(const std::string& path, const FileList& list) {
  return WriteFileList(path, list.Sources());
}

}  // namespace qs
