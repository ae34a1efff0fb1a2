/*
 * Parses the command-line arguments into CliOptions from one static option table, and renders the
 * --help text from the same table. Each row pairs an option name, the help name of its value
 * (empty for a switch) and an Apply callback that checks the value and stores it. ParseCliOptions
 * finds the row by name, gets the value inline or from the next argument, and calls the callback.
 * CliUsage walks the rows in the same order, so the help lists the options exactly as the table
 * does, and a new row appears in both at once.
 */
#include "cli/cli_options.h"

#include <algorithm>
#include <functional>
#include <string_view>

#include "engine/job_share.h"
#include "shared/text.h"

namespace qs::cli {
namespace {

// Stores an option in CliOptions; returns an error text, or empty when the
// value is good.
using Apply = std::function<std::string(CliOptions&, const std::string&)>;

// One row of the option table; a row with an empty value is a switch, and ParseCliOptions refuses
// a value given to it as --name=VALUE.
struct OptionSpec {
  std::string_view name;   // without the leading "--"
  std::string_view value;  // name of the value in the help text; empty for a switch
  std::string_view help;
  Apply apply;
};

// Builds the callback of a switch from a pointer to a bool member; giving the switch again keeps
// it true, and nothing sets it back to false.
Apply Flag(bool CliOptions::*flag) {
  return [flag](CliOptions& o, const std::string&) {
    o.*flag = true;
    return std::string();
  };
}

// Builds the callback of an option that takes any text, empty included; a repeated option replaces
// the earlier value, so the last one on the line wins.
Apply Text(std::optional<std::string> CliOptions::*field) {
  return [field](CliOptions& o, const std::string& v) {
    o.*field = v;
    return std::string();
  };
}

// Built once, on first use, and read by both ParseCliOptions and CliUsage; the row order is the
// order of the help text.
const std::vector<OptionSpec>& OptionTable() {
  static const std::vector<OptionSpec> table = {
      {"help", "", "show this help and exit", Flag(&CliOptions::help)},
      {"settings", "PATH",
       "read presets, file list and options from PATH (default: settings.xml beside the "
       "programs in a build or portable copy, else ~/.config/qova-strandel/settings.xml)",
       Text(&CliOptions::settings_path)},
      {"write-settings", "PATH",
       "write the settings, with the FILE arguments added to the file list, to PATH",
       Text(&CliOptions::write_settings_path)},
      {"list-presets", "", "print the preset names in preset-list order, one per line",
       Flag(&CliOptions::list_presets)},
      {"list-compressors", "", "print the video and audio compressors usable for AVI output",
       Flag(&CliOptions::list_compressors)},
      {"list-wmv-profiles", "", "print the internal Windows Media profile names",
       Flag(&CliOptions::list_wmv_profiles)},
      {"info", "", "analyse the FILE arguments and print their properties",
       Flag(&CliOptions::info)},
      {"filter", "SPEC", "apply a modification to every FILE (repeatable, applied in order)",
       [](CliOptions& o, const std::string& v) {
         // Specs are kept raw and in order; they are parsed only later against each file, so the
         // option parser reports no bad spec.
         o.filters.push_back(v);
         return std::string();
       }},
      {"preset", "NAME", "convert with the preset named NAME (exact, case-sensitive)",
       Text(&CliOptions::preset)},
      {"output-dir", "DIR",
       "write the output files to DIR instead of next to the sources (a relative DIR is "
       "taken from the current folder)",
       [](CliOptions& o, const std::string& v) {
         // An empty folder would put the outputs at the top of the file system.
         if (v.empty()) return std::string("--output-dir needs a folder, not an empty text");
         o.output_dir = v;
         return std::string();
       }},
      {"merge", "", "merge all FILE arguments into one output file", Flag(&CliOptions::merge)},
      {"dry-run", "", "print what would be run for each job without converting",
       Flag(&CliOptions::dry_run)},
      {"jobs", "N",
       "convert up to N files at once, N from 1 to 64 (default 1: one after another); a merge "
       "stays one job",
       [](CliOptions& o, const std::string& v) {
         // ParseInt32 yields nothing for a text that is not a number, which gets the same message
         // as an out-of-range value; --jobs 0 and --jobs 65 both fail.
         const std::optional<std::int32_t> n = ParseInt32(v);
         if (!n || *n < 1 || *n > kMaxJobs) {
           return "--jobs: '" + v + "' is not a number from 1 to " + std::to_string(kMaxJobs);
         }
         o.jobs = *n;
         return std::string();
       }},
      {"on-completion", "ACTION",
       "what to do when the queue is done: nothing, message, exit, shutdown, standby or "
       "hibernate",
       [](CliOptions& o, const std::string& v) {
         // The action must match one of kCompletionWords exactly, so 'Exit' or 'exit ' is refused.
         auto words = std::begin(kCompletionWords);
         auto end = std::end(kCompletionWords);
         if (std::find_if(words, end, [&](const char* w) { return v == w; }) == end)
           return "--on-completion: unknown action '" + v +
                  "' (expected nothing, message, exit, shutdown, standby or hibernate)";
         o.on_completion = v;
         return std::string();
       }},
      {"stall-timeout", "SECONDS",
       "stop a conversion that shows no progress for SECONDS and go on with the next "
       "(default 300; 0 never stops one)",
       [](CliOptions& o, const std::string& v) {
         // Kept below a day so that the milliseconds fit an int.
         const std::optional<std::int32_t> seconds = ParseInt32(v);
         if (!seconds || *seconds < 0 || *seconds > 86400)
           return "--stall-timeout: '" + v + "' is not a number of seconds from 0 to 86400";
         o.stall_timeout_seconds = *seconds;
         return std::string();
       }},
      {"shard", "I/N",
       "convert only share I (from 0) of N of the jobs: job k belongs to share k mod N of the "
       "whole list's plan; 'auto' takes the share from a Slurm array task's variables, "
       "'auto/N' from Kubernetes' JOB_COMPLETION_INDEX",
       [](CliOptions& o, const std::string& v) {
         std::string error;
         // Only the form of the text is checked here and the raw text is stored; which share it
         // names, for 'auto' from the scheduler's variables, is worked out when the run starts.
         if (!ParseShareRequest(v, error)) return error;
         o.shard = v;
         return std::string();
       }},
      {"skip-done", "",
       "leave out jobs whose target exists and passes the output check against its source "
       "(streams, length); they count as complete",
       Flag(&CliOptions::skip_done)},
      {"claim-dir", "DIR",
       "take jobs one by one through claims in DIR, a folder shared by every process of the "
       "batch (NFS too): each takes the next job nobody holds; use a new folder for each batch",
       [](CliOptions& o, const std::string& v) {
         if (v.empty()) return std::string("--claim-dir needs a folder, not an empty text");
         o.claim_dir = v;
         return std::string();
       }},
      {"claim-stale", "SECONDS",
       "take over a claim whose process has not refreshed it for SECONDS (default 300; claims "
       "are refreshed every tenth of that)",
       [](CliOptions& o, const std::string& v) {
         const std::optional<std::int32_t> seconds = ParseInt32(v);
         // The allowed range is kMinClaimStaleSeconds to kMaxClaimStaleSeconds, that is 2 to
         // 604800 seconds (one week).
         if (!seconds || *seconds < kMinClaimStaleSeconds || *seconds > kMaxClaimStaleSeconds)
           return "--claim-stale: '" + v + "' is not a number of seconds from " +
                  std::to_string(kMinClaimStaleSeconds) + " to " +
                  std::to_string(kMaxClaimStaleSeconds);
         o.claim_stale_seconds = *seconds;
         return std::string();
       }},
      {"report", "FILE",
       "append one JSON line per job to FILE as each job ends (source, target, status, "
       "reason, seconds, sizes, share, node)",
       [](CliOptions& o, const std::string& v) {
         if (v.empty()) return std::string("--report needs a file name, not an empty text");
         o.report = v;
         return std::string();
       }},
  };
  return table;
}

}  // namespace

// Walks the arguments once, left to right; options and FILEs may be mixed, and a repeated option
// is applied each time it appears. At the first error it stops and returns false, leaving in
// `options` whatever the earlier arguments stored.
bool ParseCliOptions(const std::vector<std::string>& args, CliOptions& options,
                     std::string& error) {
  const auto& table = OptionTable();
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An empty argument, a lone '-', anything after '--' and any argument not starting with '-'
    // are FILEs.
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      // "-" alone is a file name like any other.
      options.files.push_back(arg);
      continue;
    }
    // Only the first '--' ends the options; a later '--' is taken as a FILE by the check above.
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    // Short options are not supported: '-h' is an unknown option.
    if (arg[1] != '-') {
      error = "unknown option '" + arg + "'";
      return false;
    }
    std::string_view body = std::string_view(arg).substr(2);
    std::optional<std::string> inline_value;
    // The split is at the first '=', so '--filter=blur:level=3' gives the name 'filter' and the
    // value 'blur:level=3'; '--jobs=' gives an empty value, which the callback then judges.
    if (auto eq = body.find('='); eq != std::string_view::npos) {
      inline_value = std::string(body.substr(eq + 1));
      body = body.substr(0, eq);
    }
    // Names are matched exactly against the table, with no abbreviations: '--pre' is unknown.
    auto spec = std::find_if(table.begin(), table.end(),
                             [&](const OptionSpec& s) { return s.name == body; });
    if (spec == table.end()) {
      error = "unknown option '--" + std::string(body) + "'";
      return false;
    }
    std::string value;
    if (spec->value.empty()) {
      if (inline_value) {
        error = "--" + std::string(spec->name) + " takes no value";
        return false;
      }
    } else if (inline_value) {
      value = *inline_value;
    } else if (i + 1 < args.size()) {
      // The next argument is the value whatever it looks like: in '--preset --merge' the preset is
      // named '--merge', and --merge is not set.
      value = args[++i];
    } else {
      error = "--" + std::string(spec->name) + " needs a value (" + std::string(spec->value) + ")";
      return false;
    }
    // The callback both checks and stores, so a value it refuses leaves its field as it was.
    if (std::string problem = spec->apply(options, value); !problem.empty()) {
      error = problem;
      return false;
    }
  }
  return true;
}

