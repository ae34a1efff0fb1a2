/*
 * Tests ChildProcess, which starts a program from an argument vector and reports its end. Wait
 * returns the exit code, or 128 plus the signal number when a signal ended the child. In the tests
 * that read output, ReadOutput passes the captured stdout to a callback chunk by chunk. Start
 * fails with an error naming a missing program, and Stop ends a child that ignores SIGTERM.
 */
#include "encoder/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "support/temp_dir.h"

namespace qs::encoder {
namespace {

TEST(ChildProcess, ExitStatusAndCapturedOutput) {
  ChildProcess child;
  std::string error;
  // The output comes from two printf calls, so the callback may see several chunks; Wait must
  // return the 3 from exit.
  ASSERT_TRUE(child.Start({"/bin/sh", "-c", "printf 'a b'; printf ' c'; exit 3"}, true, error));
  std::string out;
  EXPECT_TRUE(child.ReadOutput([&](const char* p, std::size_t n) {
    out.append(p, n);
    return true;
  }));
  EXPECT_EQ(child.Wait(), 3);
  EXPECT_EQ(out, "a b c");
}

TEST(ChildProcess, ArgumentsReachTheProgramUnchanged) {
  ChildProcess child;
  std::string error;
  // No shell between us and the program: metacharacters are plain bytes.
  const std::string tricky = "-x $(touch /tmp/qs_never) 'q' \"d\" ; | *";
  // printf with "%s" echoes its argument byte for byte. Had a shell parsed the argument, $(touch
  // …) would have run and the quotes would have been stripped.
  ASSERT_TRUE(child.Start({"/usr/bin/printf", "%s", tricky}, true, error));
  std::string out;
  child.ReadOutput([&](const char* p, std::size_t n) {
    out.append(p, n);
    return true;
  });
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_EQ(out, tricky);
}

TEST(ChildProcess, MissingProgramIsAClearError) {
  ChildProcess child;
  std::string error;
  EXPECT_FALSE(child.Start({"/nonexistent/ffmpeg", "-version"}, false, error));
  EXPECT_NE(error.find("/nonexistent/ffmpeg"), std::string::npos) << error;
}

TEST(ChildProcess, StopEndsAChildThatIgnoresSigterm) {
  test::TempDir dir;
  const std::string ready = dir.File("ready");
  ChildProcess child(200);
  std::string error;
  // The script ignores TERM first and only then creates the file named by $0. Waiting for that
  // file guarantees Stop meets a child that already ignores SIGTERM.
  ASSERT_TRUE(child.Start(
      {"/bin/sh", "-c", "trap '' TERM; : > \"$0\"; while :; do sleep 0.05; done", ready}, false,
      error));
  while (access(ready.c_str(), F_OK) != 0) usleep(10000);
  const pid_t pid = child.pid();
  child.Stop();
  // 128 + SIGKILL shows that SIGTERM was ignored and Stop escalated to a kill.
  EXPECT_EQ(child.Wait(), 128 + SIGKILL);
  EXPECT_NE(kill(pid, 0), 0);  // reaped: no such process any more
}

TEST(ChildProcess, SinkRefusalStopsTheChild) {
  ChildProcess child;
  std::string error;
  ASSERT_TRUE(child.Start({"/usr/bin/yes"}, true, error));
  // yes writes without end. When the callback returns false, ReadOutput gives up and the child is
  // ended with SIGTERM, as Wait's 128 + SIGTERM shows.
  EXPECT_FALSE(child.ReadOutput([](const char*, std::size_t) { return false; }));
  EXPECT_EQ(child.Wait(), 128 + SIGTERM);
}

}  // namespace
}  // namespace qs::encoder
