#include "engine/conversion_engine.h"

#include <unistd.h>
#include <QMetaObject>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/front_source_notes.h"
#include "engine/priority.h"
#include "filters/avs_script.h"
#include "shared/atomic_file.h"
#include "shared/partial_output.h"
#include "shared/text.h"

namespace qs {
namespace {

namespace fs = std::filesystem;

std::string SignalName(int sig) {
  const char* name = sigdescr_np(sig);
  return name ? std::string(name) : "signal " + std::to_string(sig);
}

}  // namespace

std::string StallReason(int stall_timeout_ms) {
  return "encoder stalled (no progress for " + std::to_string((stall_timeout_ms + 999) / 1000) +
         " s)";
}

EngineSettings EngineSettings::ForProgramFolder(const std::string& program_folder) {
  EngineSettings s;
  s.program_folder = program_folder;
  s.encoder_path = program_folder + "data/ffmpeg";
  s.script_folder = program_folder;
  return s;
}

JobPaths EngineSettings::Paths() const {
  return {program_folder, encoder_path, script_folder + std::string(kAvsScriptName),
          script_folder + std::string(kSourceNotesName)};
}

ConversionEngine::ConversionEngine(FileList& list, EngineSettings settings, EngineServices services,
                                   QObject* parent)
    : QObject(parent), list_(list), settings_(std::move(settings)), services_(std::move(services)) {
  convert_timer_.setInterval(settings_.convert_interval_ms);
  progress_timer_.setInterval(settings_.progress_interval_ms);
  rate_timer_.setInterval(settings_.rate_interval_ms);
  ending_timer_.setInterval(settings_.progress_interval_ms);
  connect(&convert_timer_, &QTimer::timeout, this, &ConversionEngine::tmConvertTimer);
  connect(&progress_timer_, &QTimer::timeout, this, &ConversionEngine::tmProgressTimer);
  connect(&rate_timer_, &QTimer::timeout, this, &ConversionEngine::tmProgress2Timer);
  connect(&ending_timer_, &QTimer::timeout, this, &ConversionEngine::EndingTick);
}

ConversionEngine::~ConversionEngine() {
  convert_timer_.stop();
  progress_timer_.stop();
  rate_timer_.stop();
  ending_timer_.stop();
  ++job_serial_;
  if (reencoder_) reencoder_->Stop();
  reencoder_.reset();
  // Each run's destructor ends its process group and joins its worker.
  if (run_) {
    run_->Stop();
    retiring_.push_back({std::move(run_), run_target_});
  }
  for (auto& old : retiring_) old.run->Stop();
  for (auto& old : retiring_) EndRun(old);
  retiring_.clear();
  ReleaseSleepInhibitor();
}

void ConversionEngine::HoldSleepInhibitor() {
  std::string error;
  // Without logind the conversion goes on; the log says why sleep may come.
  if (!services_.power.HoldSleepInhibitor(kInhibitorWho, kInhibitorWhy, &error)) {
    emit logLine(QString::fromStdString("The machine may sleep during the conversion: " + error));
  }
}

void ConversionEngine::ReleaseSleepInhibitor() {
  services_.power.ReleaseSleepInhibitor();
}

void ConversionEngine::DropEndedRuns() {
  std::erase_if(retiring_, [](TargetRun& run) {
    if (!run.run->finished()) return false;
    EndRun(run);
    return true;
  });
}

void ConversionEngine::EndRun(TargetRun& run) {
  if (!run.run) return;
  const pid_t front = run.run->pid();
  run.run.reset();  // waits for the process group's end
  if (front > 0) DiscardPartialOutput(PartialOutputPath(run.target, std::to_string(front)));
}

pid_t ConversionEngine::encoder_pid() const {
  return run_ && !run_->finished() ? run_->pid() : 0;
}

void ConversionEngine::Publish() {
  if (progress_ == published_) return;
  published_ = progress_;
  emit progressChanged(progress_);
}

void ConversionEngine::StartOrStop(const PresetPtr& current_preset) {
  if (ButtonCaption(progress_) == "Start") {
    Start(current_preset);
  } else {
    Stop();
  }
}

void ConversionEngine::Start(const PresetPtr& current_preset) {
  if (ButtonCaption(progress_) != "Start" || !current_preset) return;
  if (options_.merge && list_.empty()) return;
  // Files still being analysed are waited for by their own job's start.
  queue_.clear();
  start_options_ = options_;
  const std::vector<PlannedJob> planned =
      PlanJobs(list_, current_preset, options_, &merge_sources_);
  if (options_.merge) {
    for (std::size_t row = 0; row < list_.size(); ++row) list_.SetTarget(list_.At(row).id, "");
  }
  for (const PlannedJob& p : planned) {
    list_.SetTarget(p.entry, p.job.target_file);
    list_.SetState(p.entry, kStateWaiting);
    queue_.push_back(p.job);
  }
  // A stopped run still ending is waited for by the conversion tick.
  ending_timer_.stop();
  progress_.state = QueueState::kRunning;
  progress_.job_number = 0;
  progress_.job_count = static_cast<int>(queue_.size());
  if (!queue_.empty()) HoldSleepInhibitor();
  Publish();
  ConvertSoon();
}

void ConversionEngine::ConvertSoon() {
  convert_timer_.start();
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (convert_timer_.isActive()) tmConvertTimer();
      },
      Qt::QueuedConnection);
}

