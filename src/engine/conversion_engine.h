// The conversion queue: Start turns the file list into jobs, the conversion
// tick starts them one at a time (script, command line, runner or
// re-encoding component), the progress and rate ticks watch them, the job
// end marks the entries, Stop cancels. The GUI and the command-line tool
// drive the same engine; they show what its signals report.
//
// Thread rule: a ConversionEngine lives on one thread (the main thread),
// which must run a Qt event loop; every member function is called there and
// every signal is emitted there. The encoder run's worker thread and the
// re-encoding component only hand data over (EncoderRun, ReencodeEvents);
// they never call into the engine. The destructor stops whatever still
// runs and waits for it: no encoder process outlives the engine.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/encoder_run.h"
#include "engine/engine_reencode.h"
#include "engine/progress.h"
#include "engine/target_name.h"
#include "filelist/file_list.h"
#include "filters/avs_script.h"
#include "presets/preset_model.h"

namespace qs {

// One queued conversion. The job shares its preset, so deleting the preset
// from the list while the job waits leaves the job valid.
struct cl_job {
  std::string source_file;  // merged job: the first entry's source
  std::string target_file;
  PresetPtr preset;
};

inline constexpr const char* kStateWaiting = "Waiting";
inline constexpr const char* kStateConverting = "Converting";
inline constexpr const char* kStateComplete = "Complete";
inline constexpr const char* kStateCancelled = "Cancelled";
inline constexpr const char* kProgramName = "Qova Strandel";
inline constexpr const char* kIdleRateText = "FPS";
inline constexpr const char* kCouldNotExecute = "Could not execute command line!";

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

  // The usual layout: everything in `program_folder`.
  static EngineSettings ForProgramFolder(const std::string& program_folder);
};

struct QueueOptions {
  bool same_folder = true;  // "Same as input"
  std::string output_dir;   // edOutputDir
  bool merge = false;       // "Merge input files to one output file"
};

// A job Start would make, with the entry whose "Target File" it fills.
struct PlannedJob {
  cl_job job;
  EntryId entry = 0;
};

// The jobs of a Start: one per entry whose file exists, in list order, or
// (merging) one for the first entry with `merge_sources` = every existing
// source. Empty without a preset, and when merging an empty list.
std::vector<PlannedJob> PlanJobs(const FileList& list, const PresetPtr& preset,
                                 const QueueOptions& options,
                                 std::vector<std::string>* merge_sources);

// What the script builder needs for `job`: its entry's file, and the files
// of the merge sources. Null `file` when the job's entry is gone.
bool MakeScriptJob(const FileList& list, const cl_job& job,
                   const std::vector<std::string>& merge_sources,
                   const std::string& program_folder, AvsScriptJob& script_job);

class ConversionEngine : public QObject {
  Q_OBJECT
 public:
  ConversionEngine(FileList& list, EngineSettings settings, QObject* parent = nullptr);
  ~ConversionEngine() override;

  // The controls beside the list; read by Start and by each job start.
  void SetQueueOptions(const QueueOptions& options) { options_ = options; }
  const QueueOptions& queue_options() const { return options_; }

  // btStartClick: Start while the caption is "Start", Stop otherwise.
  void StartOrStop(const PresetPtr& current_preset);
  // Makes the jobs and enables the conversion tick. Nothing without a
  // preset, while running, or (merging) with an empty list.
  void Start(const PresetPtr& current_preset);
  // Ends the running engine and cancels every queued job.
  void Stop();

  // Priority menu: the running encoder and the program take the level.
  void SetPriority(int index);

  // "Start" or "Stop".
  const QString& button_caption() const { return caption_; }
  bool busy() const { return caption_ != "Start" || convert_timer_.isActive(); }
  const std::deque<cl_job>& jobs() const { return queue_; }
  const std::vector<std::string>& merge_sources() const { return merge_sources_; }
  std::int64_t total_frames() const { return total_frames_; }
  std::int64_t current_frame() const { return current_frame_.load(); }
  std::int64_t percent_done() const { return percent_done_; }
  int gauge() const { return gauge_; }
  const std::string& active_engine() const { return active_engine_; }
  const std::string& command_line() const { return command_line_; }
  // The process group of the running encoder, 0 when none runs.
  pid_t encoder_pid() const;
  // The script lines of the job started last.
  const std::vector<std::string>& script_lines() const { return script_lines_; }

 signals:
  void buttonCaptionChanged(const QString& caption);
  void trayAnimationChanged(bool animating);
  void gaugeChanged(int percent);
  void trayHintChanged(const QString& hint);
  void rateTextChanged(const QString& text);
  void logLine(const QString& line);
  // A job starts: its preset becomes the current preset.
  void jobStarted(const QString& source, const QString& target);
  void currentPresetChanged(const PresetPtr& preset);
  // Every progress tick of a running job.
  void progressTick(qint64 current_frame, qint64 total_frames, qint64 percent);
  // The re-encoding component works: the preview screen is hidden.
  void previewScreenHidden();
  // The queue is idle again: the preview panels are shown.
  void previewPanelsShown();
  // The last job ended normally: the completion action runs now.
  void queueCompleted();
  // Stop emptied the queue.
  void queueCancelled();

 private:
  void tmConvertTimer();
  void tmProgressTimer();
  void tmProgress2Timer();
  // VideoGrabber1ReencodingCompleted: the job end, or the cancel path once
  // the caption is "Start".
  void JobEnded();
  void StartEncoderRun(const cl_job& job, const cl_File& file);
  void StartReencoding(const cl_job& job, const cl_File& file);
  // Ends the current job with an error state at the next chance.
  void FailJob(const std::string& reason);
  std::string RunFailure(const EncoderRun& run) const;
  void SetCaption(const QString& caption);
  void SetGauge(int value);
  void ResetDisplay();
  void SetStateOfJob(const cl_job& job, std::string_view state, bool every_entry_when_merging);
  std::int64_t ComputeTotalFrames(const cl_job& job, const cl_File& file) const;

  FileList& list_;
  EngineSettings settings_;
  QueueOptions options_;
  QueueOptions start_options_;  // merge as it was at Start

  QTimer convert_timer_;   // tmConvert
  QTimer progress_timer_;  // tmProgress
  QTimer rate_timer_;      // tmProgress2

  QString caption_ = "Start";
  std::deque<cl_job> queue_;
  std::vector<std::string> merge_sources_;
  std::int64_t total_frames_ = 0;
  std::atomic<std::int64_t> current_frame_{0};  // the re-encoding component counts too
  std::int64_t previous_frame_ = 0;
  std::int64_t percent_done_ = 0;
  bool error_matched_ = false;  // also set when the run failed otherwise
  std::string active_engine_ = "convert";
  std::string command_line_;
  std::vector<std::string> script_lines_;
  int gauge_ = 0;

  std::unique_ptr<EncoderRun> run_;
  std::size_t chunk_cursor_ = 0;
  ErrorScanner scanner_;
  // Stopped runs still ending; no new run starts until they are gone.
  std::vector<std::unique_ptr<EncoderRun>> retiring_;

  std::unique_ptr<ReencodeSession> reencoder_;
  // Counts job starts; events of an earlier re-encoding are dropped.
  std::uint64_t job_serial_ = 0;
  bool reencode_completed_ = false;
  std::string reencode_failure_;
};

}  // namespace qs
