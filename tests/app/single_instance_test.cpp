// The single-instance guard: the hand-over message, and two real starts of
// the program.
#include "app/single_instance.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "presets/settings_file.h"
#include "support/leak_suppressions.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace qs {
namespace {

const std::vector<std::string> kAwkwardArguments = {
    "/videos/my \"best\" clip.avi",        // blank and quotes
    "/videos/two\nlines.avi",              // a line break inside one argument
    "/videos/\xC3\xA9t\xC3\xA9 2024.mkv",  // non-ASCII
    "",                                    // an empty argument
    std::string("/nul\0byte", 9),
};

TEST(HandOverMessage, EveryArgumentArrivesWholeAndOnlyAFullMessageCounts) {
  const std::string message = EncodeArguments(kAwkwardArguments);
  std::vector<std::string> args;
  ASSERT_EQ(DecodeArguments(message, args), DecodeResult::kComplete);
  EXPECT_EQ(args, kAwkwardArguments);
  // Whatever prefix a read delivered, it is never taken for the message.
  for (std::size_t length = 0; length < message.size(); ++length) {
    ASSERT_EQ(DecodeArguments(std::string_view(message).substr(0, length), args),
              DecodeResult::kIncomplete)
        << length;
  }
  EXPECT_EQ(DecodeArguments(EncodeArguments({}), args), DecodeResult::kComplete);
  EXPECT_TRUE(args.empty());
}

TEST(HandOverMessage, BrokenMessagesAreRefused) {
  std::vector<std::string> args;
  EXPECT_EQ(DecodeArguments(EncodeArguments({"a"}) + "x", args), DecodeResult::kMalformed);
  // A count or a length beyond the limits is not waited for.
  EXPECT_EQ(DecodeArguments(std::string("\xFF\xFF\xFF\xFF", 4), args), DecodeResult::kMalformed);
  EXPECT_EQ(DecodeArguments(std::string("\0\0\0\1\x7F\xFF\xFF\xFF", 8), args),
            DecodeResult::kMalformed);
}

// The window program, copied into a private program folder with a
// settings.xml of its own (a portable copy, whose settings live beside it),
// with a private runtime folder for the instance socket.
class TwoStarts : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    program_ = dir_.File("qova-strandel");
    fs::copy_file(std::string(QS_PROGRAM_DIR) + "qova-strandel", program_);
    dir_.Write("settings.xml", "");
    runtime_ = dir_.File("run");
    fs::create_directory(runtime_);
    chmod(runtime_.c_str(), 0700);
    // Should the copy ever count as installed, the user's folders are the
    // test's too.
    env_ = {"XDG_RUNTIME_DIR=" + runtime_, "XDG_CONFIG_HOME=" + dir_.File("config"),
            "XDG_CACHE_HOME=" + dir_.File("cache"), "QT_QPA_PLATFORM=offscreen"};
    // The sanitizer build checks for leaks at the window's exit; the foreign
    // libraries' blocks are not ours.
    env_.push_back("LSAN_OPTIONS=suppressions=" +
                   dir_.Write("lsan.supp", test::kForeignLeakSuppressions));
  }
  void TearDown() override {
    if (first_ > 0) {
      kill(first_, SIGKILL);
      waitpid(first_, nullptr, 0);
    }
  }

  pid_t Spawn(const std::vector<std::string>& argv) { return test::StartProgram(argv, env_).pid; }
  // Waits for the first start to listen.
  bool WaitForSocket() {
    for (int i = 0; i < 600; ++i) {
      for (const auto& entry : std::filesystem::directory_iterator(runtime_)) {
        if (entry.is_socket()) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // Ends the first start with SIGTERM and reads the list it saved.
  std::vector<SettingsFileEntry> StopFirstAndReadList() {
    kill(first_, SIGTERM);
    int status = 0;
    waitpid(first_, &status, 0);
    first_ = 0;
    EXPECT_TRUE(WIFEXITED(status)) << "ended by a signal: " << WTERMSIG(status);
    Settings settings;
    EXPECT_TRUE(LoadSettings(dir_.File("settings.xml"), settings));
    return settings.files;
  }
  test::ProgramResult SecondStart(std::vector<std::string> args) {
    args.insert(args.begin(), program_);
    return test::RunProgram(args, env_);
  }

  test::TempDir dir_;
  std::string program_, runtime_;
  std::vector<std::string> env_;
  pid_t first_ = 0;
};

TEST_F(TwoStarts, ASecondStartHandsItsFilesOverAndEnds) {
  const std::string awkward = dir_.File("my \"best\"\nclip 1.avi");
  first_ = Spawn({program_});
  ASSERT_GT(first_, 0);
  ASSERT_TRUE(WaitForSocket());

  const test::ProgramResult with_file = SecondStart({awkward});
  EXPECT_EQ(with_file.exit_code, 0) << with_file.err;
  // Without arguments nothing is sent, and the start ends all the same.
  const test::ProgramResult without = SecondStart({});
  EXPECT_EQ(without.exit_code, 0) << without.err;
  const test::ProgramResult again = SecondStart({awkward});
  EXPECT_EQ(again.exit_code, 0) << again.err;

  const std::vector<SettingsFileEntry> list = StopFirstAndReadList();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].path, awkward);
}

}  // namespace
}  // namespace qs
