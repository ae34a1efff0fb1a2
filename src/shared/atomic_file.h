// Whole-file writes that never leave a half-written file behind.
#pragma once

#include <string>
#include <string_view>

namespace qs {

// Writes `bytes` to a temporary file in the folder of `path`, flushes it to
// disk and renames it over `path`. On failure the previous file is left
// whole, the temporary file is removed, and false is returned with a short
// reason in `error` (when given).
bool WriteFileAtomically(const std::string& path, std::string_view bytes,
                         std::string* error = nullptr);

// Reads a whole file. False (with a reason) when it cannot be opened or read,
// or when it is larger than `max_bytes`.
bool ReadWholeFile(const std::string& path, std::string& bytes, std::size_t max_bytes,
                   std::string* error = nullptr);

}  // namespace qs
