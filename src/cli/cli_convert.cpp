#include "cli/cli_convert.h"

#include <signal.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_batch.h"
#include "cli/cli_run.h"
#include "engine/conversion_engine.h"
#include "engine/engine_reencode.h"
#include "engine/program_power.h"
#include "engine/program_start.h"
#include "reencoder/compressor_catalog.h"
#include "shared/private_folder.h"
#include "shared/program_environment.h"

namespace qs::cli {
namespace {

// The Qt Core application the engine's timers need, unless one runs already.
std::unique_ptr<QCoreApplication> ApplicationIfNone() {
  if (QCoreApplication::instance()) return nullptr;
  static int argc = 1;
  static char name[] = "qova-strandel-cli";
  static char* argv[] = {name, nullptr};
  return std::make_unique<QCoreApplication>(argc, argv);
}

// The run's scripts, removed with the folder; those of runs killed outright
// go now.
bool MakeRunFolder(CliContext& context, PrivateFolder& run_folder) {
  PrivateFolder::RemoveAbandoned(ProgramEnvironment::Current().temp_folder, "qova-strandel");
  if (std::string error;
      !run_folder.Create(ProgramEnvironment::Current().temp_folder, "qova-strandel", error)) {
    PrintError(context, "cannot make a folder for the run's scripts");
    return false;
  }
  return true;
}

EngineSettings RunSettings(const CliContext& context, const PrivateFolder& run_folder) {
  EngineSettings settings = EngineSettings::ForProgramFolder(context.files.data_folder);
  settings.script_folder = run_folder.path() + "/";
  if (context.options.stall_timeout_seconds) {
    settings.stall_timeout_ms = *context.options.stall_timeout_seconds * 1000;
  }
  settings.parallel_jobs = context.options.jobs;
  return settings;
}

// One run of the queue in its event loop, from the engine's Start to the end
// of the queue (and of a power action's countdown), or to a stop signal.
// Everything here lives on the run's thread.
class ConversionRun {
 public:
  struct Services {
    ProgramStart& start;
    const reencoder::CompressorCatalog& catalog;
    PowerControl& power;
  };

  ConversionRun(CliContext& context, FileList& list, StatePrinter& printer,
                const EngineSettings& settings, Services services, CompletionChoice completion,
                BatchRun* batch)
      : context_(context),
        list_(list),
        printer_(printer),
        start_(services.start),
        completion_(completion),
        batch_(batch),
        engine_(list, settings,
                {services.catalog, ComponentReencoderFactory(services.catalog), services.power}) {}

  int Run(const PresetPtr& preset, const QueueOptions& options, bool at_once);

 private:
  void ConnectBatch();
  void ConnectProgress(bool at_once);
  void ConnectQueueEnd();
  void ConnectStopRequests();
  // The first Start; false when there is nothing to convert or the batch
  // cannot go on (said already), and `status_` is then the run's.
  bool StartQueue();
  // The engine's queue is done: a batch's run may wait for jobs its other
  // processes hold, and start the queue again for those it can take over.
  void QueueDone();
  void StartAgain();
  void FinishQueue();
  bool AllComplete() const;
  void StartPowerCountdown();

  CliContext& context_;
  FileList& list_;
  StatePrinter& printer_;
  ProgramStart& start_;
  const CompletionChoice completion_;
  BatchRun* const batch_;
  PresetPtr preset_;

