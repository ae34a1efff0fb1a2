// qova-strandel-cli converting generated clips through the real encoder
// front (data/ffmpeg) and the system FFmpeg.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "cli_support.h"
#include "shared/text.h"
#include "support/media_fixtures.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace qs {
namespace {

using namespace cli_test;

// Reads the container duration in seconds through ffprobe; a missing or unparsable value gives -1,
// which no EXPECT_NEAR below accepts.
double Duration(const std::string& path) {
  return ParseDecimal(Trim(test::ProbeField(path, "", "format=duration"))).value_or(-1);
}

// Runs one preset per output format, numbered 2 to 11, on a one-second clip, checking the exact
// state lines and that the output holds the named stream.
TEST(CliConversion, EveryEncoderFormatConverts) {
  test::TempDir dir;
  const std::string clip = dir.File("clip.mp4");
  ASSERT_TRUE(test::MakeClip(clip, 1.0, 160, 120, "25", true));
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
    // A folder per case, because three presets all write clip_new.mp4 and would otherwise meet at
    // one name.
    const std::string out = dir.File("out" + std::to_string(c.code));
    const auto result = Cli({"--preset", c.preset, "--output-dir", out, clip});
    EXPECT_EQ(result.exit_code, 0) << c.preset << "\n" << result.out << result.err;
    // Standard output must be exactly these four lines, in this order, with nothing else.
    EXPECT_EQ(
        result.out,
        StateLines({{"Ready", clip}, {"Waiting", clip}, {"Converting", clip}, {"Complete", clip}}))
        << c.preset;
    const std::string target = out + "/" + c.target;
    // Only the stream's presence is checked, through a non-empty codec name; audio-only formats
    // check a:0.
    EXPECT_FALSE(test::ProbeField(target, c.stream, "stream=codec_name").empty())
        << c.preset << ": no " << c.stream << " in " << target;
  }
}

// Three one-second clips merge into one output named after the first; the Complete line is for the
// last clip, and the second gets no output of its own.
TEST(CliConversion, MergeGivesOneFileOfTheSummedLength) {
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
  // 1 + 1 + 1 = 3 s, with 0.2 s of slack.
  EXPECT_NEAR(Duration(target), 3.0, 0.2);
  EXPECT_FALSE(std::filesystem::exists(dir.File("out/m2_new.mp4")));
}

// A sound file converts with an audio preset; a preset that makes video
// ends in an error that names the missing video, for the encoder front and
// the re-encoding component alike, and writes nothing.
TEST(CliConversion, SoundFilesConvertWithAudioPresetsOnly) {
  test::TempDir dir;
  const std::string tone = dir.File("tone.wav");
  // A 1.5 s stereo sine tone made by FFmpeg's lavfi source.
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
    // Everything after the last Converting line of the tone: the skip is that whole line's length,
    // tab and newline included, e.g. for a tone path of 11 characters 12 + 11 = 23 bytes.
    const std::string last_state =
        result.out.substr(result.out.rfind("Converting\t" + tone + "\n") +
                          std::string("Converting\t\n").size() + tone.size());
    // rfind from position 0 only tests whether last_state starts with the expected state.
    EXPECT_EQ(last_state.rfind(c.state, 0), 0u) << result.out;
    const std::string target = out + "/" + c.target;
    if (std::string(c.state) == "Complete") {
      EXPECT_EQ(result.exit_code, 0);
      EXPECT_NEAR(Duration(target), 1.5, 0.1);
    } else {
      // The failing presets end in different messages, yet each must exit with 1, include the
      // phrase about missing video and leave no target.
      EXPECT_EQ(result.exit_code, 1);
      EXPECT_NE(last_state.find("has no video, only sound"), std::string::npos) << last_state;
      EXPECT_FALSE(std::filesystem::exists(target));
    }
  }
}

TEST(CliConversion, AFailingEncodeIsAnErrorAndTheQueueGoesOn) {
  test::TempDir dir;
  const std::string bad = dir.Write("bad.mp4", "this is no video");
  const std::string good = dir.File("good.mp4");
  ASSERT_TRUE(test::MakeClip(good));
  // The bad file comes first, so the good one shows that the queue goes on after an error.
  const auto result =
      Cli({"--preset", "Flash video FLV 320x240", "--output-dir", dir.File("out"), bad, good});
  // Exit code 1 marks that one job failed, although a later one completed.
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.out.find("\nError: "), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find("Complete\t" + bad), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("Complete\t" + good), std::string::npos) << result.out;
}

