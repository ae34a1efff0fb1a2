// Converting from the command line: the options are checked, the FILE
// arguments go through the file list, and the list is converted
// (cli_convert.cpp) or its plans are shown (a dry run). Every state change is
// printed as "<state>\t<source>"; a terminal also gets a live progress line.
#include "cli/cli_run.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli_batch.h"
#include "cli/cli_commands.h"
#include "cli/cli_convert.h"
#include "cli/cli_filter_option.h"
#include "cli/cli_state_printer.h"
#include "engine/completion.h"
#include "engine/finished_output.h"
#include "engine/job_plan.h"
#include "engine/job_share.h"
#include "engine/target_name.h"
#include "filelist/media_analyser.h"
#include "reencoder/compressor_catalog.h"

namespace qs::cli {

std::string FormatClock(double seconds) {
  const long long total = seconds > 0 ? static_cast<long long>(seconds) : 0;
  const long long h = total / 3600, m = (total / 60) % 60, s = total % 60;
  char text[32];
  if (h > 0) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", h, m, s);
  } else {
    std::snprintf(text, sizeof text, "%02lld:%02lld", m, s);
  }
  return text;
}

std::string ProgressLine(const QueueProgress& progress, double elapsed_seconds, bool at_once) {
  const bool have_total = progress.total_frames > 0;
  const std::int64_t percent = progress.percent;
  std::ostringstream line;
  line << '[' << progress.job_number << '/' << progress.job_count << "]  ";
  if (at_once) line << progress.jobs_running << " running  ";
  if (have_total) {
    line << percent << '%';
  } else {
    line << "frame " << progress.current_frame;
  }
  if (progress.frames_per_second) line << "  " << RateText(*progress.frames_per_second);
  line << "  elapsed " << FormatClock(elapsed_seconds);
  if (have_total && percent > 0 && percent < 100 && !at_once) {
    line << "  left "
         << FormatClock(elapsed_seconds * static_cast<double>(100 - percent) /
                        static_cast<double>(percent));
  }
  return line.str();
}

int ExitStatusForSignal(int signal_number) {
  return 128 + signal_number;
}

std::string EscapeLineText(std::string_view text) {
  std::string line;
  line.reserve(text.size());
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    switch (ch) {
      case '\\':
        line += "\\\\";
        break;
      case '\t':
        line += "\\t";
        break;
      case '\n':
        line += "\\n";
        break;
      case '\r':
        line += "\\r";
        break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          static const char kHex[] = "0123456789abcdef";
          line += "\\x";
          line += kHex[byte >> 4];
          line += kHex[byte & 0xf];
        } else {
          line += ch;
        }
    }
  }
  return line;
}

