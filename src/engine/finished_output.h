// What a batch run again finds at its targets: outputs finished by an earlier
// run, which need not be converted again, and partial files of a converter
// that was killed, which nobody else will remove.
//
// Plain functions over the file list and the file system; main thread (they
// read the list).
#pragma once

#include <string>
#include <vector>

#include "engine/job_plan.h"
#include "filelist/file_list.h"
#include "mediainfo/output_check.h"

namespace qs {

// What `job`'s finished output holds, as far as its source tells (the
// analyses must be attached): a picture unless the preset extracts sound,
// sound when a source has some, and the length of the source clip, of its
// edit, or (merging) of all `merge_sources` together; no length when a
// frame count or rate is not known. A preset whose output drops the sound in another way (a Windows
// Media profile without audio) expects more than its outputs hold, so they
// are converted again rather than taken for finished.
OutputExpectation ExpectedFinishedOutput(const FileList& list, const cl_job& job, bool merge,
                                         const std::vector<std::string>& merge_sources);

// Empty when a file at `job`'s target passes the output check against its
// source, so the job counts as done; otherwise why it does not ("nothing at
// the target", or what the check found).
std::string FinishedOutputProblem(const FileList& list, const cl_job& job, bool merge,
                                  const std::vector<std::string>& merge_sources);

// Removes the partial files that converters left beside `target` when they
// were killed before they could (shared/partial_output.h); only names of
// that exact form are touched, and links are removed, never followed. Call
// it only for a target no running converter writes. Returns how many went.
int RemoveLeftPartialOutputs(const std::string& target);

}  // namespace qs
