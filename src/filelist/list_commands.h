// The file list's commands that read or write outside files: Add Folder,
// Load from List and Save to List. The dialogs that choose the paths belong
// to the front ends.
#pragma once

#include <cstddef>
#include <string>

#include "filelist/file_list.h"
#include "presets/settings_file.h"

namespace qs {

// Adds the media files directly inside `folder` (FindMediaFilesInFolder), in
// name order, checked, state "Ready". Returns the number of entries added.
std::size_t AddFolder(const std::string& folder, FileList& list);

// Adds every line of a list file as a path, unchanged and untrimmed, checked,
// state "Ready". False, with the list unchanged, when the file cannot be read.
bool LoadFromList(const std::string& path, FileList& list);

// LoadFromList for a program that keeps its list in the settings file beside
// `kept` (its presets and options; its own files are not looked at): a list
// whose entries would make that file larger than a start reads back is
// refused too, with the reason in `error` and the list unchanged, so that no
// later save is refused. `error` stays empty for a list that cannot be read.
bool LoadFromList(const std::string& path, FileList& list, const Settings& kept,
                  std::string& error);

// Writes every "Source File" in list order, one per line ending in CR LF,
// replacing `path`. False, with any previous file left whole, on failure.
bool SaveToList(const std::string& path, const FileList& list);

}  // namespace qs
