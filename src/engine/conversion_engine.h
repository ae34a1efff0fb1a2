// The conversion queue: Start turns the file list into jobs, the conversion
// tick starts them one at a time (script, then the encoder program or the
// re-encoding component, as the job's plan says), the progress and rate
// ticks watch them, the job end marks the entries, Stop cancels. The GUI and
// the command-line tool drive the same engine; they show what it reports:
// the entry states in the file list, and one typed progress value
// (QueueProgress) from which the button caption, the gauge, the tray hint
// and the rate panel are derived.
//
// Jobs run one at a time, as the window has them; the command-line tool may
// ask for several at once (EngineSettings::parallel_jobs). Each running job
// has a slot of its own: its script folder, its run or re-encoding, its
// frame counter and error scan; the progress value then sums the slots.
//
// Thread rule: a ConversionEngine lives on one thread (the main thread),
// which must run a Qt event loop; every member function is called there and
// every signal is emitted there. The encoder run's worker thread and the
// re-encoding component only hand data over (EncoderRun, ReencodeEvents);
// this engine is the one place that moves their reports onto the main
// thread. The destructor stops whatever still runs and waits for it: no
// encoder process outlives the engine.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/completion.h"
#include "engine/encoder_run.h"
#include "engine/engine_reencode.h"
#include "engine/job_plan.h"
#include "engine/job_slot.h"
#include "engine/power_control.h"
#include "engine/progress.h"
#include "engine/queue_state.h"
#include "engine/source_read_ahead.h"
#include "filelist/file_list.h"
#include "presets/preset_model.h"

namespace qs {

inline constexpr const char* kCouldNotExecute = "Could not execute command line!";
inline constexpr const char* kInhibitorWho = kProgramName;
inline constexpr const char* kInhibitorWhy = "Converting videos";

// "encoder stalled (no progress for 300 s)"
std::string StallReason(int stall_timeout_ms);

struct EngineSettings {
  std::string program_folder;  // with trailing '/'
  std::string encoder_path;    // the encoder front; program_folder + "data/ffmpeg"
  std::string script_folder;   // where ds.avs is written, with trailing '/'
  int convert_interval_ms = 200;
  int progress_interval_ms = 200;
  int rate_interval_ms = 2000;
  int kill_grace_ms = 2000;
  // Runs that end with a missing or empty output file count as failed.
  bool check_output_file = true;
  // The encoder front leaves its output check to the engine
  // (front_output_check.h), and a run that ends well without handing it over
  // is an error. Off only for stand-in encoders that write the target
  // themselves and know nothing of the hand-over.
  bool hand_over_output_check = true;
  // A run that shows no sign of life (no new output, no new frame) for this
  // long is stopped as stalled; 0 never stops one.
  int stall_timeout_ms = 5 * 60 * 1000;
  // Jobs converted at once (at least 1). Beyond the first, each works in a
  // folder of its own under `script_folder` ("job2/", "job3/", ...), which
  // must be private to this engine.
  int parallel_jobs = 1;

  // The usual layout: everything in `program_folder`.
  static EngineSettings ForProgramFolder(const std::string& program_folder);

  // Where a job's script and encoder are; `slot` counts from 0.
  JobPaths Paths(int slot = 0) const;
};

// What a front end that converts only part of a batch decides (the
// command-line tool's shares, finished outputs and claims). Unset members
// change nothing. Both are called on the engine's thread and must not call
// the engine back.
struct QueueHooks {
  // Called by Start for each planned job, in plan order, with its place in
  // the whole plan (from 0): false leaves the job out of the queue, and its
  // entry keeps its state.
  std::function<bool(std::size_t index, const PlannedJob& planned)> include;
  // Called just before a queued job starts: false drops it from the queue
  // unstarted; the hook sets its entry's state.
  std::function<bool(const cl_job& job)> take;
  // Given to PlanJobs: which numbered names a file holds are the job's own.
  EarlierOutputTest earlier_output;
};

// What the engine works with that belongs to the whole program. Each must
// outlive the engine.
struct EngineServices {
  // The installed AVI compressors, which AVI presets name (the preset editor
  // and the command-line tool's lists show the same catalog).
  const reencoder::CompressorCatalog& catalog;
  // Makes the re-encoding component of each AVI and Windows Media job.
  ReencoderFactory reencoder;
  // Shutdown, standby and hibernation after the last job.
  PowerControl& power;
};

class ConversionEngine : public QObject {
  Q_OBJECT
 public:
  ConversionEngine(FileList& list, EngineSettings settings, EngineServices services,
                   QObject* parent = nullptr);
  ~ConversionEngine() override;

