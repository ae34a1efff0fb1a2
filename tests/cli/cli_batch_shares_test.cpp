// A batch split over many runs of qova-strandel-cli: shares, re-runs that
// skip finished outputs, claims shared by processes of which one dies, and
// the report; real runs on generated clips.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "cli_support.h"
#include "shared/text.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"

namespace qs {
namespace {

using namespace cli_test;
namespace fs = std::filesystem;

const char* const kAudioPreset = "Extract audio WAV 16 bit";

double Duration(const std::string& path) {
  return ParseDecimal(Trim(test::ProbeField(path, "", "format=duration"))).value_or(-1);
}

// One report line, read back by its fields (the report writes each field
// once, in a fixed order, with no nesting).
struct Line {
  std::size_t job = 0;
  std::string source, target, status, reason, shard;
};

std::string Field(const std::string& line, const std::string& name) {
  const std::string key = "\"" + name + "\":";
  const std::size_t at = line.find(key);
  if (at == std::string::npos) return "";
  std::size_t begin = at + key.size();
  if (line[begin] != '"') return line.substr(begin, line.find_first_of(",}", begin) - begin);
  std::string value;
  for (std::size_t i = begin + 1; i < line.size() && line[i] != '"'; ++i) {
    if (line[i] == '\\') ++i;
    value += line[i];
  }
  return value;
}

std::vector<Line> ReadReport(const std::string& path) {
  std::vector<Line> lines;
  std::istringstream text(test::ReadFile(path));
  for (std::string line; std::getline(text, line);) {
    EXPECT_TRUE(line.front() == '{' && line.back() == '}') << line;
    lines.push_back({static_cast<std::size_t>(ParseInt64(Field(line, "job")).value_or(-1)),
                     Field(line, "source"), Field(line, "target"), Field(line, "status"),
                     Field(line, "reason"), Field(line, "shard")});
  }
  return lines;
}

std::set<std::string> FilesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename());
  return names;
}

// Clips whose outputs clash by name: the same name in three folders, and
// two extensions of one name. Each has its own length, so every output
// shows which source it came from.
struct Clips {
  explicit Clips(const test::TempDir& dir) {
    const std::vector<std::pair<std::string, double>> clips = {
        {"a/clip.mp4", 0.4}, {"b/clip.mp4", 0.6}, {"c/clip.mp4", 0.8},
        {"x.mov", 1.0},      {"x.mkv", 1.2},      {"y.mp4", 1.4}};
    for (const auto& [name, seconds] : clips) {
      const std::string path = dir.File(name);
      fs::create_directories(fs::path(path).parent_path());
      EXPECT_TRUE(test::MakeClip(path, seconds, 64, 48)) << name;
      paths.push_back(path);
      length[path] = seconds;
    }
  }
  std::vector<std::string> paths;
  std::map<std::string, double> length;
};

std::vector<std::string> Args(std::vector<std::string> options,
                              const std::vector<std::string>& files) {
  options.insert(options.begin(), {"--preset", kAudioPreset});
  options.insert(options.end(), files.begin(), files.end());
  return options;
}

TEST(CliBatchShares, SharesTogetherConvertWhatOneRunConverts) {
  test::TempDir dir;
  const Clips clips(dir);
  const std::string whole = dir.File("whole"), shared = dir.File("shared");
  auto one_run = Cli(Args({"--output-dir", whole}, clips.paths));
  ASSERT_EQ(one_run.exit_code, 0) << one_run.err;

  // One share after the other: each later one plans while the outputs of
  // the earlier ones, numbered names included, are there already.
  std::map<std::size_t, Line> by_job;
  for (int share = 0; share < 3; ++share) {
    const std::string report = dir.File("report-" + std::to_string(share) + ".jsonl");
    const std::string shard = std::to_string(share) + "/3";
    auto run =
        Cli(Args({"--output-dir", shared, "--shard", shard, "--report", report}, clips.paths));
    EXPECT_EQ(run.exit_code, 0) << shard << "\n" << run.out << run.err;
    for (const Line& line : ReadReport(report)) {
      EXPECT_EQ(line.status, "complete") << line.source;
      EXPECT_EQ(line.shard, shard);
      EXPECT_EQ((line.job - 1) % 3, static_cast<std::size_t>(share)) << line.job;
      EXPECT_TRUE(by_job.emplace(line.job, line).second) << "job " << line.job << " twice";
    }
  }
  ASSERT_EQ(by_job.size(), clips.paths.size());
  EXPECT_EQ(FilesIn(shared), FilesIn(whole));
  for (const auto& [job, line] : by_job) {
    EXPECT_EQ(line.source, clips.paths[job - 1]);
    EXPECT_EQ(fs::path(line.target).parent_path(), shared);
    EXPECT_NEAR(Duration(line.target), clips.length.at(line.source), 0.05) << line.target;
    // The same name as the run of the whole list gave it.
    EXPECT_NEAR(Duration(whole + "/" + fs::path(line.target).filename().string()),
                clips.length.at(line.source), 0.05)
        << line.target;
  }
}

