// Converting from the command line: the FILE arguments go through the file
// list, the queue runs on the same engine, timers and runner as the window,
// inside a Qt Core event loop. Every state change is printed as
// "<state>\t<source>"; a terminal also gets a live progress line.
#include "cli/cli_run.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <sstream>
#include <vector>

#include "cli/cli_commands.h"
#include "cli/cli_filter_option.h"
#include "engine/command_line.h"
#include "engine/completion.h"
#include "engine/conversion_engine.h"
#include "engine/engine_reencode.h"
#include "engine/power_control_fake.h"
#include "engine/power_control_logind.h"
#include "filelist/media_analyser.h"
#include "filters/avs_script.h"
#include "shared/program_folder.h"
#include "shared/text.h"

namespace qs::cli {

std::string FormatClock(double seconds) {
  const long long total = seconds > 0 ? static_cast<long long>(seconds) : 0;
  const long long h = total / 3600, m = (total / 60) % 60, s = total % 60;
  char text[32];
  if (h > 0) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", h, m, s);
  } else {
    std::snprintf(text, sizeof text, "%02lld:%02lld", m, s);
  }
  return text;
}

std::string ProgressLine(std::size_t job_number, std::size_t job_count, std::int64_t percent,
                         std::int64_t current_frame, bool have_total, const std::string& rate,
                         double elapsed_seconds) {
  std::ostringstream line;
  line << '[' << job_number << '/' << job_count << "]  ";
  if (have_total) {
    line << percent << '%';
  } else {
    line << "frame " << current_frame;
  }
  if (!rate.empty()) line << "  " << rate;
  line << "  elapsed " << FormatClock(elapsed_seconds);
  if (have_total && percent > 0 && percent < 100) {
    line << "  left " << FormatClock(elapsed_seconds * static_cast<double>(100 - percent) /
                                     static_cast<double>(percent));
  }
  return line.str();
}

int ExitStatusForSignal(int signal_number) { return 128 + signal_number; }

namespace {

// The write end of the pipe the signal handler reports through.
int g_signal_pipe = -1;

void OnSignal(int sig) {
  if (g_signal_pipe >= 0) {
    const unsigned char byte = static_cast<unsigned char>(sig);
    [[maybe_unused]] ssize_t ignored = write(g_signal_pipe, &byte, 1);
  }
}

// Turns SIGINT and SIGTERM into a readable byte for the event loop while it
// lives; the previous handlers come back afterwards.
class SignalPipe {
 public:
  SignalPipe() {
    if (pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) fds_[0] = fds_[1] = -1;
    g_signal_pipe = fds_[1];
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &old_int_);
    sigaction(SIGTERM, &action, &old_term_);
  }
  ~SignalPipe() {
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGTERM, &old_term_, nullptr);
    g_signal_pipe = -1;
    for (int fd : fds_) {
      if (fd >= 0) close(fd);
    }
  }
  int read_fd() const { return fds_[0]; }
  // The signal received, or 0.
  int Take() {
    unsigned char byte = 0;
    int last = 0;
    while (read(fds_[0], &byte, 1) == 1) last = byte;
    return last;
  }

 private:
  int fds_[2] = {-1, -1};
  struct sigaction old_int_ {};
  struct sigaction old_term_ {};
};

