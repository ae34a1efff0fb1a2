#include "engine/front_source_notes.h"

#include "avs/source_probe.h"
#include "shared/atomic_file.h"

namespace qs {
namespace {

// The note on `source` as it is now; none when it cannot be read.
std::optional<avs::SourceNote> ReadNote(const std::string& source) {
  avs::SourceNote note;
  note.path = source;
  // The identity before the reading: a file that changes meanwhile no
  // longer fits its note, and the front reads it again.
  const auto identity = avs::SourceIdentity::Of(source);
  std::string why;
  if (!identity || !avs::ProbeSource(source, note.info, why)) return std::nullopt;
  note.identity = *identity;
  return note;
}

}  // namespace

std::vector<avs::SourceNote> ReadSourceNotes(const std::vector<std::string>& sources) {
  std::vector<avs::SourceNote> notes;
  for (const std::string& source : sources) {
    if (auto note = ReadNote(source)) notes.push_back(std::move(*note));
  }
  return notes;
}

bool WriteFrontSourceNotes(const std::vector<std::string>& sources, const std::string& notes_path,
                           std::string* error, const std::vector<avs::SourceNote>& read_before) {
  std::vector<avs::SourceNote> notes;
  for (const std::string& source : sources) {
    if (const avs::SourceNote* known = avs::FindSourceNote(read_before, source)) {
      notes.push_back(*known);
      notes.back().path = source;
    } else if (auto note = ReadNote(source)) {
      notes.push_back(std::move(*note));
    }
  }
  return WriteRunFile(notes_path, avs::SourceNotesText(notes), error);
}

}  // namespace qs
