// A staged install of this build (cmake --install with DESTDIR), used the way
// a user of the installed program uses it: no build tree beside it, settings
// in the user's folder, files opened through the desktop entry.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "support/leak_suppressions.h"
#include "support/media_fixtures.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace qs {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kAppId = "org.qova_strandel.QovaStrandel";
const std::string kData = std::string("/usr/") + QS_INSTALL_DATA_DIR + "/";

// One install for all tests of the suite: it copies some megabytes.
class InstalledProgram : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    staging_ = new test::TempDir;
    install_ = test::RunProgram({QS_CMAKE_COMMAND, "--install", QS_BUILD_DIR, "--prefix", "/usr"},
                                {"DESTDIR=" + Root()});
  }
  static void TearDownTestSuite() {
    delete staging_;
    staging_ = nullptr;
  }
  void SetUp() override { ASSERT_EQ(install_.exit_code, 0) << install_.out << install_.err; }

  static std::string Root() { return staging_->File("root"); }
  static std::string Installed(const std::string& path) { return Root() + path; }

  // A user's environment of its own: its home, config and runtime folders
  // in `user`, no real power actions, no display.
  static std::vector<std::string> UserEnv(const test::TempDir& user) {
    fs::create_directories(user.File("run"));
    fs::permissions(user.File("run"), fs::perms::owner_all, fs::perm_options::replace);
    return {"HOME=" + user.File("home"),
            "XDG_CONFIG_HOME=" + user.File("config"),
            "XDG_RUNTIME_DIR=" + user.File("run"),
            "XDG_CACHE_HOME=" + user.File("cache"),
            "QS_FAKE_POWER=1",
            "QT_QPA_PLATFORM=offscreen"};
  }

  // Every file under the staged root, with its size: what a run may not change.
  static std::map<std::string, std::uintmax_t> InstalledFiles() {
    std::map<std::string, std::uintmax_t> files;
    for (const auto& entry : fs::recursive_directory_iterator(Root())) {
      files[entry.path().string()] = entry.is_regular_file() ? entry.file_size() : 0;
    }
    return files;
  }

  static test::TempDir* staging_;
  static test::ProgramResult install_;
};

test::TempDir* InstalledProgram::staging_ = nullptr;
test::ProgramResult InstalledProgram::install_;

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) == 0111;
}

// Width and height of a PNG file from its header; {0, 0} when it is none.
std::pair<int, int> PngSize(const std::string& path) {
  const std::string bytes = test::ReadFile(path);
  if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
  auto be32 = [&](std::size_t at) {
    int v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  return {be32(16), be32(20)};
}

// The value of `key` in the [Desktop Entry] group of a desktop file.
std::string DesktopValue(const std::string& path, const std::string& key) {
  std::istringstream lines(test::ReadFile(path));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  }
  return {};
}

bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// Exit status of `pid` (128 + signal when killed), or -1 when it did not end
// in time (it is killed then).
int WaitForExit(pid_t pid, std::chrono::seconds limit) {
  int status = 0;
  const bool ended = WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, limit);
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(InstalledProgram, PutsEachFileWhereTheDesktopLooksForIt) {
  for (const std::string& program : std::vector<std::string>{
           "/usr/bin/qova-strandel", "/usr/bin/qova-strandel-cli", kData + "data/ffmpeg"}) {
    EXPECT_TRUE(IsExecutableFile(Installed(program))) << program;
  }
  for (const std::string& file : std::vector<std::string>{
           kData + "data/qs-source-reader.so", kData + "settings.xml", kData + "help/index.html",
           kData + "wmv_profiles/Standard video 640x480 (1 Mbps).prx",
           "/usr/share/man/man1/qova-strandel.1.gz", "/usr/share/man/man1/qova-strandel-cli.1.gz",
           "/usr/share/metainfo/" + kAppId + ".metainfo.xml"}) {
    EXPECT_TRUE(fs::is_regular_file(Installed(file))) << file;
  }
  EXPECT_EQ(test::ReadFile(Installed(kData + "settings.xml")),
            test::ReadFile(std::string(QS_SOURCE_DIR) + "resources/settings.xml"));

  // The icon the desktop entry names, in the theme's scalable and fixed sizes.
  const std::string entry = Installed("/usr/share/applications/" + kAppId + ".desktop");
  ASSERT_TRUE(fs::is_regular_file(entry));
  const std::string icon = DesktopValue(entry, "Icon");
  EXPECT_TRUE(
      fs::is_regular_file(Installed("/usr/share/icons/hicolor/scalable/apps/" + icon + ".svg")))
      << icon;
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const std::string folder = std::to_string(size) + "x" + std::to_string(size);
    EXPECT_EQ(PngSize(Installed("/usr/share/icons/hicolor/" + folder + "/apps/" + icon + ".png")),
              std::make_pair(size, size))
        << folder;
  }
  // Nothing of the build is left in the programs' folder.
  EXPECT_FALSE(fs::exists(Installed("/usr/bin/settings.xml")));
  EXPECT_FALSE(fs::exists(Installed("/usr/bin/data")));
}