namespace {

std::string PresetNames(const PresetList& presets) {
  std::string names;
  for (const PresetPtr& p : presets) {
    if (!names.empty()) names += ", ";
    names += "'" + p->name + "'";
  }
  return names.empty() ? "(none)" : names;
}

int DryRun(CliContext& context, const FileList& list, const PresetPtr& preset,
           const QueueOptions& options, const std::optional<JobShare>& share) {
  const CliOptions& o = context.options;
  const bool batch = share || o.skip_done;
  std::vector<std::string> merge_sources;
  const auto planned =
      PlanJobs(list, preset, options, &merge_sources,
               batch ? EarlierOutputTest(BatchOwnsNumberedNames) : EarlierOutputTest());
  if (planned.empty()) {
    PrintError(context, "nothing to convert: no FILE exists");
    return kExitFailure;
  }
  if (MergeLeavesOutEdits(list, merge_sources)) PrintError(context, kMergeLeavesOutEdits);
  const auto catalog = reencoder::CompressorCatalog::FromFfmpeg();
  const JobPaths paths = EngineSettings::ForProgramFolder(context.files.data_folder).Paths();
  int status = kExitOk;
  for (std::size_t index = 0; index < planned.size(); ++index) {
    const PlannedJob& p = planned[index];
    // A share shows its own jobs, numbered as in the whole plan.
    if (share && !share->Holds(index)) continue;
    context.out << "== job " << index + 1 << '\n';
    if (o.skip_done && FinishedOutputProblem(list, p.job, options.merge, merge_sources).empty()) {
      context.out << "source: " << p.job.source_file << '\n'
                  << "target: " << p.job.target_file << '\n'
                  << "finished already: left out\n";
      continue;
    }
    const JobPlan plan = PlanJob(list, p.job, options.merge, merge_sources, paths, *catalog);
    if (!plan.ready()) status = kExitFailure;
    for (const std::string& line : DescribeJobPlan(plan)) context.out << line << '\n';
  }
  context.out.flush();
  return status;
}

// The preset the run converts with: --preset, or the settings' own choice.
PresetPtr ChosenPreset(const CliContext& context, std::string& problem) {
  const CliOptions& o = context.options;
  const std::string name = o.preset.value_or(context.settings.options.preset.value_or(""));
  PresetPtr preset = FindPresetByName(context.settings.presets, name);
  if (!preset) {
    problem = o.preset || context.settings.options.preset
                  ? "unknown preset '" + name + "'"
                  : std::string("no preset chosen (--preset NAME)");
    problem += "; presets: " + PresetNames(context.settings.presets);
  }
  return preset;
}

// Where the outputs go: the settings' choice, unless --output-dir is given.
QueueOptions RunQueueOptions(const CliContext& context) {
  const CliOptions& o = context.options;
  QueueOptions options;
  options.same_folder = context.settings.options.same_folder;
  options.output_dir =
      ResolveOutputFolder(context.settings.options.output_dir,
                          std::filesystem::path(context.settings_path).parent_path().string());
  if (o.output_dir) {
    options.same_folder = false;
    options.output_dir = ResolveOutputFolder(*o.output_dir, ".");
  }
  options.merge = o.merge;
  return options;
}

// Adds the FILE arguments, made absolute, to the list. A FILE the list took
// once already converts with the earlier one; it is named, not dropped
// without a word.
void ListFileArguments(const CliOptions& o, FileList& list, StatePrinter& printer,
                       BatchSettings& batch_settings) {
  std::vector<std::string> paths;
  for (const std::string& file : o.files) {
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(file, ec);
    paths.push_back(ec ? file : absolute.string());
    batch_settings.file_arguments.emplace(paths.back(), file);
  }
  // The files are analysed in parallel. Modifications need the analyses (an
  // edit ends at the file's last frame), and so does the dry run's list of
  // plans; a conversion waits only for each job's own file as the job
  // starts, so the first job does not wait for the whole list.
  std::vector<LeftOutFile> left_out;
  list.AddFilesToList(paths, EntryState::kReady, true, &left_out);
  if (o.dry_run) return;
  for (const LeftOutFile& same : left_out)
    printer.PrintLine(std::string(kSameFileSkipped) + same.same_as, same.path);
}

// The --filter options, applied to every listed file.
bool ApplyFilterOptions(const CliOptions& o, FileList& list, std::string& error) {
  for (std::size_t row = 0; row < list.size() && !o.filters.empty(); ++row) {
    std::string row_error;
    if (!ApplyFilterSpecs(o.filters, *list.At(row).file, row_error)) {
      error = std::move(row_error);
      return false;
    }
  }
  return true;
}

// Lists the FILEs and converts them (or, for a dry run, shows the plans).
int ConvertFileArguments(CliContext& context, const PresetPtr& preset, CompletionChoice completion,
                         const std::optional<JobShare>& share) {
  const CliOptions& o = context.options;
  const QueueOptions options = RunQueueOptions(context);
  FileList list(FfmpegAnalyser());
  StatePrinter printer(list, context.out, isatty(2));
  // A dry run prints its jobs only.
  if (!o.dry_run) list.AddObserver(&printer);
  BatchSettings batch_settings{share,    o.skip_done, o.claim_dir, o.claim_stale_seconds,
                               o.report, {}};
  ListFileArguments(o, list, printer, batch_settings);
  // A batch's outputs are checked against their sources' analyses.
  const bool batch_plan = share || o.skip_done || o.claim_dir;
  if (!o.filters.empty() || o.dry_run || batch_plan) list.WaitForAnalyses();
  if (std::string error; !ApplyFilterOptions(o, list, error)) {
    list.RemoveObserver(&printer);
    return UsageError(context.err, error);
  }
  std::unique_ptr<BatchRun> batch;
  if (!o.dry_run && (batch_plan || o.report)) {
    std::string error;
    batch = BatchRun::Make(std::move(batch_settings), list, error);
    if (!batch) {
      list.RemoveObserver(&printer);
      PrintError(context, error);
      return kExitFailure;
    }
  }
  int status = o.dry_run
                   ? DryRun(context, list, preset, options, share)
                   : Convert(context, list, printer, preset, options, completion, batch.get());
  list.RemoveObserver(&printer);
  return status;
}

}  // namespace

int RunConversion(CliContext& context) {
  const CliOptions& o = context.options;
  std::string problem;
  const PresetPtr preset = ChosenPreset(context, problem);
  if (!preset) return UsageError(context.err, problem);
  // The option parser took only known actions.
  const CompletionChoice completion = CompletionChoiceFromName(o.on_completion.value_or("nothing"))
                                          .value_or(CompletionChoice::kNothing);
  std::optional<JobShare> share;
  if (o.shard) {
    std::string error;
    const std::optional<ShareRequest> request = ParseShareRequest(*o.shard, error);
    if (request) share = ResolveShare(*request, SchedulerVariablesOfProgram(), error);
    if (!share) return UsageError(context.err, error);
  }
  if (o.dry_run && (o.claim_dir || o.report)) {
    return UsageError(context.err, std::string(o.claim_dir ? "--claim-dir" : "--report") +
                                       " cannot be used with --dry-run");
  }
  return ConvertFileArguments(context, preset, completion, share);
}

}  // namespace qs::cli
