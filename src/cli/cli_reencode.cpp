// --list-compressors and --list-wmv-profiles: the lists the re-encoding
// component works with, so that scripts can pick names for AVI and WMV presets.
#include <ostream>

#include "cli/cli_commands.h"
#include "reencoder/compressor_catalog.h"
#include "reencoder/wmv_profile_scan.h"

namespace qs::cli {

int RunListCompressors(CliContext& context) {
  const auto catalog = reencoder::CompressorCatalog::FromFfmpeg();
  for (const auto& entry : catalog->Entries(reencoder::CompressorKind::kVideo)) {
    context.out << "video\t" << entry.name << '\n';
  }
  for (const auto& entry : catalog->Entries(reencoder::CompressorKind::kAudio)) {
    context.out << "audio\t" << entry.name << '\n';
  }
  return kExitOk;
}

int RunListWmvProfiles(CliContext& context) {
  for (const auto& name : reencoder::ScanWmvProfiles(context.files.data_folder + "wmv_profiles")) {
    context.out << name << '\n';
  }
  return kExitOk;
}

}  // namespace qs::cli
