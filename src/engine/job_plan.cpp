/*
 * Turns the file list, a preset and the queue options into the jobs a Start makes, and each of
 * those jobs into a JobPlan: its frame count, its script lines, and either an encoder command line
 * or re-encoding settings. PlanJobs runs once over the whole list and claims every target in job
 * order through TargetClaims. PlanJob is then called for each job with the same merge flag and
 * merge_sources that PlanJobs produced. DescribeJobPlan turns a finished plan into text. Nothing
 * here writes a file or starts a program.
 */
#include "engine/job_plan.h"

#include "engine/target_claims.h"
#include "engine/target_name.h"
#include "filters/avs_script.h"
#include "shared/number_format.h"
#include "shared/text.h"

namespace qs {
namespace {

// What the script builder needs for `job`: its entry's file, and the files
// of the merge sources.
AvsScriptJob ScriptJob(const FileList& list, const cl_job& job, const cl_File& file,
                       const std::vector<std::string>& merge_sources,
                       const std::string& program_folder) {
  AvsScriptJob script_job;
  script_job.preset = job.preset.get();
  script_job.file = &file;
  script_job.source_file = job.source_file;
  script_job.program_folder = program_folder;
  for (const std::string& source : merge_sources) {
    // A merge source that is no longer in the list is skipped, so the script joins only the
    // entries still found.
    if (const FileListEntry* e = list.FindEntry(source, 1)) {
      script_job.merge_sources.push_back(e->file.get());
    }
  }
  return script_job;
}

}  // namespace

std::vector<PlannedJob> PlanJobs(const FileList& list, const PresetPtr& preset,
                                 const QueueOptions& options,
                                 std::vector<std::string>* merge_sources,
                                 const EarlierOutputTest& earlier_output) {
  std::vector<PlannedJob> planned;
  std::vector<std::string> own_merge_sources;
  // With a null pointer the caller does not want the merge sources, so a local vector receives
  // them and the rest of the function writes through one pointer.
  if (!merge_sources) merge_sources = &own_merge_sources;
  // Cleared before the preset check, so a call without a preset also leaves the caller's merge
  // sources empty.
  merge_sources->clear();
  if (!preset) return planned;
  std::vector<std::string> sources;
  std::vector<const FileListEntry*> existing;
  // `sources` gets every listed source, existing or not, so no target may take the name of any of
  // them; `existing` gets only the entries whose file is there.
  for (std::size_t row = 0; row < list.size(); ++row) {
    const FileListEntry& entry = list.At(row);
    sources.push_back(entry.source);
    if (SourceFileExists(entry.source)) existing.push_back(&entry);
  }
  if (options.merge) {
    for (const FileListEntry* entry : existing) merge_sources->push_back(entry->source);
  }
  // A merge is one job, named after its first source that exists.
  if (options.merge && existing.size() > 1) existing.resize(1);

  // Checked once for the whole Start: each job then gets the same kNoOutputFolder error and no
  // target.
  const bool folder_missing = !options.same_folder && options.output_dir.empty();
  const TargetFolderChoice folder{options.same_folder, options.output_dir};
  TargetClaims claims(sources);
  for (const FileListEntry* entry : existing) {
    cl_job job{entry->source, "", preset, ""};
    if (folder_missing) {
      job.target_error = kNoOutputFolder;
    } else {
      std::function<bool(const std::string&)> own;
      if (earlier_output) {
        // The lambda refers to this iteration's `job` and is used only inside Claim below, while
        // `job` is still alive. With no earlier_output test, `own` stays empty and Claim passes
        // over every numbered name a file holds.
        own = [&](const std::string& candidate) {
          return earlier_output(job, candidate, *merge_sources);
        };
      }
      job.target_file = claims.Claim(MakeTargetFileName(entry->source, *preset, folder), own);
      // An empty result from Claim means no name could be given, so the job carries an error
      // instead of a target.
      if (job.target_file.empty()) job.target_error = "no free name for the output file";
    }
    // The job is paired with its entry's id so the entry's "Target File" can be filled.
    planned.push_back({std::move(job), entry->id});
  }
  return planned;
}

bool MergeLeavesOutEdits(const FileList& list, const std::vector<std::string>& merge_sources) {
  // Fewer than two sources are not a join, so nothing of an edit is left out.
  if (merge_sources.size() < 2) return false;
  for (const std::string& source : merge_sources) {
    const FileListEntry* entry = list.FindEntry(source, 1);
    if (entry && entry->file->edit) return true;
  }
  return false;
}

std::int64_t TotalFrames(const FileList& list, const cl_File& file, bool merge) {
  if (merge) {
    // Every entry counts, also those without a job.
    std::int64_t sum = 0;
    // Each row counts, even rows that have no job. A count that does not parse adds nothing, and a
    // fractional count is rounded with RoundHalfEven.
    for (std::size_t row = 0; row < list.size(); ++row) {
      const auto count = ParseDecimal(Trim(list.At(row).file->info.video.frame_count));
      if (count) sum += RoundHalfEven(*count);
    }
    return sum;
  }
  // Both ends of the edit are included: frames 10 to 19 give 10 frames.
  if (file.edit) return file.edit->end_frame - file.edit->begin_frame + 1;
  return Int64Or(file.info.video.frame_count, 0);
}

JobPlan PlanJob(const FileList& list, const cl_job& job, bool merge,
                const std::vector<std::string>& merge_sources, const JobPaths& paths,
                const reencoder::CompressorCatalog& catalog) {
  JobPlan plan;
  plan.job = job;
  const FileListEntry* entry = list.FindEntry(job.source_file, 1);
  if (!entry || !job.preset) {
    plan.entry_missing = true;
    return plan;
  }
  const cl_File& file = *entry->file;
  // Set before any error return below, so a plan that cannot start still reports its frame count.
  plan.total_frames = TotalFrames(list, file, merge);
  if (!job.target_error.empty()) {
    plan.error = job.target_error;
    return plan;
  }
  // Checks run in a fixed order and the first failure ends the plan: a target error, then an
  // unknown output format, then a script that cannot be built.
  const OutputFormat* format = FindOutputFormat(job.preset->format);
  if (!format) {
    plan.error = "unknown output format " + std::to_string(static_cast<int>(job.preset->format));
    return plan;
  }
  plan.converted_by = format->converted_by;
  // A merge opens every merged source; any other job opens only its own source.
  plan.script_sources = merge ? merge_sources : std::vector<std::string>{job.source_file};
  std::string error;
  if (!BuildAvsScriptLines(ScriptJob(list, job, file, merge_sources, paths.program_folder),
                           plan.script_lines, error)) {
    plan.error = "script: " + error;
    return plan;
  }
  // Only one of the two outputs is filled: `reencoding` for the re-encoding component, `command`
  // for the encoder program.
  if (plan.converted_by == ConvertedBy::kReencoder) {
    ReencodeJob rj;
    rj.preset = job.preset.get();
    rj.file = &file;
    rj.source_file = job.source_file;
    rj.target_file = job.target_file;
    rj.script_path = paths.script_path;
    rj.program_folder = paths.program_folder;
    plan.reencoding = PlanReencoding(rj, catalog);
  } else {
    plan.command = BuildEncoderCommandLine(*job.preset, job.target_file, paths.encoder_path,
                                           paths.script_path);
  }
  return plan;
}

std::vector<std::string> DescribeJobPlan(const JobPlan& plan) {
  // The source, target and "-- ds.avs" lines come first, even for a plan that ends in an error.
  std::vector<std::string> lines = {"source: " + plan.job.source_file,
                                    "target: " + plan.job.target_file, "-- ds.avs"};
  if (plan.entry_missing) {
    lines.push_back("error: the file is no longer in the list");
    return lines;
  }
  if (!plan.error.empty()) {
    lines.push_back("error: " + plan.error);
    return lines;
  }
  lines.insert(lines.end(), plan.script_lines.begin(), plan.script_lines.end());
  if (plan.converted_by == ConvertedBy::kReencoder) {
    lines.push_back("-- re-encoding settings");
    lines.insert(lines.end(), plan.reencoding.description.begin(),
                 plan.reencoding.description.end());
  } else {
    lines.push_back("-- command line");
    lines.push_back(plan.command.text);
  }
  return lines;
}

}  // namespace qs