  // The controls beside the list; read by Start and by each job start.
  void SetQueueOptions(const QueueOptions& options) { options_ = options; }
  const QueueOptions& queue_options() const { return options_; }
  void SetQueueHooks(QueueHooks hooks) { hooks_ = std::move(hooks); }

  // Makes the jobs and enables the conversion tick. Nothing without a
  // preset, while a job runs, or (merging) with an empty list.
  void Start(const PresetPtr& current_preset);
  // Ends the running engine and cancels every queued job.
  void Stop();

  // Jobs converted at once from the next job start on (at least 1; see
  // EngineSettings::parallel_jobs). Refused (false) while a job runs or a
  // stopped one is still ending.
  bool SetParallelJobs(int count);
  int parallel_jobs() const { return static_cast<int>(slots_.size()); }

  // Priority menu: the running encoder and the program take the level.
  void SetPriority(int index);

  // The completion action's power step, through the engine's PowerControl.
  PowerActionResult PerformPowerAction(CompletionChoice choice, std::string* error);

  // The queue's state and the progress of the running jobs.
  const QueueProgress& progress() const { return progress_; }
  // The jobs not yet ended, in queue order; the running ones come first.
  const std::deque<cl_job>& jobs() const { return queue_; }
  const std::vector<std::string>& merge_sources() const { return merge_sources_; }
  // The converter at work for the job started last.
  ActiveConverter active_converter() const;
  // The encoder command line of the job started last.
  const std::string& command_line() const;
  // The process group of a running encoder (the oldest job's), 0 when none runs.
  pid_t encoder_pid() const;

 signals:
  // Every change of progress(): state, job, frames, gauge, rate.
  void progressChanged(const qs::QueueProgress& progress);
  void logLine(const QString& line);
  // A job starts with this plan; its preset becomes the current preset.
  void jobStarted(const qs::JobPlan& plan);
  void currentPresetChanged(const qs::PresetPtr& preset);
  // A job went to the re-encoding component, which shows no preview of its
  // own (the window hides its preview screen).
  void reencodingStarted();
  // The queue ended, its last job done or the queue stopped (also a Stop
  // with nothing queued); queueCompleted or queueCancelled may follow.
  void queueEnded();
  // The last job ended normally: the completion action runs now.
  void queueCompleted();
  // Stop emptied the queue.
  void queueCancelled();
  // A job left the queue: it ended (`status` is its entry's: complete or an
  // error; none when the entry was removed meanwhile), or Stop cancelled it,
  // started or not (cancelled).
  void jobEnded(const qs::cl_job& job, const std::optional<qs::EntryStatus>& status);

