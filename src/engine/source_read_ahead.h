// Reads the sources of the next queued job for the encoder front's notes
// (engine/front_source_notes.h) on a thread of its own while the running
// jobs encode, so that the next job's start waits only for a source that
// changed since (which is read again then).
//
// Thread use: Start and Take on one thread (the engine's); the reading runs
// on a thread of its own, which the destructor waits for.
#pragma once

#include <future>
#include <vector>

#include "avs/source_notes.h"
#include "engine/job_plan.h"

namespace qs {

class SourceReadAhead {
 public:
  // Starts reading the source of `job` unless a read is under way, or the
  // job is not the encoder front's (a re-encoding, a job with nowhere to
  // write).
  void Start(const cl_job& job);
  // The notes read (waiting for a read under way), once; empty when no read
  // was started since the last Take.
  std::vector<avs::SourceNote> Take();

 private:
  std::future<std::vector<avs::SourceNote>> notes_;
};

}  // namespace qs