void ConversionEngine::SetStateOfJob(const cl_job& job, std::string_view state) {
  if (!start_options_.merge) {
    list_.SetEntryState(job.source_file, state);
    return;
  }
  // Every file that takes part in the merge shares its state; the others
  // keep theirs ("Not found").
  for (const std::string& source : merge_sources_) list_.SetEntryState(source, state);
}

void ConversionEngine::tmConvertTimer() {
  if (queue_.empty()) {
    convert_timer_.stop();
    progress_.state = QueueState::kIdle;
    ReleaseSleepInhibitor();
    Publish();
    return;
  }
  // A stopped run or re-encoding may still be ending: nothing new starts
  // until it is gone, so its end can never be taken for the end of the next
  // job, and the main thread never waits for it.
  DropEndedRuns();
  if (!retiring_.empty() || (reencoder_stopped_ && reencoder_ && reencoder_->Running())) {
    return;  // try again next tick
  }

  if (!options_.output_dir.empty()) {
    std::error_code ec;
    fs::create_directories(options_.output_dir, ec);
  }
  current_frame_ = 0;
  percent_done_ = 0;
  previous_frame_ = 0;
  error_matched_ = false;
  reencode_completed_ = false;
  reencode_failure_.clear();
  scanner_.Reset();
  chunk_cursor_ = 0;
  chunks_seen_ = 0;
  frames_seen_ = 0;
  last_life_.start();
  convert_timer_.stop();

  const cl_job& job = queue_.front();
  ++progress_.job_number;
  progress_.job_active = true;  // the tray icon animates from here
  progress_.current_frame = 0;
  progress_.total_frames = 0;
  // An earlier file at the target stays until the run has succeeded: the
  // converters write a partial file and rename it over the target.
  SetStateOfJob(job, kStateConverting);
  active_engine_ = "converter";
  emit currentPresetChanged(job.preset);

  ++job_serial_;
  if (reencoder_) reencoder_->Stop();
  reencoder_.reset();
  reencoder_stopped_ = false;
  // The frame count needs the file's analysis (a merge: every file's).
  if (start_options_.merge) {
    list_.WaitForAnalyses();
  } else if (const FileListEntry* entry = list_.FindEntry(job.source_file, 1)) {
    list_.WaitForAnalysisOf(entry->id);
  }
  plan_ = PlanJob(list_, job, start_options_.merge, merge_sources_, settings_.Paths(),
                  services_.catalog);
  progress_.total_frames = plan_.total_frames;
  Publish();
  emit jobStarted(plan_);
  if (plan_.entry_missing) {
    // The entry was removed after Start: nothing to convert, nothing to mark.
    FailJob("");
    return;
  }
  if (!plan_.error.empty()) {
    FailJob(plan_.error);
    return;
  }
  std::string error;
  if (!WriteAvsScriptLines(plan_.script_lines, settings_.Paths().script_path, error)) {
    FailJob("script: " + error);
    return;
  }
  if (plan_.converted_by == ConvertedBy::kReencoder) {
    StartReencoding();
  } else {
    StartEncoderRun();
  }
}

void ConversionEngine::StartEncoderRun() {
  emit logLine(QString::fromStdString(plan_.command.text));
  std::vector<std::string> environment;
  const std::string& notes = settings_.Paths().source_notes_path;
  if (WriteFrontSourceNotes(plan_.script_sources, notes, nullptr)) {
    environment.push_back(std::string(kSourceNotesVariable) + "=" + notes);
  }
  run_ = std::make_unique<EncoderRun>(plan_.command.argv, settings_.kill_grace_ms,
                                      std::move(environment));
  // Runs on the worker; the engine (a QObject) outlives the run, whose
  // destructor joins the worker, and a posted call dies with the engine.
  run_->SetOnFinished([this, serial = job_serial_] {
    QMetaObject::invokeMethod(
        this, [this, serial] { RunEnded(serial); }, Qt::QueuedConnection);
  });
  run_target_ = plan_.job.target_file;
  active_engine_ = "ff_convert";
  run_->Start();
  progress_timer_.start();
  rate_timer_.start();
}

