// The file list's commands that read or write outside files: Add Folder,
// Load from List and Save to List. The dialogs that choose the paths belong
// to the front ends.
#pragma once

#include <cstddef>
#include <string>

#include "filelist/file_list.h"

namespace qs {

// Adds the media files directly inside `folder` (FindMediaFilesInFolder), in
// name order, checked, state "Ready". Returns the number of entries added.
std::size_t AddFolder(const std::string& folder, FileList& list);

// Adds every line of a list file as a path, unchanged and untrimmed, checked,
// state "Ready". False, with the list unchanged, when the file cannot be read.
bool LoadFromList(const std::string& path, FileList& list);

// Writes every "Source File" in list order, one per line ending in CR LF,
// replacing `path`. False, with any previous file left whole, on failure.
bool SaveToList(const std::string& path, const FileList& list);

}  // namespace qs