TEST(CliBatchShares, ARunAgainConvertsOnlyWhatIsMissingOrBroken) {
  test::TempDir dir;
  const Clips clips(dir);
  const std::string out = dir.File("out"), report = dir.File("report.jsonl");
  const std::vector<std::string> args =
      Args({"--output-dir", out, "--skip-done", "--report", report}, clips.paths);
  auto first = Cli(args);
  ASSERT_EQ(first.exit_code, 0) << first.out << first.err;
  std::vector<std::string> targets;
  for (const Line& line : ReadReport(report)) targets.push_back(line.target);
  ASSERT_EQ(targets.size(), clips.paths.size());

  // Broken: cut off in its header, deleted, replaced by something else. A
  // killed run's partial file lies beside one that is whole.
  struct stat kept {};
  ASSERT_EQ(stat(targets[0].c_str(), &kept), 0);
  fs::resize_file(targets[1], 20);
  fs::remove(targets[2]);
  std::ofstream(targets[4]) << "not a sound file";
  const std::string partial = fs::path(targets[3]).parent_path() /
                              ("." + fs::path(targets[3]).stem().string() + ".partial-4242.wav");
  std::ofstream(partial) << "left by a killed run";

  auto again = Cli(args);
  EXPECT_EQ(again.exit_code, 0) << again.out << again.err;
  const std::vector<Line> lines = ReadReport(report);
  ASSERT_EQ(lines.size(), 2 * clips.paths.size());
  std::map<std::string, std::string> status;
  for (std::size_t i = clips.paths.size(); i < lines.size(); ++i) {
    status[lines[i].target] = lines[i].status;
  }
  EXPECT_EQ(status, (std::map<std::string, std::string>{{targets[0], "skipped"},
                                                        {targets[1], "complete"},
                                                        {targets[2], "complete"},
                                                        {targets[3], "skipped"},
                                                        {targets[4], "complete"},
                                                        {targets[5], "skipped"}}));
  struct stat after {};
  ASSERT_EQ(stat(targets[0].c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, kept.st_ino);
  EXPECT_EQ(after.st_mtim.tv_nsec, kept.st_mtim.tv_nsec);
  for (std::size_t i = 0; i < targets.size(); ++i) {
    EXPECT_NEAR(Duration(targets[i]), clips.length.at(clips.paths[i]), 0.05) << targets[i];
  }
  EXPECT_EQ(test::HiddenFilesIn(out), "");
  // Skipped jobs are complete to whoever reads the states.
  EXPECT_NE(again.out.find(StateLines({{"Complete", clips.paths[0]}})), std::string::npos);
  EXPECT_EQ(again.out.find(StateLines({{"Converting", clips.paths[0]}})), std::string::npos);
}

TEST(CliBatchShares, OnlyTheShareWithAFailedJobFails) {
  test::TempDir dir;
  const std::string good = dir.File("good.mp4"), bad = dir.Write("bad.mp4", "this is no video");
  const std::string missing = dir.File("missing.mp4");
  ASSERT_TRUE(test::MakeClip(good, 0.4, 64, 48));
  const std::string report = dir.File("report.jsonl");
  auto share0 = Cli(Args({"--shard", "0/2", "--report", report}, {good, bad}));
  EXPECT_EQ(share0.exit_code, 0) << share0.err;
  auto share1 = Cli(Args({"--shard", "1/2", "--report", report}, {good, bad}));
  EXPECT_EQ(share1.exit_code, 1);
  // A FILE that is not there fails every share: the batch is not whole.
  auto with_missing =
      Cli(Args({"--shard", "0/2", "--skip-done", "--report", report}, {good, bad, missing}));
  EXPECT_EQ(with_missing.exit_code, 1);
  const std::vector<Line> lines = ReadReport(report);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].status, "complete");
  EXPECT_EQ(lines[1].status, "failed");
  EXPECT_EQ(lines[1].source, bad);
  EXPECT_FALSE(lines[1].reason.empty());
  EXPECT_EQ(lines[2].status, "not found");
  EXPECT_EQ(lines[2].source, missing);
  EXPECT_EQ(lines[3].status, "skipped");
}