// A hung encoder is stopped by the watchdog and the next file converts; a
// Reverse whose pre-pass lasts a second longer than the watchdog is not a
// stall, as the front shows life while it prepares the source.
TEST(CliConversion, TheStallWatchdogStopsHungRunsOnly) {
  test::TempDir dir;
  const std::string first = dir.File("first.mp4");
  const std::string second = dir.File("second.mp4");
  ASSERT_TRUE(test::MakeClip(first));
  ASSERT_TRUE(test::MakeClip(second));
  // An FFmpeg that hangs without a word on the first file.
  std::filesystem::create_directory(dir.File("fake"));
  // The fake FFmpeg sleeps 60 s in silence when its arguments contain first, and otherwise runs
  // the real one; ffprobe is linked beside it.
  const std::string hangs = dir.Write(
      "fake/ffmpeg", "#!/bin/sh\ncase \"$*\" in *first*) sleep 60;; esac\nexec ffmpeg \"$@\"\n");
  chmod(hangs.c_str(), 0755);
  symlink("/usr/bin/ffprobe", dir.File("fake/ffprobe").c_str());
  // With --stall-timeout 3, three seconds without progress from the hung job end it, well before
  // its 60 s sleep.
  auto result = Cli({"--preset", "Flash video FLV 320x240", "--stall-timeout", "3", "--output-dir",
                     dir.File("out"), first, second},
                    {"QS_SYSTEM_FFMPEG=" + hangs});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.out.find("Error: encoder stalled (no progress for 3 s)\t" + first),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("Complete\t" + second), std::string::npos) << result.out;

  // 30 s of 640x480 is more than the in-memory reverse takes: the segmented
  // pre-pass runs first. The front's own lines tell how long it lasted.
  const std::string long_clip = dir.File("long.mp4");
  ASSERT_TRUE(test::MakeClip(long_clip, 30.0, 640, 480));
  // The encoder front is data/ffmpeg under the CLI's folder.
  const std::string front = kCli.substr(0, kCli.rfind('/')) + "/data/ffmpeg";
  const std::string script = dir.Write(
      "reverse.avs", "DirectShowSource(\"" + long_clip + "\", fps=25).ConvertToYUY2\nReverse()\n");
  // Run directly, outside the CLI, the front prints how many seconds it has spent preparing the
  // source.
  const auto direct = test::RunProgram({front, "-i", script, "-f", "flv", dir.File("direct.flv")});
  ASSERT_EQ(direct.exit_code, 0) << direct.err;
  const std::string mark = "Preparing the source: ";
  const std::size_t last = direct.out.rfind(mark);
  ASSERT_NE(last, std::string::npos) << direct.out;
  // atof reads the number after the last mark and the cast truncates, e.g. 4.7 becomes 4.
  const int prepared = static_cast<int>(std::atof(direct.out.c_str() + last + mark.size()));
  // At least 3, so that the timeout below, one second shorter, is still at least 2 s.
  ASSERT_GE(prepared, 3) << "the pre-pass was too quick to show anything";
  // The timeout is one second below the measured pre-pass, yet the job must complete, since the
  // front's preparing lines count as progress; no QS_SYSTEM_FFMPEG is passed here.
  result = Cli({"--preset", "Flash video FLV 320x240", "--filter", "reverse", "--stall-timeout",
                std::to_string(prepared - 1), "--output-dir", dir.File("out"), long_clip});
  EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
  EXPECT_NE(result.out.find("Complete\t" + long_clip), std::string::npos) << result.out;
  // A pre-pass that hangs (its FFmpeg stuck, as on a stalled share) is a
  // stall, although the front goes on showing how long it has prepared.
  const std::string stuck = dir.Write(
      "fake/ffmpeg", "#!/bin/sh\ncase \"$*\" in *segment*) sleep 60;; esac\nexec ffmpeg \"$@\"\n");
  // The same fake path is rewritten to hang only on arguments containing segment, so just the
  // pre-pass's FFmpeg sticks while the front keeps printing.
  chmod(stuck.c_str(), 0755);
  result = Cli({"--preset", "Flash video FLV 320x240", "--filter", "reverse", "--stall-timeout",
                "2", "--output-dir", dir.File("stuck"), long_clip},
               {"QS_SYSTEM_FFMPEG=" + stuck});
  // A two-second timeout must now fire, although the front still reports preparation time.
  EXPECT_EQ(result.exit_code, 1) << result.out << result.err;
  EXPECT_NE(result.out.find("Error: encoder stalled (no progress for 2 s)\t" + long_clip),
            std::string::npos)
      << result.out;
}

