// The watcher that removes a child's file when the program that started the
// child dies before it could deal with the file itself.
#include "process/file_removal_on_death.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "process/process.h"
#include "support/temp_dir.h"

namespace qs::process {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

bool GoneWithin(const std::string& path, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (fs::exists(fs::symlink_status(path))) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// A program (a forked child of the test) starts a writer that keeps its
// file open, watches the file and is killed outright or releases the file.
TEST(FileRemovalOnDeath, TheFileGoesOnlyWhenTheProgramDiesWithoutReleasingIt) {
  const struct {
    const char* what;
    bool released;
  } cases[] = {{"killed outright", false}, {"released, then killed", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const std::string partial = dir.File(".clip_new.partial-1-1.avi");
    const pid_t program = fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
      // The writer appends to its file until its parent-death signal.
      Process writer;
      LaunchOptions options;
      options.argv = {"/bin/sh", "-c", "while :; do echo x; sleep 0.05; done >> \"$0\"", partial};
      std::string error;
      if (!writer.Start(options, error)) _exit(2);
      for (int k = 0; k < 500 && !fs::exists(partial); ++k) std::this_thread::sleep_for(10ms);
      FileRemovalOnDeath watch;
      if (!watch.Watch(partial, writer.pid(), error)) _exit(3);
      if (c.released) watch.Release();
      raise(SIGKILL);
      _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(program, &status, 0), program);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
    if (c.released) {
      // Nothing else removes it here: the watcher left it to the program.
      std::this_thread::sleep_for(300ms);
      EXPECT_TRUE(fs::exists(partial));
    } else {
      EXPECT_TRUE(GoneWithin(partial, 5000ms));
      // The writer, ended by its parent's death, did not make it again.
      std::this_thread::sleep_for(200ms);
      EXPECT_FALSE(fs::exists(partial));
    }
  }
}

// Released in the normal course, the watcher ends at once and is reaped.
TEST(FileRemovalOnDeath, ReleaseEndsTheWatcher) {
  test::TempDir dir;
  const std::string file = dir.Write("kept.avi", "whole");
  FileRemovalOnDeath watch;
  std::string error;
  ASSERT_TRUE(watch.Watch(file, 0, error)) << error;
  const pid_t watcher = watch.watcher();
  ASSERT_GT(watcher, 0);
  watch.Release();
  EXPECT_EQ(watch.watcher(), 0);
  EXPECT_NE(kill(watcher, 0), 0);  // reaped, not a zombie of ours
  EXPECT_EQ(test::ReadFile(file), "whole");
}

}  // namespace
}  // namespace qs::process
