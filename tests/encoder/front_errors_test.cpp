// The built front's failures, its handling of file names, and stopping it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "front_support.h"
#include "support/media_fixtures.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace qs::test {
namespace {

namespace fs = std::filesystem;

// True when the folder has no entries; fs::is_empty throws if the path is missing, so this relies
// on SetUp having created tmp_.
bool FolderIsEmpty(const std::string& path) {
  return fs::is_empty(path);
}

// Each test gets a fresh TempDir with a 1-second clip and an empty tmp folder, which becomes the
// front's TMPDIR so that temporary files left behind after a run can be seen.
class FrontErrors : public ::testing::Test {
 protected:
  void SetUp() override {
    source_ = dir_.File("clip.mkv");
    ASSERT_TRUE(MakeClip(source_, 1.0));
    tmp_ = dir_.File("tmp");
    fs::create_directory(tmp_);
  }
  // The front's own path comes first and args follow it. env is taken by value so TMPDIR can be
  // appended without changing the caller's list.
  ProgramResult Front(const std::vector<std::string>& args,
                      std::vector<std::string> env = {}) const {
    std::vector<std::string> argv = {FrontPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    env.push_back("TMPDIR=" + tmp_);
    return RunProgram(argv, env);
  }

  TempDir dir_;
  std::string source_;
  std::string tmp_;  // the front's TMPDIR: must be empty after every run
};

// Each case must fail inside the front: nonzero exit, a single stderr line naming the offending
// input, no output file and an empty tmp folder.
TEST_F(FrontErrors, OwnFailuresAreOneLineAndNonZero) {
  struct Case {
    const char* name;
    std::string script;  // written to ds.avs unless empty
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string mentions;
  };
  const std::string script = dir_.File("ds.avs");
  const std::string out = dir_.File("out.mp4");
  const Case cases[] = {
      {"unreadable script", "", {"-i", dir_.File("none.avs"), "-f", "mp4", out}, {}, "none.avs"},
      {"unknown function",
       "DirectShowSource(\"" + source_ + "\", fps=25).ConvertToYUY2\nFooBar(3)\n",
       {"-i", script, "-f", "mp4", out},
       {},
       "FooBar"},
      {"missing source",
       PlainScript(dir_.File("gone.avi")),
       {"-i", script, "-f", "mp4", out},
       {},
       "gone.avi"},
      {"bad argument", PlainScript(source_), {"-i", script, "-b", "fast", out}, {}, "-b"},
      {"unknown option", PlainScript(source_), {"-i", script, "-vf", "x", out}, {}, "-vf"},
      {"no system ffmpeg",
       PlainScript(source_),
       {"-i", script, "-f", "mp4", out},
       {"QS_SYSTEM_FFMPEG=" + dir_.File("no-ffmpeg")},
       "no-ffmpeg"},
  };
  for (const Case& c : cases) {
    // Cases with an empty script leave ds.avs unwritten; the first case points -i at none.avs,
    // which is never created.
    if (!c.script.empty()) dir_.Write("ds.avs", c.script);
    const ProgramResult r = Front(c.args, c.env);
    EXPECT_NE(r.exit_code, 0) << c.name;
    // This check comes first because for an empty err, find returns npos and size() - 1 wraps to
    // the same value, so the next check would wrongly pass.
    ASSERT_FALSE(r.err.empty()) << c.name;
    // The first newline must be the last character: "x\n" gives 1 == 1, while "x\ny\n" gives 1
    // against 3.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find(c.mentions), std::string::npos) << c.name << ": " << r.err;
    EXPECT_FALSE(fs::exists(out)) << c.name;
    EXPECT_TRUE(FolderIsEmpty(tmp_)) << c.name;
    // Removing ds.avs after each case stops a later case from reading an earlier case's script;
    // fs::remove reports nothing when the file is absent.
    fs::remove(script);
  }
}

// Oversized or extreme scripts must end the same orderly way as other failures: exit code exactly
// 1 and one line of error, not a crash or a hang.
TEST_F(FrontErrors, ScriptsOfAnySizeOrNumberEndWithOneLineAndExitOne) {
  // The sum is 5 + 2 × 500,000 = 1,000,005 characters, and the chain is 11 + 13 × 300,000 =
  // 3,900,011.
  std::string sum = "x = 1";
  for (int k = 0; k < 500000; ++k) sum += "+1";
  std::string chain = "BlankClip()";
  for (int k = 0; k < 300000; ++k) chain += ".FlipVertical";
  const struct {
    const char* name;
    std::string script;
    std::string mentions;
  } cases[] = {
      {"a sum of 500,000 terms", sum + "\n", "returns no clip"},
      {"a chain of 300,000 calls", chain + "\n", "nested too deeply"},
      {"a crop near the 64-bit limit",
       PlainScript(source_) + "Crop(4611686018427387904,0,4611686018427387904,0)\n", "Crop"},
      {"borders near the 64-bit limit",
       PlainScript(source_) + "Letterbox(9223372036854775807,9223372036854775807)\n", "Letterbox"},
  };
  const std::string out = dir_.File("out.mp4");
  for (const auto& c : cases) {
    // Write replaces ds.avs for each case and returns its path.
    const std::string script = dir_.Write("ds.avs", c.script);
    const ProgramResult r = Front({"-i", script, "-f", "mp4", out});
    EXPECT_EQ(r.exit_code, 1) << c.name << ": " << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find(c.mentions), std::string::npos) << c.name << ": " << r.err;
    EXPECT_FALSE(fs::exists(out)) << c.name;
    EXPECT_TRUE(FolderIsEmpty(tmp_)) << c.name;
  }
}

TEST_F(FrontErrors, FfmpegRejectionsReachTheEngineUnchanged) {
  const std::string script = dir_.Write("ds.avs", PlainScript(source_));
  // MPEG-1 has no 15 fps: the user's rate is passed on, not quietly changed.
  ProgramResult r = Front({"-i", script, "-f", "mpeg", "-r", "15", dir_.File("a.mpg")});
  // Here the test requires exactly 1, not just nonzero, for a failure that FFmpeg reports.
  EXPECT_EQ(r.exit_code, 1);
  // The quoted text is FFmpeg's own wording; finding it shows the front passed the message through
  // unchanged.
  EXPECT_NE(r.err.find("maybe incorrect parameters such as bit_rate, rate, width or height"),
            std::string::npos)
      << r.err;
  // A stated stereo SMAF file is FFmpeg's to refuse; an earlier file at the
  // target survives the failed run.
  dir_.Write("a.mmf", "earlier output");
  r = Front({"-i", script, "-f", "mmf", "-acodec", "mmf", "-ac", "2", dir_.File("a.mmf")});
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(r.err.find("stereo"), std::string::npos) << r.err;
  // Checked after both runs, so neither failed run leaves files in TMPDIR.
  EXPECT_TRUE(FolderIsEmpty(tmp_));
  // What FFmpeg created before failing is gone.
  EXPECT_FALSE(fs::exists(dir_.File("a.mpg")));
  EXPECT_EQ(ReadFile(dir_.File("a.mmf")), "earlier output");
  // An empty result is expected after both failed runs.
  EXPECT_EQ(test::HiddenFilesIn(dir_.path()), "");
}

// A run whose FFmpeg exits 0 with less than the clip fails with the reason,
// and the short file never replaces an earlier one at the target.
TEST_F(FrontErrors, ShortOutputsAreFailures) {
  const std::string long_source = dir_.File("long.mkv");
  ASSERT_TRUE(MakeClip(long_source, 3.0));
  // A download cut off halfway: its header still claims 3 s.
  const std::string cut_source = dir_.File("cut.mkv");
  ASSERT_TRUE(MakeClip(cut_source, 3.0));
  // Halving the file keeps the header, which claims 3 s, but drops much of the later data.
  fs::resize_file(cut_source, fs::file_size(cut_source) / 2);
  // An FFmpeg that stops after 0.4 s and says nothing.
  const std::string fake_folder = dir_.File("fake");
  fs::create_directory(fake_folder);
  // The wrapper takes the last argument (the target) off the list and puts it back after -t 0.4.
  // Because it uses exec, the exit code is the real ffmpeg's 0.
  const std::string fake =
      dir_.Write("fake/ffmpeg",
                 "#!/bin/bash\nargs=(\"$@\"); last=\"${args[-1]}\"; unset 'args[-1]'\n"
                 "exec ffmpeg \"${args[@]}\" -t 0.4 \"$last\"\n");
  // owner_all sets the execute bit; without it the path given in QS_SYSTEM_FFMPEG could not be
  // run.
  fs::permissions(fake, fs::perms::owner_all);
  // The fake folder also holds an ffprobe beside the fake ffmpeg.
  fs::create_symlink("/usr/bin/ffprobe", fake_folder + "/ffprobe");

  const struct {
    const char* name;
    std::string source;
    std::vector<std::string> env;
    std::string says;
  } cases[] = {
      {"stopped early",
       long_source,
       {"QS_SYSTEM_FFMPEG=" + fake},
       "output is 0.4 s long, expected 3.0 s (the source may be damaged)"},
      {"truncated source", cut_source, {}, "expected 3.0 s (the source may be damaged)"},
  };
  // Written once before both cases. Each case must leave it unchanged, so the second case checks
  // the same content.
  const std::string out = dir_.Write("out.mp4", "earlier output");
  for (const auto& c : cases) {
    const std::string script = dir_.Write("ds.avs", PlainScript(c.source));
    const ProgramResult r = Front({"-i", script, "-f", "mp4", out}, c.env);
    EXPECT_EQ(r.exit_code, 1) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << ": " << r.err;
    EXPECT_EQ(ReadFile(out), "earlier output") << c.name;
    EXPECT_EQ(HiddenFilesIn(dir_.path()), "") << c.name;
  }
}

// Names with spaces, quotes, brackets, colons, percent signs, non-ASCII letters, leading dashes
// and shell syntax must succeed as plain names. A "pwned" file appearing would mean a shell ran
// $(touch pwned).
TEST_F(FrontErrors, AnyFileNameIsJustAName) {
  const std::string odd_folder = dir_.File("a b 'c' [d], e: 100% ü");
  fs::create_directory(odd_folder);
  // The leading '-' means the name could be read as an option if it were passed where options are
  // parsed.
  const std::string source = odd_folder + "/-src 'x', [1]: 5% $(touch pwned) ä.mkv";
  fs::copy_file(source_, source);
  const std::string subtitle = odd_folder + "/-sub 'x', [1]: 5% ü.srt";
  dir_.Write("sub.srt", "1\n00:00:00,000 --> 00:00:00,800\nHello\n");
  fs::copy_file(dir_.File("sub.srt"), subtitle);
  // QS_PROGRAM_DIR is joined directly to "plugins/", so it must end with a path separator.
  const std::string script = dir_.Write(
      "ds.avs", "LoadPlugin(\"" + std::string(QS_PROGRAM_DIR) + "plugins/vsfilter.dll\")\n" +
                    PlainScript(source) + "TextSub(\"" + subtitle + "\")\n");
  // Each const char* is copied into a std::string so ends_with can choose the path.
  for (const std::string name :
       {"-out \"q\" 'a', [1]: 50% ü.mp4", "-x;y|z&$(touch pwned)`id`.3gp"}) {
    const std::string target = odd_folder + "/" + name;
    // The success check probes the codecs, which this plain text could not pass, so the earlier
    // file must have been replaced.
    std::ofstream(target) << "earlier output";  // replaced by the run that succeeds
    // A .3gp name selects the AMR branch, with 3gp format and amr_nb audio.
    const bool amr = name.ends_with(".3gp");
    const ProgramResult r =
        amr ? Front({"-i", script, "-f", "3gp", "-vcodec", "h264", "-acodec", "amr_nb", target})
            : Front({"-i", script, "-f", "mp4", "-vcodec", "h264", "-acodec", "aac", target});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(ProbeField(target, "v:0", "stream=codec_name"), "h264") << name;
    EXPECT_EQ(ProbeField(target, "a:0", "stream=codec_name"), amr ? "amr_nb" : "aac") << name;
  }
  // The relative path checks the test's working directory; the next line checks the odd folder.
  EXPECT_FALSE(fs::exists("pwned"));
  EXPECT_FALSE(fs::exists(odd_folder + "/pwned"));
  EXPECT_TRUE(FolderIsEmpty(tmp_));
  EXPECT_EQ(test::HiddenFilesIn(odd_folder), "");
}

// Stopping: the front runs in a process group of its own, as the engine
// starts it; once "frame=" shows, a SIGTERM goes to the group or to the
// front alone. Afterwards no process of the group and no temporary file
// may be left, and the file an earlier run left at the target is untouched.
class FrontStop : public FrontErrors, public ::testing::WithParamInterface<bool> {};

TEST_P(FrontStop, SigtermLeavesNothingBehind) {
  // true sends SIGTERM to the whole group (-pid); false sends it to the front's pid only.
  const bool whole_group = GetParam();
  const std::string longer = dir_.File("long.mkv");
  // A 30-second source keeps encoding running well after the first progress line appears.
  ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=30", "-f",
                      "lavfi", "-i", "sine=sample_rate=48000:duration=30", "-c:v", "mpeg4", "-q:v",
                      "5", "-c:a", "pcm_s16le", "-shortest", longer}));
  const std::string script = dir_.Write("ds.avs", PlainScript(longer));
  dir_.Write("out.3gp", "earlier output");
  // The AMR path: two FFmpeg runs and intermediate files.
  const std::vector<std::string> args = {
      FrontPath(), "-i",   script,    "-f",     "3gp",
      "-vcodec",   "h264", "-acodec", "amr_nb", dir_.File("out.3gp")};
  int err_pipe[2];
  ASSERT_EQ(pipe(err_pipe), 0);
  const std::string tmpdir = "TMPDIR=" + tmp_;
  const pid_t pid = fork();
  // Both child and parent call setpgid, so the group exists before the parent can signal,
  // whichever process runs first.
  if (pid == 0) {
    setpgid(0, 0);
    dup2(err_pipe[1], STDERR_FILENO);
    close(err_pipe[0]);
    // putenv keeps the pointer itself, and tmpdir stays alive in the child's copy of this frame
    // until execv.
    putenv(const_cast<char*>(tmpdir.c_str()));
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // _exit skips atexit handlers and stdio flushing that the child inherited from the test
    // process.
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  setpgid(pid, pid);
  // Without closing the parent's write end, read would never see end-of-file and the loop would
  // block forever.
  close(err_pipe[1]);

  std::string err;
  bool signalled = false;
  char buffer[512];
  ssize_t n;
  while ((n = read(err_pipe[0], buffer, sizeof buffer)) > 0) {
    err.append(buffer, static_cast<std::size_t>(n));
    // The search covers all of err, so "frame=" split across two reads is still found; signalled
    // keeps it to one SIGTERM.
    if (!signalled && err.find("frame=") != std::string::npos) {
      ASSERT_EQ(kill(whole_group ? -pid : pid, SIGTERM), 0);
      signalled = true;
    }
  }
  close(err_pipe[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(signalled) << "no progress seen: " << err;
  // Both variants require the front to die from SIGTERM itself rather than exit with a code.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status << " " << err;
  // Signal 0 sent to -pid only probes the group; -1 with ESRCH means no process of it is left.
  EXPECT_EQ(kill(-pid, 0), -1) << "a process of the front's group is still running";
  EXPECT_EQ(errno, ESRCH);
  EXPECT_TRUE(FolderIsEmpty(tmp_));
  EXPECT_EQ(ReadFile(dir_.File("out.3gp")), "earlier output");
  EXPECT_EQ(test::HiddenFilesIn(dir_.path()), "");
}

// The two instances are named ToTheGroup for true and ToTheFrontAlone for false.
INSTANTIATE_TEST_SUITE_P(Stop, FrontStop, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("ToTheGroup")
                                             : std::string("ToTheFrontAlone");
                         });

}  // namespace
}  // namespace qs::test
