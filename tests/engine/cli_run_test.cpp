// qova-strandel-cli converting generated clips through the real encoder
// front (data/ffmpeg) and the system FFmpeg.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>

#include "shared/text.h"
#include "support/media_fixtures.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

// Declared for Spawn, which copies the test process's whole environment into each child before
// adding its own entries.
extern char** environ;

namespace qs {
namespace {

// QS_PROGRAM_DIR must end in a path separator, since the program name is appended to it directly;
// the dry-run test relies on the same form when it builds "data/ffmpeg" and "ds.avs" paths from
// it.
const std::string kCli = std::string(QS_PROGRAM_DIR) + "qova-strandel-cli";
// The presets the program ships with, not whatever the build folder's
// settings.xml holds by now.
const std::string kSettings = QS_STARTING_SETTINGS;
// Every run gets the fake power control: no test may touch the real one.
const std::vector<std::string> kEnv = {"QS_FAKE_POWER=1", "QS_COUNTDOWN_INTERVAL_MS=1"};

// Runs the program to completion with the shipped settings put before the caller's arguments. The
// caller's environment entries come first and kEnv's two are appended after them. The result
// carries the exit code and the captured standard output and error.
test::ProgramResult Cli(std::vector<std::string> args, std::vector<std::string> env = {}) {
  args.insert(args.begin(), {kCli, "--settings", kSettings});
  env.insert(env.end(), kEnv.begin(), kEnv.end());
  return test::RunProgram(args, env);
}

// Builds the exact text of the program's state lines, one "state TAB source" line each; for
// example {{"Ready", "/t/a.mp4"}} gives "Ready\t/t/a.mp4\n".
std::string StateLines(const std::vector<std::pair<const char*, std::string>>& lines) {
  std::string text;
  for (const auto& [state, source] : lines) text += std::string(state) + "\t" + source + "\n";
  return text;
}

// Reads the container duration in seconds through the probe helper, with an empty stream selector
// and the format's duration field. Unparsable or empty output gives -1, so a missing or broken
// file fails EXPECT_NEAR clearly instead of passing.
double Duration(const std::string& path) {
  return ParseDecimal(Trim(test::ProbeField(path, "", "format=duration"))).value_or(-1);
}

TEST(CliRun, EveryEncoderFormatConverts) {
  test::TempDir dir;
  const std::string clip = dir.File("clip.mp4");
  ASSERT_TRUE(test::MakeClip(clip, 1.0, 160, 120, "25", true));
  // code only names the output folder: each preset writes into its own folder, because three
  // presets produce the same file name clip_new.mp4.
  struct Case {
    int code;
    const char* preset;
    const char* target;  // in dir/out
    const char* stream;  // a stream the output must have
  } cases[] = {
      {2, "MPEG 1 25 fps 1150 kbit/s", "clip_new.mpg", "v:0"},
      {3, "VCD PAL", "clip_new.dat", "v:0"},
      {4, "MPEG 4 H263 352x288 512 kbit/s + MP3", "clip_new.mp4", "v:0"},
      {5, "Real Media 320x240 384 kbit/s", "clip_new.rm", "v:0"},
      {6, "QuickTime MPEG 4 640x480 1500 kbit/s", "clip_new.mov", "v:0"},
      {7, "3GP 176x144 AMR (mobile phone)", "clip_new.3gp", "a:0"},
      {8, "PSP MPEG 4 320x240", "clip_new.mp4", "v:0"},
      {9, "iPod MPEG 4 320x240", "clip_new.mp4", "v:0"},
      {10, "Flash video FLV 320x240", "clip_new.flv", "v:0"},
      {11, "Extract audio MP3 192 kbit/s", "clip_new.mp3", "a:0"},
  };
  for (const auto& c : cases) {
    const std::string out = dir.File("out" + std::to_string(c.code));
    // One run per preset, with the same one-second source each time.
    const auto result = Cli({"--preset", c.preset, "--output-dir", out, clip});
    EXPECT_EQ(result.exit_code, 0) << c.preset << "\n" << result.out << result.err;
    // Standard output must hold exactly these four lines and nothing else, in this order.
    EXPECT_EQ(
        result.out,
        StateLines({{"Ready", clip}, {"Waiting", clip}, {"Converting", clip}, {"Complete", clip}}))
        << c.preset;
    const std::string target = out + "/" + c.target;
    // An empty codec name means the file or the wanted stream is absent; the 3GP and MP3 cases
    // check the first audio stream instead of video.
    EXPECT_FALSE(test::ProbeField(target, c.stream, "stream=codec_name").empty())
        << c.preset << ": no " << c.stream << " in " << target;
  }
}

// Three one-second clips merged must give one file of about three seconds, named after the first
// source; no output named after the second source may exist.
TEST(CliRun, MergeGivesOneFileOfTheSummedLength) {
  test::TempDir dir;
  std::vector<std::string> clips;
  for (int i = 1; i <= 3; ++i) {
    clips.push_back(dir.File("m" + std::to_string(i) + ".mp4"));
    ASSERT_TRUE(test::MakeClip(clips.back(), 1.0, 160, 120, "25", true));
  }
  const auto result = Cli({"--merge", "--preset", "MPEG 4 H264 original size 2500 kbit/s",
                           "--output-dir", dir.File("out"), clips[0], clips[1], clips[2]});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.out.find("Complete\t" + clips[2]), std::string::npos) << result.out;
  const std::string target = dir.File("out/m1_new.mp4");
  EXPECT_NEAR(Duration(target), 3.0, 0.2);
  EXPECT_FALSE(std::filesystem::exists(dir.File("out/m2_new.mp4")));
}

// A sound file converts with an audio preset; a preset that makes video
// ends in an error that names the missing video, for the encoder front and
// the re-encoding component alike, and writes nothing.
TEST(CliRun, SoundFilesConvertWithAudioPresetsOnly) {
  test::TempDir dir;
  const std::string tone = dir.File("tone.wav");
  // A 1.5 second stereo sine tone with no video stream at all.
  ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", "sine=d=1.5", "-ac", "2", tone}));
  struct Case {
    const char* preset;
    const char* target;
    const char* state;  // the start of the last state
  } cases[] = {
      {"Extract audio MP3 192 kbit/s", "tone_new.mp3", "Complete"},
      {"Extract audio OGG Vorbis 128 kbit/s", "tone_new.ogg", "Complete"},
      {"MPEG 4 H264 original size 2500 kbit/s", "tone_new.mp4",
       "Error: The source has no video, only sound: convert it with an audio preset"},
      {"MPEG 4 H264 640x480 1500 kbit/s", "tone_new.mp4",
       "Error: ds.avs, line 3: BilinearResize: "},
      {"AVI MPEG-4 original size + PCM", "tone_new.avi",
       "Error: the source has no video, only sound: convert it with an audio preset"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.preset);
    const std::string out = dir.File(std::string("out_") + c.target);
    const auto result = Cli({"--preset", c.preset, "--output-dir", out, tone});
    // Keeps the text after the last "Converting" line for the tone. For "/t/tone.wav" that line is
    // "Converting\t/t/tone.wav\n", whose length is the size of "Converting\t\n" plus the path
    // length. The substring therefore starts at the next line, which is the job's final state.
    const std::string last_state =
        result.out.substr(result.out.rfind("Converting\t" + tone + "\n") +
                          std::string("Converting\t\n").size() + tone.size());
    // rfind with position 0 tests for a prefix, so the error cases need only match the start of
    // the message.
    EXPECT_EQ(last_state.rfind(c.state, 0), 0u) << result.out;
    const std::string target = out + "/" + c.target;
    if (std::string(c.state) == "Complete") {
      EXPECT_EQ(result.exit_code, 0);
      EXPECT_NEAR(Duration(target), 1.5, 0.1);
    } else {
      EXPECT_EQ(result.exit_code, 1);
      // Every video preset's error, the BilinearResize one included, must also mention the missing
      // video somewhere in the final state.
      EXPECT_NE(last_state.find("has no video, only sound"), std::string::npos) << last_state;
      EXPECT_FALSE(std::filesystem::exists(target));
    }
  }
}

TEST(CliRun, AFailingEncodeIsAnErrorAndTheQueueGoesOn) {
  test::TempDir dir;
  // A file whose content is plain text, so the first job's encode fails while the second source is
  // a real clip.
  const std::string bad = dir.Write("bad.mp4", "this is no video");
  const std::string good = dir.File("good.mp4");
  ASSERT_TRUE(test::MakeClip(good));
  const auto result =
      Cli({"--preset", "Flash video FLV 320x240", "--output-dir", dir.File("out"), bad, good});
  EXPECT_EQ(result.exit_code, 1);
  // The failed job shows an Error line and never reaches Complete, yet the good job after it still
  // completes; the exit code is 1 because one job failed.
  EXPECT_NE(result.out.find("\nError: "), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("Complete\t" + bad), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("Complete\t" + good), std::string::npos) << result.out;
}

TEST(CliRun, DryRunPrintsTheJobsAndWritesNothing) {
  test::TempDir dir;
  const std::string clip = dir.File("a.mp4");
  ASSERT_TRUE(test::MakeClip(clip));
  const std::string out = dir.File("out");
  // The dry run prints each job's source, target, the generated script and the encoder command
  // instead of running anything.
  const auto result = Cli({"--dry-run", "--preset", "DVD PAL", "--output-dir", out, clip});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  const std::string folder = QS_PROGRAM_DIR;
  const std::string expected_head =
      "== job 1\nsource: " + clip + "\ntarget: " + out + "/a_new.vob\n-- ds.avs\n";
  // The DVD preset leaves its format and codec pieces empty, which is why two blanks stand before
  // "-target" in the expected command line.
  EXPECT_TRUE(StartsWith(result.out, expected_head)) << result.out;
  EXPECT_TRUE(EndsWith(result.out, "-- command line\n" + folder + "data/ffmpeg -i \"" + folder +
                                       "ds.avs\"  -target pal-dvd \"" + out + "/a_new.vob\"\n"))
      << result.out;
  // Not even the output folder may be created by a dry run.
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(CliRun, UsageErrors) {
  test::TempDir dir;
  // The file only has to exist; its content does not matter here.
  const std::string clip = dir.Write("a.mp4", "x");
  auto result = Cli({"--preset", "No such preset", clip});
  EXPECT_EQ(result.exit_code, 2);
  // Exit code 2 for the unknown preset, and the message names it and lists the available presets,
  // "DVD PAL" among them.
  EXPECT_NE(result.err.find("unknown preset 'No such preset'"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("'DVD PAL'"), std::string::npos) << result.err;  // names listed
  result = Cli({"--preset", "DVD PAL", dir.File("missing.mp4")});
  // A missing source gives exit code 1 and a single "Not found" line, with no other state lines.
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, "Not found\t" + dir.File("missing.mp4") + "\n");
}

TEST(CliRun, CompletionActions) {
  test::TempDir dir;
  const std::string clip = dir.File("a.mp4");
  ASSERT_TRUE(test::MakeClip(clip, 0.5));
  const std::string c2 = dir.File("b.mp4");
  ASSERT_TRUE(test::MakeClip(c2, 0.5));
  auto result = Cli({"--preset", "Extract audio WAV 16 bit", "--on-completion", "message",
                     "--output-dir", dir.File("o1"), clip, c2});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_TRUE(EndsWith(result.out, "Complete\t" + c2 + "\nConversion complete!\n")) << result.out;
  result = Cli({"--preset", "Extract audio WAV 16 bit", "--on-completion", "shutdown",
                "--output-dir", dir.File("o2"), clip});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  // The power action is reported on standard output, while the countdown text appears on standard
  // error. QS_FAKE_POWER from kEnv keeps the real power control untouched.
  EXPECT_TRUE(EndsWith(result.out, "power action: Shutdown (fake, nothing done)\n")) << result.out;
  EXPECT_NE(result.err.find("Shutdown? OK (1)"), std::string::npos) << result.err;
}

// --- Interrupting a run -----------------------------------------------------

struct Running {
  // pid of the started program, and out is the read end of the pipe carrying its standard output;
  // -1 until Spawn sets it.
  pid_t pid = 0;
  int out = -1;
};

Running Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extra_env) {
  int fds[2];
  // O_CLOEXEC keeps both pipe ends from leaking into the child. Only the dup2'ed copy on
  // descriptor 1 survives the exec, because a duplicated descriptor does not carry the flag.
  EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input comes from /dev/null, and standard error stays the test's own.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  std::vector<std::string> env_text;
  // The child gets the full parent environment with extra_env appended after it.
  for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
  env_text.insert(env_text.end(), extra_env.begin(), extra_env.end());
  std::vector<char*> env, argv;
  for (auto& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);
  // posix_spawn needs non-const char pointers, so the arguments are copied into strings owned by
  // this function. They stay alive until after the call. argv[0] must be a path, since posix_spawn
  // does not search PATH.
  std::vector<std::string> arg_text = args;
  for (auto& a : arg_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  Running r;
  EXPECT_EQ(posix_spawn(&r.pid, argv[0], &actions, nullptr, argv.data(), env.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write end, so end-of-file arrives only once the child and every
  // descendant still holding descriptor 1 have closed it.
  close(fds[1]);
  r.out = fds[0];
  return r;
}

// Reads until `needle` appeared in `text` or the pipe closed.
bool ReadUntil(int fd, std::string& text, const std::string& needle, int limit_ms) {
  // The deadline is checked before each poll, and each poll waits at most 100 ms, so a call can
  // run a little past limit_ms. An empty needle reads until the pipe closes and then returns true.
  // A needle still unseen at end-of-file or at the deadline returns false.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  while (needle.empty() || text.find(needle) == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    if (std::chrono::steady_clock::now() > until) return false;
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[512];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) return needle.empty();
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return true;
}

// Processes whose command line mentions `text`.
int ProcessesMentioning(const std::string& text) {
  int count = 0;
  DIR* proc = opendir("/proc");
  while (dirent* e = readdir(proc)) {
    // Only the numeric entries of /proc are processes.
    if (!ParseInt32(e->d_name)) continue;
    std::string cmdline = test::ReadFile(std::string("/proc/") + e->d_name + "/cmdline");
    // The arguments in cmdline are separated by NUL bytes; turning them into blanks lets a needle
    // containing spaces or spanning several arguments match.
    for (char& ch : cmdline) {
      if (ch == '\0') ch = ' ';
    }
    if (cmdline.find(text) != std::string::npos) ++count;
  }
  closedir(proc);
  return count;
}

// Processes (zombies aside) whose environment holds `entry`: everything a
// run started inherits it.
std::vector<std::string> ProcessesWithEnvironment(const std::string& entry) {
  std::vector<std::string> found;
  DIR* proc = opendir("/proc");
  while (dirent* e = readdir(proc)) {
    if (!ParseInt32(e->d_name)) continue;
    const std::string base = std::string("/proc/") + e->d_name;
    std::string environ_text = test::ReadFile(base + "/environ");
    const std::string stat = test::ReadFile(base + "/stat");
    // The name in stat stands in parentheses and may itself contain ')', so the last ')' marks its
    // end. The state letter is two characters after it, and 'Z' marks a zombie, which is skipped.
    const auto paren = stat.rfind(')');
    if (paren == std::string::npos || paren + 2 >= stat.size() || stat[paren + 2] == 'Z') continue;
    for (char& ch : environ_text) {
      if (ch == '\0') ch = '\n';
    }
    // Entries are split on newlines, and a newline is put at the front, so only a whole entry
    // matches: "A=1" does not match "XA=1" or "A=12".
    if (("\n" + environ_text).find("\n" + entry + "\n") != std::string::npos) {
      // Each result reads "pid (name)", which the sleep check below searches for "(sleep)".
      found.push_back(std::string(e->d_name) + " " +
                      stat.substr(stat.find('('), paren - stat.find('(') + 1));
    }
  }
  closedir(proc);
  return found;
}

TEST(CliRun, KilledOutrightItLeavesNoProcessOfTheRun) {
  test::TempDir dir;
  // FFmpeg busy on a long stretch without printing anything.
  const std::string quiet = dir.Write("ffmpeg", "#!/bin/sh\nexec sleep 60\n");
  // The script replaces the encoder binary and only sleeps, so the run hangs without output until
  // it is killed.
  chmod(quiet.c_str(), 0755);
  const std::string clip = dir.File("clip.mp4");
  ASSERT_TRUE(test::MakeClip(clip, 1.0, 160, 120, "25", true));
  const std::string tmp = dir.File("tmp");
  std::filesystem::create_directory(tmp);
  const struct {
    const char* name;
    std::vector<std::string> filters;
  } cases[] = {
      {"during a pre-pass", {"--filter", "autocrop"}},  // its crop detection runs before the encode
      {"during the encode", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The mark holds the case name, so processes left over from the first case cannot count in the
    // second.
    const std::string mark = "QS_RUN_MARK=" + dir.path() + c.name;
    std::vector<std::string> args = {kCli,
                                     "--settings",
                                     kSettings,
                                     "--preset",
                                     "MPEG 4 H264 original size 2500 kbit/s",
                                     "--output-dir",
                                     dir.File("out")};
    args.insert(args.end(), c.filters.begin(), c.filters.end());
    args.push_back(clip);
    Running r =
        Spawn(args, {"QS_SYSTEM_FFMPEG=" + quiet, "QS_FAKE_POWER=1", "TMPDIR=" + tmp, mark});
    // Wait until the quiet FFmpeg runs (the encoder front, its FFmpeg, the CLI).
    auto sleeping = [&] {
      // The run counts as under way once a marked process is the sleep started through the quiet
      // script.
      for (const auto& p : ProcessesWithEnvironment(mark)) {
        if (p.find("(sleep)") != std::string::npos) return true;
      }
      return false;
    };
    // Up to 600 checks 50 ms apart, about 30 seconds.
    for (int k = 0; k < 600 && !sleeping(); ++k) usleep(50 * 1000);
    ASSERT_TRUE(sleeping());
    // Only the CLI itself is killed; every process it started must go away on its own for the
    // check below to pass.
    kill(r.pid, SIGKILL);
    int status = 0;
    waitpid(r.pid, &status, 0);
    close(r.out);
    std::vector<std::string> left = ProcessesWithEnvironment(mark);
    // Up to 60 more checks 50 ms apart, the 3 seconds named in the failure message.
    for (int k = 0; k < 60 && !left.empty(); ++k) {
      usleep(50 * 1000);
      left = ProcessesWithEnvironment(mark);
    }
    std::string named;
    for (const auto& p : left) named += p + "; ";
    EXPECT_TRUE(left.empty()) << "still running 3 s after the kill: " << named;
    // The front was told to end, not killed: it removed its temporary folder.
    for (const auto& entry : std::filesystem::directory_iterator(tmp)) {
      // A leftover folder whose name starts with "qova-encoder-" would mean the front did not
      // clean up.
      EXPECT_EQ(entry.path().filename().string().rfind("qova-encoder-", 0), std::string::npos)
          << entry.path();
    }
  }
}

TEST(CliRun, InterruptDuringTheSecondOfThreeJobsCancelsAndLeavesNothingRunning) {
  test::TempDir dir;
  // The system FFmpeg, slowed to real time so a job lasts as long as its clip.
  const std::string slow = dir.Write("ffmpeg", "#!/bin/sh\nexec /usr/bin/ffmpeg -re \"$@\"\n");
  chmod(slow.c_str(), 0755);
  // An ffprobe link is placed beside the slowed wrapper in the same folder.
  symlink("/usr/bin/ffprobe", dir.File("ffprobe").c_str());
  std::vector<std::string> clips;
  for (int i = 1; i <= 3; ++i) {
    clips.push_back(dir.File("s" + std::to_string(i) + ".mp4"));
    // The first clip is short (0.4 s), so it finishes quickly. The second and third last 8 s each,
    // which at real-time speed leaves a wide window for the signal during the second job.
    ASSERT_TRUE(test::MakeClip(clips.back(), i == 1 ? 0.4 : 8.0, 160, 120, "25", true));
  }
  struct Case {
    int signal;
    int exit_code;
  } cases[] = {{SIGINT, 130}, {SIGTERM, 143}};
  for (const auto& c : cases) {
    const std::string out = dir.File("out" + std::to_string(c.signal));
    Running r =
        Spawn({kCli, "--settings", kSettings, "--preset", "MPEG 4 H264 original size 2500 kbit/s",
               "--output-dir", out, clips[0], clips[1], clips[2]},
              {"QS_SYSTEM_FFMPEG=" + slow, "QS_FAKE_POWER=1"});
    std::string text;
    // Waits up to 60 seconds for the second job to start converting.
    ASSERT_TRUE(ReadUntil(r.out, text, "Converting\t" + clips[1] + "\n", 60000)) << text;
    usleep(700 * 1000);  // the encoder is well under way
    // The encoder's command line contains the output folder, so a count above zero shows the
    // encode is running.
    EXPECT_GT(ProcessesMentioning(out), 0);
    kill(r.pid, c.signal);
    // Reads until the pipe closes, so every state line the program and its descendants printed is
    // collected before the checks.
    ReadUntil(r.out, text, "", 20000);
    close(r.out);
    int status = 0;
    waitpid(r.pid, &status, 0);
    // The program must exit normally with the signal's code, not die from the signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.exit_code);
    // The first job completes, the second is interrupted while converting, and the third never
    // starts; both the second and third end as Cancelled.
    const std::string tail = StateLines({{"Complete", clips[0]},
                                         {"Converting", clips[1]},
                                         {"Cancelled", clips[1]},
                                         {"Cancelled", clips[2]}});
    EXPECT_TRUE(EndsWith(text, tail)) << text;
    // No process mentioning the output folder may outlive the run.
    EXPECT_EQ(ProcessesMentioning(out), 0);
  }
}

}  // namespace
}  // namespace qs