 private:
  // The conversion tick: starts queued jobs while slots are free.
  void tmConvertTimer();
  // Enables the conversion tick and runs it as soon as the event loop is
  // back, so the next job starts without waiting out a tick; a Stop before
  // then disables the tick, and then nothing starts. The tick itself stays
  // on for what must wait (a stopped run still ending).
  void ConvertSoon();
  void StartJob(JobSlot& slot);
  void tmProgressTimer();
  // One slot's share of the progress tick; ends its job when its run is over.
  void WatchSlot(JobSlot& slot);
  // The runner's end event of the run started by job `serial`: the job ends
  // at once rather than at the next progress tick.
  void RunEnded(JobSlot& slot, std::uint64_t serial);
  void tmProgress2Timer();
  // Watches stopped work until it has ended (kStopping -> kIdle).
  void EndingTick();
  // VideoGrabber1ReencodingCompleted: the end of the slot's job.
  void JobEnded(JobSlot& slot);
  // The last job has ended: the queue is idle and the completion action runs.
  void QueueDone();
  // The cancel path of the job end, once the queue was stopped.
  void CancelQueue();
  void StartEncoderRun(JobSlot& slot);
  // Reads the sources of the next queued job for the encoder front's notes
  // on a thread of its own while the jobs started encode, so that the next
  // start need not (engine/front_source_notes.h).
  void ReadNextSourcesAhead();
  void StartReencoding(JobSlot& slot);
  // Ends the slot's job with an error at the next chance; an empty reason
  // marks nothing (the entry is gone).
  void FailJob(JobSlot& slot, const std::string& reason);
  // The slot's job failed: its entries show the error, and the log says why
  // when `log` is set. Later errors of the job are not shown.
  void MarkFailed(JobSlot& slot, const std::string& reason, bool log = true);
  // The watchdog: looks at the slot's progress mark (output chunks, frames)
  // and stops the work once it has shown no life for the stall timeout.
  void WatchForStall(JobSlot& slot, std::int64_t progress_mark);
  std::string RunFailure(const JobSlot& slot) const;
  // The progress value from the busy slots: one job's own figures, or the
  // sums of several.
  void SumSlots();
  // Back to the idle display: gauge 0, rate and hint reset.
  void ResetDisplay();
  bool StoppedWorkEnded() const;
  // The sleep inhibitor is held while jobs run, through the PowerControl.
  void HoldSleepInhibitor();
  void ReleaseSleepInhibitor();
  void Publish();
  int BusySlots() const;
  // Adds slots up to `count` (making their work folders) or drops idle ones.
  void MakeSlots(int count);
  JobSlot* FreeSlot();
  // True while the job that started with `serial` is at work in `slot` and
  // the queue runs: an event of an earlier job, or of one Stop ended, is
  // dropped.
  bool IsCurrent(const JobSlot& slot, std::uint64_t serial) const;
  // The status of the job's entry; for a merge, of every entry that takes
  // part in it.
  void SetStateOfJob(const cl_job& job, const EntryStatus& status);

  FileList& list_;
  EngineSettings settings_;
  EngineServices services_;
  QueueOptions options_;
  QueueOptions start_options_;         // merge as it was at Start
  std::string output_folder_problem_;  // why the last tick could not make the output folder
  QueueHooks hooks_;

  QTimer convert_timer_;   // tmConvert
  QTimer progress_timer_;  // tmProgress
  QTimer rate_timer_;      // tmProgress2
  QTimer ending_timer_;    // while stopping

  QueueProgress progress_;
  QueueProgress published_;
  std::deque<cl_job> queue_;
  std::vector<std::string> merge_sources_;
  std::vector<std::unique_ptr<JobSlot>> slots_;
  int last_slot_ = 0;  // the slot of the job started last

  // An encoder run and the target it writes. The front writes a partial file
  // beside the target and removes it itself, unless it was killed; then
  // whoever drops the finished run removes it (EndRun).
  struct TargetRun {
    std::unique_ptr<EncoderRun> run;
    std::string target;
  };
  static void EndRun(TargetRun& run);
  // Ends and drops the stopped runs that have finished.
  void DropEndedRuns();
  // Stopped runs still ending; no new run starts until they are gone.
  std::vector<TargetRun> retiring_;

  // Reads the next job's sources for the front's notes; the next front start
  // takes them (notes of a file that changed meanwhile are not used).
  SourceReadAhead read_ahead_;

  // Counts job starts; Stop makes every event still on its way a late one.
  std::uint64_t job_serial_ = 0;
};

}  // namespace qs