// The command-line program, run from the install: the user's settings are made
// from the starting ones, a conversion works, and nothing is written beside
// the programs.
TEST_F(InstalledProgram, CliKeepsSettingsInTheUsersFolderAndConverts) {
  test::TempDir user;
  const std::vector<std::string> env = UserEnv(user);
  const auto before = InstalledFiles();
  const std::string cli = Installed("/usr/bin/qova-strandel-cli");

  const test::ProgramResult list = test::RunProgram({cli, "--list-presets"}, env);
  ASSERT_EQ(list.exit_code, 0) << list.err;
  const std::string settings = user.File("config/qova-strandel/settings.xml");
  EXPECT_EQ(test::ReadFile(settings), test::ReadFile(Installed(kData + "settings.xml")));
  const test::ProgramResult expected =
      test::RunProgram({std::string(QS_PROGRAM_DIR) + "qova-strandel-cli", "--settings",
                        std::string(QS_SOURCE_DIR) + "resources/settings.xml", "--list-presets"});
  EXPECT_EQ(list.out, expected.out);
  EXPECT_NE(list.out.find("MPEG 4 H264 original size 2500 kbit/s\n"), std::string::npos);

  // The user's own settings are used from then on: a copy with one preset.
  const test::ProgramResult own = test::RunProgram(
      {cli, "--settings", settings, "--write-settings", user.File("one.xml")}, env);
  ASSERT_EQ(own.exit_code, 0) << own.err;

  const std::string clip = user.File("clip.mp4");
  ASSERT_TRUE(test::MakeClip(clip, 1.0));
  fs::create_directories(user.File("out"));
  const test::ProgramResult run =
      test::RunProgram({cli, "--preset", "MPEG 4 H264 original size 2500 kbit/s", "--output-dir",
                        user.File("out"), clip},
                       env);
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  const std::string output = user.File("out/clip_new.mp4");
  EXPECT_EQ(test::ProbeField(output, "v:0", "stream=codec_name"), "h264");
  EXPECT_EQ(test::ProbeField(output, "v:0", "stream=width"), "160");

  EXPECT_EQ(InstalledFiles(), before);
}

// A user's first start of the window from the menu, then a video opened with
// the desktop entry ("Open with") while the window runs: it ends up in the
// window's list, and the list is saved in the user's settings.
TEST_F(InstalledProgram, WindowTakesFilesOpenedThroughTheDesktopEntry) {
  test::TempDir user;
  std::vector<std::string> env = UserEnv(user);
  // In the sanitizer build the leak checker runs at the window's exit; the
  // foreign libraries' blocks are not ours.
  env.push_back("LSAN_OPTIONS=suppressions=" +
                user.Write("lsan.supp", test::kForeignLeakSuppressions));
  const auto before = InstalledFiles();
  const std::string clip = user.File("holiday clip.mp4");
  ASSERT_TRUE(test::MakeClip(clip, 0.5));

  const std::string entry = Installed("/usr/share/applications/" + kAppId + ".desktop");
  std::vector<std::string> exec;
  std::istringstream words(DesktopValue(entry, "Exec"));
  for (std::string word; words >> word;) exec.push_back(word);
  ASSERT_EQ(exec, (std::vector<std::string>{"qova-strandel", "%F"}));
  const std::string program = Installed("/usr/bin/" + exec[0]);

  const test::StartedProgram window = test::StartProgram({program}, env);
  ASSERT_GT(window.pid, 0);
  // The settings are made after the single-instance listener is up.
  const std::string settings = user.File("config/qova-strandel/settings.xml");
  const bool started = WaitFor([&] { return fs::exists(settings); }, 60s);
  if (!started) ::kill(window.pid, SIGKILL);
  ASSERT_TRUE(started) << "the window made no settings";

  // %F: the files as separate arguments.
  const test::ProgramResult second = test::RunProgram({program, clip}, env);
  EXPECT_EQ(second.exit_code, 0) << second.err;

  // Closing the session closes the window the normal way: the list is saved.
  std::this_thread::sleep_for(500ms);
  ::kill(window.pid, SIGTERM);
  EXPECT_EQ(WaitForExit(window.pid, 60s), 0);
  EXPECT_NE(test::ReadFile(settings).find("<filename>" + clip + "</filename>"), std::string::npos)
      << test::ReadFile(settings);
  EXPECT_TRUE(fs::is_directory(user.File("run/qova-strandel")));
  EXPECT_EQ(InstalledFiles(), before);
}

}  // namespace
}  // namespace qs
