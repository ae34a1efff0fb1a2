// Outputs that appear under their final name only when they are whole.
//
// A converter writes to a partial file in the target's folder and renames it
// over the target once the run has succeeded. A run that fails, is stopped
// or is killed leaves an earlier file at the target untouched; its partial
// file is removed by the converter, or, when the converter was killed, by
// whoever started it (the name depends only on the target and the writer, so
// it can be found again).
#pragma once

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

// Removes `partial` if it is there; for failed, stopped and killed runs.
void DiscardPartialOutput(const std::string& partial);

}  // namespace qs