void ConversionEngine::StartReencoding() {
  active_engine_ = "grabber";
  emit previewScreenHidden();
  const std::uint64_t serial = job_serial_;
  // Events may come from any thread; all but the frame count are handed
  // over to this thread and dropped when they belong to an earlier job.
  auto on_main = [this, serial](std::function<void()> call) {
    QMetaObject::invokeMethod(
        this,
        [this, serial, call = std::move(call)] {
          if (serial == job_serial_) call();
        },
        Qt::QueuedConnection);
  };
  ReencodeEvents events;
  events.frame = [this] { current_frame_.fetch_add(1); };
  events.log = [this, on_main](const std::string& text) {
    on_main([this, text] { emit logLine(QString::fromStdString(text)); });
  };
  events.failed = [on_main, this](const std::string& reason) {
    on_main([this, reason] { reencode_failure_ = reason; });
  };
  events.completed = [on_main, this] {
    on_main([this] {
      if (reencode_completed_) return;
      reencode_completed_ = true;
      if (!reencode_failure_.empty() && !error_matched_) {
        error_matched_ = true;
        if (!queue_.empty() && progress_.state == QueueState::kRunning) {
          SetStateOfJob(queue_.front(), "Error: " + reencode_failure_);
        }
      }
      JobEnded();
    });
  };
  progress_timer_.start();
  rate_timer_.start();
  reencoder_ = services_.reencoder(plan_.reencoding, std::move(events));
}

void ConversionEngine::FailJob(const std::string& reason) {
  error_matched_ = true;
  if (!reason.empty() && !queue_.empty()) {
    SetStateOfJob(queue_.front(), "Error: " + reason);
    emit logLine(QString::fromStdString("Error: " + reason));
  }
  // Ended from the event loop, as the engine's own end would be.
  const std::uint64_t serial = job_serial_;
  QMetaObject::invokeMethod(
      this,
      [this, serial] {
        if (serial == job_serial_ && progress_.state == QueueState::kRunning) JobEnded();
      },
      Qt::QueuedConnection);
}

std::string ConversionEngine::RunFailure(const EncoderRun& run) const {
  const RunOutcome outcome = run.outcome();
  if (!outcome.started) return std::string(kCouldNotExecute) + " (" + outcome.start_error + ")";
  if (!outcome.exited) return "encoder ended by " + SignalName(outcome.signal);
  if (outcome.exit_status != 0) {
    std::string line = LastMeaningfulLine(run.Output());
    if (line.empty()) line = "encoder exited with status " + std::to_string(outcome.exit_status);
    return line;
  }
  if (settings_.check_output_file && !queue_.empty()) {
    std::error_code ec;
    const auto size = fs::file_size(queue_.front().target_file, ec);
    if (ec) return "no output file was written";
    if (size == 0) return "the output file is empty";
  }
  return "";
}

void ConversionEngine::RaiseGauge(std::int64_t percent_done) {
  if (progress_.percent < percent_done) progress_.percent = percent_done;
}

void ConversionEngine::tmProgressTimer() {
  if (active_engine_ == "grabber") {
    WatchForStall(current_frame_.load() != frames_seen_);
    frames_seen_ = current_frame_.load();
    progress_.current_frame = current_frame_.load();
    if (progress_.total_frames > 0) {
      percent_done_ = PercentDone(progress_.current_frame, progress_.total_frames);
    }
    RaiseGauge(percent_done_);
    Publish();
    return;
  }
  if (!run_) return;
  // Read the flag first: every chunk of a finished run is then in reach.
  const bool finished = run_->finished();
  for (const std::string& chunk : run_->ChunksSince(&chunk_cursor_)) {
    emit logLine(QString::fromStdString(chunk));
    if (auto state = scanner_.Feed(chunk); state && !error_matched_ && !queue_.empty()) {
      SetStateOfJob(queue_.front(), *state);
      error_matched_ = true;
    }
  }
  if (!run_) return;  // a slot stopped the queue
  if (progress_.total_frames > 0) {
    current_frame_ = ParseFrameNumber(run_->LastChunk());
    progress_.current_frame = current_frame_.load();
    percent_done_ = PercentDone(progress_.current_frame, progress_.total_frames);
  }
  RaiseGauge(percent_done_);
  Publish();
  if (!run_) return;  // a slot stopped the queue
  if (finished) {
    if (!error_matched_) {
      const std::string failure = RunFailure(*run_);
      if (!failure.empty()) {
        error_matched_ = true;
        if (!queue_.empty()) SetStateOfJob(queue_.front(), "Error: " + failure);
        emit logLine(QString::fromStdString("Error: " + failure));
      }
    }
    TargetRun ended{std::move(run_), run_target_};
    EndRun(ended);
    JobEnded();
    return;
  }
  // Any output is life: FFmpeg's progress, and the front's own progress
  // lines during its pre-passes.
  const std::size_t chunks = run_->ChunkCount();
  WatchForStall(chunks != chunks_seen_);
  chunks_seen_ = chunks;
}

