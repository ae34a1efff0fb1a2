#include "reencoder/reencoding_component.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>

#include "avs/script_host.h"
#include "mediainfo/output_check.h"
#include "process/file_removal_on_death.h"
#include "process/process.h"
#include "reencoder/output_plan.h"
#include "shared/partial_output.h"
#include "shared/private_folder.h"
#include "shared/program_environment.h"

namespace qs::reencoder {
namespace {

// What the output must hold: the streams written, the clip's length less
// what the start and stop times leave out.
OutputExpectation ExpectedOutput(const OutputSpec& spec, const avs::FfmpegPlan& plan) {
  OutputExpectation expected;
  expected.video = spec.video && !plan.video_pad.empty();
  expected.audio = spec.audio && !plan.audio_pad.empty();
  expected.seconds = FramesToSeconds(plan.clip.frame_count, plan.clip.fps_num, plan.clip.fps_den);
  if (expected.seconds) {
    double end = *expected.seconds;
    if (spec.stop_ms >= 0) end = std::min(end, spec.stop_ms / 1000.0);
    const double start = spec.start_ms > 0 ? spec.start_ms / 1000.0 : 0.0;
    expected.seconds = end > start ? std::optional<double>(end - start) : std::nullopt;
  }
  return expected;
}

// How long FFmpeg gets to close its file after being asked to stop.
constexpr auto kStopGrace = std::chrono::seconds(3);

// A writer tag no other run of this or another process uses at the same
// time: the process id and a count of this process's runs.
std::string PartialTag() {
  static std::atomic<unsigned> runs{0};
  return std::to_string(getpid()) + "-" + std::to_string(++runs);
}

// The pre-pass files the script's compilation made; they go however the run
// ends.
void RemovePrePassFiles(const avs::FfmpegPlan& plan) {
  for (const auto& f : plan.temp_files) {
    std::error_code ec;
    std::filesystem::remove(f, ec);
  }
}

}  // namespace

// One run on the worker thread: copies made on the owner thread at start,
// and the run's steps. Of the component it uses only the catalog and the
// atomics.
struct ReencodingComponent::Run {
  ReencodingSettings settings;
  std::string ffmpeg;
  std::string temp_folder;
  std::function<void(std::int64_t)> on_frame;
  std::function<void(const std::string&)> on_log;
  std::function<void(const ReencodingOutcome&)> on_completed;
  ReencodingComponent* component = nullptr;

  void Log(const std::string& text) const {
    if (on_log) on_log(text);
  }
  bool StopRequested() const { return component->stop_requested_.load(); }