  int status_ = kExitOk;
  bool stopping_ = false;
  std::vector<std::string> job_sources_;
  std::unique_ptr<PowerOffCountdown> countdown_;
  QEventLoop loop_;
  // Last, so that it goes first: its destructor ends and waits for any
  // encoder still running, whose events reach the members above.
  ConversionEngine engine_;
};

int ConversionRun::Run(const PresetPtr& preset, const QueueOptions& options, bool at_once) {
  preset_ = preset;
  engine_.SetQueueOptions(options);
  ConnectBatch();
  ConnectProgress(at_once);
  ConnectQueueEnd();
  ConnectStopRequests();
  // A closed standard output stops the run like a signal. Only a request
  // here: the printer runs inside the list's notifications, where the
  // queue must not be stopped.
  printer_.SetOutputClosedHandler([this] { start_.RequestStop(SIGPIPE); });
  if (!StartQueue()) return status_;
  loop_.exec();
  if (batch_) batch_->StopTimers();
  printer_.ClearProgress();
  printer_.SetOutputClosedHandler({});
  return status_;
}

void ConversionRun::ConnectBatch() {
  if (!batch_) return;
  engine_.SetQueueHooks(batch_->Hooks(engine_));
  BatchRun* batch = batch_;
  QObject::connect(&engine_, &ConversionEngine::jobEnded,
                   [batch](const cl_job& job, const std::optional<EntryStatus>& status) {
                     batch->JobEnded(job, status);
                   });
}

// Progress on a terminal: of the running job, or of the whole run when jobs
// run at once.
void ConversionRun::ConnectProgress(bool at_once) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point run_began = Clock::now();
  QObject::connect(
      &engine_, &ConversionEngine::progressChanged,
      [this, at_once, run_began, job_began = run_began,
       job_number = 0](const QueueProgress& p) mutable {
        if (p.job_number != job_number) {
          job_number = p.job_number;
          job_began = Clock::now();
        }
        // A reader that went away mid-job should not wait for the next state
        // line to be noticed.
        if (StandardOutputPipeClosed()) start_.RequestStop(SIGPIPE);
        if (!p.job_active) return;
        const double elapsed =
            std::chrono::duration<double>(Clock::now() - (at_once ? run_began : job_began)).count();
        printer_.ShowProgress(ProgressLine(p, elapsed, at_once));
      });
}

void ConversionRun::ConnectQueueEnd() {
  QObject::connect(&engine_, &ConversionEngine::queueCompleted, [this] { QueueDone(); });
  QObject::connect(&engine_, &ConversionEngine::queueCancelled, [this] { loop_.quit(); });
}

void ConversionRun::ConnectStopRequests() {
  QObject::connect(&start_, &ProgramStart::stopRequested, [this](int sig) {
    if (countdown_ && countdown_->running()) {
      countdown_->Cancel();
      return;
    }
    if (stopping_) return;
    stopping_ = true;
    printer_.ClearProgress();
    status_ = ExitStatusForSignal(sig);
    engine_.Stop();
    loop_.quit();
  });
}

bool ConversionRun::StartQueue() {
  engine_.Start(preset_);
  for (const cl_job& job : engine_.jobs()) job_sources_.push_back(job.source_file);
  if (batch_) {
    std::string error;
    if (!batch_->Started(error)) {
      PrintError(context_, error);
      engine_.Stop();
      status_ = kExitFailure;
      return false;
    }
  }
  if (batch_ ? batch_->planned_jobs() == 0 : job_sources_.empty()) {
    PrintError(context_, "nothing to convert: no FILE exists");
    status_ = kExitFailure;
    return false;
  }
  // Nothing of this batch's part is left to convert: the queue is done.
  if (job_sources_.empty()) {
    QMetaObject::invokeMethod(
        &loop_, [this] { QueueDone(); }, Qt::QueuedConnection);
  }
  if (MergeLeavesOutEdits(list_, engine_.merge_sources()))
    PrintError(context_, kMergeLeavesOutEdits);
  return true;
}

void ConversionRun::QueueDone() {
  if (batch_ && !stopping_ &&
      !batch_->QueueFinished([this] { StartAgain(); }, [this] { FinishQueue(); })) {
    return;
  }
  FinishQueue();
}

void ConversionRun::StartAgain() {
  engine_.Start(preset_);
  std::string error;
  if (!batch_->Started(error)) {
    PrintError(context_, error);
    FinishQueue();
    return;
  }
  if (engine_.jobs().empty()) QueueDone();
}

// Success is every FILE converted: one that was not found fails the run too,
// merging or not.
bool ConversionRun::AllComplete() const {
  for (std::size_t row = 0; row < list_.size(); ++row) {
    if (list_.At(row).status.state != EntryState::kComplete) return false;
  }
  return !job_sources_.empty();
}

void ConversionRun::FinishQueue() {
  printer_.ClearProgress();
  if (batch_) {
    status_ = batch_->ExitStatus();
  } else {
    status_ = AllComplete() ? kExitOk : kExitFailure;
  }
  if (completion_ == CompletionChoice::kMessage) {
    context_.out << kConversionCompleteText << std::endl;
  }
  if (completion_ == CompletionChoice::kShutdown || completion_ == CompletionChoice::kStandby ||
      completion_ == CompletionChoice::kHibernate) {
    StartPowerCountdown();
    return;
  }
  loop_.quit();
}

void ConversionRun::StartPowerCountdown() {
  countdown_ = std::make_unique<PowerOffCountdown>(start_.environment().countdown_interval_ms);
  const std::string caption = CountdownCaption(completion_);
  QObject::connect(
      countdown_.get(), &PowerOffCountdown::buttonCaptionChanged, [caption](const QString& button) {
        std::fprintf(stderr, "%s%s %s - Ctrl+C cancels%s", isatty(2) ? "\r" : "", caption.c_str(),
                     button.toStdString().c_str(), isatty(2) ? "" : "\n");
        std::fflush(stderr);
      });
  QObject::connect(countdown_.get(), &PowerOffCountdown::expired, [this] {
    if (isatty(2)) std::fprintf(stderr, "\n");
    std::string error;
    if (engine_.PerformPowerAction(completion_, &error) == PowerActionResult::kPowerFailed) {
      PrintError(context_, CountdownCaption(completion_) + " failed: " + error);
      status_ = kExitFailure;
    }
    loop_.quit();
  });
  QObject::connect(countdown_.get(), &PowerOffCountdown::cancelled, [this] {
    std::fprintf(stderr, "%scancelled\n", isatty(2) ? "\n" : "");
    loop_.quit();
  });
  countdown_->Start();
}

}  // namespace

int Convert(CliContext& context, FileList& list, StatePrinter& printer, const PresetPtr& preset,
            const QueueOptions& options, CompletionChoice completion, BatchRun* batch) {
  const std::unique_ptr<QCoreApplication> own_app = ApplicationIfNone();
  ProgramStart start;
  PrivateFolder run_folder;
  if (!MakeRunFolder(context, run_folder)) return kExitFailure;
  const EngineSettings settings = RunSettings(context, run_folder);
  const auto catalog = reencoder::CompressorCatalog::FromFfmpeg();
  // Made now, used only after the countdown of a power action.
  const std::unique_ptr<PowerControl> power = MakeProgramPowerControl(start.environment());
  ConversionRun run(context, list, printer, settings, {start, *catalog, *power}, completion, batch);
  return run.Run(preset, options, settings.parallel_jobs > 1);
}

}  // namespace qs::cli
