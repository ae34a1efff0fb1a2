/*
 * Runs the next job's source read through std::async; whether the future is valid is the only
 * state.
 */
#include "engine/source_read_ahead.h"

#include "engine/front_source_notes.h"
#include "presets/output_formats.h"

namespace qs {

void SourceReadAhead::Start(const cl_job& job) {
  if (notes_.valid()) return;
  const OutputFormat* format = job.preset ? FindOutputFormat(job.preset->format) : nullptr;
  if (!format || format->converted_by == ConvertedBy::kReencoder || !job.target_error.empty()) {
    return;
  }
  // The source path is copied into the lambda, so the read does not depend on `job` living on.
  notes_ = std::async(std::launch::async, [sources = std::vector{job.source_file}] {
    return ReadSourceNotes(sources);
  });
}

std::vector<avs::SourceNote> SourceReadAhead::Take() {
  if (!notes_.valid()) return {};
  // get() waits and leaves the future invalid, so a second Take returns empty and Start can begin
  // a new read.
  return notes_.get();
}

}  // namespace qs