TEST(CliConversion, DryRunPrintsTheJobsAndWritesNothing) {
  test::TempDir dir;
  const std::string clip = dir.File("a.mp4");
  ASSERT_TRUE(test::MakeClip(clip));
  const std::string out = dir.File("out");
  const auto result = Cli({"--dry-run", "--preset", "DVD PAL", "--output-dir", out, clip});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  const std::string folder = QS_PROGRAM_DIR;
  // Only the head and the tail are pinned; the script text between them is not checked.
  const std::string expected_head =
      "== job 1\nsource: " + clip + "\ntarget: " + out + "/a_new.vob\n-- ds.avs\n";
  EXPECT_TRUE(StartsWith(result.out, expected_head)) << result.out;
  // The command line names the program folder's data/ffmpeg and ds.avs, with its spacing pinned
  // exactly.
  EXPECT_TRUE(EndsWith(result.out, "-- command line\n" + folder + "data/ffmpeg -i \"" + folder +
                                       "ds.avs\"  -target pal-dvd \"" + out + "/a_new.vob\"\n"))
      << result.out;
  // A dry run does not even create the output folder.
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(CliConversion, UsageErrors) {
  test::TempDir dir;
  const std::string clip = dir.Write("a.mp4", "x");
  // Usage errors exit with 2 and explain themselves on standard error, listing the known preset
  // names.
  auto result = Cli({"--preset", "No such preset", clip});
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_NE(result.err.find("unknown preset 'No such preset'"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("'DVD PAL'"), std::string::npos) << result.err;  // names listed
  // 0 and 65 bound the accepted counts on either side; a non-number and an empty value are refused
  // as well.
  for (const char* jobs : {"0", "x", "65", ""}) {
    result = Cli({"--jobs", jobs, "--preset", "DVD PAL", clip});
    EXPECT_EQ(result.exit_code, 2) << jobs;
    EXPECT_NE(result.err.find("--jobs"), std::string::npos) << result.err;
  }
  // A missing source is not a usage error: it exits with 1 and prints a single Not found line on
  // standard output.
  result = Cli({"--preset", "DVD PAL", dir.File("missing.mp4")});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, "Not found\t" + dir.File("missing.mp4") + "\n");
}

TEST(CliConversion, CompletionActions) {
  test::TempDir dir;
  const std::string clip = dir.File("a.mp4");
  ASSERT_TRUE(test::MakeClip(clip, 0.5));
  const std::string c2 = dir.File("b.mp4");
  ASSERT_TRUE(test::MakeClip(c2, 0.5));
  // With message, a final Conversion complete! line follows the last state.
  auto result = Cli({"--preset", "Extract audio WAV 16 bit", "--on-completion", "message",
                     "--output-dir", dir.File("o1"), clip, c2});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_TRUE(EndsWith(result.out, "Complete\t" + c2 + "\nConversion complete!\n")) << result.out;
  // With shutdown, the output ends with a power action that does nothing, and standard error holds
  // the Shutdown? OK (1) text.
  result = Cli({"--preset", "Extract audio WAV 16 bit", "--on-completion", "shutdown",
                "--output-dir", dir.File("o2"), clip});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_TRUE(EndsWith(result.out, "power action: Shutdown (fake, nothing done)\n")) << result.out;
  EXPECT_NE(result.err.find("Shutdown? OK (1)"), std::string::npos) << result.err;
}

// --- Interrupting a run -----------------------------------------------------

// Processes (zombies aside) whose environment holds `entry`: everything a
// run started inherits it.
std::vector<std::string> ProcessesWithEnvironment(const std::string& entry) {
  // Scans the numeric /proc entries, reading each process's environment and stat; a stat with no
  // closing parenthesis, or too short to hold a state letter, is skipped.
  std::vector<std::string> found;
  DIR* proc = opendir("/proc");
  while (dirent* e = readdir(proc)) {
    if (!ParseInt32(e->d_name)) continue;
    const std::string base = std::string("/proc/") + e->d_name;
    std::string environ_text = test::ReadFile(base + "/environ");
    const std::string stat = test::ReadFile(base + "/stat");
    // The command name sits in parentheses and may itself hold ')', so the last one is taken; the
    // state letter follows it after one space, and zombies, marked Z, are skipped as already
    // ended.
    const auto paren = stat.rfind(')');
    if (paren == std::string::npos || paren + 2 >= stat.size() || stat[paren + 2] == 'Z') continue;
    // Environment entries are NUL-separated; turning them into lines and prefixing one makes the
    // search match a whole entry, e.g. QS_RUN_MARK=/d/a never matches QS_RUN_MARK=/d/ab.
    for (char& ch : environ_text) {
      if (ch == '\0') ch = '\n';
    }
    if (("\n" + environ_text).find("\n" + entry + "\n") != std::string::npos) {
      // Each hit is recorded as pid and parenthesized command name, e.g. 1234 (sleep).
      found.push_back(std::string(e->d_name) + " " +
                      stat.substr(stat.find('('), paren - stat.find('(') + 1));
    }
  }
  closedir(proc);
  return found;
}

TEST(CliConversion, KilledOutrightItLeavesNoProcessOfTheRun) {
  test::TempDir dir;
  // FFmpeg busy on a long stretch without printing anything.
  const std::string quiet = dir.Write("ffmpeg", "#!/bin/sh\nexec sleep 60\n");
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
    // Appending the case name keeps the mark distinct between cases, so leftovers of the first
    // case cannot count for the second.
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
      for (const auto& p : ProcessesWithEnvironment(mark)) {
        if (p.find("(sleep)") != std::string::npos) return true;
      }
      return false;
    };
    // Polls up to 600 × 50 ms = 30 s for the quiet FFmpeg to start.
    for (int k = 0; k < 600 && !sleeping(); ++k) usleep(50 * 1000);
    ASSERT_TRUE(sleeping());
    // Only the CLI is killed, and it cannot catch SIGKILL; even so, every descendant must end.
    kill(r.pid, SIGKILL);
    int status = 0;
    waitpid(r.pid, &status, 0);
    close(r.out);
    std::vector<std::string> left = ProcessesWithEnvironment(mark);
    // Up to 60 × 50 ms = 3 s for the rest of the run to end.
    for (int k = 0; k < 60 && !left.empty(); ++k) {
      usleep(50 * 1000);
      left = ProcessesWithEnvironment(mark);
    }
    std::string named;
    for (const auto& p : left) named += p + "; ";
    EXPECT_TRUE(left.empty()) << "still running 3 s after the kill: " << named;
    // The front was told to end, not killed: it removed its temporary folder.
    for (const auto& entry : std::filesystem::directory_iterator(tmp)) {
      // rfind from position 0 tests for names starting with qova-encoder-; none may remain in the
      // run's TMPDIR.
      EXPECT_EQ(entry.path().filename().string().rfind("qova-encoder-", 0), std::string::npos)
          << entry.path();
    }
  }
}

