#include "reencoder/reencoding_component.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>

#include "avs/script_host.h"
#include "mediainfo/output_check.h"
#include "process/file_removal_on_death.h"
#include "process/process.h"
#include "reencoder/output_plan.h"
#include "shared/partial_output.h"
#include "shared/private_folder.h"
#include "shared/program_environment.h"
#include "shared/text.h"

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
constexpr std::size_t kErrorLinesKept = 8;

// "[wmav2 @ 0x55d5d0279780] bitrate too low" -> "[wmav2] bitrate too low"
std::string WithoutContextAddress(const std::string& line) {
  std::size_t at = line.find(" @ 0x");
  std::size_t close = line.find(']', at == std::string::npos ? 0 : at);
  if (line.empty() || line[0] != '[' || at == std::string::npos || close == std::string::npos)
    return line;
  return line.substr(0, at) + line.substr(close);
}

// A writer tag no other run of this or another process uses at the same
// time: the process id and a count of this process's runs.
std::string PartialTag() {
  static std::atomic<unsigned> runs{0};
  return std::to_string(getpid()) + "-" + std::to_string(++runs);
}

}  // namespace

std::string RenderArguments(const std::vector<std::string>& args) {
  std::string line;
  for (const auto& a : args) {
    if (!line.empty()) line += ' ';
    bool plain = !a.empty() && a.find_first_of(" \t\"'\\") == std::string::npos;
    if (plain) {
      line += a;
      continue;
    }
    line += '"';
    for (char c : a) {
      if (c == '"' || c == '\\') line += '\\';
      line += c;
    }
    line += '"';
  }
  return line;
}

void ProgressReader::Feed(std::string_view bytes) {
  pending_.append(bytes);
  std::size_t start = 0;
  for (std::size_t nl; (nl = pending_.find('\n', start)) != std::string::npos; start = nl + 1) {
    Line(std::string_view(pending_).substr(start, nl - start));
  }
  pending_.erase(0, start);
  if (pending_.size() > 4096) pending_.clear();  // no line is that long
}

void ProgressReader::Line(std::string_view line) {
  std::string text = Trim(line);
  if (StartsWith(text, "frame=")) {
    if (auto n = ParseInt64(Trim(std::string_view(text).substr(6))); n && *n > frames_)
      frames_ = *n;
  } else if (text == "progress=end") {
    ended_ = true;
  }
}

// What one run works with: copies made on the owner thread at start.
struct ReencodingComponent::Run {
  ReencodingSettings settings;
  std::string ffmpeg;
  std::string temp_folder;
  std::function<void(std::int64_t)> on_frame;
  std::function<void(const std::string&)> on_log;
  std::function<void(const ReencodingOutcome&)> on_completed;

  void Log(const std::string& text) const {
    if (on_log) on_log(text);
  }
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
  worker_ = std::thread([this, run = std::move(run)] { Work(*run); });
  return true;
}

void ReencodingComponent::StopReencoding() {
  stop_requested_ = true;
}

