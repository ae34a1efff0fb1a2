// settings.xml reader: any text is read without a crash, and what the writer
// makes of the result reads back to the same text.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "presets/settings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qs::Settings first;
  qs::ReadSettingsText(std::string_view(reinterpret_cast<const char*>(data), size), first);
  const std::string written = qs::SettingsToText(first);
  qs::Settings second;
  qs::ReadSettingsText(written, second);
  if (qs::SettingsToText(second) != written) std::abort();
  return 0;
}
