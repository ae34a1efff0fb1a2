// Windows Media profile (.prx) reader: any bytes are read or refused with a
// reason.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "reencoder/wmv_profile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qs::reencoder::WmvProfile profile;
  std::string error;
  const bool ok = qs::reencoder::ParseWmvProfile(
      std::string_view(reinterpret_cast<const char*>(data), size), profile, error);
  if (!ok && error.empty()) std::abort();
  if (ok && !profile.has_audio && !profile.has_video) std::abort();
  return 0;
}
