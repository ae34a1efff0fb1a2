/*
 * Creates the output folder with its missing parents; on failure it walks the path part by part to
 * name the part that is a file or could not be made.
 */
#include "engine/output_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace qs {

std::string MakeOutputFolder(const std::string& folder) {
  if (folder.empty()) return "";
  std::error_code ec;
  // Errors go into `ec` and are not acted on here; success is judged by the stat below, so a
  // folder that already exists counts as made.
  std::filesystem::create_directories(folder, ec);
  struct stat info {};
  if (::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return "";
  const std::string head = "cannot create the output folder " + folder + ": ";
  // Walked again part by part to find the one that stops it.
  std::filesystem::path part;
  for (const auto& name : std::filesystem::path(folder).lexically_normal()) {
    part /= name;
    if (::stat(part.c_str(), &info) == 0) {
      if (S_ISDIR(info.st_mode)) continue;
      return head + part.string() + " is not a folder";
    }
    if (errno != ENOENT) return head + part.string() + ": " + std::strerror(errno);
    if (::mkdir(part.c_str(), 0777) == 0) continue;
    // EEXIST: a link that leads nowhere.
    if (errno == EEXIST) return head + part.string() + " is not a folder";
    return head + "cannot make " + part.string() + ": " + std::strerror(errno);
  }
  // Every part is a folder now, yet the folder was not one when first checked: the library's
  // message is used if there was one.
  return head + (ec ? ec.message() : std::string("it is not a folder"));
}

}  // namespace qs
