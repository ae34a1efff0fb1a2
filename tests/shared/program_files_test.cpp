/*
 * Tests that show where the program's files are found and how a user's folders are prepared.
 * LocateProgramFiles turns the program folder, a ProgramFolderState, a ProgramEnvironment and a
 * data path relative to the programs into a ProgramFiles. PrepareUserFiles then makes the settings
 * and script folders and copies the starting settings. ScriptFolderProblem judges the script
 * folder, and UsableScriptFolder swaps a fresh PrivateFolder in for it when it is refused. The
 * fixture builds a real installed layout inside a temporary folder, and every case that needs
 * chown to another uid is skipped when chown fails.
 */
#include "shared/program_files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"

namespace qs {
namespace {

namespace fs = std::filesystem;

// Packs four paths into a ProgramEnvironment in the order home, config, cache, runtime; the cases
// pass an empty string where a variable is unset.
ProgramEnvironment Env(std::string home, std::string config, std::string cache,
                       std::string runtime) {
  ProgramEnvironment env;
  env.home = std::move(home);
  env.config_home = std::move(config);
  env.cache_home = std::move(cache);
  env.runtime_folder = std::move(runtime);
  return env;
}

// Where settings, shipped files and scripts go, for the kinds of program
// folder a user meets and the XDG variables set or not.
TEST(LocateProgramFiles, FollowsTheFolderAndTheXdgVariables) {
  // One row per layout: the program folder, its three ProgramFolderState flags (named only by the
  // row's description), the environment, and the data folder, settings path and script folder
  // expected back.
  struct Case {
    const char* what;
    const char* folder;
    ProgramFolderState state;
    ProgramEnvironment env;
    const char* data;
    const char* settings;
    const char* scripts;
  } cases[] = {
      {"build folder",
       "/src/build/bin/",
       {true, true, true},
       Env("/home/u", "/home/u/cfg", "", "/run/user/1000"),
       "/src/build/bin/",
       "/src/build/bin/settings.xml",
       "/src/build/bin/"},
      {"portable copy without settings",
       "/opt/qs",
       {true, true, false},
       Env("/home/u", "", "", "/run/user/1000"),
       "/opt/qs/",
       "/home/u/.config/qova-strandel/settings.xml",
       "/run/user/1000/qova-strandel/"},
      {"read-only copy with settings",
       "/media/cd/qs/",
       {true, false, true},
       Env("/home/u", "/home/u/cfg/", "", "/run/user/1000/"),
       "/media/cd/qs/",
       "/home/u/cfg/qova-strandel/settings.xml",
       "/run/user/1000/qova-strandel/"},
      {"installed, XDG set",
       "/usr/bin/",
       {false, false, false},
       Env("/home/u", "/x/conf", "/x/cache", "/run/user/1000"),
       "/usr/lib/qova-strandel/",
       "/x/conf/qova-strandel/settings.xml",
       "/run/user/1000/qova-strandel/"},
      {"installed, XDG unset",
       "/usr/bin/",
       {false, false, false},
       Env("/home/u", "", "", ""),
       "/usr/lib/qova-strandel/",
       "/home/u/.config/qova-strandel/settings.xml",
       "/home/u/.cache/qova-strandel/"},
      {"installed, relative XDG ignored",
       "/usr/local/bin/",
       {false, false, false},
       Env("/home/u/", "conf", "/x/cache", "run"),
       "/usr/local/lib/qova-strandel/",
       "/home/u/.config/qova-strandel/settings.xml",
       "/x/cache/qova-strandel/"},
      // root may write /usr/bin, but finds no settings there.
      {"installed, run by root",
       "/usr/bin/",
       {false, true, false},
       Env("/root", "", "", ""),
       "/usr/lib/qova-strandel/",
       "/root/.config/qova-strandel/settings.xml",
       "/root/.cache/qova-strandel/"},
  };
  // Traced example, "installed, relative XDG ignored": "/usr/local/bin/" plus
  // "../lib/qova-strandel/" gives "/usr/local/lib/qova-strandel/". The relative "conf" falls back
  // to home plus ".config". The relative runtime "run" gives way to the absolute cache "/x/cache",
  // so scripts go to "/x/cache/qova-strandel/".
  for (const Case& c : cases) {
    const ProgramFiles files =
        LocateProgramFiles(c.folder, c.state, c.env, "../lib/qova-strandel/");
    EXPECT_EQ(files.data_folder, c.data) << c.what;
    // The starting settings always sit in the data folder, whatever the layout.
    EXPECT_EQ(files.starting_settings_path, std::string(c.data) + "settings.xml") << c.what;
    EXPECT_EQ(files.settings_path, c.settings) << c.what;
    EXPECT_EQ(files.script_folder, c.scripts) << c.what;
    // beside_programs must hold exactly when the settings live in the program folder itself; among
    // these rows only the build folder does.
    EXPECT_EQ(files.beside_programs, files.settings_path == files.program_folder + "settings.xml")
        << c.what;
  }
}

// Lays out usr/lib/qova-strandel/settings.xml holding "starting" and locates files for usr/bin.
// Config and cache are unset, so settings resolve under home/.config and scripts under
// run/qova-strandel.
class PrepareUserFilesTest : public ::testing::Test {
 protected:
  ProgramFiles Installed() {
    ProgramFolderState state;  // nothing beside the programs
    fs::create_directories(dir.File("usr/lib/qova-strandel"));
    dir.Write("usr/lib/qova-strandel/settings.xml", "starting");
    return LocateProgramFiles(dir.File("usr/bin"), state,
                              Env(dir.File("home"), "", "", dir.File("run")),
                              "../lib/qova-strandel/");
  }
  test::TempDir dir;
};

// On a first start both the settings folder and the script folder must be created with mode 0700,
// and the starting settings must be copied byte for byte.
TEST_F(PrepareUserFilesTest, FirstStartCopiesTheStartingSettingsIntoPrivateFolders) {
  const ProgramFiles files = Installed();
  std::string error;
  ASSERT_TRUE(PrepareUserFiles(files, &error)) << error;
  EXPECT_EQ(files.settings_path, dir.File("home/.config/qova-strandel/settings.xml"));
  EXPECT_EQ(test::ReadFile(files.settings_path), "starting");
  for (const std::string& folder :
       {dir.File("home/.config/qova-strandel"), dir.File("run/qova-strandel")}) {
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
  }
  // Nothing but the settings file is left in its folder.
  int entries = 0;
  // Counting entries shows that no temporary or partial copy is left next to settings.xml.
  for (const auto& entry : fs::directory_iterator(dir.File("home/.config/qova-strandel"))) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

// A settings file already in place, here holding "mine", must survive PrepareUserFiles unchanged.
TEST_F(PrepareUserFilesTest, NeverReplacesTheUsersSettings) {
  const ProgramFiles files = Installed();
  fs::create_directories(dir.File("home/.config/qova-strandel"));
  dir.Write("home/.config/qova-strandel/settings.xml", "mine");
  ASSERT_TRUE(PrepareUserFiles(files));
  EXPECT_EQ(test::ReadFile(files.settings_path), "mine");
}

// First failure: the source of the copy is gone, so an error is returned and no settings file may
// appear.
TEST_F(PrepareUserFilesTest, ReportsWhatCouldNotBeMade) {
  ProgramFiles files = Installed();
  // The starting settings are missing, and the settings folder is a file.
  fs::remove(dir.File("usr/lib/qova-strandel/settings.xml"));
  std::string error;
  EXPECT_FALSE(PrepareUserFiles(files, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(fs::exists(files.settings_path));

  // Second failure: "blocked" is a regular file, so the settings folder under it cannot be made,
  // and the error must name that path.
  dir.Write("blocked", "a file");
  files.settings_path = dir.File("blocked/settings.xml");
  error.clear();
  EXPECT_FALSE(PrepareUserFiles(files, &error));
  EXPECT_NE(error.find("blocked"), std::string::npos) << error;
}

// With files beside the programs nothing is made in the user's folders: neither home nor run may
// come into being.
TEST_F(PrepareUserFilesTest, LeavesAProgramWithFilesBesideItAlone) {
  ProgramFiles files = Installed();
  files.beside_programs = true;
  ASSERT_TRUE(PrepareUserFiles(files));
  EXPECT_FALSE(fs::exists(dir.File("home")));
  EXPECT_FALSE(fs::exists(dir.File("run")));
}

// The script folder is used only when it is this user's alone: a folder
// another user made first (or may write into) is refused with the reason.
TEST_F(PrepareUserFilesTest, RefusesAScriptFolderThatIsNotTheUsersAlone) {
  const ProgramFiles files = Installed();
  const std::string scripts = dir.File("run/qova-strandel");
  fs::create_directories(scripts);
  // The cases run in order on the same folder, each setting its own mode first; PrepareUserFiles
  // must refuse it with the reason, and ScriptFolderProblem must give the same text.
  struct Case {
    const char* what;
    mode_t mode;
    uid_t owner;
    const char* reason;
  } cases[] = {
      {"open to others", 0777, geteuid(), "mode 0777"},
      {"readable by others", 0755, geteuid(), "mode 0755"},
      {"another user's", 0700, 65534, "belongs to another user"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(chmod(scripts.c_str(), c.mode), 0);
    // Giving the folder to another uid needs privilege; where chown fails, that case is skipped
    // rather than failed.
    if (c.owner != geteuid() && chown(scripts.c_str(), c.owner, c.owner) != 0) continue;
    std::string error;
    EXPECT_FALSE(PrepareUserFiles(files, &error)) << c.what;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    EXPECT_EQ(ScriptFolderProblem(files), error) << c.what;
  }
  // After the cases the folder is replaced by a symbolic link to home, which must be reported as a
  // link. Once it is removed, PrepareUserFiles makes a proper folder and no problem remains.
  fs::remove(scripts);
  ASSERT_EQ(symlink(dir.File("home").c_str(), scripts.c_str()), 0);
  EXPECT_NE(ScriptFolderProblem(files).find("is a link"), std::string::npos);
  fs::remove(scripts);
  ASSERT_TRUE(PrepareUserFiles(files));
  EXPECT_EQ(ScriptFolderProblem(files), "");
}

// The window does not use a script folder that is not the user's alone: a
// fresh private folder of the run takes its place, and the reason is given.
TEST_F(PrepareUserFilesTest, AScriptFolderNotTheUsersAloneGivesWayToAFreshPrivateOne) {
  const ProgramFiles files = Installed();
  ASSERT_TRUE(PrepareUserFiles(files));
  const std::string scripts = dir.File("run/qova-strandel");
  {
    // A sound script folder is returned as is: the reason stays empty and the PrivateFolder passed
    // in is never created.
    PrivateFolder fresh;
    std::string why;
    EXPECT_EQ(UsableScriptFolder(files, dir.path(), fresh, why), files.script_folder);
    EXPECT_EQ(why, "");
    EXPECT_EQ(fresh.path(), "");
  }
  struct Case {
    const char* what;
    mode_t mode;
    uid_t owner;
    const char* reason;
  } cases[] = {
      {"open to others", 0777, geteuid(), "mode 0777"},
      {"another user's", 0700, 65534, "belongs to another user"},
  };
  // For each refused state the reason is given, and the fresh folder, with a trailing slash, is
  // used instead. It must pass RunFolderProblem and lie in the given temporary folder under the
  // "qova-strandel-scripts-" prefix.
  for (const Case& c : cases) {
    ASSERT_EQ(chmod(scripts.c_str(), c.mode), 0);
    if (c.owner != geteuid() && chown(scripts.c_str(), c.owner, c.owner) != 0) continue;
    PrivateFolder fresh;
    std::string why;
    const std::string used = UsableScriptFolder(files, dir.path(), fresh, why);
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
    ASSERT_EQ(used, fresh.path() + "/") << c.what;
    EXPECT_EQ(RunFolderProblem(used, true), "") << c.what;
    EXPECT_EQ(used.rfind(dir.path() + "/qova-strandel-scripts-", 0), 0u) << used;
  }
}

// A window killed outright (kill -9) cannot remove the fresh folder it used
// instead of the script folder: its next start does, a live window's stays.
TEST_F(PrepareUserFilesTest, TheNextStartRemovesTheFreshFolderOfAKilledWindow) {
  const ProgramFiles files = Installed();
  ASSERT_TRUE(PrepareUserFiles(files));
  // Mode 0777 makes the script folder unusable, so every UsableScriptFolder call below makes a
  // fresh folder in temp.
  ASSERT_EQ(chmod(dir.File("run/qova-strandel").c_str(), 0777), 0);
  const std::string temp = dir.File("tmp");
  fs::create_directory(temp);
  // The parent's own fresh folder stays alive for the whole test and stands for a live window.
  PrivateFolder live;
  std::string why;
  const std::string live_folder = UsableScriptFolder(files, temp, live, why);
  ASSERT_FALSE(live.path().empty()) << why;
  // The window's start in a child, killed with its run's folder in use.
  const pid_t window = fork();
  ASSERT_GE(window, 0);
  if (window == 0) {
    // Allocated with new and never deleted, then killed by SIGKILL: no destructor can remove this
    // folder, which is the case being tested.
    auto* fresh = new PrivateFolder;
    std::string child_why;
    const std::string used = UsableScriptFolder(files, temp, *fresh, child_why);
    if (!used.empty()) std::ofstream(used + "ds.avs") << "DirectShowSource(\"a.mp4\")";
    raise(SIGKILL);
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(window, &status, 0), window);
  ASSERT_TRUE(WIFSIGNALED(status));
  std::vector<std::string> killed;
  for (const auto& entry : fs::directory_iterator(temp)) {
    // UsableScriptFolder returns the folder with a trailing slash, so one is added before
    // comparing; every entry other than the live folder must belong to the killed child.
    if (entry.path().string() + "/" != live_folder) killed.push_back(entry.path().string());
  }
  ASSERT_EQ(killed.size(), 1u);
  ASSERT_TRUE(fs::exists(killed[0] + "/ds.avs"));

  // This start's clean-up must remove only the killed child's folder, keep the live one and make a
  // new folder distinct from it.
  PrivateFolder next;
  const std::string next_folder = UsableScriptFolder(files, temp, next, why);
  EXPECT_FALSE(fs::exists(killed[0]));
  EXPECT_TRUE(fs::is_directory(live.path()));
  EXPECT_TRUE(fs::is_directory(next.path()));
  EXPECT_NE(next_folder, live_folder);
}

// Beside the programs (a build folder) the folder may be readable by others,
// but no one else may write into it.
TEST(ScriptFolderProblem, BesideTheProgramsNoOtherUserMayWrite) {
  // With files beside the programs, mode 0755 is accepted but the group-writable 0775 is refused.
  // The mode is set back to 0700 at the end.
  test::TempDir dir;
  ProgramFiles files;
  files.beside_programs = true;
  files.script_folder = dir.path() + "/";
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  EXPECT_EQ(ScriptFolderProblem(files), "");
  ASSERT_EQ(chmod(dir.path().c_str(), 0775), 0);
  EXPECT_NE(ScriptFolderProblem(files).find("open to other users"), std::string::npos);
  ASSERT_EQ(chmod(dir.path().c_str(), 0700), 0);
}

}  // namespace
}  // namespace qs