void ConversionEngine::WatchForStall(bool alive) {
  if (alive || !last_life_.isValid()) {
    last_life_.start();
    return;
  }
  if (settings_.stall_timeout_ms <= 0 || error_matched_ ||
      last_life_.elapsed() < settings_.stall_timeout_ms) {
    return;
  }
  // Stopped like a Stop of this job alone; the end of the stopped work ends
  // the job with the reason, and the queue goes on.
  const std::string reason = StallReason(settings_.stall_timeout_ms);
  error_matched_ = true;
  if (!queue_.empty()) SetStateOfJob(queue_.front(), "Error: " + reason);
  emit logLine(QString::fromStdString("Error: " + reason));
  if (run_) run_->Stop();
  if (reencoder_) {
    reencode_failure_ = reason;
    reencoder_->Stop();
  }
}

void ConversionEngine::RunEnded(std::uint64_t serial) {
  if (serial != job_serial_ || !run_ || !run_->finished()) return;
  tmProgressTimer();  // its last look at the run ends the job
}

void ConversionEngine::tmProgress2Timer() {
  const std::int64_t now = current_frame_.load();
  if (auto fps = FramesPerSecond(now, previous_frame_, settings_.rate_interval_ms)) {
    progress_.frames_per_second = *fps;
    Publish();
  }
  previous_frame_ = now;
}

void ConversionEngine::ResetDisplay() {
  progress_timer_.stop();
  rate_timer_.stop();
  progress_.job_active = false;
  progress_.percent = 0;
  progress_.frames_per_second.reset();
}

void ConversionEngine::JobEnded() {
  if (progress_.state == QueueState::kRunning) {
    if (!queue_.empty()) {
      if (!error_matched_) SetStateOfJob(queue_.front(), kStateComplete);
      queue_.pop_front();
    }
    ResetDisplay();
    if (!queue_.empty()) {
      // Enabled before the report, so that a Stop from one of its slots
      // disables it again.
      ConvertSoon();
      Publish();
      return;
    }
    progress_.state = QueueState::kIdle;
    // Released before the completion action, which may put the machine to
    // sleep.
    ReleaseSleepInhibitor();
    Publish();
    emit previewPanelsShown();
    emit queueCompleted();
    return;
  }
  // Cancel path (Stop): every queued job is cancelled.
  ReleaseSleepInhibitor();
  for (const cl_job& job : queue_) SetStateOfJob(job, kStateCancelled);
  const bool had_jobs = !queue_.empty();
  queue_.clear();
  convert_timer_.stop();
  ResetDisplay();
  Publish();
  emit previewPanelsShown();
  if (had_jobs) emit queueCancelled();
}

bool ConversionEngine::StoppedWorkEnded() const {
  for (const auto& run : retiring_) {
    if (!run.run->finished()) return false;
  }
  return !(reencoder_ && reencoder_->Running());
}

void ConversionEngine::EndingTick() {
  if (progress_.state != QueueState::kStopping) {
    ending_timer_.stop();
    return;
  }
  if (!StoppedWorkEnded()) return;
  DropEndedRuns();
  ending_timer_.stop();
  progress_.state = QueueState::kIdle;
  Publish();
}

void ConversionEngine::Stop() {
  progress_timer_.stop();
  rate_timer_.stop();
  convert_timer_.stop();
  if (reencoder_) {
    reencoder_->Stop();
    reencoder_stopped_ = true;
  }
  // Late events of the stopped job are dropped from here on.
  ++job_serial_;
  if (run_) {
    if (active_engine_ == "ff_convert") run_->Stop();
    retiring_.push_back({std::move(run_), run_target_});
  }
  progress_.state = StoppedWorkEnded() ? QueueState::kIdle : QueueState::kStopping;
  if (progress_.state == QueueState::kIdle) DropEndedRuns();
  if (progress_.state == QueueState::kStopping) ending_timer_.start();
  JobEnded();
}

void ConversionEngine::SetPriority(int index) {
  if (run_ && !run_->finished() && run_->pid() > 0) SetProcessGroupPriority(index, run_->pid());
  SetProcessPriority(index, getpid());
}

PowerActionResult ConversionEngine::PerformPowerAction(CompletionChoice choice,
                                                       std::string* error) {
  // Our own lock must never hold off the sleep the user asked for.
  ReleaseSleepInhibitor();
  return PowerAction(choice, services_.power, error);
}

}  // namespace qs