  // The run ends before anything was written; no completion log.
  void NotStarted(const std::string& error);
  // Logs how the run ended and raises the completion.
  void Finish(const ReencodingOutcome& outcome);
  // Compiles the script into `plan`; how the run ends when it cannot be
  // encoded, nothing when it can.
  std::optional<ReencodingOutcome> Compile(const OutputSpec& spec, const std::string& work_folder,
                                           avs::FfmpegPlan& plan);
  // Runs FFmpeg into a partial file beside the target, which replaces the
  // target only once the run has succeeded.
  ReencodingOutcome Encode(const OutputSpec& spec, const avs::FfmpegPlan& plan);
  // Until FFmpeg's pipes end: frame events from its progress, its messages
  // logged; a stop ends it.
  void ReadEncoderOutput(process::Process& child, ProgressReader& progress,
                         EncoderMessages& messages);
  // The outcome of an FFmpeg run that ended with `status` after `frames`
  // frames: the partial file committed over the target, or removed.
  ReencodingOutcome Conclude(int status, std::int64_t frames, const OutputSpec& spec,
                             const avs::FfmpegPlan& plan, const std::string& partial,
                             const EncoderMessages& messages);
};

ReencodingComponent::ReencodingComponent(const CompressorCatalog& catalog)
    : ffmpeg_path(SystemFfmpegPath()), catalog_(catalog) {
  std::error_code ec;
  temp_folder = std::filesystem::temp_directory_path(ec).string();
  if (ec || temp_folder.empty()) temp_folder = "/tmp";
}

ReencodingComponent::~ReencodingComponent() {
  StopReencoding();
  if (worker_.joinable()) worker_.join();
}

std::string ReencodingComponent::VideoCompressors() const {
  return catalog_.NamesText(CompressorKind::kVideo);
}

std::string ReencodingComponent::AudioCompressors() const {
  return catalog_.NamesText(CompressorKind::kAudio);
}

bool ReencodingComponent::StartReencoding() {
  if (running_.load()) return false;
  if (worker_.joinable()) worker_.join();  // the previous run has ended
  running_ = true;
  stop_requested_ = false;
  frames_ = 0;

  auto run = std::make_unique<Run>();
  run->settings = *this;
  run->ffmpeg = ffmpeg_path;
  run->temp_folder = temp_folder;
  if (Reencoding_UseFrameGrabber) run->on_frame = OnFrameOverlayUsingDC;
  run->on_log = OnLog;
  run->on_completed = OnReencodingCompleted;
  run->component = this;
  worker_ = std::thread([this, run = std::move(run)] { Work(*run); });
  return true;
}

void ReencodingComponent::StopReencoding() {
  stop_requested_ = true;
}

void ReencodingComponent::Work(Run& run) {
  OutputSpec spec;
  std::string error;
  if (!ResolveOutput(run.settings, catalog_, spec, error)) {
    run.NotStarted(error);
    return;
  }
  for (const auto& note : spec.notes) run.Log(note);
  // Pre-pass files go into a private folder of the run, which goes with
  // them; folders of runs killed outright go now.
  PrivateFolder::RemoveAbandoned(run.temp_folder, "qova-reencode");
  PrivateFolder work_folder;
  if (!work_folder.Create(run.temp_folder, "qova-reencode", error)) {
    run.NotStarted(error);
    return;
  }
  avs::FfmpegPlan plan;
  if (const std::optional<ReencodingOutcome> refused =
          run.Compile(spec, work_folder.path(), plan)) {
    RemovePrePassFiles(plan);
    run.Finish(*refused);
    return;
  }
  run.Finish(run.Encode(spec, plan));
}

void ReencodingComponent::Run::NotStarted(const std::string& error) {
  Log("Re-encoding not started: " + error);
  component->running_ = false;
  if (on_completed) on_completed({false, false, error, 0});
}

void ReencodingComponent::Run::Finish(const ReencodingOutcome& outcome) {
  if (!outcome.success && !outcome.cancelled) Log("Re-encoding failed: " + outcome.message);
  if (outcome.cancelled) Log("Re-encoding stopped");
  // Cleared before the completion: its handler may start the next run.
  component->running_ = false;
  if (on_completed) on_completed(outcome);
}

std::optional<ReencodingOutcome> ReencodingComponent::Run::Compile(const OutputSpec& spec,
                                                                   const std::string& work_folder,
                                                                   avs::FfmpegPlan& plan) {
  avs::HostOptions host;
  host.ffmpeg_path = ffmpeg;
  host.temp_folder = work_folder;
  host.cancelled = [this] { return StopRequested(); };
  std::string error;
  const bool compiled = avs::CompileScript(settings.Reencoding_SourceVideoClip, host, plan, error);
  if (StopRequested()) return ReencodingOutcome{false, true, "stopped", 0};
  if (!compiled) return ReencodingOutcome{false, false, error, 0};
  if (spec.video && plan.video_pad.empty() && (!spec.audio || plan.audio_pad.empty())) {
    return ReencodingOutcome{false, false, "the script gives nothing to write", 0};
  }
  if (spec.video && plan.video_pad.empty()) {
    // A sound file: a video file of sound alone is not what the preset asks for.
    return ReencodingOutcome{
        false, false, "the source has no video, only sound: convert it with an audio preset", 0};
  }
  return std::nullopt;
}

ReencodingOutcome ReencodingComponent::Run::Encode(const OutputSpec& spec,
                                                   const avs::FfmpegPlan& plan) {
  // A failed or stopped run leaves an earlier file at the target as it was.
  const std::string& target = settings.Reencoding_NewVideoClip;
  // What runs killed outright left beside the target; a live run's stays.
  RemoveAbandonedPartialOutputs(target);
  const std::string partial = PartialOutputPath(target, PartialTag());
  DiscardPartialOutput(partial);
  process::LaunchOptions launch;
  launch.argv = BuildFfmpegArguments(ffmpeg, spec, plan, partial);
  Log(RenderArguments(launch.argv));
  // Its own group, ended as a whole by Stop; killed should we die.
  launch.own_process_group = true;
  launch.parent_death_signal = SIGKILL;
  process::Process child;
  if (std::string error; !child.Start(launch, error)) {
    RemovePrePassFiles(plan);
    DiscardPartialOutput(partial);
    return {false, false, error, 0};
  }
  // FFmpeg dies with us (its parent-death signal), but cannot remove its
  // partial file; a watcher does, should we be killed before we can.
  process::FileRemovalOnDeath partial_watch;
  if (std::string why; !partial_watch.Watch(partial, child.pid(), why)) Log(why);
  ProgressReader progress;
  EncoderMessages messages([this](const std::string& line) { Log(line); });
  ReadEncoderOutput(child, progress, messages);
  messages.Flush();
  child.Wait();
  const int status = child.status()->ShellCode();
  RemovePrePassFiles(plan);
  ReencodingOutcome outcome = Conclude(status, progress.frames(), spec, plan, partial, messages);
  partial_watch.Release();
  return outcome;
}

void ReencodingComponent::Run::ReadEncoderOutput(process::Process& child, ProgressReader& progress,
                                                 EncoderMessages& messages) {
  std::int64_t announced = 0;
  std::string chunk;
  process::Stream from;
  for (;;) {
    if (StopRequested()) child.Terminate(kStopGrace);  // repeated calls keep the first deadline
    const process::ReadResult r = child.Read(chunk, from, 4096, std::chrono::milliseconds(100));
    if (r == process::ReadResult::kEnd) break;
    if (r != process::ReadResult::kData) continue;
    if (from == process::Stream::kOutput) {
      progress.Feed(chunk);
      std::int64_t now = progress.frames();
      component->frames_.store(now);
      // One event per frame, however coarse FFmpeg's reports are.
      for (; announced < now; ++announced) {
        if (on_frame) on_frame(announced + 1);
      }
    } else {
      messages.Feed(chunk);
    }
  }
}

ReencodingOutcome ReencodingComponent::Run::Conclude(int status, std::int64_t frames,
                                                     const OutputSpec& spec,
                                                     const avs::FfmpegPlan& plan,
                                                     const std::string& partial,
                                                     const EncoderMessages& messages) {
  ReencodingOutcome outcome;
  outcome.frames = frames;
  if (StopRequested()) {
    DiscardPartialOutput(partial);
    outcome.cancelled = true;
    outcome.message = "stopped";
    return outcome;
  }
  if (status != 0) {
    DiscardPartialOutput(partial);
    outcome.message = EncoderFailure(status, messages.last_lines());
    return outcome;
  }
  // FFmpeg's status 0 is not enough: a short or streamless output must not
  // replace the target nor be reported as done.
  const std::string& target = settings.Reencoding_NewVideoClip;
  const OutputExpectation expected = ExpectedOutput(spec, plan);
  std::string error;
  if (!FinishPartialOutput(
          partial, target, [&](const std::string& path) { return CheckOutputFile(path, expected); },
          nullptr, error)) {
    outcome.message = error;
    return outcome;
  }
  outcome.success = true;
  Log("Re-encoding complete: " + std::to_string(outcome.frames) + " frames written to " + target);
  return outcome;
}

}  // namespace qs::reencoder
