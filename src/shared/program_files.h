// Where the programs find what they ship and where they keep what they write.
//
// A build folder or a portable copy keeps everything beside the programs:
// data/ffmpeg, wmv_profiles/, help/, settings.xml and the window's ds.avs.
// An installed program lives in <prefix>/bin, a folder it cannot (or should
// not) write; it finds what it ships in <prefix>/lib/qova-strandel/, keeps the
// user's settings in $XDG_CONFIG_HOME/qova-strandel/settings.xml (made on the
// first start from the shipped starting settings) and writes its scripts into
// a private folder of the user's ($XDG_RUNTIME_DIR/qova-strandel/, else the
// cache folder). The window and the command-line program follow the same rule.
#pragma once

#include <string>

#include "shared/private_folder.h"
#include "shared/program_environment.h"

namespace qs {

struct ProgramFiles {
  std::string program_folder;  // the running executable's folder, with a trailing '/'
  // data/ffmpeg, wmv_profiles/, help/ and the starting settings.xml, with a
  // trailing '/': the program folder in a build, else the installed folder.
  std::string data_folder;
  std::string settings_path;           // the settings.xml the programs read and write
  std::string starting_settings_path;  // the shipped one: data_folder + "settings.xml"
  std::string script_folder;           // where the window writes ds.avs, with a trailing '/'
  bool beside_programs = false;        // settings and scripts live in the program folder
};

// What the file system says about the program folder.
struct ProgramFolderState {
  bool has_encoder_front = false;  // data/ffmpeg lies in it (a build or a portable copy)
  bool writable = false;           // this user may create and replace files in it
  bool has_settings = false;       // settings.xml lies in it
};

// The rule, without touching the file system. `installed_data_folder` is
// where an installed program's shipped files are, relative to the program
// folder (for example "../lib/qova-strandel/").
ProgramFiles LocateProgramFiles(const std::string& program_folder, const ProgramFolderState& state,
                                const ProgramEnvironment& env,
                                const std::string& installed_data_folder);

// The running program's files: its folder, the folder's state, this
// process's environment and the install layout it was built for.
ProgramFiles LocateProgramFiles();

// Makes an installed program's folders for the user: the settings folder,
// with the starting settings copied in when there is no settings.xml yet
// (never over an existing one), and the private script folder (mode 0700).
// Does nothing for a program whose files live beside it. False with a
// reason when something could not be made; the programs still run then
// (without saved settings).
bool PrepareUserFiles(const ProgramFiles& files, std::string* error = nullptr);

// Why this user's run files (the window's ds.avs and the encoder front's
// notes and requests beside it) must not go into `folder`; empty when they
// may. It must be a folder, not a link to one, owned by this user and
// writable by no one else; with `private_only` no one else may even read or
// enter it. Another user who owns the folder, or may write into it, could
// read the scripts, plant links or pipes in their places, or hand the
// encoder front notes of their own.
std::string RunFolderProblem(const std::string& folder, bool private_only);

// RunFolderProblem of the window's script folder: the program folder when
// the files live beside the programs, else the private folder
// PrepareUserFiles made, which no one else may read either.
std::string ScriptFolderProblem(const ProgramFiles& files);

inline constexpr const char* kFreshScriptFolderPrefix = "qova-strandel-scripts";

// The folder the window writes its run files into, with a trailing '/': the
// script folder when ScriptFolderProblem finds nothing wrong with it, else
// `fresh`, made anew and private under `temp_folder` for this run
// ("<temp_folder>/qova-strandel-scripts-XXXXXX"), with the script folder's
// problem in `why`. Empty (with the reason in `why`) when neither can be
// had. Such folders that windows killed outright left are removed first.
std::string UsableScriptFolder(const ProgramFiles& files, const std::string& temp_folder,
                               PrivateFolder& fresh, std::string& why);

}  // namespace qs
