#include "shared/private_folder.h"

#include <stdlib.h>

#include <filesystem>
#include <system_error>

namespace qs {

bool PrivateFolder::Create(const std::string& parent, std::string_view prefix, std::string& error) {
  Remove();
  std::string pattern = parent + "/" + std::string(prefix) + "-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    error = "Cannot create a temporary folder in \"" + parent + "\"";
    return false;
  }
  path_ = std::move(pattern);
  return true;
}

void PrivateFolder::Adopt(const std::vector<std::string>& files) {
  adopted_.insert(adopted_.end(), files.begin(), files.end());
}

void PrivateFolder::Remove() {
  std::error_code ec;
  for (const std::string& file : adopted_) std::filesystem::remove(file, ec);
  adopted_.clear();
  // remove_all removes a link inside the folder, not what it points to.
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  path_.clear();
}

}  // namespace qs
