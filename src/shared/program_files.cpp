#include "shared/program_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "shared/atomic_file.h"
#include "shared/program_folder.h"

#ifndef QS_INSTALLED_DATA_FOLDER
#define QS_INSTALLED_DATA_FOLDER "../lib/qova-strandel/"
#endif

namespace qs {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFolderName = "qova-strandel";
constexpr const char* kSettingsName = "settings.xml";
// Large enough for any settings file a person could make.
constexpr std::size_t kMaxStartingSettingsBytes = 64u << 20;

std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

// An XDG base folder: the variable when it names an absolute path (a
// relative one is to be ignored), else HOME + `fallback`.
std::string BaseFolder(const std::string& variable, const ProgramEnvironment& env,
                       const char* fallback) {
  if (!variable.empty() && variable.front() == '/') return WithSlash(variable);
  return WithSlash(WithSlash(env.home) + fallback);
}

// Makes `folder` and its parents; the last one gets `mode`.
bool MakeFolder(const std::string& folder, mode_t mode, std::string* error) {
  std::error_code ec;
  fs::create_directories(fs::path(folder).parent_path(), ec);
  if (::mkdir(folder.c_str(), mode) != 0 && errno != EEXIST) {
    if (error) *error = "cannot make " + folder + ": " + std::strerror(errno);
    return false;
  }
  if (!fs::is_directory(folder, ec)) {
    if (error) *error = folder + " is not a folder";
    return false;
  }
  return true;
}

// Writes `bytes` as `path` unless something is there by then: the window and
// the command-line program may start for the first time together, and
// neither may replace settings the other has already written.
bool CopyInUnlessPresent(const std::string& bytes, const std::string& path, std::string* error) {
  const std::string temp = path + ".new-" + std::to_string(::getpid());
  if (!WriteFileAtomically(temp, bytes, error)) return false;
  const bool linked = ::link(temp.c_str(), path.c_str()) == 0 || errno == EEXIST;
  if (!linked && error) *error = "cannot write " + path + ": " + std::strerror(errno);
  ::unlink(temp.c_str());
  return linked;
}

std::string OctalMode(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

}  // namespace

ProgramFiles LocateProgramFiles(const std::string& program_folder, const ProgramFolderState& state,
                                const ProgramEnvironment& env,
                                const std::string& installed_data_folder) {
  ProgramFiles files;
  files.program_folder = WithSlash(program_folder);
  files.data_folder =
      state.has_encoder_front
          ? files.program_folder
          : WithSlash(
                fs::path(files.program_folder + installed_data_folder).lexically_normal().string());
  files.starting_settings_path = files.data_folder + kSettingsName;
  files.beside_programs = state.writable && state.has_settings;
  if (files.beside_programs) {
    files.settings_path = files.program_folder + kSettingsName;
    files.script_folder = files.program_folder;
    return files;
  }
  files.settings_path =
      BaseFolder(env.config_home, env, ".config") + kFolderName + "/" + kSettingsName;
  // The runtime folder is the user's alone and emptied at log-out; without
  // one, the cache folder serves.
  files.script_folder = WithSlash((!env.runtime_folder.empty() && env.runtime_folder.front() == '/'
                                       ? WithSlash(env.runtime_folder)
                                       : BaseFolder(env.cache_home, env, ".cache")) +
                                  kFolderName);
  return files;
}

ProgramFiles LocateProgramFiles() {
  const std::string folder = ProgramFolder();
  ProgramFolderState state;
  std::error_code ec;
  state.has_encoder_front = fs::is_regular_file(folder + "data/ffmpeg", ec);
  state.writable = ::access(folder.c_str(), W_OK | X_OK) == 0;
  state.has_settings = fs::is_regular_file(folder + kSettingsName, ec);
  return LocateProgramFiles(folder, state, ProgramEnvironment::Current(), QS_INSTALLED_DATA_FOLDER);
}

bool PrepareUserFiles(const ProgramFiles& files, std::string* error) {
  if (files.beside_programs) return true;
  bool ok = true;
  std::string reason;
  // Settings hold the user's file list: no one else needs to read them.
  const std::string settings_folder = fs::path(files.settings_path).parent_path().string();
  if (MakeFolder(settings_folder, 0700, &reason)) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(files.settings_path, ec))) {
      std::string bytes;
      ok = ReadWholeFile(files.starting_settings_path, bytes, kMaxStartingSettingsBytes, &reason) &&
           CopyInUnlessPresent(bytes, files.settings_path, &reason);
    }
  } else {
    ok = false;
  }
  // A folder of that name made by someone else first is refused, not used.
  const std::string script_folder = files.script_folder.substr(0, files.script_folder.size() - 1);
  std::string script_reason;
  if (MakeFolder(script_folder, 0700, &script_reason)) {
    script_reason = RunFolderProblem(script_folder, true);
  }
  if (!script_reason.empty()) {
    if (ok) reason = script_reason;
    ok = false;
  }
  if (!ok && error) *error = reason;
  return ok;
}

std::string RunFolderProblem(const std::string& folder, bool private_only) {
  std::string name = folder;
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  struct stat info {};
  if (::lstat(name.c_str(), &info) != 0) return "cannot use " + name + ": " + std::strerror(errno);
  if (S_ISLNK(info.st_mode)) return name + " is a link";
  if (!S_ISDIR(info.st_mode)) return name + " is not a folder";
  if (info.st_uid != ::geteuid()) {
    return name + " belongs to another user (uid " + std::to_string(info.st_uid) + ")";
  }
  const mode_t others = private_only ? 077 : 022;
  if ((info.st_mode & others) != 0) {
    return name + " is open to other users (mode " + OctalMode(info.st_mode) + ")";
  }
  return "";
}

std::string ScriptFolderProblem(const ProgramFiles& files) {
  return RunFolderProblem(files.script_folder, !files.beside_programs);
}

std::string UsableScriptFolder(const ProgramFiles& files, const std::string& temp_folder,
                               PrivateFolder& fresh, std::string& why) {
  // Fresh folders of windows killed outright go, whichever folder this run
  // uses.
  PrivateFolder::RemoveAbandoned(temp_folder, kFreshScriptFolderPrefix);
  why = ScriptFolderProblem(files);
  if (why.empty()) return files.script_folder;
  std::string error;
  if (!fresh.Create(temp_folder, kFreshScriptFolderPrefix, error)) {
    why += "; " + error;
    return "";
  }
  return fresh.path() + "/";
}

}  // namespace qs
