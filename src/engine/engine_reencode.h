// The seam between the conversion engine and the re-encoding component that
// writes AVI (format code 0) and Windows Media (code 1) output.
//
// Threads: StartReencodingJob, DescribeReencodingSettings and
// ReencodeSession::Stop are called on the engine's (main) thread. The
// session may call the events from any thread, also from inside
// StartReencodingJob; the engine hands completed, failed and log over to
// its own thread and counts frames with an atomic counter.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "filters/file.h"
#include "presets/preset_model.h"

namespace qs {

struct ReencodeJob {
  const cl_Conv_Preset* preset = nullptr;
  const cl_File* file = nullptr;  // the entry of source_file (size texts of its info)
  std::string source_file;
  std::string target_file;
  std::string script_path;     // the script just written for the job: the source clip
  std::string program_folder;  // with its trailing '/' (wmv_profiles/ lies there)
};

struct ReencodeEvents {
  std::function<void()> frame;                           // once per re-encoded frame
  std::function<void(const std::string& text)> log;      // a log line
  // The re-encoding could not be done; `reason` is short ("no such
  // compressor: X"). The job ends with "Error: <reason>" once `completed`
  // follows, which it must.
  std::function<void(const std::string& reason)> failed;
  std::function<void()> completed;                       // once per re-encoding
};

// One component instance: made at a job start, destroyed at the next job
// start or when the engine goes. Destroying it must not leave work running.
class ReencodeSession {
 public:
  virtual ~ReencodeSession() = default;
  // Asks a running re-encoding to end; returns at once.
  virtual void Stop() = 0;
};

// Sets the component up for the job and starts re-encoding. May return null
// when nothing is left running (after raising failed and completed).
std::unique_ptr<ReencodeSession> StartReencodingJob(const ReencodeJob& job, ReencodeEvents events);

// The settings StartReencodingJob would make for the job, one per line, for
// the command-line tool's dry run.
std::vector<std::string> DescribeReencodingSettings(const ReencodeJob& job);

}  // namespace qs
