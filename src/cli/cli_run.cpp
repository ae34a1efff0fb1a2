// Converting from the command line: the FILE arguments go through the file
// list, the queue runs on the same engine, timers and runner as the window,
// inside a Qt Core event loop. Every state change is printed as
// "<state>\t<source>"; a terminal also gets a live progress line.
#include "cli/cli_run.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <vector>

#include "cli/cli_batch.h"
#include "cli/cli_commands.h"
#include "cli/cli_filter_option.h"
#include "engine/completion.h"
#include "engine/conversion_engine.h"
#include "engine/finished_output.h"
#include "engine/job_plan.h"
#include "engine/job_share.h"
#include "engine/program_power.h"
#include "engine/program_start.h"
#include "engine/target_name.h"
#include "filelist/media_analyser.h"
#include "reencoder/compressor_catalog.h"
#include "shared/private_folder.h"
#include "shared/program_environment.h"
#include "shared/same_file.h"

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

std::string ProgressLine(const QueueProgress& progress, double elapsed_seconds, bool at_once) {
  const bool have_total = progress.total_frames > 0;
  const std::int64_t percent = progress.percent;
  std::ostringstream line;
  line << '[' << progress.job_number << '/' << progress.job_count << "]  ";
  if (at_once) line << progress.jobs_running << " running  ";
  if (have_total) {
    line << percent << '%';
  } else {
    line << "frame " << progress.current_frame;
  }
  if (progress.frames_per_second) line << "  " << RateText(*progress.frames_per_second);
  line << "  elapsed " << FormatClock(elapsed_seconds);
  if (have_total && percent > 0 && percent < 100 && !at_once) {
    line << "  left "
         << FormatClock(elapsed_seconds * static_cast<double>(100 - percent) /
                        static_cast<double>(percent));
  }
  return line.str();
}

int ExitStatusForSignal(int signal_number) {
  return 128 + signal_number;
}

std::string EscapeLineText(std::string_view text) {
  std::string line;
  line.reserve(text.size());
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    switch (ch) {
      case '\\':
        line += "\\\\";
        break;
      case '\t':
        line += "\\t";
        break;
      case '\n':
        line += "\\n";
        break;
      case '\r':
        line += "\\r";
        break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          static const char kHex[] = "0123456789abcdef";
          line += "\\x";
          line += kHex[byte >> 4];
          line += kHex[byte & 0xf];
        } else {
          line += ch;
        }
    }
  }
  return line;
}

namespace {

// What a FILE that is there but is no regular file is ("folder", "named
// pipe", "device", "socket"); empty for a regular file or nothing at all.
std::string NotRegularFileKind(const std::string& path) {
  struct stat info {};
  if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &info) != 0) return "";
  if (S_ISDIR(info.st_mode)) return "folder";
  if (S_ISFIFO(info.st_mode)) return "named pipe";
  if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "device";
  if (S_ISSOCK(info.st_mode)) return "socket";
  return "";
}

// The state line's text: the list's "Not found" also stands for a FILE that
// is there but cannot be converted, which the line names for what it is.
std::string StateShown(const FileListEntry& entry) {
  const std::string text = EntryStatusText(entry.status);
  if (entry.status.state != EntryState::kNotFound) return text;
  const std::string kind = NotRegularFileKind(entry.source);
  return kind.empty() ? text : "Not a regular file: " + kind;
}

// The state line of a FILE left out as the same file as an earlier FILE,
// which it is followed by.
constexpr std::string_view kSameFileSkipped = "Skipped: the same file as ";

// A FILE that names the same file as an earlier one (a link to it, the same
// path spelt another way), and that earlier FILE.
struct SameFileArgument {
  std::string path;
  std::string same_as;
};

// The list takes each file once (AddFilesToList's rule); these are the FILE
// arguments it leaves out.
std::vector<SameFileArgument> SameFileArguments(const std::vector<std::string>& paths) {
  std::vector<SameFileArgument> same;
  std::map<std::string, std::size_t> by_normal_path;
  std::map<FileIdentity, std::size_t> by_identity;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string normal = NormalPath(paths[i]);
    const std::optional<FileIdentity> identity =
        SourceFileExists(paths[i]) ? IdentityOf(paths[i]) : std::nullopt;
    std::optional<std::size_t> earlier;
    if (const auto found = by_normal_path.find(normal); found != by_normal_path.end()) {
      earlier = found->second;
    } else if (const auto same_file = identity ? by_identity.find(*identity) : by_identity.end();
               same_file != by_identity.end()) {
      earlier = same_file->second;
    }
    if (earlier) {
      same.push_back({paths[i], paths[*earlier]});
      continue;
    }
    by_normal_path.emplace(normal, i);
    if (identity) by_identity.emplace(*identity, i);
  }
  return same;
}

