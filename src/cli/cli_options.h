// Command-line options of qova-strandel-cli, parsed in one place.
//
// Every option is described once in the option table of cli_options.cpp,
// which also produces the --help text. To add an option: add a field here, a
// row to the table, and its handling in the command that uses it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qs::cli {

inline constexpr const char* kProgramName = "qova-strandel-cli";

struct CliOptions {
  bool help = false;
  std::optional<std::string> settings_path;        // --settings PATH
  std::optional<std::string> write_settings_path;  // --write-settings PATH
  bool list_presets = false;                       // --list-presets
  bool list_compressors = false;                   // --list-compressors
  bool list_wmv_profiles = false;                  // --list-wmv-profiles
  bool info = false;                               // --info: FILE... are analysed
  std::vector<std::string> filters;                // --filter SPEC, raw, in order
  std::optional<std::string> preset;               // --preset NAME
  std::optional<std::string> output_dir;           // --output-dir DIR
  bool merge = false;                              // --merge
  bool dry_run = false;                            // --dry-run
  int jobs = 1;                                    // --jobs N: conversions at once
  // --on-completion: one of kCompletionWords; unset when not given.
  std::optional<std::string> on_completion;
  // --stall-timeout: seconds without a sign of life before a run is stopped
  // as stalled; 0 never stops one. Unset: the engine's default.
  std::optional<int> stall_timeout_seconds;
  // A batch split over many processes (a scheduler's tasks):
  std::optional<std::string> shard;      // --shard I/N, auto or auto/N (checked)
  bool skip_done = false;                // --skip-done
  std::optional<std::string> claim_dir;  // --claim-dir DIR
  int claim_stale_seconds = 300;         // --claim-stale SECONDS
  std::optional<std::string> report;     // --report FILE
  std::vector<std::string> files;        // positional FILE arguments
};

// The shortest and longest time --claim-stale takes, in seconds.
inline constexpr int kMinClaimStaleSeconds = 2;
inline constexpr int kMaxClaimStaleSeconds = 7 * 86400;

// The most conversions --jobs may ask for at once.
inline constexpr int kMaxJobs = 64;

// The words --on-completion accepts.
inline constexpr const char* kCompletionWords[] = {"nothing",  "message", "exit",
                                                   "shutdown", "standby", "hibernate"};

// Parses `args` (without the program name). Accepts "--opt VALUE" and
// "--opt=VALUE"; "--" ends the options, everything after it is a FILE. On a
// usage error returns false with one line naming the problem in `error`.
bool ParseCliOptions(const std::vector<std::string>& args, CliOptions& options, std::string& error);

// The full --help text.
std::string CliUsage();

}  // namespace qs::cli