// Killed outright in the middle of a job (kill -9, as the out-of-memory
// killer would), the command-line tool during an AVI job (the re-encoding
// component's FFmpeg writing) or the encoder front during an MP4 job leaves
// no partial file beside the target, and what it left in the temporary
// folder goes at the next start of the same kind.
TEST(CliConversion, KilledOutrightItLeavesNoPartialFileAndTheNextStartNoFolder) {
  test::TempDir dir;
  const std::string slow = SlowFfmpeg(dir);
  const std::string long_clip = dir.File("long.mp4");
  ASSERT_TRUE(test::MakeClip(long_clip, 20.0, 160, 120, "25", true));
  const std::string short_clip = dir.File("short.mp4");
  ASSERT_TRUE(test::MakeClip(short_clip, 0.4, 160, 120, "25", true));
  // Finds the process carrying the mark whose executable path ends in /data/ffmpeg, that is the
  // encoder front; 0 when there is none, which the ASSERT_GT below catches.
  auto front_of = [&](const std::string& mark) -> pid_t {
    for (const std::string& p : ProcessesWithEnvironment(mark)) {
      const pid_t pid = ParseInt32(p.substr(0, p.find(' '))).value_or(0);
      std::error_code ec;
      const auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
      if (EndsWith(exe.string(), "/data/ffmpeg")) return pid;
    }
    return 0;
  };
  const struct {
    const char* name;
    const char* preset;
    bool kill_front;
  } cases[] = {
      {"the command-line tool during an AVI job", "AVI MPEG-4 original size + PCM", false},
      {"the encoder front during an MP4 job", "MPEG 4 H264 original size 2500 kbit/s", true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir.File("out" + std::to_string(++n));
    const std::string tmp = dir.File("tmp" + std::to_string(n));
    std::filesystem::create_directories(out);
    std::filesystem::create_directories(tmp);
    // The output folder doubles as the mark, distinct per case.
    const std::string mark = "QS_RUN_MARK=" + out;
    const std::vector<std::string> env = {"QS_SYSTEM_FFMPEG=" + slow, "QS_FAKE_POWER=1",
                                          "TMPDIR=" + tmp, mark};
    Running r = Spawn(
        {kCli, "--settings", kSettings, "--preset", c.preset, "--output-dir", out, long_clip}, env);
    // The partial file is being written.
    for (int k = 0; k < 600 && test::HiddenFilesIn(out).empty(); ++k) usleep(50 * 1000);
    ASSERT_NE(test::HiddenFilesIn(out), "");
    const pid_t victim = c.kill_front ? front_of(mark) : r.pid;
    ASSERT_GT(victim, 0);
    ASSERT_EQ(kill(victim, SIGKILL), 0);
    // When only the front dies, the CLI lives on and must report an Error for the job before its
    // output ends.
    if (c.kill_front) {
      std::string text;
      ReadUntil(r.out, text, "", 60000);
      EXPECT_NE(text.find("Error"), std::string::npos) << text;
    }
    int status = 0;
    waitpid(r.pid, &status, 0);
    close(r.out);
    // Either way the run ends with a nonzero status.
    EXPECT_NE(status, 0);
    // Up to 100 × 50 ms = 5 s for the partial file to be removed.
    for (int k = 0; k < 100 && !test::HiddenFilesIn(out).empty(); ++k) usleep(50 * 1000);
    EXPECT_EQ(test::HiddenFilesIn(out), "");
    // What the killed run left in the temporary folder: the tool's run
    // folder, the component's or the front's work folder.
    EXPECT_FALSE(std::filesystem::is_empty(tmp));

    // A fresh run with the same TMPDIR, no mark and a short clip must clear what the killed run
    // left, its own folders included.
    const test::ProgramResult next = Cli(
        {"--preset", c.preset, "--output-dir", dir.File("next" + std::to_string(n)), short_clip},
        {"QS_SYSTEM_FFMPEG=" + slow, "TMPDIR=" + tmp});
    EXPECT_EQ(next.exit_code, 0) << next.err;
    std::string left;
    for (const auto& entry : std::filesystem::directory_iterator(tmp))
      left += entry.path().filename().string() + " ";
    EXPECT_EQ(left, "");
  }
}

// A stop signal during the second of three jobs: the rest is cancelled, no
// process of the run is left, the run's temporary folders are gone, and the
// file an earlier run left at the stopped job's target is untouched.
TEST(CliConversion, InterruptDuringTheSecondOfThreeJobsCancelsAndLeavesNothingBehind) {
  test::TempDir dir;
  const std::string slow = SlowFfmpeg(dir);
  std::vector<std::string> clips;
  for (int i = 1; i <= 3; ++i) {
    clips.push_back(dir.File("s" + std::to_string(i) + ".mp4"));
    // The first clip is short and the other two long, so the signal lands during the second of
    // three jobs.
    ASSERT_TRUE(test::MakeClip(clips.back(), i == 1 ? 0.4 : 8.0, 160, 120, "25", true));
  }
  // Each signal must give an exit code of 128 plus its number: SIGINT 2 gives 130, SIGTERM 15
  // gives 143, SIGHUP 1 gives 129.
  struct Case {
    int signal;
    int exit_code;
  } cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
  for (const auto& c : cases) {
    const std::string out = dir.File("out" + std::to_string(c.signal));
    const std::string tmp = dir.File("tmp" + std::to_string(c.signal));
    std::filesystem::create_directories(tmp);
    std::filesystem::create_directories(out);
    // A file already at the second job's target must survive the cancel unchanged, so the run may
    // not touch it before finishing.
    const std::string earlier = out + "/s2_new.mp4";
    std::ofstream(earlier) << "earlier output";
    Running r =
        Spawn({kCli, "--settings", kSettings, "--preset", "MPEG 4 H264 original size 2500 kbit/s",
               "--output-dir", out, clips[0], clips[1], clips[2]},
              {"QS_SYSTEM_FFMPEG=" + slow, "QS_FAKE_POWER=1", "TMPDIR=" + tmp});
    std::string text;
    // Waits up to 60 s for the second job to start.
    ASSERT_TRUE(ReadUntil(r.out, text, "Converting\t" + clips[1] + "\n", 60000)) << text;
    usleep(700 * 1000);  // the encoder is well under way
    // Some process of the run mentions the output folder before the signal, so the zero count
    // after it means something.
    EXPECT_GT(ProcessesMentioning(out), 0);
    kill(r.pid, c.signal);
    // Reads the rest of the output until it ends, for up to 20 s.
    ReadUntil(r.out, text, "", 20000);
    close(r.out);
    int status = 0;
    waitpid(r.pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << c.signal;
    EXPECT_EQ(WEXITSTATUS(status), c.exit_code);
    // The output must end with the first job complete, the second cancelled mid-way and the third
    // cancelled without starting.
    const std::string tail = StateLines({{"Complete", clips[0]},
                                         {"Converting", clips[1]},
                                         {"Cancelled", clips[1]},
                                         {"Cancelled", clips[2]}});
    EXPECT_TRUE(EndsWith(text, tail)) << text;
    EXPECT_EQ(ProcessesMentioning(out), 0);
    // Every temporary folder of the run is gone.
    EXPECT_TRUE(std::filesystem::is_empty(tmp)) << c.signal;
    EXPECT_EQ(test::ReadFile(earlier), "earlier output");
    EXPECT_EQ(test::HiddenFilesIn(out), "");
  }
}

// --jobs 2: every file converts, two at a time; a signal ends both running
// encoders and cancels the rest, and nothing of the run is left behind.
TEST(CliConversion, JobsAtOnceConvertEveryFileAndASignalEndsThemAll) {
  test::TempDir dir;
  std::vector<std::string> quick, slow_clips;
  for (int i = 1; i <= 3; ++i) {
    quick.push_back(dir.File("q" + std::to_string(i) + ".mp4"));
    ASSERT_TRUE(test::MakeClip(quick.back(), 0.4, 160, 120, "25", true));
    slow_clips.push_back(dir.File("s" + std::to_string(i) + ".mp4"));
    ASSERT_TRUE(test::MakeClip(slow_clips.back(), 8.0, 160, 120, "25", true));
  }
  const std::string preset = "MPEG 4 H264 original size 2500 kbit/s";
  // Three short clips, two at a time: each must complete with its own 0.4 s length.
  auto result = Cli({"--jobs", "2", "--preset", preset, "--output-dir", dir.File("out"), quick[0],
                     quick[1], quick[2]});
  EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
  for (const std::string& clip : quick) {
    EXPECT_NE(result.out.find("Complete\t" + clip + "\n"), std::string::npos) << result.out;
    const std::string name = std::filesystem::path(clip).stem().string() + "_new.mp4";
    EXPECT_NEAR(Duration(dir.File("out/" + name)), 0.4, 0.1) << name;
  }

  const std::string out = dir.File("slow-out");
  const std::string tmp = dir.File("tmp");
  std::filesystem::create_directories(tmp);
  Running r = Spawn({kCli, "--settings", kSettings, "--jobs", "2", "--preset", preset,
                     "--output-dir", out, slow_clips[0], slow_clips[1], slow_clips[2]},
                    {"QS_SYSTEM_FFMPEG=" + SlowFfmpeg(dir), "QS_FAKE_POWER=1", "TMPDIR=" + tmp});
  std::string text;
  // With two jobs at once, the second clip converting means both slots are busy.
  ASSERT_TRUE(ReadUntil(r.out, text, "Converting\t" + slow_clips[1] + "\n", 60000)) << text;
  usleep(700 * 1000);  // both encoders are well under way
  kill(r.pid, SIGTERM);
  ReadUntil(r.out, text, "", 20000);
  close(r.out);
  int status = 0;
  waitpid(r.pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  // SIGTERM is 15, so 128 + 15 = 143.
  EXPECT_EQ(WEXITSTATUS(status), 143);
  for (const std::string& clip : slow_clips) {
    EXPECT_NE(text.find("Cancelled\t" + clip + "\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Complete\t" + clip + "\n"), std::string::npos) << text;
  }
  // The third clip was waiting for a free slot and must never have started.
  EXPECT_EQ(text.find("Converting\t" + slow_clips[2]), std::string::npos) << text;
  EXPECT_EQ(ProcessesMentioning(out), 0);
  EXPECT_TRUE(std::filesystem::is_empty(tmp));
  EXPECT_EQ(test::HiddenFilesIn(out), "");
}

// Standard output piped into something that goes away (| head): the run
// stops as on a signal, with no crash and nothing left running.
TEST(CliConversion, AClosedStandardOutputStopsTheRun) {
  test::TempDir dir;
  const std::string slow = SlowFfmpeg(dir);
  const std::string clip = dir.File("long.mp4");
  ASSERT_TRUE(test::MakeClip(clip, 8.0, 160, 120, "25", true));
  const std::string out = dir.File("out");
  const std::string tmp = dir.File("tmp");
  std::filesystem::create_directories(tmp);
  Running r = Spawn({kCli, "--settings", kSettings, "--preset",
                     "MPEG 4 H264 original size 2500 kbit/s", "--output-dir", out, clip},
                    {"QS_SYSTEM_FFMPEG=" + slow, "QS_FAKE_POWER=1", "TMPDIR=" + tmp});
  std::string text;
  ASSERT_TRUE(ReadUntil(r.out, text, "Converting\t" + clip + "\n", 60000)) << text;
  usleep(500 * 1000);
  // Closing the read end makes the CLI's next write to standard output hit a closed pipe.
  close(r.out);
  int status = 0;
  waitpid(r.pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  // 141 is 128 + 13, SIGPIPE's number, yet WIFEXITED holds: the run exits with that code instead
  // of being ended by the signal.
  EXPECT_EQ(WEXITSTATUS(status), 141);
  EXPECT_EQ(ProcessesMentioning(out), 0);
  EXPECT_TRUE(std::filesystem::is_empty(tmp));
  // The unfinished job leaves neither a target nor a partial file.
  EXPECT_FALSE(std::filesystem::exists(out + "/long_new.mp4"));
  EXPECT_EQ(test::HiddenFilesIn(out), "");
}

// A line break in a source name cannot split its state lines. (A script
// cannot carry such a name, so that job fails; the other one converts.)
TEST(CliConversion, StateLinesEscapeControlCharacters) {
  test::TempDir dir;
  const std::string broken = dir.File("two\nlines.mp4");
  const std::string odd = dir.File("back\\slash\ttab.mp4");
  ASSERT_TRUE(test::MakeClip(broken, 0.4));
  ASSERT_TRUE(test::MakeClip(odd, 0.4));
  const auto result =
      Cli({"--preset", "Extract audio WAV 16 bit", "--output-dir", dir.File("out"), broken, odd});
  // State lines show the line break as a backslash and n, the backslash doubled, and the tab as a
  // backslash and t.
  const std::string shown_broken = dir.path() + "/two\\nlines.mp4";
  const std::string shown_odd = dir.path() + "/back\\\\slash\\ttab.mp4";
  EXPECT_EQ(result.exit_code, 1) << result.err;
  const std::string error =
      "Error: script: the source path cannot be written into the script: it holds a line break";
  // Both jobs pass Ready and Waiting before either converts; then the first fails while its script
  // is written and the second still completes.
  EXPECT_EQ(result.out, StateLines({{"Ready", shown_broken},
                                    {"Ready", shown_odd},
                                    {"Waiting", shown_broken},
                                    {"Waiting", shown_odd},
                                    {"Converting", shown_broken},
                                    {error.c_str(), shown_broken},
                                    {"Converting", shown_odd},
                                    {"Complete", shown_odd}}));
}

}  // namespace
}  // namespace qs