// True when standard output is a pipe whose reading end has been closed.
bool StandardOutputPipeClosed() {
  struct stat info {};
  if (fstat(STDOUT_FILENO, &info) != 0 || !S_ISFIFO(info.st_mode)) return false;
  pollfd p{STDOUT_FILENO, 0, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & POLLERR);
}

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

  // Called once when a state line could not be written (standard output
  // was closed), or at once when that happened already. It must not change
  // the list; it may only schedule work.
  void SetOutputClosedHandler(std::function<void()> handler) {
    on_output_closed_ = std::move(handler);
    if (output_closed_ && on_output_closed_) on_output_closed_();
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

  // A state line; also for a FILE that has no entry of its own.
  void PrintLine(const std::string& state, const std::string& source) {
    ClearProgress();
    if (output_closed_) return;
    out_ << EscapeLineText(state) << '\t' << EscapeLineText(source) << std::endl;
    if (!out_) {
      output_closed_ = true;
      if (on_output_closed_) on_output_closed_();
    }
  }

 private:
  void Print(std::size_t row) {
    const FileListEntry& entry = list_.At(row);
    PrintLine(StateShown(entry), entry.source);
  }

  const FileList& list_;
  std::ostream& out_;
  bool progress_;
  bool progress_shown_ = false;
  bool output_closed_ = false;
  std::function<void()> on_output_closed_;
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
           const QueueOptions& options, const std::optional<JobShare>& share) {
  const CliOptions& o = context.options;
  const bool batch = share || o.skip_done;
  std::vector<std::string> merge_sources;
  const auto planned =
      PlanJobs(list, preset, options, &merge_sources,
               batch ? EarlierOutputTest(BatchOwnsNumberedNames) : EarlierOutputTest());
  if (planned.empty()) {
    PrintError(context, "nothing to convert: no FILE exists");
    return kExitFailure;
  }
  if (MergeLeavesOutEdits(list, merge_sources)) PrintError(context, kMergeLeavesOutEdits);
  const auto catalog = reencoder::CompressorCatalog::FromFfmpeg();
  const JobPaths paths = EngineSettings::ForProgramFolder(context.files.data_folder).Paths();
  int status = kExitOk;
  for (std::size_t index = 0; index < planned.size(); ++index) {
    const PlannedJob& p = planned[index];
    // A share shows its own jobs, numbered as in the whole plan.
    if (share && !share->Holds(index)) continue;
    context.out << "== job " << index + 1 << '\n';
    if (o.skip_done && FinishedOutputProblem(list, p.job, options.merge, merge_sources).empty()) {
      context.out << "source: " << p.job.source_file << '\n'
                  << "target: " << p.job.target_file << '\n'
                  << "finished already: left out\n";
      continue;
    }
    const JobPlan plan = PlanJob(list, p.job, options.merge, merge_sources, paths, *catalog);
    if (!plan.ready()) status = kExitFailure;
    for (const std::string& line : DescribeJobPlan(plan)) context.out << line << '\n';
  }
  context.out.flush();
  return status;
}

