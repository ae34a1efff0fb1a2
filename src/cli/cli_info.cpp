#include "cli/cli_commands.h"

namespace qs::cli {

// Media analysis is not wired to the command line yet.
int RunInfo(CliContext& context) { return NotAvailableYet(context, "--info"); }

}  // namespace qs::cli