// A private folder for the run's scripts, removed with its contents.
class RunFolder {
 public:
  RunFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qova-strandel-XXXXXX";
    if (mkdtemp(pattern.data())) path_ = pattern + "/";
  }
  ~RunFolder() {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Prints entry states as they change, and the progress line on a terminal.
class StatePrinter : public FileListObserver {
 public:
  StatePrinter(const FileList& list, std::ostream& out, bool progress)
      : list_(list), out_(out), progress_(progress) {}

  void AfterInsert(std::size_t first_row, std::size_t count) override {
    for (std::size_t row = first_row; row < first_row + count; ++row) Print(row);
  }
  void EntryChanged(std::size_t row, EntryField field) override {
    if (field == EntryField::State) Print(row);
  }

  void ShowProgress(const std::string& line) {
    if (!progress_) return;
    std::fprintf(stderr, "\r\033[K%s", line.c_str());
    std::fflush(stderr);
    progress_shown_ = true;
  }
  void ClearProgress() {
    if (!progress_shown_) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    progress_shown_ = false;
  }

 private:
  void Print(std::size_t row) {
    ClearProgress();
    const FileListEntry& entry = list_.At(row);
    out_ << entry.state << '\t' << entry.source << std::endl;
  }

  const FileList& list_;
  std::ostream& out_;
  bool progress_;
  bool progress_shown_ = false;
};

std::string PresetNames(const PresetList& presets) {
  std::string names;
  for (const PresetPtr& p : presets) {
    if (!names.empty()) names += ", ";
    names += "'" + p->name + "'";
  }
  return names.empty() ? "(none)" : names;
}

int DryRun(CliContext& context, const FileList& list, const PresetPtr& preset,
           const QueueOptions& options) {
  std::vector<std::string> merge_sources;
  const auto planned = PlanJobs(list, preset, options, &merge_sources);
  if (planned.empty()) {
    PrintError(context, "nothing to convert: no FILE exists");
    return kExitFailure;
  }
  const std::string folder = ProgramFolder();
  const std::string script_path = folder + std::string(kAvsScriptName);
  int status = kExitOk;
  std::size_t number = 0;
  for (const PlannedJob& p : planned) {
    std::ostream& out = context.out;
    out << "== job " << ++number << '\n'
        << "source: " << p.job.source_file << '\n'
        << "target: " << p.job.target_file << '\n'
        << "-- ds.avs\n";
    AvsScriptJob script_job;
    MakeScriptJob(list, p.job, merge_sources, folder, script_job);
    std::vector<std::string> lines;
    std::string error;
    if (!BuildAvsScriptLines(script_job, lines, error)) {
      out << "error: " << error << '\n';
      status = kExitFailure;
      continue;
    }
    for (const auto& line : lines) out << line << '\n';
    if (preset->format <= 1) {
      out << "-- re-encoding settings\n";
      ReencodeJob rj;
      rj.preset = preset.get();
      rj.file = script_job.file;
      rj.source_file = p.job.source_file;
      rj.target_file = p.job.target_file;
      rj.script_path = script_path;
      rj.program_folder = folder;
      for (const auto& line : DescribeReencodingSettings(rj)) out << line << '\n';
    } else {
      out << "-- command line\n"
          << BuildEncoderCommandLine(*preset, p.job.target_file, folder + "data/ffmpeg",
                                     script_path)
                 .text
          << '\n';
    }
  }
  context.out.flush();
  return status;
}

std::unique_ptr<PowerControl> MakePowerControl() {
  const char* fake = std::getenv("QS_FAKE_POWER");
  if (fake && std::string(fake) == "1") return std::make_unique<FakePowerControl>(stdout);
  return std::make_unique<LogindPowerControl>();
}

int Convert(CliContext& context, FileList& list, StatePrinter& printer, const PresetPtr& preset,
            const QueueOptions& options, CompletionChoice completion) {
  std::unique_ptr<QCoreApplication> own_app;
  if (!QCoreApplication::instance()) {
    static int argc = 1;
    static char name[] = "qova-strandel-cli";
    static char* argv[] = {name, nullptr};
    own_app = std::make_unique<QCoreApplication>(argc, argv);
    // Qt takes the user's locale for everything; numbers written into
    // scripts and FFmpeg options must keep "." whatever the language.
    std::setlocale(LC_NUMERIC, "C");
  }
  RunFolder run_folder;
  if (run_folder.path().empty()) {
    PrintError(context, "cannot make a folder for the run's scripts");
    return kExitFailure;
  }
  EngineSettings settings = EngineSettings::ForProgramFolder(ProgramFolder());
  settings.script_folder = run_folder.path();
  SignalPipe signal_pipe;

  int status = kExitOk;
  bool stopping = false;
  std::vector<std::string> job_sources;
  std::unique_ptr<PowerOffCountdown> countdown;
  QEventLoop loop;
  {
    ConversionEngine engine(list, settings);
    engine.SetQueueOptions(options);

    // Progress on a terminal.
    using Clock = std::chrono::steady_clock;
    Clock::time_point job_began = Clock::now();
    std::size_t job_number = 0;
    std::string rate;
    QObject::connect(&engine, &ConversionEngine::jobStarted, [&] {
      ++job_number;
      job_began = Clock::now();
      rate.clear();
    });
    QObject::connect(&engine, &ConversionEngine::rateTextChanged, [&](const QString& text) {
      rate = text == kIdleRateText ? std::string() : text.toStdString();
    });
    QObject::connect(&engine, &ConversionEngine::progressTick,
                     [&](qint64 current, qint64 total, qint64 percent) {
                       const double elapsed =
                           std::chrono::duration<double>(Clock::now() - job_began).count();
                       printer.ShowProgress(ProgressLine(job_number, job_sources.size(), percent,
                                                         current, total > 0, rate, elapsed));
                     });

    auto all_complete = [&] {
      for (const auto& source : job_sources) {
        const FileListEntry* entry = list.FindEntry(source, 1);
        if (!entry || entry->state != kStateComplete) return false;
      }
      return !job_sources.empty();
    };
    std::unique_ptr<PowerControl> power;
    QObject::connect(&engine, &ConversionEngine::queueCompleted, [&] {
      printer.ClearProgress();
      status = all_complete() ? kExitOk : kExitFailure;
      if (completion == CompletionChoice::kMessage) {
        context.out << kConversionCompleteText << std::endl;
      }
      if (completion == CompletionChoice::kShutdown || completion == CompletionChoice::kStandby ||
          completion == CompletionChoice::kHibernate) {
        int interval_ms = 1000;
        if (const char* env = std::getenv("QS_COUNTDOWN_INTERVAL_MS")) {
          interval_ms = std::max(1, IntOr(env, 1000));
        }
        countdown = std::make_unique<PowerOffCountdown>(interval_ms);
        const std::string caption = CountdownCaption(completion);
        QObject::connect(countdown.get(), &PowerOffCountdown::buttonCaptionChanged,
                         [&, caption](const QString& button) {
                           std::fprintf(stderr, "%s%s %s - Ctrl+C cancels%s", isatty(2) ? "\r" : "",
                                        caption.c_str(), button.toStdString().c_str(),
                                        isatty(2) ? "" : "\n");
                           std::fflush(stderr);
                         });
        QObject::connect(countdown.get(), &PowerOffCountdown::expired, [&] {
          if (isatty(2)) std::fprintf(stderr, "\n");
          power = MakePowerControl();
          std::string error;
          if (PowerAction(completion, *power, &error) == PowerActionResult::kPowerFailed) {
            PrintError(context, CountdownCaption(completion) + " failed: " + error);
            status = kExitFailure;
          }
          loop.quit();
        });
        QObject::connect(countdown.get(), &PowerOffCountdown::cancelled, [&] {
          std::fprintf(stderr, "%scancelled\n", isatty(2) ? "\n" : "");
          loop.quit();
        });
        countdown->Start();
        return;
      }
      loop.quit();
    });
    QObject::connect(&engine, &ConversionEngine::queueCancelled, [&] { loop.quit(); });

    QSocketNotifier notifier(signal_pipe.read_fd(), QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
      const int sig = signal_pipe.Take();
      if (sig == 0) return;
      if (countdown && countdown->running()) {
        countdown->Cancel();
        return;
      }
      if (stopping) return;
      stopping = true;
      printer.ClearProgress();
      status = ExitStatusForSignal(sig);
      engine.Stop();
      loop.quit();
    });

    engine.Start(preset);
    for (const cl_job& job : engine.jobs()) job_sources.push_back(job.source_file);
    if (job_sources.empty()) {
      PrintError(context, "nothing to convert: no FILE exists");
      return kExitFailure;
    }
    loop.exec();
    printer.ClearProgress();
    // Leaving this scope destroys the engine, which ends and waits for any
    // encoder still running.
  }
  return status;
}

}  // namespace

