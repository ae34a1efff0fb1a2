// The process layer with real programs: pipes, status, descriptors a child
// must not see, ending a whole group, and children that must not outlive
// the thread that started them.
#include "process/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/temp_dir.h"

namespace qs::process {
namespace {

using namespace std::chrono_literals;

// Everything the child printed on each stream, until both are at end of file.
struct Printed {
  std::string output, error;
};
Printed ReadAll(Process& p) {
  Printed printed;
  std::string chunk;
  Stream from;
  while (p.Read(chunk, from, 4096, 10s) == ReadResult::kData) {
    (from == Stream::kOutput ? printed.output : printed.error) += chunk;
  }
  return printed;
}

LaunchOptions Program(std::vector<std::string> argv) {
  LaunchOptions options;
  options.argv = std::move(argv);
  return options;
}
LaunchOptions Shell(const std::string& script) {
  return Program({"/bin/sh", "-c", script});
}

// True while a live (not zombie) process of group `pgid` exists; the killed
// members of a group wait as zombies for whoever adopts them.
bool GroupAlive(pid_t pgid) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid pgrp ...; comm may hold blanks
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    char state = '?';
    long ppid = 0, pgrp = 0;
    if (rest >> state >> ppid >> pgrp && pgrp == pgid && state != 'Z') return true;
  }
  return false;
}

// A SIGKILL takes effect when the target is next scheduled: allow a moment.
bool GroupGone(pid_t pgid) {
  for (int k = 0; k < 100 && GroupAlive(pgid); ++k) std::this_thread::sleep_for(20ms);
  return !GroupAlive(pgid);
}

