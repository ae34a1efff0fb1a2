// A run of qova-strandel-cli that is one part of a batch (--shard,
// --skip-done, --claim-dir, --report): which of the planned jobs it converts,
// which finished outputs it leaves alone, the claims it takes and keeps
// fresh, and the report line of each job. The conversion itself is the usual
// run's (cli_run.cpp); this object decides through the engine's queue hooks
// and follows the jobs through its jobEnded signal.
//
// The whole list is planned as a run of all of it would plan it: the same
// targets, and the same numbered names whatever outputs the batch's other
// processes (or its earlier runs) have written by then. So the list alone
// gives the numbered names: a file at one is taken for an older output of
// its job and replaced once the new output is whole, as a file at an
// unnumbered target always is (a run of one machine passes such a name
// over instead, so that a run started again writes beside its last
// outputs). Sources are never targets either way.
//
// Thread rule: main thread, inside the run's event loop.
#pragma once

#include <QTimer>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli/cli_report.h"
#include "engine/claim_folder.h"
#include "engine/conversion_engine.h"
#include "engine/job_share.h"

namespace qs::cli {

struct BatchSettings {
  std::optional<JobShare> share;
  bool skip_done = false;
  std::optional<std::string> claim_dir;
  int claim_stale_seconds = 300;
  std::optional<std::string> report;
  // Each source's FILE argument as given: they name the batch in the claim
  // folder, so nodes that mount the shared folder elsewhere agree.
  std::map<std::string, std::string> file_arguments;
};

// PlanJobs' test for a batch: every numbered name a file holds is its job's.
bool BatchOwnsNumberedNames(const cl_job& job, const std::string& candidate,
                            const std::vector<std::string>& merge_sources);

// The scheduler's variables this program was started with.
SchedulerVariables SchedulerVariablesOfProgram();

class BatchRun {
 public:
  // Opens the report; none, with the reason in `error`, when it cannot be.
  static std::unique_ptr<BatchRun> Make(BatchSettings settings, FileList& list, std::string& error);

  // Whether the jobs are planned as a batch (shares, finished outputs,
  // claims), not only reported.
  bool plans_batch() const;

  // The hooks to give the engine before its Start.
  QueueHooks Hooks(const ConversionEngine& engine);

  // After each Start of the engine: marks what was left out, opens the
  // claim folder for the planned batch. False, with the reason in `error`,
  // when the run cannot go on (its jobs were not the batch's).
  bool Started(std::string& error);
  // Jobs the whole plan has (0 when no FILE exists).
  std::size_t planned_jobs() const { return plan_.size(); }

  // The engine's jobEnded.
  void JobEnded(const cl_job& job, const std::optional<EntryStatus>& ended);

  // The engine's queue is done. True when this run's part of the batch is
  // done; false when it waits for jobs other processes hold, and calls
  // `start_again` (to Start the engine again) once one of them can be taken.
  // Otherwise `finished` is called once it is.
  bool QueueFinished(std::function<void()> start_again, std::function<void()> finished);

  // Stops the claims' refresh and the wait for other processes; before the
  // run's event loop goes away.
  void StopTimers();

  // 1 when a job of this run failed or was cancelled, a FILE was not found,
  // or the report or the claims failed; 0 otherwise.
  int ExitStatus() const;

 private:
  BatchRun(BatchSettings settings, FileList& list) : settings_(std::move(settings)), list_(list) {}

  using Clock = std::chrono::steady_clock;

  bool Include(std::size_t index, const PlannedJob& planned);
  bool Finished(const cl_job& job) const;
  bool merge() const;
  bool Take(const cl_job& job);
  std::optional<std::size_t> IndexOf(const cl_job& job) const;
  void SetJobState(const cl_job& job, const EntryStatus& status);
  void Report(std::size_t index, const std::string& status, const std::string& reason,
              double seconds);
  // Adds the share, node and process, and appends the line to the report.
  void Write(ReportLine& line);
  void ReportMissingFiles();
  bool OpenClaims(std::string& error);
  void RefreshClaims();
  void Poll();

  BatchSettings settings_;
  FileList& list_;
  const ConversionEngine* engine_ = nullptr;
  std::unique_ptr<ReportFile> report_;
  std::unique_ptr<ClaimFolder> claims_;
  QTimer refresh_timer_;
  QTimer poll_timer_;
  std::function<void()> start_again_;
  std::function<void()> finished_;

  std::vector<cl_job> plan_;    // the whole plan of the first Start
  std::vector<cl_job> replan_;  // the plan of a later Start, as it is made
  std::map<std::string, std::size_t> index_of_source_;
  bool planning_again_ = false;
  bool plan_changed_ = false;
  std::vector<std::size_t> skipped_;  // left out at this Start: finished already
  std::map<std::size_t, Clock::time_point> started_;
  std::set<std::size_t> ended_;    // ended in this run (any way)
  std::set<std::size_t> waiting_;  // held by others when last looked at
  bool files_missing_ = false;
  bool report_failed_ = false;
  int failures_ = 0;
};

}  // namespace qs::cli
