#include "engine/conversion_engine.h"

#include <QMetaObject>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/command_line.h"
#include "engine/priority.h"
#include "filters/avs_script.h"
#include "shared/number_format.h"
#include "shared/text.h"

namespace qs {
namespace {

namespace fs = std::filesystem;

std::string SignalName(int sig) {
  const char* name = sigdescr_np(sig);
  return name ? std::string(name) : "signal " + std::to_string(sig);
}

}  // namespace

EngineSettings EngineSettings::ForProgramFolder(const std::string& program_folder) {
  EngineSettings s;
  s.program_folder = program_folder;
  s.encoder_path = program_folder + "data/ffmpeg";
  s.script_folder = program_folder;
  return s;
}

ConversionEngine::ConversionEngine(FileList& list, EngineSettings settings, QObject* parent)
    : QObject(parent), list_(list), settings_(std::move(settings)) {
  convert_timer_.setInterval(settings_.convert_interval_ms);
  progress_timer_.setInterval(settings_.progress_interval_ms);
  rate_timer_.setInterval(settings_.rate_interval_ms);
  connect(&convert_timer_, &QTimer::timeout, this, &ConversionEngine::tmConvertTimer);
  connect(&progress_timer_, &QTimer::timeout, this, &ConversionEngine::tmProgressTimer);
  connect(&rate_timer_, &QTimer::timeout, this, &ConversionEngine::tmProgress2Timer);
}

ConversionEngine::~ConversionEngine() {
  convert_timer_.stop();
  progress_timer_.stop();
  rate_timer_.stop();
  ++job_serial_;
  if (reencoder_) reencoder_->Stop();
  reencoder_.reset();
  // Each run's destructor ends its process group and joins its worker.
  if (run_) run_->Stop();
  for (auto& old : retiring_) old->Stop();
  run_.reset();
  retiring_.clear();
}

pid_t ConversionEngine::encoder_pid() const {
  return run_ && !run_->finished() ? run_->pid() : 0;
}

void ConversionEngine::SetCaption(const QString& caption) {
  if (caption_ == caption) return;
  caption_ = caption;
  emit buttonCaptionChanged(caption_);
}

void ConversionEngine::SetGauge(int value) {
  gauge_ = value;
  emit gaugeChanged(gauge_);
}

void ConversionEngine::StartOrStop(const PresetPtr& current_preset) {
  if (caption_ == "Start") {
    Start(current_preset);
  } else {
    Stop();
  }
}

std::vector<PlannedJob> PlanJobs(const FileList& list, const PresetPtr& preset,
                                 const QueueOptions& options,
                                 std::vector<std::string>* merge_sources) {
  std::vector<PlannedJob> planned;
  if (merge_sources) merge_sources->clear();
  if (!preset) return planned;
  const TargetFolderChoice folder{options.same_folder, options.output_dir};
  if (!options.merge) {
    for (std::size_t row = 0; row < list.size(); ++row) {
      const FileListEntry& entry = list.At(row);
      if (!SourceFileExists(entry.source)) continue;
      planned.push_back(
          {{entry.source, MakeTargetFileName(entry.source, *preset, folder), preset}, entry.id});
    }
    return planned;
  }
  if (list.empty()) return planned;
  if (merge_sources) {
    for (std::size_t row = 0; row < list.size(); ++row) {
      if (SourceFileExists(list.At(row).source)) merge_sources->push_back(list.At(row).source);
    }
  }
  // The first entry names the job whether or not its file exists.
  const FileListEntry& first = list.At(0);
  planned.push_back(
      {{first.source, MakeTargetFileName(first.source, *preset, folder), preset}, first.id});
  return planned;
}

bool MakeScriptJob(const FileList& list, const cl_job& job,
                   const std::vector<std::string>& merge_sources,
                   const std::string& program_folder, AvsScriptJob& script_job) {
  const FileListEntry* entry = list.FindEntry(job.source_file, 1);
  script_job = AvsScriptJob{};
  script_job.preset = job.preset.get();
  script_job.file = entry ? entry->file.get() : nullptr;
  script_job.source_file = job.source_file;
  script_job.program_folder = program_folder;
  for (const std::string& source : merge_sources) {
    if (const FileListEntry* e = list.FindEntry(source, 1)) {
      script_job.merge_sources.push_back(e->file.get());
    }
  }
  return entry != nullptr;
}

void ConversionEngine::Start(const PresetPtr& current_preset) {
  if (caption_ != "Start" || !current_preset) return;
  if (options_.merge && list_.empty()) return;
  // The frame counts of files still being analysed are needed.
  list_.WaitForAnalyses();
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
  convert_timer_.start();
}

void ConversionEngine::SetStateOfJob(const cl_job& job, std::string_view state,
                                     bool every_entry_when_merging) {
  if (every_entry_when_merging && start_options_.merge) {
    for (std::size_t row = 0; row < list_.size(); ++row) list_.SetState(list_.At(row).id, state);
  } else {
    list_.SetEntryState(job.source_file, state);
  }
}

std::int64_t ConversionEngine::ComputeTotalFrames(const cl_job& job, const cl_File& file) const {
  if (start_options_.merge) {
    // Every entry counts, also those without a job; a count that is no
    // number counts as 0 frames.
    std::int64_t sum = 0;
    for (std::size_t row = 0; row < list_.size(); ++row) {
      const auto count = ParseDecimal(Trim(list_.At(row).file->info.video.frame_count));
      if (count) sum += RoundHalfEven(*count);
    }
    return sum;
  }
  (void)job;
  if (file.edit) return file.edit->end_frame - file.edit->begin_frame + 1;
  return Int64Or(file.info.video.frame_count, 0);
}

void ConversionEngine::tmConvertTimer() {
  if (queue_.empty()) {
    convert_timer_.stop();
    SetCaption("Start");
    return;
  }
  // A stopped run may still be ending: no new run until it is gone, so its
  // end can never be taken for the end of the next one.
  std::erase_if(retiring_, [](const auto& run) { return run->finished(); });
  if (!retiring_.empty()) return;  // the timer stays on; try again next tick

  if (!options_.output_dir.empty()) {
    std::error_code ec;
    fs::create_directories(options_.output_dir, ec);
  }
  emit trayAnimationChanged(true);
  current_frame_ = 0;
  percent_done_ = 0;
  previous_frame_ = 0;
  error_matched_ = false;
  reencode_completed_ = false;
  reencode_failure_.clear();
  scanner_.Reset();
  chunk_cursor_ = 0;
  SetCaption("Stop");
  convert_timer_.stop();

  const cl_job& job = queue_.front();
  {
    std::error_code ec;
    fs::remove(job.target_file, ec);  // result ignored: the encoder overwrites or fails
  }
  SetStateOfJob(job, kStateConverting, true);
  active_engine_ = "converter";
  emit currentPresetChanged(job.preset);
  emit jobStarted(QString::fromStdString(job.source_file), QString::fromStdString(job.target_file));

  const FileListEntry* entry = list_.FindEntry(job.source_file, 1);
  script_lines_.clear();
  ++job_serial_;
  if (reencoder_) reencoder_->Stop();
  reencoder_.reset();
  total_frames_ = 0;
  if (!entry) {
    // The entry was removed after Start: nothing to convert, nothing to mark.
    FailJob("");
    return;
  }
  const cl_File& file = *entry->file;
  total_frames_ = ComputeTotalFrames(job, file);

  const int code = job.preset->format;
  if (code < 0 || code > 11) {
    FailJob("unknown output format " + std::to_string(code));
    return;
  }
  AvsScriptJob script_job;
  MakeScriptJob(list_, job, merge_sources_, settings_.program_folder, script_job);
  std::string error;
  const std::string script_path = settings_.script_folder + std::string(kAvsScriptName);
  if (!BuildAvsScript(script_job, script_path, script_lines_, error)) {
    FailJob("script: " + error);
    return;
  }
  if (code <= 1) {
    StartReencoding(job, file);
  } else {
    StartEncoderRun(job, file);
  }
}

void ConversionEngine::StartEncoderRun(const cl_job& job, const cl_File&) {
  const std::string script_path = settings_.script_folder + std::string(kAvsScriptName);
  EncoderCommandLine command =
      BuildEncoderCommandLine(*job.preset, job.target_file, settings_.encoder_path, script_path);
  command_line_ = command.text;
  emit logLine(QString::fromStdString(command_line_));
  run_ = std::make_unique<EncoderRun>(std::move(command.argv), settings_.kill_grace_ms);
  active_engine_ = "ff_convert";
  run_->Start();
  progress_timer_.start();
  rate_timer_.start();
}

void ConversionEngine::StartReencoding(const cl_job& job, const cl_File& file) {
  active_engine_ = "grabber";
  emit previewScreenHidden();
  ReencodeJob rj;
  rj.preset = job.preset.get();
  rj.file = &file;
  rj.source_file = job.source_file;
  rj.target_file = job.target_file;
  rj.script_path = settings_.script_folder + std::string(kAvsScriptName);
  rj.program_folder = settings_.program_folder;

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
        if (!queue_.empty() && caption_ != "Start") {
          list_.SetEntryState(queue_.front().source_file, "Error: " + reencode_failure_);
        }
      }
      JobEnded();
    });
  };
  progress_timer_.start();
  rate_timer_.start();
  reencoder_ = StartReencodingJob(rj, std::move(events));
}

