/*
 * Runs a batch of conversion jobs for the command line by hooking into the conversion engine's
 * queue. Include is called for each planned job, Take before a job starts and JobEnded when it
 * ends, while Started, QueueFinished and Poll drive the run around the queue. Jobs can be limited
 * to a share of the list, skipped when a finished output exists, and shared with other processes
 * through a claim folder, where a job is claimed before it starts, refreshed on a timer, and
 * marked done or released when it ends. Each outcome can be appended to a report file, and
 * ExitStatus folds failures, missing files, a changed plan and report errors into 0 or 1.
 */
#include "cli/cli_batch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "cli/cli_options.h"
#include "engine/finished_output.h"
#include "shared/program_environment.h"

namespace qs::cli {
namespace {

// None for an empty path, a missing file or anything other than a regular file.
std::optional<std::uint64_t> FileBytes(const std::string& path) {
  struct stat info {};
  if (path.empty() || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(info.st_size);
}

std::string HostName() {
  char host[256] = {};
  // gethostname need not terminate a truncated name, so the last byte is kept back and stays zero.
  if (gethostname(host, sizeof host - 1) != 0) return "";
  return host;
}

void Warn(const std::string& message) {
  std::cerr << kProgramName << ": " << message << std::endl;
}

}  // namespace

// Answers yes for any job, name and list; Hooks installs it only when plans_batch() holds.
bool BatchOwnsNumberedNames(const cl_job&, const std::string&, const std::vector<std::string>&) {
  return true;
}

SchedulerVariables SchedulerVariablesOfProgram() {
  const ProgramEnvironment& env = ProgramEnvironment::Current();
  return {env.slurm_array_task_id,    env.slurm_array_task_min,  env.slurm_array_task_max,
          env.slurm_array_task_count, env.slurm_array_task_step, env.job_completion_index};
}

// The report is opened before anything runs; when it cannot be opened, there is no batch and
// `error` says why.
std::unique_ptr<BatchRun> BatchRun::Make(BatchSettings settings, FileList& list,
                                         std::string& error) {
  std::unique_ptr<BatchRun> batch(new BatchRun(std::move(settings), list));
  if (batch->settings_.report) {
    batch->report_ = ReportFile::Open(*batch->settings_.report, error);
    if (!batch->report_) return nullptr;
  }
  return batch;
}

// True with a share, skipping of done jobs or a claim folder.
bool BatchRun::plans_batch() const {
  return settings_.share || settings_.skip_done || settings_.claim_dir;
}

bool BatchRun::merge() const {
  return engine_ && engine_->queue_options().merge;
}

// Stores the engine for merge(), Finished and Report, so it must be called before them; the hooks
// capture `this`, so the BatchRun must outlive them.
QueueHooks BatchRun::Hooks(const ConversionEngine& engine) {
  engine_ = &engine;
  QueueHooks hooks;
  hooks.include = [this](std::size_t index, const PlannedJob& planned) {
    return Include(index, planned);
  };
  hooks.take = [this](const cl_job& job) { return Take(job); };
  if (plans_batch()) hooks.earlier_output = BatchOwnsNumberedNames;
  return hooks;
}

bool BatchRun::Finished(const cl_job& job) const {
  return FinishedOutputProblem(list_, job, merge(), engine_->merge_sources()).empty();
}

bool BatchRun::Include(std::size_t index, const PlannedJob& planned) {
  // On a second plan after Poll found a claimable job, the plan is only recorded for Started to
  // compare, and only waiting jobs of this share are let in.
  if (planning_again_) {
    replan_.push_back(planned.job);
    return (!settings_.share || settings_.share->Holds(index)) && waiting_.count(index) != 0;
  }
  // Report and OpenClaims read plan_[index], so the queue's index must match the order of calls.
  plan_.push_back(planned.job);
  index_of_source_[planned.job.source_file] = index;
  if (settings_.share && !settings_.share->Holds(index)) return false;
  // With claims, what is done and who converts is found out job by job.
  if (settings_.claim_dir) return true;
  // Nobody else converts this share's jobs: a partial file beside a target
  // is what a killed run of it left.
  if (plans_batch() && !planned.job.target_file.empty()) {
    RemoveLeftPartialOutputs(planned.job.target_file);
  }
  // Skipped jobs are recorded here and reported by Started, once the whole plan is known.
  if (settings_.skip_done && Finished(planned.job)) {
    skipped_.push_back(index);
    return false;
  }
  return true;
}

std::optional<std::size_t> BatchRun::IndexOf(const cl_job& job) const {
  const auto it = index_of_source_.find(job.source_file);
  if (it == index_of_source_.end()) return std::nullopt;
  return it->second;
}

void BatchRun::SetJobState(const cl_job& job, const EntryStatus& status) {
  // With merge, every merged source gets the state, not just the job's own.
  if (!merge()) {
    list_.SetEntryState(job.source_file, status);
    return;
  }
  for (const std::string& source : engine_->merge_sources()) list_.SetEntryState(source, status);
}

bool BatchRun::Take(const cl_job& job) {
  const std::optional<std::size_t> index = IndexOf(job);
  // A job that was not planned here runs unhindered.
  if (!index) return true;
  if (!claims_) {
    started_[*index] = Clock::now();
    return true;
  }
  switch (claims_->TryTake(*index)) {
    case ClaimFolder::Take::kTaken:
      waiting_.erase(*index);
      // The claim makes the target this process's: a partial file beside
      // it is what a process that died with the job left.
      if (!job.target_file.empty()) RemoveLeftPartialOutputs(job.target_file);
      // Checked only once the claim is held, so only one process judges an output and marks the
      // job done.
      if (settings_.skip_done && Finished(job)) {
        claims_->MarkDone(*index, "finished output found");
        ended_.insert(*index);
        SetJobState(job, EntryState::kComplete);
        Report(*index, "skipped", "", 0);
        return false;
      }
      started_[*index] = Clock::now();
      return true;
    case ClaimFolder::Take::kDone:
      waiting_.erase(*index);
      SetJobState(job, EntryState::kDoneElsewhere);
      return false;
    // Kept waiting, so that QueueFinished and Poll look at it again.
    case ClaimFolder::Take::kHeld:
      waiting_.insert(*index);
      SetJobState(job, EntryState::kHeldElsewhere);
      return false;
    case ClaimFolder::Take::kError:
      break;
  }
  // Only kError gets here: the job counts as failed and ends.
  const std::string reason = "cannot claim the job in " + *settings_.claim_dir;
  ++failures_;
  ended_.insert(*index);
  SetJobState(job, EntryStatus::Error(reason));
  Report(*index, "failed", reason, 0);
  return false;
}

void BatchRun::JobEnded(const cl_job& job, const std::optional<EntryStatus>& ended) {
  const std::optional<std::size_t> index = IndexOf(job);
  if (!index) return;
  const auto began = started_.find(*index);
  const bool started = began != started_.end();
  // A job another process holds never started here.
  if (settings_.claim_dir && !started) return;
  std::string status = "failed";
  std::string reason;
  // No status means the job left the list, which counts as a failure with that reason.
  const EntryState state = ended ? ended->state : EntryState::kNotFound;
  if (state == EntryState::kComplete) {
    status = "complete";
  } else if (state == EntryState::kCancelled) {
    status = "cancelled";
  } else if (state == EntryState::kError) {
    reason = ended->reason;
  } else {
    reason = "the file is no longer in the list";
  }
  // Only a complete job is marked done; any other outcome releases the claim.
  if (claims_) {
    if (status == "complete") {
      claims_->MarkDone(*index, "complete");
    } else {
      // Another process, or this batch's next run, may try it again.
      claims_->Release(*index);
    }
  }
  if (status != "complete") ++failures_;
  ended_.insert(*index);
  // 0 seconds when no start was recorded.
  const double seconds =
      started ? std::chrono::duration<double>(Clock::now() - began->second).count() : 0.0;
  Report(*index, status, reason, seconds);
}

void BatchRun::Report(std::size_t index, const std::string& status, const std::string& reason,
                      double seconds) {
  if (!report_) return;
  const cl_job& job = plan_[index];
  ReportLine line;
  // Jobs are numbered from 1 in the report.
  line.job = index + 1;
  line.source = job.source_file;
  line.target = job.target_file;
  line.status = status;
  line.reason = reason;
  line.seconds = seconds;
  if (merge()) {
    std::uint64_t sum = 0;
    // A merged job's source size is the sum over all merged sources, with an unreadable one
    // counting as 0.
    for (const std::string& source : engine_->merge_sources()) sum += FileBytes(source).value_or(0);
    line.source_bytes = sum;
  } else {
    line.source_bytes = FileBytes(job.source_file);
  }
  line.target_bytes = FileBytes(job.target_file);
  Write(line);
}

void BatchRun::Write(ReportLine& line) {
  if (settings_.share) line.shard = settings_.share->Text();
  line.node = HostName();
  line.pid = static_cast<long>(getpid());
  std::string error;
  if (!report_->Append(line, error)) {
    // Warns only once however many lines fail, but every failure makes ExitStatus return 1.
    if (!report_failed_) Warn("cannot write the report: " + error);
    report_failed_ = true;
  }
}

void BatchRun::ReportMissingFiles() {
  for (std::size_t row = 0; row < list_.size(); ++row) {
    const FileListEntry& entry = list_.At(row);
    if (entry.status.state != EntryState::kNotFound) continue;
    // Set even without a report, so that missing files still fail the exit status.
    files_missing_ = true;
    if (!report_) continue;
    ReportLine line;
    line.source = entry.source;
    line.status = "not found";
    Write(line);
  }
}

bool BatchRun::OpenClaims(std::string& error) {
  std::vector<std::string> lines;
  const cl_Conv_Preset* preset = plan_.empty() ? nullptr : plan_.front().preset.get();
  // The first line names the preset and the merge flag, then one line per job gives its source (as
  // given in the arguments where known) and its target's file name.
  lines.push_back(std::string("preset ") + (preset ? preset->name : "") + " merge " +
                  (merge() ? "1" : "0"));
  for (const cl_job& job : plan_) {
    const auto argument = settings_.file_arguments.find(job.source_file);
    lines.push_back(
        (argument == settings_.file_arguments.end() ? job.source_file : argument->second) + "\t" +
        std::filesystem::path(job.target_file).filename().string());
  }
  claims_ = ClaimFolder::Open(*settings_.claim_dir, BatchLine(lines), settings_.claim_stale_seconds,
                              error);
  if (!claims_) return false;
  // Refreshed ten times within the stale time, so that a claim outlives a
  // few slow file-server answers.
  refresh_timer_.setInterval(std::max(100, settings_.claim_stale_seconds * 100));
  QObject::connect(&refresh_timer_, &QTimer::timeout, [this] { RefreshClaims(); });
  refresh_timer_.start();
  // Between 100 ms and 2 s: a 30 s stale time polls every 2000 ms; the timer starts only in
  // QueueFinished.
  poll_timer_.setInterval(std::clamp(settings_.claim_stale_seconds * 100, 100, 2000));
  QObject::connect(&poll_timer_, &QTimer::timeout, [this] { Poll(); });
  return true;
}

bool BatchRun::Started(std::string& error) {
  // After a replan, the new plan must match the old one pairwise by source and target, or the
  // batch stops with plan_changed_.
  if (planning_again_) {
    planning_again_ = false;
    bool same = replan_.size() == plan_.size();
    for (std::size_t i = 0; same && i < plan_.size(); ++i) {
      same = replan_[i].source_file == plan_[i].source_file &&
             replan_[i].target_file == plan_[i].target_file;
    }
    replan_.clear();
    if (!same) {
      plan_changed_ = true;
      error =
          "the list's plan changed while the batch ran (files or outputs were added or "
          "removed by others); run again to finish the batch";
      return false;
    }
    return true;
  }
  ReportMissingFiles();
  for (const std::size_t index : skipped_) {
    ended_.insert(index);
    SetJobState(plan_[index], EntryState::kComplete);
    Report(index, "skipped", "", 0);
  }
  skipped_.clear();
  // Claims are opened once, after the first plan, and only when there are jobs.
  if (settings_.claim_dir && !plan_.empty() && !OpenClaims(error)) {
    ++failures_;
    return false;
  }
  return true;
}

// True when nothing is left for this process; otherwise it keeps the callbacks, starts polling and
// returns false.
bool BatchRun::QueueFinished(std::function<void()> start_again, std::function<void()> finished) {
  if (!claims_) return true;
  waiting_.clear();
  for (std::size_t index = 0; index < plan_.size(); ++index) {
    if (settings_.share && !settings_.share->Holds(index)) continue;
    if (ended_.count(index)) continue;
    // A job another process finished needs no wait.
    if (claims_->StateOf(index) == ClaimFolder::State::kDone) continue;
    waiting_.insert(index);
  }
  if (waiting_.empty()) return true;
  start_again_ = std::move(start_again);
  finished_ = std::move(finished);
  poll_timer_.start();
  return false;
}

void BatchRun::Poll() {
  bool takeable = false;
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    const ClaimFolder::State state = claims_->StateOf(*it);
    if (state == ClaimFolder::State::kDone) {
      SetJobState(plan_[*it], EntryState::kDoneElsewhere);
      it = waiting_.erase(it);
      continue;
    }
    // A free or stale claim could be taken, so a replan is worth it.
    takeable =
        takeable || state == ClaimFolder::State::kFree || state == ClaimFolder::State::kStale;
    ++it;
  }
  // Every waiting job was finished elsewhere, so the batch is over.
  if (waiting_.empty()) {
    poll_timer_.stop();
    if (finished_) finished_();
    return;
  }
  // Polling stops while the queue plans again; Include then lets in only the waiting jobs.
  if (takeable) {
    poll_timer_.stop();
    planning_again_ = true;
    if (start_again_) start_again_();
  }
}

void BatchRun::RefreshClaims() {
  if (!claims_) return;
  // Refresh returns the jobs whose claims were lost.
  for (const std::size_t job : claims_->Refresh()) {
    Warn("the claim of job " + std::to_string(job + 1) + " (" + plan_[job].source_file +
         ") was taken over by another process; its claim was not refreshed in time");
  }
}

void BatchRun::StopTimers() {
  refresh_timer_.stop();
  poll_timer_.stop();
}

// 1 when any job failed, a listed file was missing, the plan changed during the run or the report
// could not be written.
int BatchRun::ExitStatus() const {
  return failures_ > 0 || files_missing_ || plan_changed_ || report_failed_ ? 1 : 0;
}

}  // namespace qs::cli
