#include "engine/front_source_notes.h"

#include "avs/source_notes.h"
#include "avs/source_probe.h"
#include "shared/atomic_file.h"

namespace qs {

bool WriteFrontSourceNotes(const std::vector<std::string>& sources, const std::string& notes_path,
                           std::string* error) {
  std::vector<avs::SourceNote> notes;
  for (const std::string& source : sources) {
    avs::SourceNote note;
    note.path = source;
    // The identity before the reading: a file that changes meanwhile no
    // longer fits its note, and the front reads it again.
    const auto identity = avs::SourceIdentity::Of(source);
    std::string why;
    if (!identity || !avs::ProbeSource(source, note.info, why)) continue;
    note.identity = *identity;
    notes.push_back(std::move(note));
  }
  return WriteRunFile(notes_path, avs::SourceNotesText(notes), error);
}

}  // namespace qs