int RunConversion(CliContext& context) {
  const CliOptions& o = context.options;
  const std::string name = o.preset.value_or(context.settings.options.preset.value_or(""));
  PresetPtr preset = FindPresetByName(context.settings.presets, name);
  if (!preset) {
    const std::string problem =
        o.preset || context.settings.options.preset ? "unknown preset '" + name + "'"
                                                    : std::string("no preset chosen (--preset NAME)");
    return UsageError(context.err,
                      problem + "; presets: " + PresetNames(context.settings.presets));
  }
  std::optional<CompletionChoice> completion =
      CompletionChoiceFromName(o.on_completion.value_or("nothing"));
  if (!completion) {
    return UsageError(context.err, "unknown --on-completion '" + *o.on_completion + "'");
  }

  QueueOptions options;
  options.same_folder = context.settings.options.same_folder;
  options.output_dir = context.settings.options.output_dir;
  if (o.output_dir) {
    options.same_folder = false;
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(*o.output_dir, ec);
    options.output_dir = ec ? *o.output_dir : absolute.string();
  }
  options.merge = o.merge;

  FileList list(FfmpegAnalyser());
  StatePrinter printer(list, context.out, isatty(2));
  // A dry run prints its jobs only.
  if (!o.dry_run) list.AddObserver(&printer);
  std::vector<std::string> paths;
  for (const std::string& file : o.files) {
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(file, ec);
    paths.push_back(ec ? file : absolute.string());
  }
  // The files are analysed in parallel; modifications need the analyses
  // (an edit ends at the file's last frame), so wait for them first.
  list.AddFilesToList(paths);
  list.WaitForAnalyses();
  for (std::size_t row = 0; row < list.size() && !o.filters.empty(); ++row) {
    std::string error;
    if (!ApplyFilterSpecs(o.filters, *list.At(row).file, error)) {
      list.RemoveObserver(&printer);
      return UsageError(context.err, error);
    }
  }
  int status = o.dry_run ? DryRun(context, list, preset, options)
                         : Convert(context, list, printer, preset, options, *completion);
  list.RemoveObserver(&printer);
  return status;
}

}  // namespace qs::cli
