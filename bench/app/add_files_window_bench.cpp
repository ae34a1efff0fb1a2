// Adds N files (copies of a few tiny generated clips) to the main
// window through its "Add Files" command and prints the longest gap between
// two turns of the event loop until every analysis has arrived, then the
// same for removing them all. A window that never pauses longer than about
// 100 ms stays responsive to the user. "busy" is the longest stretch of the
// main thread's own processor time between two turns: on a loaded machine
// the pauses also hold the time other programs had the processor.
//
//   qs_app_add_files_bench [--count N] [--workers N]
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
// Needs the system ffmpeg to make the clips.
#include <time.h>
#include <unistd.h>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/application.h"
#include "app/file_dialogs.h"
#include "app/file_list_view.h"
#include "app/main_form.h"
#include "engine/power_control_fake.h"
#include "many_clips.h"

namespace {

// Answers "Add Files" with the prepared paths.
class PreparedDialogs : public qs::FileDialogs {
 public:
  explicit PreparedDialogs(QStringList files) : files_(std::move(files)) {}
  QStringList OpenFiles(QWidget*, const QString&) override { return files_; }
  QString OpenList(QWidget*, const QString&) override { return {}; }
  qs::SavedListName SaveList(QWidget*, const QString&) override { return {}; }
  QString SelectFolder(QWidget*, const QString&) override { return {}; }
  bool Confirm(QWidget*, const QString&) override { return true; }

 private:
  QStringList files_;
};

// Records the time between consecutive turns of the event loop.
class LoopGaps {
 public:
  LoopGaps() {
    QObject::connect(&beat_, &QTimer::timeout, [this] { Beat(); });
    beat_.setInterval(0);
  }
  void Start() {
    gaps_ms_.clear();
    busy_ms_.clear();
    clock_.start();
    last_ms_ = 0;
    last_cpu_ms_ = ThreadCpuMs();
    beat_.start();
  }
  void Stop() { beat_.stop(); }
  // When the longest gap ended, in milliseconds from Start.
  double LongestAt() const {
    if (gaps_ms_.empty()) return 0;
    const auto it = std::max_element(gaps_ms_.begin(), gaps_ms_.end());
    double at = 0;
    for (auto g = gaps_ms_.begin(); g <= it; ++g) at += *g;
    return at;
  }
  double Longest() const {
    return gaps_ms_.empty() ? 0 : *std::max_element(gaps_ms_.begin(), gaps_ms_.end());
  }
  double Percentile(double p) const {
    if (gaps_ms_.empty()) return 0;
    std::vector<double> sorted = gaps_ms_;
    std::sort(sorted.begin(), sorted.end());
    return sorted[static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1))];
  }
  std::size_t Over(double ms) const {
    return static_cast<std::size_t>(
        std::count_if(gaps_ms_.begin(), gaps_ms_.end(), [ms](double g) { return g > ms; }));
  }
  double Elapsed() const { return static_cast<double>(clock_.nsecsElapsed()) / 1e6; }
  // The most processor time the main thread spent between two turns: the
  // window's own work, without the time other programs had the processor.
  double LongestBusy() const {
    return busy_ms_.empty() ? 0 : *std::max_element(busy_ms_.begin(), busy_ms_.end());
  }

 private:
  static double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
  }
  void Beat() {
    const double now = Elapsed();
    const double cpu = ThreadCpuMs();
    gaps_ms_.push_back(now - last_ms_);
    busy_ms_.push_back(cpu - last_cpu_ms_);
    last_ms_ = now;
    last_cpu_ms_ = cpu;
  }
  QTimer beat_;
  QElapsedTimer clock_;
  double last_ms_ = 0;
  double last_cpu_ms_ = 0;
  std::vector<double> gaps_ms_;
  std::vector<double> busy_ms_;
};

void Report(const char* what, const LoopGaps& gaps, double total_ms) {
  std::printf("%-32s %10.0f %12.1f %8.0f %10.1f %10zu %12.1f\n", what, total_ms, gaps.Longest(),
              gaps.LongestAt(), gaps.Percentile(0.99), gaps.Over(100), gaps.LongestBusy());
}

}  // namespace

int main(int argc, char** argv) {
  int count = 1000;
  int workers = 0;  // the window's own choice
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--count") == 0) count = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--workers") == 0) workers = std::max(0, std::atoi(argv[i + 1]));
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int app_argc = 1;
  char name[] = "qs_app_add_files_bench";
  char* app_argv[] = {name, nullptr};
  qs::Application app(app_argc, app_argv);

  char pattern[] = "/tmp/qs-app-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::filesystem::path dir = pattern;
  QStringList files;
  for (const std::string& path : qs::bench::MakeManyClips(dir, count)) {
    files << QString::fromStdString(path);
  }
  if (files.isEmpty()) {
    std::filesystem::remove_all(dir);
    return 1;
  }

  qs::MainFormServices services = qs::MainFormServices::ForProgramFolder(dir.string() + "/");
  services.dialogs = std::make_shared<PreparedDialogs>(files);
  services.analysis_workers = static_cast<std::size_t>(workers);
  services.power = std::make_shared<qs::FakePowerControl>();
  double add_ms = 0, remove_ms = 0;
  std::size_t entries = 0;
  LoopGaps add_gaps, remove_gaps;
  {
    qs::TMainForm form(services, {});
    form.show();
    app.processEvents();

    add_gaps.Start();
    bool added = false;
    QTimer::singleShot(10, &form, [&] {
      form.AddFilesClick();
      added = true;
    });
    QTimer done;
    QObject::connect(&done, &QTimer::timeout, [&] {
      if (added && !form.file_list().AnalysesPending()) {
        entries = form.file_list().size();
        add_ms = add_gaps.Elapsed();
        app.quit();
      }
    });
    done.start(5);
    app.exec();
    add_gaps.Stop();
    done.stop();

    remove_gaps.Start();
    QTimer::singleShot(10, &form, [&] {
      form.lvConvFiles()->selectAll();
      form.RemoveClick();
      remove_ms = remove_gaps.Elapsed();
      QTimer::singleShot(50, &app, &QCoreApplication::quit);
    });
    app.exec();
    remove_gaps.Stop();
  }
  std::filesystem::remove_all(dir);

  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  std::printf("files: %d, entries: %zu, hardware threads: %u, load average %.1f\n", count, entries,
              std::thread::hardware_concurrency(), load[0]);
  std::printf("%-32s %10s %12s %8s %10s %10s %12s\n", "step", "total [ms]", "longest [ms]",
              "at [ms]", "99% [ms]", "> 100 ms", "busy [ms]");
  Report("Add Files until every analysis", add_gaps, add_ms);
  Report("Remove all", remove_gaps, remove_ms);
  return 0;
}
