#include "cli/cli_commands.h"

namespace qs::cli {

// The re-encoding component's lists are not wired to the command line yet.
int RunListCompressors(CliContext& context) {
  return NotAvailableYet(context, "--list-compressors");
}

int RunListWmvProfiles(CliContext& context) {
  return NotAvailableYet(context, "--list-wmv-profiles");
}

}  // namespace qs::cli
