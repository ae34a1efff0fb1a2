// The seam between the conversion engine and the re-encoding component that
// writes AVI (format code 0) and Windows Media (code 1) output: the settings
// a job gives the component, worked out up front (PlanReencoding), and the
// factory that makes and starts a component instance for a job.
//
// Threads: planning and the factory run on the engine's (main) thread, as do
// ReencodeSession's members. A session may raise its events on any thread,
// also from inside the factory; the engine hands them over to its own thread
// (frames through an atomic counter).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "filters/file.h"
#include "presets/preset_model.h"
#include "reencoder/compressor_catalog.h"
#include "reencoder/reencoding_settings.h"

namespace qs {

struct ReencodeJob {
  const cl_Conv_Preset* preset = nullptr;
  const cl_File* file = nullptr;  // the entry of source_file (size texts of its info)
  std::string source_file;
  std::string target_file;
  std::string script_path;     // the script just written for the job: the source clip
  std::string program_folder;  // with its trailing '/' (wmv_profiles/ lies there)
};

// What a job sets the component to.
struct ReencodingPlan {
  // Every setting, as the job sets them in order (common settings first,
  // then the AVI or Windows Media ones).
  reencoder::ReencodingSettings settings;
  // Set-up findings for the log: a compressor name that is not installed.
  std::vector<std::string> notes;
  // The reason a failure of the component is reported with when the set-up
  // already knows it ("video compressor not installed: X"); empty otherwise.
  std::string failure_reason;
  // The settings as "Name = value" lines (compressor positions followed by
  // their names), then the notes: for the dry run and the log.
  std::vector<std::string> description;
};

ReencodingPlan PlanReencoding(const ReencodeJob& job, const reencoder::CompressorCatalog& catalog);

struct ReencodeEvents {
  std::function<void()> frame;                       // once per re-encoded frame
  std::function<void(const std::string& text)> log;  // a log line
  // The re-encoding could not be done; `reason` is short ("no such
  // compressor: X"). The job ends with "Error: <reason>" once `completed`
  // follows, which it must.
  std::function<void(const std::string& reason)> failed;
  std::function<void()> completed;  // once per re-encoding
};

// One component instance: made at a job start, destroyed at the next job
// start or when the engine goes. Destroying it must not leave work running.
class ReencodeSession {
 public:
  virtual ~ReencodeSession() = default;
  // Asks a running re-encoding to end; returns at once.
  virtual void Stop() = 0;
  // The re-encoding is still working (also after Stop, until it has ended).
  virtual bool Running() const = 0;
};

// Makes a component instance for a planned job, sets it up and starts it.
// May return null when nothing is left running (after raising failed and
// completed).
using ReencoderFactory = std::function<std::unique_ptr<ReencodeSession>(const ReencodingPlan& plan,
                                                                        ReencodeEvents events)>;

// The factory of the real component. `catalog` must outlive the factory and
// every session it makes.
ReencoderFactory ComponentReencoderFactory(const reencoder::CompressorCatalog& catalog);

}  // namespace qs