// Builds the help text: the usage line, then one line per table row with the help texts aligned in
// one column, then the notes on values, state lines and exit status.
std::string CliUsage() {
  std::string text;
  text += "Usage: ";
  text += kProgramName;
  text += " [OPTION]... [--] [FILE]...\n";
  text +=
      "Batch video converter, headless. Converts every FILE with the chosen preset;\n"
      "the other commands below inspect or rewrite the settings instead.\n\nOptions:\n";
  std::vector<std::string> heads;
  std::size_t width = 0;
  // First pass: builds each row's head and measures the widest; heads[i] belongs to table[i],
  // since both passes go over the same table in order.
  for (const OptionSpec& spec : OptionTable()) {
    std::string head = "  --" + std::string(spec.name);
    if (!spec.value.empty()) head += " " + std::string(spec.value);
    width = std::max(width, head.size());
    heads.push_back(std::move(head));
  }
  const auto& table = OptionTable();
  for (std::size_t i = 0; i < table.size(); ++i) {
    text += heads[i];
    // Pads each head to the widest plus two spaces: with a widest head of 25 characters, a head of
    // 10 gets 17 spaces, and every help text starts in column 28.
    text.append(width + 2 - heads[i].size(), ' ');
    text += table[i].help;
    text += '\n';
  }
  text +=
      "\nAn option's value may also be given as --option=VALUE. \"--\" ends the options.\n"
      "While converting, each state change is printed as STATE<TAB>SOURCE on one line; a\n"
      "backslash, tab, line break or other control character in either is written as an\n"
      "escape (\\\\, \\t, \\n, \\r, \\xHH).\n"
      "An output replaces an older file at its name only once it is whole.\n"
      "With --shard, --skip-done, --claim-dir or --report the run is a part of a batch:\n"
      "every FILE is planned as one run would plan it, and the exit status is 1 when a\n"
      "job of this run failed or was cancelled, or a FILE was not found.\n"
      "Exit status: 0 on success, 1 on failure, 2 on a usage error; a run ended by a\n"
      "signal exits with 128 + its number (130 Ctrl+C, 143 SIGTERM, 129 SIGHUP, 141 when\n"
      "standard output was closed).\n";
  return text;
}

}  // namespace qs::cli