void ConversionEngine::FailJob(const std::string& reason) {
  error_matched_ = true;
  if (!reason.empty() && !queue_.empty()) {
    list_.SetEntryState(queue_.front().source_file, "Error: " + reason);
    emit logLine(QString::fromStdString("Error: " + reason));
  }
  // Ended from the event loop, as the engine's own end would be.
  const std::uint64_t serial = job_serial_;
  QMetaObject::invokeMethod(
      this,
      [this, serial] {
        if (serial == job_serial_ && caption_ != "Start") JobEnded();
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

void ConversionEngine::tmProgressTimer() {
  if (active_engine_ == "grabber") {
    percent_done_ = total_frames_ > 0 ? PercentDone(current_frame_.load(), total_frames_) : 0;
    if (gauge_ < percent_done_) {
      SetGauge(static_cast<int>(percent_done_));
      emit trayHintChanged(QString::fromStdString(PercentHint(percent_done_)));
    }
    emit progressTick(current_frame_.load(), total_frames_, percent_done_);
    return;
  }
  if (!run_) return;
  // Read the flag first: every chunk of a finished run is then in reach.
  const bool finished = run_->finished();
  for (const std::string& chunk : run_->ChunksSince(&chunk_cursor_)) {
    emit logLine(QString::fromStdString(chunk));
    if (auto state = scanner_.Feed(chunk); state && !error_matched_ && !queue_.empty()) {
      list_.SetEntryState(queue_.front().source_file, *state);
      error_matched_ = true;
    }
  }
  if (total_frames_ > 0) {
    current_frame_ = ParseFrameNumber(run_->LastChunk());
    percent_done_ = PercentDone(current_frame_.load(), total_frames_);
  }
  if (gauge_ < percent_done_) {
    SetGauge(static_cast<int>(percent_done_));
    emit trayHintChanged(QString::fromStdString(PercentHint(percent_done_)));
  }
  emit progressTick(current_frame_.load(), total_frames_, percent_done_);
  if (!run_) return;  // a slot stopped the queue
  if (finished) {
    if (!error_matched_) {
      const std::string failure = RunFailure(*run_);
      if (!failure.empty()) {
        error_matched_ = true;
        if (!queue_.empty()) list_.SetEntryState(queue_.front().source_file, "Error: " + failure);
        emit logLine(QString::fromStdString("Error: " + failure));
      }
    }
    run_.reset();
    JobEnded();
    progress_timer_.stop();
    rate_timer_.stop();
    emit trayHintChanged(kProgramName);
    SetGauge(0);
  }
}

void ConversionEngine::tmProgress2Timer() {
  const std::int64_t now = current_frame_.load();
  if (auto fps = FramesPerSecond(now, previous_frame_, settings_.rate_interval_ms)) {
    emit rateTextChanged(QString::fromStdString(RateText(*fps)));
  }
  previous_frame_ = now;
}

void ConversionEngine::ResetDisplay() {
  progress_timer_.stop();
  rate_timer_.stop();
  emit rateTextChanged(kIdleRateText);
  SetGauge(0);
  emit trayHintChanged(kProgramName);
}

void ConversionEngine::JobEnded() {
  if (caption_ == "Stop") {
    emit trayAnimationChanged(false);
    if (!queue_.empty()) {
      if (!error_matched_) SetStateOfJob(queue_.front(), kStateComplete, true);
      queue_.pop_front();
    }
    ResetDisplay();
    if (!queue_.empty()) {
      convert_timer_.start();
    } else {
      SetCaption("Start");
      emit previewPanelsShown();
      emit queueCompleted();
    }
    return;
  }
  // Cancel path (Stop): every queued job is cancelled.
  for (const cl_job& job : queue_) list_.SetEntryState(job.source_file, kStateCancelled);
  const bool had_jobs = !queue_.empty();
  queue_.clear();
  convert_timer_.stop();
  ResetDisplay();
  emit previewPanelsShown();
  if (had_jobs) emit queueCancelled();
}

void ConversionEngine::Stop() {
  SetCaption("Start");
  emit trayAnimationChanged(false);
  progress_timer_.stop();
  rate_timer_.stop();
  convert_timer_.stop();
  if (reencoder_) reencoder_->Stop();
  // Late events of the stopped job are dropped from here on.
  ++job_serial_;
  if (run_) {
    if (active_engine_ == "ff_convert") run_->Stop();
    retiring_.push_back(std::move(run_));
  }
  JobEnded();
}

void ConversionEngine::SetPriority(int index) {
  if (run_ && !run_->finished() && run_->pid() > 0) SetProcessGroupPriority(index, run_->pid());
  SetProcessPriority(index, getpid());
}

}  // namespace qs
