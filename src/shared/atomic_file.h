// Whole-file writes that never leave a half-written file behind, and whole-file
// reads that never block on something that is not a file.
#pragma once

#include <string>
#include <string_view>

namespace qs {

// Writes `bytes` to a temporary file in the folder of the file `path` names,
// flushes it to disk and renames it over that file. A symbolic link at
// `path` is followed: the file it points to is replaced (in its own folder)
// and the link stays a link. A target that exists but is no regular file (a
// folder, a device, a pipe) is refused and nothing is written. On failure the
// previous file is left whole, the temporary file is removed, and false is
// returned with a short reason in `error` (when given).
bool WriteFileAtomically(const std::string& path, std::string_view bytes,
                         std::string* error = nullptr);

// Reads a whole regular file (links followed). False (with a reason) when it
// cannot be opened or read, when it is no regular file (a pipe without a
// writer would otherwise wait forever, a device could never end), or when it
// is larger than `max_bytes`.
bool ReadWholeFile(const std::string& path, std::string& bytes, std::size_t max_bytes,
                   std::string* error = nullptr);

// Writes `bytes` to `path` without flushing it to disk: for files that serve
// one run of a program only (a script, a filter graph, notes for the encoder
// front), which a crash makes worthless anyway and which a flush would delay
// by milliseconds on every job. Whatever was at `path` is removed first and
// the file is made anew (O_EXCL, mode 0600), so a link planted there is
// replaced rather than followed and a pipe never blocks the write; a folder
// there makes it fail. False with a reason.
bool WriteRunFile(const std::string& path, std::string_view bytes, std::string* error = nullptr);

// Reads a file that WriteRunFile made for this program: a regular file, no
// link, one name only, owned by this user, at most `max_bytes`. False with a
// reason for anything else, so that a file another user put in its place is
// never taken for ours.
bool ReadRunFile(const std::string& path, std::string& bytes, std::size_t max_bytes,
                 std::string* error = nullptr);

}  // namespace qs
