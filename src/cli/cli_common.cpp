/*
 * Writes error lines prefixed with the program name; usage errors add a --help hint and return the
 * usage status.
 */
#include <ostream>

#include "cli/cli_commands.h"

namespace qs::cli {

void PrintError(CliContext& context, std::string_view message) {
  context.err << kProgramName << ": " << message << '\n';
}

int UsageError(std::ostream& err, std::string_view message) {
  err << kProgramName << ": " << message << " (see " << kProgramName << " --help)\n";
  return kExitUsage;
}

}  // namespace qs::cli
