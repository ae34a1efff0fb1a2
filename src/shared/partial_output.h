// Outputs that appear under their final name only when they are whole.
//
// A converter writes to a partial file in the target's folder and renames it
// over the target once the run has succeeded. A run that fails, is stopped
// or is killed leaves an earlier file at the target untouched; its partial
// file is removed by the converter, or, when the converter was killed, by
// whoever started it (the name depends only on the target and the writer, so
// it can be found again).
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace qs {

// The partial file for `target` written by `writer_tag` (the writer's process
// id, say): a hidden file in the target's folder, absolute, named after the
// target and the tag, ending in the target's extension so that a program
// that picks the container by the extension picks the same one.
// "/v/clip_new.mp4", "4711" -> "/v/.clip_new.partial-4711.mp4"
std::string PartialOutputPath(const std::string& target, std::string_view writer_tag);

// Renames the finished `partial` over `target`. Refuses (and removes
// `partial`) when it is missing or empty, or when `target` exists and is no
// regular file; false with the reason in `error`. A link at `target` is
// replaced, not followed.
bool CommitPartialOutput(const std::string& partial, const std::string& target, std::string& error);

// What is wrong with a finished output file ("" when it is good).
using OutputFileCheck = std::function<std::string(const std::string& path)>;

// The last step of a run that wrote `partial` and ended well: `check` says
// what is wrong with the file; a good file is renamed over `target`
// (CommitPartialOutput) unless `stopped` (when given) says, once the check is
// done, that the run was stopped meanwhile. True when committed; otherwise
// the partial file is removed and `error` holds the reason (empty when the
// run was stopped: that is no fault of the output).
bool FinishPartialOutput(const std::string& partial, const std::string& target,
                         const OutputFileCheck& check, const std::function<bool()>& stopped,
                         std::string& error);

// Removes `partial` if it is there; for failed, stopped and killed runs.
void DiscardPartialOutput(const std::string& partial);

// Removes the partial files beside `target` that writers killed outright
// left: those of this user whose tag starts with the id of a process that is
// gone ("4711" or "4711-2"). Another user's file, a live process's, and any
// name not of that exact form stay; links are removed, never followed.
// Returns how many went.
int RemoveAbandonedPartialOutputs(const std::string& target);

}  // namespace qs