void ReencodingComponent::Work(Run& run) {
  const ReencodingSettings& s = run.settings;
  ReencodingOutcome outcome;
  auto finish = [&](ReencodingOutcome result) {
    if (!result.success && !result.cancelled) run.Log("Re-encoding failed: " + result.message);
    if (result.cancelled) run.Log("Re-encoding stopped");
    // Cleared before the completion: its handler may start the next run.
    running_ = false;
    if (run.on_completed) run.on_completed(result);
  };

  OutputSpec spec;
  std::string error;
  if (!ResolveOutput(s, catalog_, spec, error)) {
    run.Log("Re-encoding not started: " + error);
    running_ = false;
    if (run.on_completed) run.on_completed({false, false, error, 0});
    return;
  }
  for (const auto& note : spec.notes) run.Log(note);
  // Pre-pass files go into a private folder of the run, which goes with
  // them; folders of runs killed outright go now.
  PrivateFolder::RemoveAbandoned(run.temp_folder, "qova-reencode");
  PrivateFolder work_folder;
  if (!work_folder.Create(run.temp_folder, "qova-reencode", error)) {
    run.Log("Re-encoding not started: " + error);
    running_ = false;
    if (run.on_completed) run.on_completed({false, false, error, 0});
    return;
  }
  avs::HostOptions host;
  host.ffmpeg_path = run.ffmpeg;
  host.temp_folder = work_folder.path();
  host.cancelled = [this] { return stop_requested_.load(); };
  avs::FfmpegPlan plan;
  bool compiled = avs::CompileScript(s.Reencoding_SourceVideoClip, host, plan, error);
  auto remove_temp_files = [&plan] {
    for (const auto& f : plan.temp_files) {
      std::error_code ec;
      std::filesystem::remove(f, ec);
    }
  };
  if (stop_requested_) {
    remove_temp_files();
    finish({false, true, "stopped", 0});
    return;
  }
  if (!compiled) {
    remove_temp_files();
    finish({false, false, error, 0});
    return;
  }
  if (spec.video && plan.video_pad.empty() && (!spec.audio || plan.audio_pad.empty())) {
    remove_temp_files();
    finish({false, false, "the script gives nothing to write", 0});
    return;
  }
  if (spec.video && plan.video_pad.empty()) {
    // A sound file: a video file of sound alone is not what the preset asks for.
    remove_temp_files();
    finish(
        {false, false, "the source has no video, only sound: convert it with an audio preset", 0});
    return;
  }

  // FFmpeg writes a partial file beside the target, which replaces the
  // target only once the run has succeeded: a failed or stopped run leaves
  // an earlier file at the target as it was.
  const std::string& target = s.Reencoding_NewVideoClip;
  // What runs killed outright left beside the target; a live run's stays.
  RemoveAbandonedPartialOutputs(target);
  const std::string partial = PartialOutputPath(target, PartialTag());
  DiscardPartialOutput(partial);
  std::vector<std::string> args = BuildFfmpegArguments(run.ffmpeg, spec, plan, partial);
  run.Log(RenderArguments(args));
  process::Process child;
  process::LaunchOptions launch;
  launch.argv = args;
  // Its own group, ended as a whole by Stop; killed should we die.
  launch.own_process_group = true;
  launch.parent_death_signal = SIGKILL;
  if (!child.Start(launch, error)) {
    remove_temp_files();
    DiscardPartialOutput(partial);
    finish({false, false, error, 0});
    return;
  }
  // FFmpeg dies with us (its parent-death signal), but cannot remove its
  // partial file; a watcher does, should we be killed before we can.
  process::FileRemovalOnDeath partial_watch;
  if (std::string why; !partial_watch.Watch(partial, child.pid(), why)) run.Log(why);

  ProgressReader progress;
  std::deque<std::string> error_lines;
  std::string err_pending;
  std::int64_t announced = 0;
  auto take_error_text = [&](bool flush) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < err_pending.size(); ++i) {
      if (err_pending[i] != '\n' && err_pending[i] != '\r') continue;
      std::string line = Trim(std::string_view(err_pending).substr(start, i - start));
      start = i + 1;
      if (line.empty()) continue;
      run.Log(line);
      error_lines.push_back(line);
      if (error_lines.size() > kErrorLinesKept) error_lines.pop_front();
    }
    err_pending.erase(0, start);
    if (flush && !Trim(err_pending).empty()) {
      error_lines.push_back(Trim(err_pending));
      run.Log(error_lines.back());
      err_pending.clear();
    }
  };

  std::string chunk;
  process::Stream from;
  for (;;) {
    if (stop_requested_) child.Terminate(kStopGrace);  // repeated calls keep the first deadline
    const process::ReadResult r = child.Read(chunk, from, 4096, std::chrono::milliseconds(100));
    if (r == process::ReadResult::kEnd) break;
    if (r != process::ReadResult::kData) continue;
    if (from == process::Stream::kOutput) {
      progress.Feed(chunk);
      std::int64_t now = progress.frames();
      frames_.store(now);
      // One event per frame, however coarse FFmpeg's reports are.
      for (; announced < now; ++announced) {
        if (run.on_frame) run.on_frame(announced + 1);
      }
    } else {
      err_pending += chunk;
      take_error_text(false);
    }
  }
  take_error_text(true);
  child.Wait();
  const int status = child.status()->ShellCode();
  remove_temp_files();

  outcome.frames = progress.frames();
  if (stop_requested_) {
    DiscardPartialOutput(partial);
    outcome.cancelled = true;
    outcome.message = "stopped";
  } else if (status == 0) {
    // FFmpeg's status 0 is not enough: a short or streamless output must not
    // replace the target nor be reported as done.
    const OutputExpectation expected = ExpectedOutput(spec, plan);
    if (FinishPartialOutput(
            partial, target,
            [&](const std::string& path) { return CheckOutputFile(path, expected); }, nullptr,
            error)) {
      outcome.success = true;
      run.Log("Re-encoding complete: " + std::to_string(outcome.frames) + " frames written to " +
              target);
    } else {
      outcome.message = error;
    }
  } else {
    DiscardPartialOutput(partial);
    outcome.message = "FFmpeg ended with status " + std::to_string(status);
    // The first message names the cause; the later ones are FFmpeg's summary.
    for (const auto& line : error_lines) {
      if (line.find("Conversion failed") != std::string::npos) continue;
      outcome.message = WithoutContextAddress(line);
      break;
    }
  }
  partial_watch.Release();
  finish(std::move(outcome));
}

}  // namespace qs::reencoder