TEST(CliBatchShares, AKubernetesIndexPicksTheShare) {
  test::TempDir dir;
  const Clips clips(dir);
  auto run =
      Cli(Args({"--dry-run", "--output-dir", dir.File("out"), "--shard", "auto/4"}, clips.paths),
          {"JOB_COMPLETION_INDEX=1"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("== job 2\nsource: " + clips.paths[1]), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("== job 6\nsource: " + clips.paths[5]), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("== job 1\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("== job 3\n"), std::string::npos) << run.out;
  auto unset = Cli(Args({"--shard", "auto"}, clips.paths));
  EXPECT_EQ(unset.exit_code, 2);
  EXPECT_NE(unset.err.find("JOB_COMPLETION_INDEX"), std::string::npos) << unset.err;
}

// Three processes take the jobs of one list through a claim folder; one is
// killed in the middle of a job. Its claim goes stale and another process
// takes the job over: every job ends complete exactly once, and nothing is
// left behind but the finished outputs and the done markers.
TEST(CliBatchShares, ClaimsShareAListAndOutliveAKilledProcess) {
  test::TempDir dir;
  const Clips clips(dir);
  const std::string out = dir.File("out"), claims = dir.File("claims");
  // FFmpeg at real time: each job lasts as long as its clip.
  const std::string slow = SlowFfmpeg(dir);
  std::vector<Running> runs;
  std::vector<std::string> reports;
  for (int i = 0; i < 3; ++i) {
    reports.push_back(dir.File("report-" + std::to_string(i) + ".jsonl"));
    std::vector<std::string> args = Args({"--output-dir", out, "--claim-dir", claims,
                                          "--claim-stale", "2", "--report", reports.back()},
                                         clips.paths);
    args.insert(args.begin(), {kCli, "--settings", kSettings});
    runs.push_back(Spawn(args, {"QS_SYSTEM_FFMPEG=" + slow, "QS_FAKE_POWER=1"}));
  }
  // The first process is killed once it works on a job.
  std::string first_out;
  ASSERT_TRUE(ReadUntil(runs[0].out, first_out, "Converting\t", 30000)) << first_out;
  kill(runs[0].pid, SIGKILL);
  int status = 0;
  waitpid(runs[0].pid, &status, 0);
  ReadUntil(runs[0].out, first_out, "", 1000);
  close(runs[0].out);
  const std::size_t at = first_out.rfind("Converting\t") + 11;
  const std::string taken_over = first_out.substr(at, first_out.find('\n', at) - at);

  for (int i = 1; i < 3; ++i) {
    std::string text;
    EXPECT_TRUE(ReadUntil(runs[i].out, text, "", 60000)) << text;
    close(runs[i].out);
    waitpid(runs[i].pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << i << "\n" << text;
  }

  std::map<std::size_t, int> completions;
  std::string taker;
  for (const std::string& report : reports) {
    if (!fs::exists(report)) continue;
    for (const Line& line : ReadReport(report)) {
      EXPECT_EQ(line.status, "complete") << report << ": " << line.source;
      ++completions[line.job];
      if (line.source == taken_over) taker = report;
    }
  }
  EXPECT_EQ(completions.size(), clips.paths.size());
  for (const auto& [job, count] : completions) EXPECT_EQ(count, 1) << "job " << job;
  EXPECT_TRUE(taker == reports[1] || taker == reports[2]) << taken_over << " ended in " << taker;
  std::set<std::string> outputs;
  for (const auto& name : FilesIn(out)) outputs.insert(name);
  EXPECT_EQ(outputs.size(), clips.paths.size());
  EXPECT_EQ(test::HiddenFilesIn(out), "");
  std::set<std::string> expected_claims = {"batch"};
  for (std::size_t job = 1; job <= clips.paths.size(); ++job) {
    char name[32];
    std::snprintf(name, sizeof name, "job-%06zu.done", job);
    expected_claims.insert(name);
  }
  EXPECT_EQ(FilesIn(claims), expected_claims);
}

}  // namespace
}  // namespace qs
