// Notes on sources: any text reads without a crash, and the notes read from
// it write out and read back unchanged.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "avs/source_notes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto notes =
      qs::avs::ParseSourceNotes(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string text = qs::avs::SourceNotesText(notes);
  if (qs::avs::SourceNotesText(qs::avs::ParseSourceNotes(text)) != text) std::abort();
  return 0;
}
