/*
 * Finds the running executable's folder through the /proc/self/exe link, or else the current
 * folder, and always returns it ending in '/', with "/" when both fail.
 */
#include "shared/program_folder.h"

#include <filesystem>
#include <system_error>

namespace qs {

std::string ProgramFolder() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  std::filesystem::path folder = ec ? std::filesystem::current_path(ec) : exe.parent_path();
  std::string text = folder.string();
  if (text.empty() || text.back() != '/') text += '/';
  return text;
}

}  // namespace qs
