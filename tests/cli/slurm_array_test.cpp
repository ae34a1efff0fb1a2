// qova-strandel-cli as the tasks of a real Slurm job array: a single-node
// cluster on this machine (slurm_cluster.h) runs a 4-task array over a dozen
// clips whose outputs clash by name, with --shard auto --skip-done --report;
// then one task of a second array is cancelled in the middle of a job and
// requeued. Every output is made once, named as one run of the whole list
// names it, and nothing partial is left.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "shared/text.h"
#include "slurm_cluster.h"
#include "support/media_fixtures.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace qs {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kCli = std::string(QS_PROGRAM_DIR) + "qova-strandel-cli";
const std::string kSettings = QS_STARTING_SETTINGS;
const char* const kPreset = "MPEG 4 H264 original size 2500 kbit/s";
constexpr int kTasks = 4;

struct Line {
  std::size_t job = 0;
  std::string source, target, status, shard;
};

std::string Field(const std::string& line, const std::string& name) {
  const std::string key = "\"" + name + "\":";
  const std::size_t at = line.find(key);
  if (at == std::string::npos) return "";
  const std::size_t begin = at + key.size();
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
    lines.push_back({static_cast<std::size_t>(ParseInt64(Field(line, "job")).value_or(-1)),
                     Field(line, "source"), Field(line, "target"), Field(line, "status"),
                     Field(line, "shard")});
  }
  return lines;
}

std::vector<Line> ReadReports(const std::string& folder) {
  std::vector<Line> lines;
  for (int task = 0; task < kTasks; ++task) {
    const std::string path = folder + "/report-" + std::to_string(task) + ".jsonl";
    if (!fs::exists(path)) continue;
    for (Line& line : ReadReport(path)) lines.push_back(std::move(line));
  }
  return lines;
}

double Duration(const std::string& path) {
  return ParseDecimal(Trim(test::ProbeField(path, "", "format=duration"))).value_or(-1);
}

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

class SlurmArray : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "a single-node Slurm runs its daemons as root";
    std::string error;
    ASSERT_TRUE(cluster_.Start(2, error)) << error;
    // Twelve clips, four names in three folders: outputs in one folder
    // clash, and get numbered names.
    for (const char* folder : {"a", "b", "c"}) {
      for (int n = 1; n <= 4; ++n) {
        const std::string path =
            dir_.File(std::string("clips/") + folder + "/clip" + std::to_string(n) +
                      (folder[0] == 'c' ? ".mov" : ".mp4"));
        fs::create_directories(fs::path(path).parent_path());
        const double seconds = 0.4 + 0.2 * static_cast<double>(clips_.size() % 6);
        ASSERT_TRUE(test::MakeClip(path, seconds, 96, 64));
        clips_.push_back(path);
        length_[path] = seconds;
      }
    }
  }

  // The array's script: each task converts its share.
  std::string Script(const std::string& out, const std::string& reports) {
    std::string text = "#!/bin/sh\nexec '" + kCli + "' --settings '" + kSettings + "' --preset '" +
                       kPreset + "' --output-dir '" + out +
                       "' --shard auto --skip-done --report '" + reports +
                       "/report-'\"$SLURM_ARRAY_TASK_ID\"'.jsonl'";
    for (const std::string& clip : clips_) text += " '" + clip + "'";
    const std::string path = dir_.File("convert-" + std::to_string(++scripts_) + ".sh");
    std::ofstream(path) << text << "\n";
    fs::permissions(path, fs::perms::owner_all);
    fs::create_directories(reports);
    return path;
  }

  // The tasks' variables go into sbatch's own environment, which --export=ALL
  // hands on: naming them in --export makes slurmd load the user's login
  // environment first ("su - root"), which waits a minute for each task
  // where su cannot finish at once.
  std::string Submit(const std::string& script, std::vector<std::string> env = {}) {
    std::vector<std::string> args = {"env", "QS_FAKE_POWER=1"};
    args.insert(args.end(), env.begin(), env.end());
    for (std::string arg : {"sbatch", "--parsable", "--export=ALL"}) args.push_back(arg);
    args.push_back("--array=0-" + std::to_string(kTasks - 1));
    args.push_back("--chdir=" + dir_.path());
    args.push_back("--output=" + cluster_.folder() + "/log/task-%A-%a.out");
    args.push_back(script);
    const test::ProgramResult r = cluster_.Command(args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return Trim(r.out);
  }

  // source -> output name, as the run of the whole list names them.
  std::map<std::string, std::string> OneMachineNames() {
    std::map<std::string, std::string> names;
    for (const Line& line : ReadReport(dir_.File("one-machine.jsonl"))) {
      names[line.source] = fs::path(line.target).filename();
    }
    return names;
  }

  // Every job once, "complete" or `also` (or both, once each), named as
  // the run of the whole list named it, whole, and no partial file left.
  void CheckOutputs(const std::string& out, const std::vector<Line>& lines) {
    const std::map<std::string, std::string> expected = OneMachineNames();
    ASSERT_EQ(expected.size(), clips_.size());
    std::map<std::size_t, int> completions;
    for (const Line& line : lines) {
      if (line.status != "complete") continue;
      ++completions[line.job];
      EXPECT_EQ(line.shard, std::to_string((line.job - 1) % kTasks) + "/" + std::to_string(kTasks));
      EXPECT_EQ(fs::path(line.target).filename(), expected.at(line.source)) << line.source;
      EXPECT_NEAR(Duration(line.target), length_.at(line.source), 0.1) << line.target;
    }
    EXPECT_EQ(completions.size(), clips_.size());
    for (const auto& [job, count] : completions) EXPECT_EQ(count, 1) << "job " << job;
    std::set<std::string> made, wanted;
    for (const auto& e : fs::directory_iterator(out)) made.insert(e.path().filename());
    for (const auto& [source, name] : expected) wanted.insert(name);
    EXPECT_EQ(made, wanted);
    EXPECT_EQ(test::HiddenFilesIn(out), "");
  }

  test::TempDir dir_;
  test::SlurmCluster cluster_;
  std::vector<std::string> clips_;
  std::map<std::string, double> length_;
  int scripts_ = 0;
};

