#include "cli/cli_commands.h"

namespace qs::cli {

// Converting from the command line is not wired up yet; name the first
// conversion option the user gave so the message points at it.
int RunConversion(CliContext& context) {
  const CliOptions& o = context.options;
  std::string_view option = "converting FILE arguments";
  if (o.dry_run) option = "--dry-run";
  else if (!o.filters.empty()) option = "--filter";
  else if (o.preset) option = "--preset";
  else if (o.output_dir) option = "--output-dir";
  else if (o.merge) option = "--merge";
  else if (o.on_completion) option = "--on-completion";
  return NotAvailableYet(context, option);
}

}  // namespace qs::cli
