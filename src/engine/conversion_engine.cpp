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
#include "engine/output_folder.h"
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
  MakeSlots(settings_.parallel_jobs);
}

void ConversionEngine::MakeSlots(int count) {
  count = std::max(1, count);
  // Only idle slots go (SetParallelJobs); an ended run's destructor joins
  // its worker.
  while (static_cast<int>(slots_.size()) > count) {
    if (slots_.back()->reencoder) slots_.back()->reencoder->Stop();
    slots_.pop_back();
  }
  for (int i = static_cast<int>(slots_.size()); i < count; ++i) {
    auto slot = std::make_unique<JobSlot>(i, settings_.Paths(i), settings_.stall_timeout_ms);
    if (i > 0) {
      // A failure shows when the job's script cannot be written there.
      std::error_code ec;
      fs::create_directories(fs::path(slot->paths.script_path).parent_path(), ec);
    }
    slots_.push_back(std::move(slot));
  }
  settings_.parallel_jobs = count;
}

bool ConversionEngine::SetParallelJobs(int count) {
  if (BusySlots() > 0 || !retiring_.empty() || progress_.state != QueueState::kIdle) return false;
  if (last_slot_ >= std::max(1, count)) last_slot_ = 0;
  MakeSlots(count);
  return true;
}

ConversionEngine::~ConversionEngine() {
  convert_timer_.stop();
  progress_timer_.stop();
  rate_timer_.stop();
  ending_timer_.stop();
  ++job_serial_;
  for (auto& slot : slots_) {
    slot->Release();
    if (slot->reencoder) slot->reencoder->Stop();
    slot->reencoder.reset();
  }
  // Each run's destructor ends its process group and joins its worker.
  for (auto& slot : slots_) {
    if (slot->run) {
      slot->run->Stop();
      retiring_.push_back({std::move(slot->run), slot->work.plan.job.target_file});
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

ActiveConverter ConversionEngine::active_converter() const {
  return slots_[static_cast<std::size_t>(last_slot_)]->work.converter;
}

const std::string& ConversionEngine::command_line() const {
  return slots_[static_cast<std::size_t>(last_slot_)]->work.plan.command.text;
}

bool ConversionEngine::IsCurrent(const JobSlot& slot, std::uint64_t serial) const {
  return slot.IsCurrent(serial) && progress_.state == QueueState::kRunning;
}

pid_t ConversionEngine::encoder_pid() const {
  const JobSlot* oldest = nullptr;
  for (const auto& slot : slots_) {
    if (slot->busy() && slot->run && !slot->run->finished() &&
        (!oldest || slot->serial() < oldest->serial())) {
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
  for (const auto& slot : slots_) busy += slot->busy() ? 1 : 0;
  return busy;
}

JobSlot* ConversionEngine::FreeSlot() {
  for (auto& slot : slots_) {
    if (!slot->busy()) return slot.get();
  }
  return nullptr;
}

void ConversionEngine::Start(const PresetPtr& current_preset) {
  if (StartStopCommand(progress_) != QueueCommand::kStart || !current_preset) return;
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
    list_.SetState(p.entry, EntryState::kWaiting);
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

void ConversionEngine::SetStateOfJob(const cl_job& job, const EntryStatus& status) {
  if (!start_options_.merge) {
    list_.SetEntryState(job.source_file, status);
    return;
  }
  // Every file that takes part in the merge shares its status; the others
  // keep theirs (not found).
  for (const std::string& source : merge_sources_) list_.SetEntryState(source, status);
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

  output_folder_problem_ = MakeOutputFolder(options_.output_dir);
  convert_timer_.stop();
  // The tick starts a job for every free slot; a slot of a signal emitted on
  // the way may stop the queue.
  while (progress_.state == QueueState::kRunning &&
         queue_.size() > static_cast<std::size_t>(BusySlots())) {
    JobSlot* slot = FreeSlot();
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

void ConversionEngine::StartJob(JobSlot& slot) {
  const std::uint64_t serial = ++job_serial_;
  slot.Begin(queue_[static_cast<std::size_t>(BusySlots())], serial);
  auto alive = [&] { return IsCurrent(slot, serial); };
  last_slot_ = slot.index;

  ++progress_.job_number;
  // An earlier file at the target stays until the run has succeeded: the
  // converters write a partial file and rename it over the target.
  SetStateOfJob(slot.work.job, EntryState::kConverting);
  emit currentPresetChanged(slot.work.job.preset);
  if (!alive()) return;

  if (slot.reencoder) slot.reencoder->Stop();
  slot.reencoder.reset();
  slot.reencoder_stopped = false;
  // The frame count needs the file's analysis (a merge: every file's).
  if (start_options_.merge) {
    list_.WaitForAnalyses();
  } else if (const FileListEntry* entry = list_.FindEntry(slot.work.job.source_file, 1)) {
    list_.WaitForAnalysisOf(entry->id);
  }
  slot.work.plan = PlanJob(list_, slot.work.job, start_options_.merge, merge_sources_, slot.paths,
                           services_.catalog);
  SumSlots();
  Publish();
  emit jobStarted(slot.work.plan);
  if (!alive()) return;
  if (slot.work.plan.entry_missing) {
    // The entry was removed after Start: nothing to convert, nothing to mark.
    FailJob(slot, "");
    return;
  }
  if (!slot.work.plan.error.empty()) {
    FailJob(slot, slot.work.plan.error);
    return;
  }
  // A job whose target lies in an output folder that could not be made
  // says why, instead of what the converter later finds.
  if (!output_folder_problem_.empty()) {
    std::error_code ec;
    if (!fs::is_directory(fs::path(slot.work.job.target_file).parent_path(), ec)) {
      FailJob(slot, output_folder_problem_);
      return;
    }
  }
  std::string error;
  if (!WriteAvsScriptLines(slot.work.plan.script_lines, slot.paths.script_path, error)) {
    FailJob(slot, "script: " + error);
    return;
  }
  if (slot.work.plan.converted_by == ConvertedBy::kReencoder) {
    StartReencoding(slot);
  } else {
    StartEncoderRun(slot);
  }
}

void ConversionEngine::StartEncoderRun(JobSlot& slot) {
  const std::uint64_t serial = slot.serial();
  emit logLine(QString::fromStdString(slot.work.plan.command.text));
  if (!IsCurrent(slot, serial)) return;
  std::vector<std::string> environment;
  const std::string& notes = slot.paths.source_notes_path;
  if (WriteFrontSourceNotes(slot.work.plan.script_sources, notes, nullptr, read_ahead_.Take())) {
    environment.push_back(std::string(kSourceNotesVariable) + "=" + notes);
  }
  // The front leaves its output check to this process, which has the FFmpeg
  // libraries loaded; the check runs on the run's worker, before the run
  // counts as finished. A request left by an earlier run is never taken.
  const std::string& request = slot.paths.output_check_path;
  if (settings_.hand_over_output_check) {
    std::error_code ec;
    fs::remove(request, ec);
    environment.push_back(std::string(kOutputCheckVariable) + "=" + request);
  }
  slot.run = std::make_unique<EncoderRun>(slot.work.plan.command.argv, settings_.kill_grace_ms,
                                          std::move(environment));
  if (settings_.hand_over_output_check) {
    slot.run->SetAfterExit([request, target = slot.work.plan.job.target_file](
                               const RunOutcome& outcome, const std::atomic<bool>& stopping) {
      return FinishHandedOverOutput(request, target, outcome, stopping);
    });
  }
  // Runs on the worker; the engine (a QObject) and its slots outlive the
  // run, whose destructor joins the worker, and a posted call dies with the
  // engine.
  slot.run->SetOnFinished([this, at = &slot, serial] {
    QMetaObject::invokeMethod(
        this, [this, at, serial] { RunEnded(*at, serial); }, Qt::QueuedConnection);
  });
  slot.work.converter = ActiveConverter::kEncoderFront;
  slot.run->Start();
  if (!progress_timer_.isActive()) progress_timer_.start();
  if (!rate_timer_.isActive()) rate_timer_.start();
  ReadNextSourcesAhead();
}

void ConversionEngine::ReadNextSourcesAhead() {
  if (start_options_.merge) return;
  const auto next = static_cast<std::size_t>(BusySlots());
  if (next < queue_.size()) read_ahead_.Start(queue_[next]);
}

void ConversionEngine::StartReencoding(JobSlot& slot) {
  const std::uint64_t serial = slot.serial();
  slot.work.converter = ActiveConverter::kReencoder;
  emit reencodingStarted();
  if (!IsCurrent(slot, serial)) return;
  // Events may come from any thread; all but the frame count are handed
  // over to this thread and dropped when they belong to an earlier job.
  auto on_main = [this, at = &slot, serial](std::function<void()> call) {
    QMetaObject::invokeMethod(
        this,
        [this, at, serial, call = std::move(call)] {
          if (IsCurrent(*at, serial)) call();
        },
        Qt::QueuedConnection);
  };
  ReencodeEvents events;
  events.frame = [at = &slot] { at->current_frame.fetch_add(1); };
  events.log = [this, on_main](const std::string& text) {
    on_main([this, text] { emit logLine(QString::fromStdString(text)); });
  };
  events.failed = [on_main, at = &slot](const std::string& reason) {
    on_main([at, reason] { at->work.reencode_failure = reason; });
  };
  events.completed = [on_main, this, at = &slot] {
    on_main([this, at] {
      if (at->work.reencode_completed) return;
      at->work.reencode_completed = true;
      // The component has logged its failure itself.
      if (!at->work.reencode_failure.empty() && !at->work.error_matched) {
        MarkFailed(*at, at->work.reencode_failure, false);
      }
      JobEnded(*at);
    });
  };
  if (!progress_timer_.isActive()) progress_timer_.start();
  if (!rate_timer_.isActive()) rate_timer_.start();
  slot.reencoder = services_.reencoder(slot.work.plan.reencoding, std::move(events));
}

void ConversionEngine::MarkFailed(JobSlot& slot, const std::string& reason, bool log) {
  slot.work.error_matched = true;
  const EntryStatus failed = EntryStatus::Error(reason);
  // A stopped queue has marked its jobs cancelled already.
  if (progress_.state == QueueState::kRunning) SetStateOfJob(slot.work.job, failed);
  if (log) emit logLine(QString::fromStdString(EntryStatusText(failed)));
}

void ConversionEngine::FailJob(JobSlot& slot, const std::string& reason) {
  if (reason.empty()) {
    slot.work.error_matched = true;
  } else {
    MarkFailed(slot, reason);
  }
  // Ended from the event loop, as the engine's own end would be.
  QMetaObject::invokeMethod(
      this,
      [this, at = &slot, serial = slot.serial()] {
        if (IsCurrent(*at, serial)) JobEnded(*at);
      },
      Qt::QueuedConnection);
}

std::string ConversionEngine::RunFailure(const JobSlot& slot) const {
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
    const auto size = fs::file_size(slot.work.job.target_file, ec);
    if (ec) return "no output file was written";
    if (size == 0) return "the output file is empty";
  }
  return "";
}

void ConversionEngine::SumSlots() {
  int running = 0;
  const JobSlot* only = nullptr;
  std::int64_t frames = 0, total = 0;
  bool total_known = true;
  std::optional<std::int64_t> rate;
  for (const auto& slot : slots_) {
    if (!slot->busy()) continue;
    ++running;
    only = slot.get();
    frames += slot->work.shown_frame;
    total += slot->work.plan.total_frames;
    total_known = total_known && slot->work.plan.total_frames > 0;
    if (slot->work.frames_per_second) rate = rate.value_or(0) + *slot->work.frames_per_second;
  }
  progress_.jobs_running = running;
  progress_.job_active = running > 0;
  if (running == 0) return;
  progress_.frames_per_second = rate;
  if (running == 1) {
    progress_.current_frame = only->work.shown_frame;
    progress_.total_frames = only->work.plan.total_frames;
    progress_.percent = only->work.gauge;
    return;
  }
  progress_.current_frame = frames;
  progress_.total_frames = total_known ? total : 0;
  progress_.percent = total_known ? PercentDone(frames, total) : 0;
}

void ConversionEngine::tmProgressTimer() {
  for (auto& slot : slots_) {
    if (progress_.state != QueueState::kRunning) return;
    if (slot->busy()) WatchSlot(*slot);
  }
}

void ConversionEngine::WatchSlot(JobSlot& slot) {
  const std::uint64_t serial = slot.serial();
  auto alive = [&] { return IsCurrent(slot, serial); };
  if (slot.work.converter == ActiveConverter::kReencoder) {
    WatchForStall(slot, slot.current_frame.load());
    slot.work.shown_frame = slot.current_frame.load();
    if (slot.work.plan.total_frames > 0) {
      slot.work.percent_done = PercentDone(slot.work.shown_frame, slot.work.plan.total_frames);
    }
    slot.work.gauge = std::max(slot.work.gauge, slot.work.percent_done);
    SumSlots();
    Publish();
    return;
  }
  if (!slot.run) return;
  // Read the flag first: every chunk of a finished run is then in reach.
  const bool finished = slot.run->finished();
  for (const std::string& chunk : slot.run->ChunksSince(&slot.work.chunk_cursor)) {
    slot.work.progress_signs.Feed(chunk);
    emit logLine(QString::fromStdString(chunk));
    if (!alive()) return;  // a slot stopped the queue
    if (auto reason = slot.work.scanner.Feed(chunk); reason && !slot.work.error_matched) {
      MarkFailed(slot, *reason, false);
    }
  }
  if (!alive() || !slot.run) return;
  if (slot.work.plan.total_frames > 0) {
    slot.current_frame = ParseFrameNumber(slot.run->LastChunk());
    slot.work.shown_frame = slot.current_frame.load();
    slot.work.percent_done = PercentDone(slot.work.shown_frame, slot.work.plan.total_frames);
  }
  slot.work.gauge = std::max(slot.work.gauge, slot.work.percent_done);
  SumSlots();
  Publish();
  if (!alive() || !slot.run) return;  // a slot stopped the queue
  if (!finished) {
    // Only work that moved is life: FFmpeg's frames or output size, the
    // bytes of the front's pre-passes; not the mere output of a hung run.
    WatchForStall(slot, slot.work.progress_signs.mark());
    return;
  }
  if (!slot.work.error_matched) {
    const std::string failure = RunFailure(slot);
    if (!failure.empty()) MarkFailed(slot, failure);
  }
  if (!alive() || !slot.run) return;
  TargetRun ended{std::move(slot.run), slot.work.plan.job.target_file};
  EndRun(ended);
  JobEnded(slot);
}

void ConversionEngine::WatchForStall(JobSlot& slot, std::int64_t progress_mark) {
  if (!slot.watchdog.Stalled(progress_mark) || slot.work.error_matched) return;
  // Stopped like a Stop of this job alone; the end of the stopped work ends
  // the job with the reason, and the queue goes on.
  const std::string reason = StallReason(settings_.stall_timeout_ms);
  MarkFailed(slot, reason);
  if (slot.run) slot.run->Stop();
  if (slot.reencoder) {
    slot.work.reencode_failure = reason;
    slot.reencoder->Stop();
  }
}

void ConversionEngine::RunEnded(JobSlot& slot, std::uint64_t serial) {
  if (!IsCurrent(slot, serial) || !slot.run || !slot.run->finished()) return;
  WatchSlot(slot);  // its last look at the run ends the job
}

void ConversionEngine::tmProgress2Timer() {
  for (auto& slot : slots_) {
    if (!slot->busy()) continue;
    const std::int64_t now = slot->current_frame.load();
    if (auto fps = FramesPerSecond(now, slot->work.previous_frame, settings_.rate_interval_ms)) {
      slot->work.frames_per_second = *fps;
    }
    slot->work.previous_frame = now;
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

void ConversionEngine::JobEnded(JobSlot& slot) {
  if (progress_.state != QueueState::kRunning || !slot.busy()) return;
  if (!slot.work.error_matched) SetStateOfJob(slot.work.job, EntryState::kComplete);
  if (progress_.state != QueueState::kRunning || !slot.busy()) return;
  // The running jobs are the first of the queue; this one ends now.
  const auto it = std::find_if(queue_.begin(), queue_.begin() + BusySlots(), [&](const cl_job& j) {
    return j.source_file == slot.work.job.source_file && j.target_file == slot.work.job.target_file;
  });
  if (it != queue_.begin() + BusySlots()) queue_.erase(it);
  slot.Release();
  const cl_job ended = slot.work.job;
  const FileListEntry* entry = list_.FindEntry(ended.source_file, 1);
  emit jobEnded(ended, entry ? std::optional<EntryStatus>(entry->status) : std::nullopt);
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
  emit queueEnded();
  emit queueCompleted();
}

void ConversionEngine::CancelQueue() {
  ReleaseSleepInhibitor();
  // Every queued job is cancelled, the running ones too.
  for (const cl_job& job : queue_) SetStateOfJob(job, EntryState::kCancelled);
  const bool had_jobs = !queue_.empty();
  const std::deque<cl_job> cancelled = std::move(queue_);
  queue_.clear();
  for (const cl_job& job : cancelled) emit jobEnded(job, EntryStatus(EntryState::kCancelled));
  for (auto& slot : slots_) slot->Release();
  convert_timer_.stop();
  ResetDisplay();
  Publish();
  emit queueEnded();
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
    slot->ForgetEvents();
    if (!slot->run) continue;
    if (slot->work.converter == ActiveConverter::kEncoderFront) slot->run->Stop();
    retiring_.push_back({std::move(slot->run), slot->work.plan.job.target_file});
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
