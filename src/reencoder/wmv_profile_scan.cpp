/*
 * Walks a folder tree for entries ending in .prx in any letter case and turns each name into a
 * listed profile name. It also builds a profile's file path back from its name. ScanWmvProfiles
 * starts the recursive ScanFolder at depth 0. Each level reads its entries, sorts them, lists the
 * matches, then descends.
 */
#include "reencoder/wmv_profile_scan.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "shared/text.h"

namespace qs::reencoder {
namespace fs = std::filesystem;

std::string ProfileNameFromFileName(std::string_view file_name) {
  constexpr std::string_view kExtension = ".prx";
  std::string result;
  std::size_t pos = 0;
  // For "a.prx.prx": the first hit is at 1, so "a" is kept and pos jumps to 5. The hit at 5 adds
  // nothing and pos becomes 9, so the result is "a".
  while (pos < file_name.size()) {
    std::size_t hit = file_name.find(kExtension, pos);
    if (hit == std::string_view::npos) {
      result.append(file_name.substr(pos));
      break;
    }
    result.append(file_name.substr(pos, hit - pos));
    pos = hit + kExtension.size();
  }
  return result;
}

namespace {

void ScanFolder(const fs::path& folder, std::vector<std::string>& names, int depth) {
  if (depth > 64) return;  // a guard against pathological nesting
  std::error_code ec;
  // Errors end the listing quietly: a failed open gives nothing, and a failed step keeps the
  // entries read so far.
  fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  if (ec) return;
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    entries.push_back(*it);
  }
  // Names are sorted by byte value, so upper-case letters come before lower-case ones.
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return a.path().filename().string() < b.path().filename().string();
  });
  std::vector<fs::path> subfolders;
  for (const auto& entry : entries) {
    std::string name = entry.path().filename().string();
    if (name.size() >= 4 &&
        EqualsIgnoreAsciiCase(std::string_view(name).substr(name.size() - 4), ".prx")) {
      names.push_back(ProfileNameFromFileName(name));
    }
    std::error_code type_ec;
    // is_directory follows links, so the is_symlink check keeps linked folders out of the descent.
    if (entry.is_directory(type_ec) && !entry.is_symlink(type_ec))
      subfolders.push_back(entry.path());
  }
  for (const auto& sub : subfolders) ScanFolder(sub, names, depth + 1);
}

}  // namespace

std::vector<std::string> ScanWmvProfiles(const std::string& folder) {
  std::vector<std::string> names;
  ScanFolder(fs::path(folder), names, 0);
  return names;
}

std::string InternalProfilePath(const std::string& program_folder,
                                const std::string& profile_name) {
  // No separator is inserted, so program_folder must end in one.
  return program_folder + "wmv_profiles/" + profile_name + ".prx";
}

}  // namespace qs::reencoder