TEST_F(SlurmArray, TasksConvertTheirSharesAndACancelledTaskFinishesWhenRequeued) {
  // The run of the whole list on this machine, two conversions at once.
  std::vector<std::string> args = {kCli,
                                   "--settings",
                                   kSettings,
                                   "--preset",
                                   kPreset,
                                   "--jobs",
                                   "2",
                                   "--output-dir",
                                   dir_.File("one-machine"),
                                   "--report",
                                   dir_.File("one-machine.jsonl")};
  args.insert(args.end(), clips_.begin(), clips_.end());
  const Clock::time_point one_start = Clock::now();
  const test::ProgramResult one = test::RunProgram(args, {"QS_FAKE_POWER=1"});
  const double one_seconds = SecondsSince(one_start);
  ASSERT_EQ(one.exit_code, 0) << one.out << one.err;

  const std::string out = dir_.File("array"), reports = dir_.File("reports");
  const Clock::time_point array_start = Clock::now();
  const std::string job = Submit(Script(out, reports));
  ASSERT_TRUE(cluster_.WaitForJob(job, 180))
      << test::ReadFile(cluster_.folder() + "/log/slurmctld.log");
  const double array_seconds = SecondsSince(array_start);
  CheckOutputs(out, ReadReports(reports));
  std::printf("12 clips: one machine --jobs 2 %.2f s; Slurm array of %d tasks on 2 CPUs %.2f s\n",
              one_seconds, kTasks, array_seconds);

  // A second array, whose task 1 is held inside its second job (job 6)
  // until it has been cancelled.
  const std::string gate = dir_.Write("gate", ""), blocked = dir_.File("blocked");
  fs::create_directories(dir_.File("held"));
  const std::string wrapper =
      dir_.Write("held/ffmpeg",
                 "#!/bin/sh\nfor a; do last=$a; done\ncase \"$last\" in *clip2_new'(2)'*)\n"
                 "  touch '" +
                     blocked + "'\n  while [ -e '" + gate +
                     "' ]; do sleep 0.1; done;;\n"
                     "esac\nexec /usr/bin/ffmpeg \"$@\"\n");
  fs::permissions(wrapper, fs::perms::owner_all);
  fs::create_symlink("/usr/bin/ffprobe", dir_.File("held/ffprobe"));
  const std::string out2 = dir_.File("array2"), reports2 = dir_.File("reports2");
  const std::string job2 = Submit(Script(out2, reports2), {"QS_SYSTEM_FFMPEG=" + wrapper});
  const std::string task = job2 + "_1";
  const auto until = Clock::now() + std::chrono::seconds(120);
  while (!fs::exists(blocked) && Clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(fs::exists(blocked)) << "task 1 never reached its second job";
  ASSERT_EQ(cluster_.Command({"scancel", task}).exit_code, 0);
  ASSERT_TRUE(cluster_.WaitForJob(task, 60));
  fs::remove(gate);
  ASSERT_TRUE(cluster_.WaitForJob(job2, 180));
  // The cancelled task finished its first job, and no other: the job it
  // was in ends cancelled (or failed, when Slurm's signal ended the encoder
  // before the task's stop did), the one after it cancelled.
  std::map<std::size_t, std::string> first_try;
  for (const Line& line : ReadReport(reports2 + "/report-1.jsonl"))
    first_try[line.job] = line.status;
  ASSERT_EQ(first_try.size(), 3u);
  EXPECT_EQ(first_try[2], "complete");
  EXPECT_TRUE(first_try[6] == "cancelled" || first_try[6] == "failed") << first_try[6];
  EXPECT_EQ(first_try[10], "cancelled");
  EXPECT_EQ(test::HiddenFilesIn(out2), "");

  // Requeued, the task keeps its place in the array; Slurm would hold a
  // requeued task back for a while, unless told to start it now.
  ASSERT_EQ(cluster_.Command({"scontrol", "requeue", task}).exit_code, 0);
  ASSERT_EQ(cluster_.Command({"scontrol", "update", "JobId=" + task, "StartTime=now"}).exit_code,
            0);
  ASSERT_TRUE(cluster_.WaitForJob(task, 120));
  std::vector<std::string> second_try;
  const std::vector<Line> task_lines = ReadReport(reports2 + "/report-1.jsonl");
  for (std::size_t i = first_try.size(); i < task_lines.size(); ++i) {
    second_try.push_back(std::to_string(task_lines[i].job) + " " + task_lines[i].status);
  }
  EXPECT_EQ(second_try, (std::vector<std::string>{"2 skipped", "6 complete", "10 complete"}));
  CheckOutputs(out2, ReadReports(reports2));
}

}  // namespace
}  // namespace qs
