#include "engine/conversion_engine.h"

#include <unistd.h>
#include <QMetaObject>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/front_output_check.h"
#include "engine/front_source_notes.h"
#include "engine/priority.h"
#include "filters/avs_script.h"
#include "presets/output_formats.h"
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

JobPaths EngineSettings::Paths(int slot) const {
  const std::string folder =
      slot == 0 ? script_folder : script_folder + "job" + std::to_string(slot + 1) + "/";
  return {program_folder, encoder_path, folder + std::string(kAvsScriptName),
          folder + std::string(kSourceNotesName), folder + std::string(kOutputCheckRequestName)};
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
  for (int i = 0; i < std::max(1, settings_.parallel_jobs); ++i) {
    auto slot = std::make_unique<Slot>();
    slot->index = i;
    slot->paths = settings_.Paths(i);
    if (i > 0) {
      // A failure shows when the job's script cannot be written there.
      std::error_code ec;
      fs::create_directories(fs::path(slot->paths.script_path).parent_path(), ec);
    }
    slots_.push_back(std::move(slot));
  }
}

ConversionEngine::~ConversionEngine() {
  convert_timer_.stop();
  progress_timer_.stop();
  rate_timer_.stop();
  ending_timer_.stop();
  ++job_serial_;
  for (auto& slot : slots_) {
    slot->busy = false;
    if (slot->reencoder) slot->reencoder->Stop();
    slot->reencoder.reset();
  }
  // Each run's destructor ends its process group and joins its worker.
  for (auto& slot : slots_) {
    if (slot->run) {
      slot->run->Stop();
      retiring_.push_back({std::move(slot->run), slot->plan.job.target_file});
    }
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

const std::string& ConversionEngine::active_engine() const {
  return slots_[static_cast<std::size_t>(last_slot_)]->active_engine;
}

pid_t ConversionEngine::encoder_pid() const {
  const Slot* oldest = nullptr;
  for (const auto& slot : slots_) {
    if (slot->busy && slot->run && !slot->run->finished() &&
        (!oldest || slot->serial < oldest->serial)) {
      oldest = slot.get();
    }
  }
  return oldest ? oldest->run->pid() : 0;
}

void ConversionEngine::Publish() {
  if (progress_ == published_) return;
  published_ = progress_;
  emit progressChanged(progress_);
}

int ConversionEngine::BusySlots() const {
  int busy = 0;
  for (const auto& slot : slots_) busy += slot->busy ? 1 : 0;
  return busy;
}

ConversionEngine::Slot* ConversionEngine::FreeSlot() {
  for (auto& slot : slots_) {
    if (!slot->busy) return slot.get();
  }
  return nullptr;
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
      PlanJobs(list_, current_preset, options_, &merge_sources_, hooks_.earlier_output);
  if (options_.merge) {
    for (std::size_t row = 0; row < list_.size(); ++row) list_.SetTarget(list_.At(row).id, "");
  }
  for (std::size_t index = 0; index < planned.size(); ++index) {
    const PlannedJob& p = planned[index];
    if (hooks_.include && !hooks_.include(index, p)) continue;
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
  // The running jobs are the first of the queue; the rest wait.
  if (queue_.size() <= static_cast<std::size_t>(BusySlots())) {
    convert_timer_.stop();
    if (queue_.empty()) {
      progress_.state = QueueState::kIdle;
      ReleaseSleepInhibitor();
      Publish();
    }
    return;
  }
  // A stopped run or re-encoding may still be ending: nothing new starts
  // until it is gone, so its end can never be taken for the end of the next
  // job, and the main thread never waits for it.
  DropEndedRuns();
  if (!retiring_.empty()) return;  // the timer stays on; try again next tick
  for (const auto& slot : slots_) {
    if (slot->reencoder_stopped && slot->reencoder && slot->reencoder->Running()) return;
  }

  if (!options_.output_dir.empty()) {
    std::error_code ec;
    fs::create_directories(options_.output_dir, ec);
  }
  convert_timer_.stop();
  // The tick starts a job for every free slot; a slot of a signal emitted on
  // the way may stop the queue.
  while (progress_.state == QueueState::kRunning &&
         queue_.size() > static_cast<std::size_t>(BusySlots())) {
    Slot* slot = FreeSlot();
    if (!slot) break;
    const auto next = queue_.begin() + BusySlots();
    if (hooks_.take && !hooks_.take(*next)) {
      queue_.erase(next);
      --progress_.job_count;
      continue;
    }
    StartJob(*slot);
  }
  // Every job left was dropped unstarted.
  if (progress_.state == QueueState::kRunning && queue_.empty() && BusySlots() == 0) QueueDone();
}

void ConversionEngine::StartJob(Slot& slot) {
  slot.job = queue_[static_cast<std::size_t>(BusySlots())];
  slot.busy = true;
  slot.serial = ++job_serial_;
  const std::uint64_t serial = slot.serial;
  auto alive = [&] {
    return slot.busy && slot.serial == serial && progress_.state == QueueState::kRunning;
  };
  slot.current_frame = 0;
  slot.shown_frame = 0;
  slot.previous_frame = 0;
  slot.percent_done = 0;
  slot.gauge = 0;
  slot.frames_per_second.reset();
  slot.error_matched = false;
  slot.reencode_completed = false;
  slot.reencode_failure.clear();
  slot.scanner.Reset();
  slot.chunk_cursor = 0;
  slot.chunks_seen = 0;
  slot.frames_seen = 0;
  slot.last_life.start();
  slot.plan = JobPlan();
  last_slot_ = slot.index;

  ++progress_.job_number;
  // An earlier file at the target stays until the run has succeeded: the
  // converters write a partial file and rename it over the target.
  SetStateOfJob(slot.job, kStateConverting);
  slot.active_engine = "converter";
  emit currentPresetChanged(slot.job.preset);
  if (!alive()) return;

  if (slot.reencoder) slot.reencoder->Stop();
  slot.reencoder.reset();
  slot.reencoder_stopped = false;
  // The frame count needs the file's analysis (a merge: every file's).
  if (start_options_.merge) {
    list_.WaitForAnalyses();
  } else if (const FileListEntry* entry = list_.FindEntry(slot.job.source_file, 1)) {
    list_.WaitForAnalysisOf(entry->id);
  }
  slot.plan =
      PlanJob(list_, slot.job, start_options_.merge, merge_sources_, slot.paths, services_.catalog);
  plan_ = slot.plan;
  SumSlots();
  Publish();
  emit jobStarted(plan_);
  if (!alive()) return;
  if (slot.plan.entry_missing) {
    // The entry was removed after Start: nothing to convert, nothing to mark.
    FailJob(slot, "");
    return;
  }
  if (!slot.plan.error.empty()) {
    FailJob(slot, slot.plan.error);
    return;
  }
  std::string error;
  if (!WriteAvsScriptLines(slot.plan.script_lines, slot.paths.script_path, error)) {
    FailJob(slot, "script: " + error);
    return;
  }
  if (slot.plan.converted_by == ConvertedBy::kReencoder) {
    StartReencoding(slot);
  } else {
    StartEncoderRun(slot);
  }
}

void ConversionEngine::StartEncoderRun(Slot& slot) {
  const std::uint64_t serial = slot.serial;
  emit logLine(QString::fromStdString(slot.plan.command.text));
  if (!slot.busy || slot.serial != serial || progress_.state != QueueState::kRunning) return;
  std::vector<std::string> environment;
  const std::string& notes = slot.paths.source_notes_path;
  std::vector<avs::SourceNote> read_before;
  if (notes_ahead_.valid()) read_before = notes_ahead_.get();
  if (WriteFrontSourceNotes(slot.plan.script_sources, notes, nullptr, read_before)) {
    environment.push_back(std::string(kSourceNotesVariable) + "=" + notes);
  }
  // The front leaves its output check to this process, which has the FFmpeg
  // libraries loaded; the check runs on the run's worker, before the run
  // counts as finished. A request left by an earlier run is never taken.
  const std::string& request = slot.paths.output_check_path;
  std::error_code ec;
  fs::remove(request, ec);
  environment.push_back(std::string(kOutputCheckVariable) + "=" + request);
  slot.run = std::make_unique<EncoderRun>(slot.plan.command.argv, settings_.kill_grace_ms,
                                          std::move(environment));
  slot.run->SetAfterExit([request, target = slot.plan.job.target_file](
                             const RunOutcome& outcome, const std::atomic<bool>& stopping) {
    return FinishHandedOverOutput(request, target, outcome, stopping);
  });
  // Runs on the worker; the engine (a QObject) and its slots outlive the
  // run, whose destructor joins the worker, and a posted call dies with the
  // engine.
  slot.run->SetOnFinished([this, at = &slot, serial] {
    QMetaObject::invokeMethod(
        this, [this, at, serial] { RunEnded(*at, serial); }, Qt::QueuedConnection);
  });
  slot.active_engine = "ff_convert";
  slot.run->Start();
  if (!progress_timer_.isActive()) progress_timer_.start();
  if (!rate_timer_.isActive()) rate_timer_.start();
  ReadNextSourcesAhead();
}

void ConversionEngine::ReadNextSourcesAhead() {
  if (notes_ahead_.valid() || start_options_.merge) return;
  const auto next = static_cast<std::size_t>(BusySlots());
  if (next >= queue_.size()) return;
  const cl_job& job = queue_[next];
  const OutputFormat* format = job.preset ? FindOutputFormat(job.preset->format) : nullptr;
  if (!format || format->converted_by == ConvertedBy::kReencoder || !job.target_error.empty()) {
    return;
  }
  notes_ahead_ = std::async(std::launch::async, [sources = std::vector{job.source_file}] {
    return ReadSourceNotes(sources);
  });
}

void ConversionEngine::StartReencoding(Slot& slot) {
  slot.active_engine = "grabber";
  emit previewScreenHidden();
  if (!slot.busy || progress_.state != QueueState::kRunning) return;
  const std::uint64_t serial = slot.serial;
  // Events may come from any thread; all but the frame count are handed
  // over to this thread and dropped when they belong to an earlier job.
  auto on_main = [this, at = &slot, serial](std::function<void()> call) {
    QMetaObject::invokeMethod(
        this,
        [at, serial, call = std::move(call)] {
          if (at->busy && at->serial == serial) call();
        },
        Qt::QueuedConnection);
  };
  ReencodeEvents events;
  events.frame = [at = &slot] { at->current_frame.fetch_add(1); };
  events.log = [this, on_main](const std::string& text) {
    on_main([this, text] { emit logLine(QString::fromStdString(text)); });
  };
  events.failed = [on_main, at = &slot](const std::string& reason) {
    on_main([at, reason] { at->reencode_failure = reason; });
  };
  events.completed = [on_main, this, at = &slot] {
    on_main([this, at] {
      if (at->reencode_completed) return;
      at->reencode_completed = true;
      if (!at->reencode_failure.empty() && !at->error_matched) {
        at->error_matched = true;
        if (progress_.state == QueueState::kRunning) {
          SetStateOfJob(at->job, "Error: " + at->reencode_failure);
        }
      }
      JobEnded(*at);
    });
  };
  if (!progress_timer_.isActive()) progress_timer_.start();
  if (!rate_timer_.isActive()) rate_timer_.start();
  slot.reencoder = services_.reencoder(slot.plan.reencoding, std::move(events));
}

void ConversionEngine::FailJob(Slot& slot, const std::string& reason) {
  slot.error_matched = true;
  if (!reason.empty()) {
    SetStateOfJob(slot.job, "Error: " + reason);
    emit logLine(QString::fromStdString("Error: " + reason));
  }
  // Ended from the event loop, as the engine's own end would be.
  QMetaObject::invokeMethod(
      this,
      [this, at = &slot, serial = slot.serial] {
        if (at->busy && at->serial == serial && progress_.state == QueueState::kRunning) {
          JobEnded(*at);
        }
      },
      Qt::QueuedConnection);
}

std::string ConversionEngine::RunFailure(const Slot& slot) const {
  const EncoderRun& run = *slot.run;
  const RunOutcome outcome = run.outcome();
  if (!outcome.started) return std::string(kCouldNotExecute) + " (" + outcome.start_error + ")";
  if (!outcome.exited) return "encoder ended by " + SignalName(outcome.signal);
  if (outcome.exit_status != 0) {
    std::string line = LastMeaningfulLine(run.Output());
    if (line.empty()) line = "encoder exited with status " + std::to_string(outcome.exit_status);
    return line;
  }
  if (!outcome.result_failure.empty()) return outcome.result_failure;
  if (settings_.check_output_file) {
    std::error_code ec;
    const auto size = fs::file_size(slot.job.target_file, ec);
    if (ec) return "no output file was written";
    if (size == 0) return "the output file is empty";
  }
  return "";
}

void ConversionEngine::SumSlots() {
  int running = 0;
  const Slot* only = nullptr;
  std::int64_t frames = 0, total = 0;
  bool total_known = true;
  std::optional<std::int64_t> rate;
  for (const auto& slot : slots_) {
    if (!slot->busy) continue;
    ++running;
    only = slot.get();
    frames += slot->shown_frame;
    total += slot->plan.total_frames;
    total_known = total_known && slot->plan.total_frames > 0;
    if (slot->frames_per_second) rate = rate.value_or(0) + *slot->frames_per_second;
  }
  progress_.jobs_running = running;
  progress_.job_active = running > 0;
  if (running == 0) return;
  progress_.frames_per_second = rate;
  if (running == 1) {
    progress_.current_frame = only->shown_frame;
    progress_.total_frames = only->plan.total_frames;
    progress_.percent = only->gauge;
    return;
  }
  progress_.current_frame = frames;
  progress_.total_frames = total_known ? total : 0;
  progress_.percent = total_known ? PercentDone(frames, total) : 0;
}

void ConversionEngine::tmProgressTimer() {
  for (auto& slot : slots_) {
    if (progress_.state != QueueState::kRunning) return;
    if (slot->busy) WatchSlot(*slot);
  }
}

void ConversionEngine::WatchSlot(Slot& slot) {
  const std::uint64_t serial = slot.serial;
  auto alive = [&] { return slot.busy && slot.serial == serial; };
  if (slot.active_engine == "grabber") {
    WatchForStall(slot, slot.current_frame.load() != slot.frames_seen);
    slot.frames_seen = slot.current_frame.load();
    slot.shown_frame = slot.current_frame.load();
    if (slot.plan.total_frames > 0) {
      slot.percent_done = PercentDone(slot.shown_frame, slot.plan.total_frames);
    }
    slot.gauge = std::max(slot.gauge, slot.percent_done);
    SumSlots();
    Publish();
    return;
  }
  if (!slot.run) return;
  // Read the flag first: every chunk of a finished run is then in reach.
  const bool finished = slot.run->finished();
  for (const std::string& chunk : slot.run->ChunksSince(&slot.chunk_cursor)) {
    emit logLine(QString::fromStdString(chunk));
    if (!alive()) return;  // a slot stopped the queue
    if (auto state = slot.scanner.Feed(chunk); state && !slot.error_matched) {
      SetStateOfJob(slot.job, *state);
      slot.error_matched = true;
    }
  }
  if (!alive() || !slot.run) return;
  if (slot.plan.total_frames > 0) {
    slot.current_frame = ParseFrameNumber(slot.run->LastChunk());
    slot.shown_frame = slot.current_frame.load();
    slot.percent_done = PercentDone(slot.shown_frame, slot.plan.total_frames);
  }
  slot.gauge = std::max(slot.gauge, slot.percent_done);
  SumSlots();
  Publish();
  if (!alive() || !slot.run) return;  // a slot stopped the queue
  if (!finished) {
    // Any output is life: FFmpeg's progress, and the front's own progress
    // lines during its pre-passes.
    const std::size_t chunks = slot.run->ChunkCount();
    WatchForStall(slot, chunks != slot.chunks_seen);
    slot.chunks_seen = chunks;
    return;
  }
  if (!slot.error_matched) {
    const std::string failure = RunFailure(slot);
    if (!failure.empty()) {
      slot.error_matched = true;
      SetStateOfJob(slot.job, "Error: " + failure);
      emit logLine(QString::fromStdString("Error: " + failure));
    }
  }
  if (!alive() || !slot.run) return;
  TargetRun ended{std::move(slot.run), slot.plan.job.target_file};
  EndRun(ended);
  JobEnded(slot);
}

void ConversionEngine::WatchForStall(Slot& slot, bool alive) {
  if (alive || !slot.last_life.isValid()) {
    slot.last_life.start();
    return;
  }
  if (settings_.stall_timeout_ms <= 0 || slot.error_matched ||
      slot.last_life.elapsed() < settings_.stall_timeout_ms) {
    return;
  }
  // Stopped like a Stop of this job alone; the end of the stopped work ends
  // the job with the reason, and the queue goes on.
  const std::string reason = StallReason(settings_.stall_timeout_ms);
  slot.error_matched = true;
  SetStateOfJob(slot.job, "Error: " + reason);
  emit logLine(QString::fromStdString("Error: " + reason));
  if (slot.run) slot.run->Stop();
  if (slot.reencoder) {
    slot.reencode_failure = reason;
    slot.reencoder->Stop();
  }
}

void ConversionEngine::RunEnded(Slot& slot, std::uint64_t serial) {
  if (serial != slot.serial || !slot.busy || !slot.run || !slot.run->finished()) return;
  if (progress_.state != QueueState::kRunning) return;
  WatchSlot(slot);  // its last look at the run ends the job
}

void ConversionEngine::tmProgress2Timer() {
  for (auto& slot : slots_) {
    if (!slot->busy) continue;
    const std::int64_t now = slot->current_frame.load();
    if (auto fps = FramesPerSecond(now, slot->previous_frame, settings_.rate_interval_ms)) {
      slot->frames_per_second = *fps;
    }
    slot->previous_frame = now;
  }
  SumSlots();
  Publish();
}

void ConversionEngine::ResetDisplay() {
  progress_timer_.stop();
  rate_timer_.stop();
  progress_.job_active = false;
  progress_.jobs_running = 0;
  progress_.percent = 0;
  progress_.frames_per_second.reset();
}

void ConversionEngine::JobEnded(Slot& slot) {
  if (progress_.state != QueueState::kRunning || !slot.busy) return;
  if (!slot.error_matched) SetStateOfJob(slot.job, kStateComplete);
  if (progress_.state != QueueState::kRunning || !slot.busy) return;
  // The running jobs are the first of the queue; this one ends now.
  const auto it = std::find_if(queue_.begin(), queue_.begin() + BusySlots(), [&](const cl_job& j) {
    return j.source_file == slot.job.source_file && j.target_file == slot.job.target_file;
  });
  if (it != queue_.begin() + BusySlots()) queue_.erase(it);
  slot.busy = false;
  const cl_job ended = slot.job;
  const FileListEntry* entry = list_.FindEntry(ended.source_file, 1);
  emit jobEnded(ended, entry ? entry->state : std::string());
  if (progress_.state != QueueState::kRunning) return;
  const int busy = BusySlots();
  if (busy == 0) {
    ResetDisplay();
  } else {
    SumSlots();
  }
  if (queue_.size() > static_cast<std::size_t>(busy)) {
    // Enabled before the report, so that a Stop from one of its slots
    // disables it again.
    ConvertSoon();
    Publish();
    return;
  }
  Publish();
  if (busy > 0) return;
  QueueDone();
}

void ConversionEngine::QueueDone() {
  progress_.state = QueueState::kIdle;
  // Released before the completion action, which may put the machine to
  // sleep.
  ReleaseSleepInhibitor();
  Publish();
  emit previewPanelsShown();
  emit queueCompleted();
}

void ConversionEngine::CancelQueue() {
  ReleaseSleepInhibitor();
  // Every queued job is cancelled, the running ones too.
  for (const cl_job& job : queue_) SetStateOfJob(job, kStateCancelled);
  const bool had_jobs = !queue_.empty();
  const std::deque<cl_job> cancelled = std::move(queue_);
  queue_.clear();
  for (const cl_job& job : cancelled) emit jobEnded(job, kStateCancelled);
  for (auto& slot : slots_) slot->busy = false;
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
  for (const auto& slot : slots_) {
    if (slot->reencoder && slot->reencoder->Running()) return false;
  }
  return true;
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
  for (auto& slot : slots_) {
    if (!slot->reencoder) continue;
    slot->reencoder->Stop();
    slot->reencoder_stopped = true;
  }
  // Late events of the stopped jobs are dropped from here on.
  ++job_serial_;
  for (auto& slot : slots_) {
    slot->serial = 0;
    if (!slot->run) continue;
    if (slot->active_engine == "ff_convert") slot->run->Stop();
    retiring_.push_back({std::move(slot->run), slot->plan.job.target_file});
  }
  progress_.state = StoppedWorkEnded() ? QueueState::kIdle : QueueState::kStopping;
  if (progress_.state == QueueState::kIdle) DropEndedRuns();
  if (progress_.state == QueueState::kStopping) ending_timer_.start();
  CancelQueue();
}

void ConversionEngine::SetPriority(int index) {
  for (const auto& slot : slots_) {
    if (slot->run && !slot->run->finished() && slot->run->pid() > 0) {
      SetProcessGroupPriority(index, slot->run->pid());
    }
  }
  SetProcessPriority(index, getpid());
}

PowerActionResult ConversionEngine::PerformPowerAction(CompletionChoice choice,
                                                       std::string* error) {
  // Our own lock must never hold off the sleep the user asked for.
  ReleaseSleepInhibitor();
  return PowerAction(choice, services_.power, error);
}

}  // namespace qs
