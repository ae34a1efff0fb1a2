/*
 * Runs EncoderRun against small shell scripts written to a temporary folder. The tests check how
 * it starts a program, gathers the joined stdout and stderr in chunks, records the outcome, and
 * ends the program's whole process group. The run works on its own, so the tests poll with WaitFor
 * and can only watch finished(), pid() and the files the scripts write. Scripts that start a
 * background sleep and write its pid let the tests check that stopping, a leftover child holding
 * the pipe, and destroying a running run all leave no process behind.
 */
#include "engine/encoder_run.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "shared/text.h"
#include "support/temp_dir.h"

namespace qs {
namespace {

using namespace std::chrono_literals;

// Writes the script and makes it executable (0755) so that EncoderRun can execute it directly; the
// result of chmod is not checked.
std::string Script(const test::TempDir& dir, const std::string& name, const std::string& body) {
  const std::string path = dir.Write(name, "#!/bin/sh\n" + body);
  chmod(path.c_str(), 0755);
  return path;
}

// Polls condition every 10 ms until it holds or limit passes. It returns false on timeout, so
// callers wrap it in ASSERT or EXPECT.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

bool ProcessGone(pid_t pid) {
  // A killed orphan may linger as a zombie until init reaps it.
  if (kill(pid, 0) != 0) return true;
  const std::string stat = test::ReadFile("/proc/" + std::to_string(pid) + "/stat");
  // /proc/<pid>/stat reads "pid (name) state ...", and the name may itself contain ')', so the
  // last one is taken. The state letter sits two characters after it: "123 (sleep) Z" gives 'Z'.
  const std::size_t close = stat.rfind(')');
  return close != std::string::npos && stat.size() > close + 2 && stat[close + 2] == 'Z';
}

// Waits until the script has written a positive pid to path, and returns 0 if none appears within
// the default 10 s of WaitFor. Int64Or with 0 turns an empty or half-written file into 0, which
// keeps the polling going.
pid_t ReadPid(const std::string& path) {
  pid_t pid = 0;
  WaitFor([&] {
    pid = static_cast<pid_t>(Int64Or(Trim(test::ReadFile(path)), 0));
    return pid > 0;
  });
  return pid;
}

TEST(EncoderRun, ReadsJoinedOutputInSmallChunksAndKeepsTheExitStatus) {
  test::TempDir dir;
  // 3000 bytes on stdout, a line on stderr; stdin must be empty (/dev/null).
  const std::string program =
      Script(dir, "enc",
             "i=0; while [ $i -lt 30 ]; do printf '%099d\\n' $i; i=$((i+1)); done\n"
             "echo 'to stderr' >&2\n"
             "if read line; then echo \"stdin gave $line\"; else echo 'stdin empty'; fi\n"
             "echo \"args: $1|$2\"\n"
             "exit 3\n");
  // The space and the quotes must reach the script unchanged, as the args: line below checks, so
  // each argument has to arrive as one word.
  EncoderRun run({program, "a b", "\"c\""});
  run.Start();
  ASSERT_TRUE(WaitFor([&] { return run.finished(); }));
  std::size_t cursor = 0;
  // Starting from a cursor of 0 returns every chunk and moves the cursor past the last one, so the
  // next call returns only newer chunks.
  const auto chunks = run.ChunksSince(&cursor);
  ASSERT_FALSE(chunks.empty());
  std::string joined;
  for (const auto& c : chunks) {
    // Each chunk holds at most 255 bytes, so the 3000 bytes of stdout alone need at least 12
    // chunks.
    EXPECT_LE(c.size(), 255u);
    joined += c;
  }
  EXPECT_EQ(cursor, chunks.size());
  EXPECT_TRUE(run.ChunksSince(&cursor).empty());  // nothing new
  EXPECT_EQ(joined, run.Output());
  EXPECT_EQ(run.LastChunk(), chunks.back());
  EXPECT_NE(joined.find("to stderr"), std::string::npos);
  EXPECT_NE(joined.find("stdin empty"), std::string::npos);
  EXPECT_NE(joined.find("args: a b|\"c\""), std::string::npos);
  const RunOutcome outcome = run.outcome();
  EXPECT_TRUE(outcome.started);
  EXPECT_TRUE(outcome.exited);
  EXPECT_EQ(outcome.exit_status, 3);
  EXPECT_FALSE(outcome.stopped);
}

TEST(EncoderRun, MissingProgramFinishesWithAReason) {
  // A program that cannot be executed still finishes, with started false, the system's error text
  // and no pid.
  EncoderRun run({"/nonexistent/data/ffmpeg", "-i", "x"});
  run.Start();
  ASSERT_TRUE(WaitFor([&] { return run.finished(); }));
  EXPECT_FALSE(run.outcome().started);
  EXPECT_NE(run.outcome().start_error.find("No such file"), std::string::npos);
  EXPECT_EQ(run.pid(), 0);
}

TEST(EncoderRun, StopEndsTheWholeProcessGroup) {
  test::TempDir dir;
  const std::string child_pid = dir.File("child");
  const std::string program =
      Script(dir, "enc", "sleep 60 &\necho $! > '" + child_pid + "'\necho started\nwait\n");
  // The second argument is the grace between SIGTERM and SIGKILL, as the test with 200 below
  // shows.
  EncoderRun run({program}, 300);
  run.Start();
  const pid_t child = ReadPid(child_pid);
  ASSERT_GT(child, 0);
  // The worker keeps the pid once the start has returned, which on a busy
  // machine can be after the script has written its child's.
  ASSERT_TRUE(WaitFor([&] { return run.pid() > 0; }));
  const pid_t leader = run.pid();
  EXPECT_EQ(getpgid(child), leader);  // the child is in the encoder's own group
  // The leader's group differs from the test's own group, so signalling the encoder's group cannot
  // reach the test process.
  EXPECT_NE(getpgid(leader), getpgrp());
  run.StopAndWait();
  EXPECT_TRUE(run.finished());
  EXPECT_TRUE(run.outcome().stopped);
  EXPECT_FALSE(run.outcome().exited);
  // The orphaned sleep may linger as a zombie for a moment, which ProcessGone counts as gone.
  EXPECT_TRUE(WaitFor([&] { return ProcessGone(child); }, 3s));
  EXPECT_TRUE(ProcessGone(leader));
}

TEST(EncoderRun, AProgramIgnoringSigtermIsKilledAfterTheGrace) {
  test::TempDir dir;
  const std::string ready = dir.File("ready");
  const std::string program =
      Script(dir, "enc", "trap '' TERM\necho x > '" + ready + "'\nwhile true; do sleep 1; done\n");
  EncoderRun run({program}, 200);
  run.Start();
  ASSERT_TRUE(WaitFor([&] { return !test::ReadFile(ready).empty(); }));
  run.Stop();
  ASSERT_TRUE(WaitFor([&] { return run.finished(); }, 5s));
  // Only SIGKILL ends such a program, so this signal shows that the grace ran out.
  EXPECT_EQ(run.outcome().signal, SIGKILL);
}

TEST(EncoderRun, LeftoverChildHoldingThePipeDoesNotHangTheRun) {
  test::TempDir dir;
  const std::string child_pid = dir.File("child");
  const std::string program =
      Script(dir, "enc", "sleep 60 &\necho $! > '" + child_pid + "'\necho done\nexit 0\n");
  EncoderRun run({program}, 200);
  run.Start();
  ASSERT_TRUE(WaitFor([&] { return run.finished(); }, 5s));
  EXPECT_TRUE(run.outcome().exited);
  EXPECT_EQ(run.outcome().exit_status, 0);
  // The child that held the pipe is ended as well.
  EXPECT_TRUE(WaitFor([&] { return ProcessGone(ReadPid(child_pid)); }, 3s));
}

TEST(EncoderRun, DestroyingARunningRunLeavesNoProcess) {
  test::TempDir dir;
  const std::string child_pid = dir.File("child");
  const std::string program =
      Script(dir, "enc", "sleep 60 &\necho $! > '" + child_pid + "'\nwait\n");
  pid_t child = 0;
  {
    // Leaving this scope destroys the run while the script waits on its child, so the check after
    // it shows that destruction ends the child too.
    EncoderRun run({program}, 300);
    run.Start();
    child = ReadPid(child_pid);
    ASSERT_GT(child, 0);
  }
  EXPECT_TRUE(WaitFor([&] { return ProcessGone(child); }, 3s));
}

}  // namespace
}  // namespace qs
