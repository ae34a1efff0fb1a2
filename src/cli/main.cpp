// qova-strandel-cli: the converter's core without a window, for scripts and
// servers.
#include <signal.h>

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli_commands.h"
#include "cli/cli_filter_option.h"
#include "mediainfo/media_probe.h"
#include "shared/program_environment.h"
#include "shared/program_files.h"

namespace qs::cli {
namespace {

// The command a run performs. Run options (--preset, --filter, ...) belong to
// converting; the other commands reject them rather than ignore them.
struct Command {
  const char* option;
  bool chosen;
  bool allows_files;
  bool needs_files;
  int (*run)(CliContext&);
};

const char* FirstRunOption(const CliOptions& o) {
  if (o.preset) return "--preset";
  if (!o.filters.empty()) return "--filter";
  if (o.output_dir) return "--output-dir";
  if (o.merge) return "--merge";
  if (o.dry_run) return "--dry-run";
  if (o.on_completion) return "--on-completion";
  if (o.shard) return "--shard";
  if (o.skip_done) return "--skip-done";
  if (o.claim_dir) return "--claim-dir";
  if (o.report) return "--report";
  return nullptr;
}

int Main(const std::vector<std::string>& args) {
  ProgramEnvironment::Current();  // read once, before anything else
  CliOptions options;
  std::string error;
  if (!ParseCliOptions(args, options, error)) return UsageError(std::cerr, error);
  if (options.help) {
    std::cout << CliUsage();
    return kExitOk;
  }
  // Bad --filter specs are usage errors whatever the command.
  if (std::string filter_error = ValidateFilterSpecs(options.filters); !filter_error.empty())
    return UsageError(std::cerr, filter_error);

  const Command commands[] = {
      {"--list-presets", options.list_presets, false, false, RunListPresets},
      {"--list-compressors", options.list_compressors, false, false, RunListCompressors},
      {"--list-wmv-profiles", options.list_wmv_profiles, false, false, RunListWmvProfiles},
      {"--info", options.info, true, true, RunInfo},
      {"--write-settings", options.write_settings_path.has_value(), true, false, RunWriteSettings},
  };
  const Command* command = nullptr;
  for (const Command& candidate : commands) {
    if (!candidate.chosen) continue;
    if (command)
      return UsageError(std::cerr, std::string(command->option) + " and " + candidate.option +
                                       " cannot be used together");
    command = &candidate;
  }
  if (command) {
    if (const char* run_option = FirstRunOption(options))
      return UsageError(std::cerr,
                        std::string(run_option) + " cannot be used with " + command->option);
    if (!command->allows_files && !options.files.empty())
      return UsageError(std::cerr, "unexpected FILE argument '" + options.files.front() +
                                       "' with " + command->option);
    if (command->needs_files && options.files.empty())
      return UsageError(std::cerr, std::string(command->option) + " needs at least one FILE");
  } else if (options.files.empty()) {
    return UsageError(std::cerr, "no FILE to convert");
  }

  CliContext context{std::move(options),   Settings{}, {},
                     LocateProgramFiles(), std::cout,  std::cerr};
  // The settings the window uses too (made from the starting settings on an
  // installed program's first start); a missing file there means empty
  // settings, but a file named with --settings must be readable.
  if (!context.options.settings_path) PrepareUserFiles(context.files);
  context.settings_path = context.options.settings_path.value_or(context.files.settings_path);
  std::string settings_error;
  if (!LoadSettings(context.settings_path, context.settings, &settings_error) &&
      context.options.settings_path) {
    PrintError(context, "cannot read settings: " + settings_error);
    return kExitFailure;
  }
  if (command) return command->run(context);
  // The media libraries' complaints about damaged inputs would mix with the
  // state lines; a file that cannot be analysed still shows in its state.
  QuietMediaLibraryLog();
  return RunConversion(context);
}

}  // namespace

}  // namespace qs::cli

int main(int argc, char** argv) {
  // A closed standard output must not kill the program in the middle of a
  // run: writes then fail, and the run stops the way a signal stops it.
  signal(SIGPIPE, SIG_IGN);
  try {
    return qs::cli::Main(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& e) {
    std::cerr << qs::cli::kProgramName << ": " << e.what() << '\n';
    return qs::cli::kExitFailure;
  }
}
