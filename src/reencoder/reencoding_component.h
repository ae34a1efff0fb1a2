// The re-encoding component: writes AVI and Windows Media (ASF) files from
// the generated script. It reads the script through the script host, which
// compiles it into one FFmpeg invocation; the component adds the output
// options its settings ask for (see output_plan.h) and runs the system
// FFmpeg with machine-readable progress on a pipe, turning each new frame
// count into frame events.
//
// Life: one instance per job. Set the settings (the public fields), bind the
// events, StartReencoding. StopReencoding asks the run to end and returns at
// once; destroying the instance stops a run and waits for its end, so nothing
// is left running.
//
// Threads: the instance belongs to the thread that made it (the owner).
// Settings, the event handlers, Start, Stop and destruction are set and
// called on the owner thread. Every event is raised on the component's
// worker thread, as plain calls: the frame event once per frame, log texts as
// they come, and the completion last, exactly once for every StartReencoding
// that returned true (also when the instance is destroyed while it runs: the
// destructor waits for it). A handler that needs the owner thread hands the
// call over itself; a handler must not destroy the instance.
// FramesReencoded and IsReencoding may be read from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "reencoder/compressor_catalog.h"
#include "reencoder/ffmpeg_console.h"
#include "reencoder/reencoding_settings.h"

namespace qs::reencoder {

struct ReencodingOutcome {
  bool success = false;
  bool cancelled = false;   // StopReencoding ended it
  std::string message;      // why it failed; empty on success
  std::int64_t frames = 0;  // frames written
};

class ReencodingComponent : public ReencodingSettings {
 public:
  // `catalog` gives the compressors by index and their session settings; it
  // must outlive the instance.
  explicit ReencodingComponent(const CompressorCatalog& catalog);
  ~ReencodingComponent();
  ReencodingComponent(const ReencodingComponent&) = delete;
  ReencodingComponent& operator=(const ReencodingComponent&) = delete;

  // Raised once per re-encoded frame (frame numbers from 1).
  std::function<void(std::int64_t frame_number)> OnFrameOverlayUsingDC;
  // Raised once when a re-encoding ends, whatever the end; nothing follows it.
  std::function<void(const ReencodingOutcome& outcome)> OnReencodingCompleted;
  // Log texts: what is run, FFmpeg's error messages, why a run failed.
  std::function<void(const std::string& text)> OnLog;

  // The installed compressors, one name per line, in index order.
  std::string VideoCompressors() const;
  std::string AudioCompressors() const;

  // The FFmpeg program and the folder for pre-pass files; defaults are the
  // system FFmpeg (SystemFfmpegPath) and the system temporary folder.
  std::string ffmpeg_path;
  std::string temp_folder;

  // Copies the settings and the handlers and starts the work in the
  // background; returns at once. False (and no event) only while a
  // re-encoding is running; every other problem is reported through OnLog
  // and OnReencodingCompleted.
  bool StartReencoding();
  // Asks the running re-encoding to end; nobody waits for it.
  void StopReencoding();
  bool IsReencoding() const { return running_.load(); }
  std::int64_t FramesReencoded() const { return frames_.load(); }

 private:
  struct Run;
  void Work(Run& run);

  const CompressorCatalog& catalog_;
  std::thread worker_;
  std::atomic<bool> running_{false};
  std::atomic<bool> stop_requested_{false};
  std::atomic<std::int64_t> frames_{0};
};

}  // namespace qs::reencoder
