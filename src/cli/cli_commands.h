// The commands of qova-strandel-cli. main.cpp parses the options, loads the
// settings and calls one of these; each command lives in its own file.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_options.h"
#include "presets/settings_file.h"
#include "shared/program_files.h"

namespace qs::cli {

// Exit statuses of the program.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

struct CliContext {
  CliOptions options;
  Settings settings;
  std::string settings_path;  // the file the settings were read from
  ProgramFiles files;         // the encoder front, the profiles, the settings' place
  std::ostream& out;
  std::ostream& err;
};

// Prints "qova-strandel-cli: <message>" on the error stream.
void PrintError(CliContext& context, std::string_view message);

// A usage problem: the message plus a hint to use --help; returns kExitUsage.
int UsageError(std::ostream& err, std::string_view message);

// cli_settings.cpp
int RunListPresets(CliContext& context);
int RunWriteSettings(CliContext& context);
// Adds the FILE arguments to the settings' file list the way the file list
// adds files: paths made absolute, new paths appended checked, paths already
// listed skipped.
void ApplyFileArguments(const std::vector<std::string>& files, Settings& settings);

// cli_info.cpp
int RunInfo(CliContext& context);

// cli_reencode.cpp
int RunListCompressors(CliContext& context);
int RunListWmvProfiles(CliContext& context);

// cli_run.cpp: converts the FILE arguments (--preset, --filter, --output-dir,
// --merge, --dry-run, --on-completion).
int RunConversion(CliContext& context);

}  // namespace qs::cli