int Convert(CliContext& context, FileList& list, StatePrinter& printer, const PresetPtr& preset,
            const QueueOptions& options, CompletionChoice completion, BatchRun* batch) {
  std::unique_ptr<QCoreApplication> own_app;
  if (!QCoreApplication::instance()) {
    static int argc = 1;
    static char name[] = "qova-strandel-cli";
    static char* argv[] = {name, nullptr};
    own_app = std::make_unique<QCoreApplication>(argc, argv);
  }
  ProgramStart start;
  // The run's scripts, removed with the folder; those of runs killed
  // outright go now.
  PrivateFolder::RemoveAbandoned(ProgramEnvironment::Current().temp_folder, "qova-strandel");
  PrivateFolder run_folder;
  if (std::string error;
      !run_folder.Create(ProgramEnvironment::Current().temp_folder, "qova-strandel", error)) {
    PrintError(context, "cannot make a folder for the run's scripts");
    return kExitFailure;
  }
  EngineSettings settings = EngineSettings::ForProgramFolder(context.files.data_folder);
  settings.script_folder = run_folder.path() + "/";
  if (context.options.stall_timeout_seconds) {
    settings.stall_timeout_ms = *context.options.stall_timeout_seconds * 1000;
  }
  settings.parallel_jobs = context.options.jobs;
  const auto catalog = reencoder::CompressorCatalog::FromFfmpeg();
  // Made now, used only after the countdown of a power action.
  const std::unique_ptr<PowerControl> power = MakeProgramPowerControl(start.environment());

  int status = kExitOk;
  bool stopping = false;
  std::vector<std::string> job_sources;
  std::unique_ptr<PowerOffCountdown> countdown;
  QEventLoop loop;
  {
    ConversionEngine engine(list, settings,
                            {*catalog, ComponentReencoderFactory(*catalog), *power});
    engine.SetQueueOptions(options);
    if (batch) {
      engine.SetQueueHooks(batch->Hooks(engine));
      QObject::connect(&engine, &ConversionEngine::jobEnded,
                       [batch](const cl_job& job, const std::optional<EntryStatus>& status) {
                         batch->JobEnded(job, status);
                       });
    }

    // Progress on a terminal: of the running job, or of the whole run when
    // jobs run at once.
    using Clock = std::chrono::steady_clock;
    const bool at_once = settings.parallel_jobs > 1;
    const Clock::time_point run_began = Clock::now();
    Clock::time_point job_began = run_began;
    int job_number = 0;
    QObject::connect(&engine, &ConversionEngine::progressChanged, [&](const QueueProgress& p) {
      if (p.job_number != job_number) {
        job_number = p.job_number;
        job_began = Clock::now();
      }
      // A reader that went away mid-job should not wait for the next state
      // line to be noticed.
      if (StandardOutputPipeClosed()) start.RequestStop(SIGPIPE);
      if (!p.job_active) return;
      const double elapsed =
          std::chrono::duration<double>(Clock::now() - (at_once ? run_began : job_began)).count();
      printer.ShowProgress(ProgressLine(p, elapsed, at_once));
    });

    // Success is every FILE converted: one that was not found fails the run
    // too, merging or not.
    auto all_complete = [&] {
      for (std::size_t row = 0; row < list.size(); ++row) {
        if (list.At(row).status.state != EntryState::kComplete) return false;
      }
      return !job_sources.empty();
    };
    auto finish_queue = [&] {
      printer.ClearProgress();
      if (batch) {
        status = batch->ExitStatus();
      } else {
        status = all_complete() ? kExitOk : kExitFailure;
      }
      if (completion == CompletionChoice::kMessage) {
        context.out << kConversionCompleteText << std::endl;
      }
      if (completion == CompletionChoice::kShutdown || completion == CompletionChoice::kStandby ||
          completion == CompletionChoice::kHibernate) {
        countdown = std::make_unique<PowerOffCountdown>(start.environment().countdown_interval_ms);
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
          std::string error;
          if (engine.PerformPowerAction(completion, &error) == PowerActionResult::kPowerFailed) {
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
    };
    // A batch's run may wait for jobs its other processes hold, and start
    // the queue again for those it can take over.
    std::function<void()> start_again;
    auto queue_done = [&] {
      if (batch && !stopping && !batch->QueueFinished(start_again, finish_queue)) return;
      finish_queue();
    };
    start_again = [&] {
      engine.Start(preset);
      std::string error;
      if (!batch->Started(error)) {
        PrintError(context, error);
        finish_queue();
        return;
      }
      if (engine.jobs().empty()) queue_done();
    };
    QObject::connect(&engine, &ConversionEngine::queueCompleted, queue_done);
    QObject::connect(&engine, &ConversionEngine::queueCancelled, [&] { loop.quit(); });

    QObject::connect(&start, &ProgramStart::stopRequested, [&](int sig) {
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

    // A closed standard output stops the run like a signal. Only a request
    // here: the printer runs inside the list's notifications, where the
    // queue must not be stopped.
    printer.SetOutputClosedHandler([&start] { start.RequestStop(SIGPIPE); });

    engine.Start(preset);
    for (const cl_job& job : engine.jobs()) job_sources.push_back(job.source_file);
    if (batch) {
      std::string error;
      if (!batch->Started(error)) {
        PrintError(context, error);
        engine.Stop();
        return kExitFailure;
      }
    }
    if (batch ? batch->planned_jobs() == 0 : job_sources.empty()) {
      PrintError(context, "nothing to convert: no FILE exists");
      return kExitFailure;
    }
    // Nothing of this batch's part is left to convert: the queue is done.
    if (job_sources.empty()) QMetaObject::invokeMethod(&loop, queue_done, Qt::QueuedConnection);
    if (MergeLeavesOutEdits(list, engine.merge_sources()))
      PrintError(context, kMergeLeavesOutEdits);
    loop.exec();
    if (batch) batch->StopTimers();
    printer.ClearProgress();
    printer.SetOutputClosedHandler({});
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
    const std::string problem = o.preset || context.settings.options.preset
                                    ? "unknown preset '" + name + "'"
                                    : std::string("no preset chosen (--preset NAME)");
    return UsageError(context.err, problem + "; presets: " + PresetNames(context.settings.presets));
  }
  // The option parser took only known actions.
  const CompletionChoice completion = CompletionChoiceFromName(o.on_completion.value_or("nothing"))
                                          .value_or(CompletionChoice::kNothing);

  QueueOptions options;
  options.same_folder = context.settings.options.same_folder;
  options.output_dir =
      ResolveOutputFolder(context.settings.options.output_dir,
                          std::filesystem::path(context.settings_path).parent_path().string());
  if (o.output_dir) {
    options.same_folder = false;
    options.output_dir = ResolveOutputFolder(*o.output_dir, ".");
  }
  options.merge = o.merge;

  std::optional<JobShare> share;
  if (o.shard) {
    std::string error;
    const std::optional<ShareRequest> request = ParseShareRequest(*o.shard, error);
    if (request) share = ResolveShare(*request, SchedulerVariablesOfProgram(), error);
    if (!share) return UsageError(context.err, error);
  }
  if (o.dry_run && (o.claim_dir || o.report)) {
    return UsageError(context.err, std::string(o.claim_dir ? "--claim-dir" : "--report") +
                                       " cannot be used with --dry-run");
  }

  FileList list(FfmpegAnalyser());
  StatePrinter printer(list, context.out, isatty(2));
  // A dry run prints its jobs only.
  if (!o.dry_run) list.AddObserver(&printer);
  std::vector<std::string> paths;
  BatchSettings batch_settings{share,    o.skip_done, o.claim_dir, o.claim_stale_seconds,
                               o.report, {}};
  for (const std::string& file : o.files) {
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(file, ec);
    paths.push_back(ec ? file : absolute.string());
    batch_settings.file_arguments.emplace(paths.back(), file);
  }
  // The files are analysed in parallel. Modifications need the analyses (an
  // edit ends at the file's last frame), and so does the dry run's list of
  // plans; a conversion waits only for each job's own file as the job
  // starts, so the first job does not wait for the whole list.
  list.AddFilesToList(paths);
  // A FILE the list took once already converts with the earlier one; it is
  // named, not dropped without a word.
  if (!o.dry_run) {
    for (const SameFileArgument& same : SameFileArguments(paths))
      printer.PrintLine(std::string(kSameFileSkipped) + same.same_as, same.path);
  }
  // A batch's outputs are checked against their sources' analyses.
  const bool batch_plan = share || o.skip_done || o.claim_dir;
  if (!o.filters.empty() || o.dry_run || batch_plan) list.WaitForAnalyses();
  for (std::size_t row = 0; row < list.size() && !o.filters.empty(); ++row) {
    std::string error;
    if (!ApplyFilterSpecs(o.filters, *list.At(row).file, error)) {
      list.RemoveObserver(&printer);
      return UsageError(context.err, error);
    }
  }
  std::unique_ptr<BatchRun> batch;
  if (!o.dry_run && (batch_plan || o.report)) {
    std::string error;
    batch = BatchRun::Make(std::move(batch_settings), list, error);
    if (!batch) {
      list.RemoveObserver(&printer);
      PrintError(context, error);
      return kExitFailure;
    }
  }
  int status = o.dry_run
                   ? DryRun(context, list, preset, options, share)
                   : Convert(context, list, printer, preset, options, completion, batch.get());
  list.RemoveObserver(&printer);
  return status;
}

}  // namespace qs::cli
