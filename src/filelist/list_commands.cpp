#include "filelist/list_commands.h"

#include "filelist/folder_search.h"
#include "filelist/list_file.h"

namespace qs {

std::size_t AddFolder(const std::string& folder, FileList& list) {
  return list.AddFilesToList(FindMediaFilesInFolder(folder), kStateReady, true);
}

bool LoadFromList(const std::string& path, FileList& list) {
  auto lines = ReadFileList(path);
  if (!lines) return false;
  list.AddFilesToList(*lines, kStateReady, true);
  return true;
}

bool SaveToList(const std::string& path, const FileList& list) {
  return WriteFileList(path, list.Sources());
}

}  // namespace qs