bool ProcessGone(pid_t pid, std::chrono::milliseconds within) {
  const auto until = std::chrono::steady_clock::now() + within;
  while (std::chrono::steady_clock::now() < until) {
    // A zombie waiting for its reaper counts as gone.
    std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!f) return true;
    char state = '?';
    const int read = std::fscanf(f, "%*d %*s %c", &state);
    std::fclose(f);
    if (read == 1 && state == 'Z') return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

TEST(Process, StreamsStatusFolderAndEnvironment) {
  qs::test::TempDir dir;
  struct Case {
    const char* name;
    LaunchOptions options;
    std::string output, error;
    ExitStatus status;
  };
  LaunchOptions joined = Shell("echo out; echo err >&2; exit 3");
  joined.error_output = ErrorOutput::kWithOutput;
  LaunchOptions quiet = Shell("echo out; echo err >&2");
  quiet.output = Output::kNull;
  LaunchOptions placed = Shell("pwd; echo \"$QS_A,$HOME\"");
  placed.working_folder = dir.path();
  placed.extra_environment = {"QS_A=1", "HOME=/nowhere"};
  const std::string tricky = "-x $(touch /tmp/qs_never) 'q' \"d\" ; | * \n";
  Case cases[] = {
      {"two pipes", Shell("echo out; echo err >&2; exit 3"), "out\n", "err\n", {true, 3, 0}},
      {"joined", joined, "out\nerr\n", "", {true, 3, 0}},
      {"output to /dev/null", quiet, "", "err\n", {true, 0, 0}},
      {"folder and environment", placed, dir.path() + "\n1,/nowhere\n", "", {true, 0, 0}},
      {"killed", Shell("kill -9 $$"), "", "", {false, 0, SIGKILL}},
      {"name from PATH", Program({"echo", "found"}), "found\n", "", {true, 0, 0}},
      // no shell between us and the program: metacharacters are plain bytes
      {"arguments unchanged", Program({"/usr/bin/printf", "%s", tricky}), tricky, "", {true, 0, 0}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Process p;
    std::string error;
    ASSERT_TRUE(p.Start(c.options, error)) << error;
    const Printed printed = ReadAll(p);
    EXPECT_EQ(printed.output, c.output);
    EXPECT_EQ(printed.error, c.error);
    ASSERT_TRUE(p.Wait(10s));
    ASSERT_TRUE(p.status());
    EXPECT_EQ(p.status()->exited, c.status.exited);
    EXPECT_EQ(p.status()->code, c.status.code);
    EXPECT_EQ(p.status()->signal, c.status.signal);
  }
}

TEST(Process, InputPipeAndTimeouts) {
  LaunchOptions cat = Program({"/bin/cat"});
  cat.input = Input::kPipe;
  Process p;
  std::string error;
  ASSERT_TRUE(p.Start(cat, error)) << error;
  std::string chunk;
  Stream from;
  EXPECT_EQ(p.Read(chunk, from, 16, 50ms), ReadResult::kTimeout);
  EXPECT_FALSE(p.Wait(50ms));
  ASSERT_EQ(write(p.input_fd(), "hello", 5), 5);
  p.CloseInput();
  EXPECT_EQ(ReadAll(p).output, "hello");
  EXPECT_TRUE(p.Wait(10s));
  EXPECT_EQ(p.status()->ShellCode(), 0);

  // A wake descriptor ends a read early.
  Process sleeper;
  ASSERT_TRUE(sleeper.Start(Shell("sleep 5"), error)) << error;
  int wake[2];
  ASSERT_EQ(pipe(wake), 0);
  ASSERT_EQ(write(wake[1], "x", 1), 1);
  EXPECT_EQ(sleeper.Read(chunk, from, 16, 5s, wake[0]), ReadResult::kWoken);
  close(wake[0]);
  close(wake[1]);
}

TEST(Process, StartFailuresNameTheProgram) {
  qs::test::TempDir dir;
  const std::string plain = dir.Write("plain.txt", "not a program");
  LaunchOptions in_missing_folder = Program({"/bin/true"});
  in_missing_folder.working_folder = dir.File("nofolder");
  const struct {
    LaunchOptions options;
    std::string says;
  } cases[] = {
      {Program({dir.File("missing")}),
       "cannot start \"" + dir.File("missing") + "\": No such file"},
      {Program({plain}), "cannot start \"" + plain + "\": Permission denied"},
      {Program({"qs-no-such-program-anywhere"}), "cannot start \"qs-no-such-program-anywhere\""},
      {in_missing_folder, "cannot start \"/bin/true\": No such file"},
      {LaunchOptions{}, "no program given"},
  };
  for (const auto& c : cases) {
    Process p;
    std::string error;
    EXPECT_FALSE(p.Start(c.options, error));
    EXPECT_EQ(error.rfind(c.says, 0), 0u) << error;
    EXPECT_EQ(p.pid(), 0);
  }
}

TEST(Process, ChildSeesOnlyItsStandardDescriptors) {
  qs::test::TempDir dir;
  // Opened the careless way, without close-on-exec, as a library might.
  const int leaked_file = open(dir.Write("leak-me", "x").c_str(), O_RDONLY);
  int leaked_pipe[2];
  ASSERT_EQ(pipe(leaked_pipe), 0);
  ASSERT_GE(leaked_file, 0);
  Process p;
  std::string error;
  ASSERT_TRUE(p.Start(Program({"/bin/ls", "-l", "/proc/self/fd/"}), error)) << error;
  const Printed printed = ReadAll(p);
  ASSERT_TRUE(p.Wait(10s));
  close(leaked_file);
  close(leaked_pipe[0]);
  close(leaked_pipe[1]);
  // Lines "... N -> target": 0 is /dev/null, 1 and 2 our pipes; anything
  // else may only be ls's own handle on the folder it lists.
  std::istringstream lines(printed.output);
  std::string line;
  int seen = 0;
  while (std::getline(lines, line)) {
    const auto arrow = line.find(" -> ");
    if (arrow == std::string::npos) continue;
    const std::string fd =
        line.substr(line.rfind(' ', arrow - 1) + 1, arrow - line.rfind(' ', arrow - 1) - 1);
    const std::string target = line.substr(arrow + 4);
    ++seen;
    if (fd == "0")
      EXPECT_EQ(target, "/dev/null");
    else if (fd == "1" || fd == "2")
      EXPECT_EQ(target.rfind("pipe:", 0), 0u) << line;
    else
      EXPECT_NE(target.find("/fd"), std::string::npos) << "inherited: " << line;
  }
  EXPECT_GE(seen, 3) << printed.output << printed.error;
}

TEST(Process, TerminateEndsTheWholeGroupEvenWhenTermIsIgnored) {
  Process p;
  std::string error;
  // The shell ignores SIGTERM and has a helper of its own in the group.
  ASSERT_TRUE(p.Start(Shell("trap '' TERM; sleep 30 & echo started; wait; wait"), error)) << error;
  std::string chunk;
  Stream from;
  ASSERT_EQ(p.Read(chunk, from, 64, 10s), ReadResult::kData);
  const auto asked = std::chrono::steady_clock::now();
  p.Terminate(200ms);
  p.Terminate(10s);  // a second request keeps the first deadline
  ASSERT_TRUE(p.Wait(10s));
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 3s);
  EXPECT_EQ(p.status()->signal, SIGKILL);
  EXPECT_TRUE(GroupGone(p.pid()));
  p.Signal(SIGKILL);  // after the reap: reaches nobody
}

TEST(Process, HelpersLeftBehindGoWithTheProgram) {
  Process p;
  std::string error;
  // The program ends at once; its helper would hold the output pipe open.
  ASSERT_TRUE(p.Start(Shell("sleep 30 & echo done"), error)) << error;
  ASSERT_TRUE(p.Wait(10s));
  EXPECT_EQ(p.status()->ShellCode(), 0);
  EXPECT_TRUE(GroupGone(p.pid()));
  EXPECT_EQ(ReadAll(p).output, "done\n");
}

TEST(Process, DestroyingARunningChildEndsIt) {
  pid_t pid = 0;
  {
    Process p;
    std::string error;
    ASSERT_TRUE(p.Start(Shell("sleep 30"), error)) << error;
    pid = p.pid();
  }
  EXPECT_TRUE(GroupGone(pid));
}

TEST(Process, ChildrenDieWithTheirParentEvenByKill9) {
  // A parent of our own making starts a child, reports its id and is then
  // killed; the child must follow within a moment.
  for (int parent_signal : {SIGKILL, 0}) {
    SCOPED_TRACE(parent_signal);
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t parent = fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) {
      Process p;
      std::string error;
      if (!p.Start(Shell("sleep 30"), error)) _exit(1);
      const pid_t child = p.pid();
      [[maybe_unused]] ssize_t w = write(report[1], &child, sizeof child);
      if (parent_signal == 0) _exit(0);  // ends without cleaning up
      pause();
      _exit(0);
    }
    close(report[1]);
    pid_t child = 0;
    ASSERT_EQ(read(report[0], &child, sizeof child), static_cast<ssize_t>(sizeof child));
    close(report[0]);
    if (parent_signal != 0) kill(parent, parent_signal);
    int status = 0;
    waitpid(parent, &status, 0);
    EXPECT_TRUE(ProcessGone(child, 3s)) << "child " << child << " outlived its parent";
  }
}

TEST(Process, CapturedRunKeepsTheTailAndCanBeCancelled) {
  CapturedRun run = RunAndCapture(Shell("seq 1 20000; echo fail >&2; exit 2"), nullptr, 64);
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.status.ShellCode(), 2);
  EXPECT_EQ(run.output.size(), 64u);
  EXPECT_EQ(run.output.substr(run.output.size() - 6), "20000\n");
  EXPECT_EQ(run.error, "fail\n");

  const auto start = std::chrono::steady_clock::now();
  run = RunAndCapture(Shell("exec sleep 30"),
                      [&] { return std::chrono::steady_clock::now() - start > 200ms; });
  EXPECT_TRUE(run.cancelled);
  EXPECT_EQ(run.status.signal, SIGKILL);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);

  run = RunAndCapture(Program({"/no/such/program"}), nullptr);
  EXPECT_FALSE(run.started);
  EXPECT_NE(run.start_error.find("/no/such/program"), std::string::npos);
}

}  // namespace
}  // namespace qs::process
