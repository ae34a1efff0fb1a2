// The notes on a job's sources that spare the encoder front reading them
// again (avs/source_notes.h). The converter has the FFmpeg libraries loaded
// already, so reading a source here costs a few milliseconds; in the front
// it would cost the loading of those libraries first.
//
// WriteFrontSourceNotes: main thread (or any one thread), plain file work.
// The engine reads the next job's sources ahead, while a job encodes
// (ReadSourceNotes on a thread of its own), so a job's start waits only for
// what changed since.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "avs/source_notes.h"

namespace qs {

// Beside the job's script; the encoder front finds it through the
// environment variable below, which the engine sets for each run.
inline constexpr std::string_view kSourceNotesName = "ds-sources.txt";
inline constexpr const char* kSourceNotesVariable = "QS_SOURCE_NOTES";

// Reads each source; a source that cannot be read gets no note (the front
// then reads it and reports why). Any thread: each call reads on its own.
std::vector<avs::SourceNote> ReadSourceNotes(const std::vector<std::string>& sources);

// Writes the notes on `sources` to `notes_path`: a note of `read_before`
// serves while its file is unchanged, any other source is read now. False
// with a reason when the notes cannot be written; the front then reads
// every source itself, so a job never fails for it.
bool WriteFrontSourceNotes(const std::vector<std::string>& sources, const std::string& notes_path,
                           std::string* error,
                           const std::vector<avs::SourceNote>& read_before = {});

}  // namespace qs
