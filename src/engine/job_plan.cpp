#include "engine/job_plan.h"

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
    if (const FileListEntry* e = list.FindEntry(source, 1)) {
      script_job.merge_sources.push_back(e->file.get());
    }
  }
  return script_job;
}

}  // namespace

std::vector<PlannedJob> PlanJobs(const FileList& list, const PresetPtr& preset,
                                 const QueueOptions& options,
                                 std::vector<std::string>* merge_sources) {
  std::vector<PlannedJob> planned;
  if (merge_sources) merge_sources->clear();
  if (!preset) return planned;
  const TargetFolderChoice folder{options.same_folder, options.output_dir};
  if (!options.merge) {
    for (std::size_t row = 0; row < list.size(); ++row) {
      const FileListEntry& entry = list.At(row);
      if (!SourceFileExists(entry.source)) continue;
      planned.push_back(
          {{entry.source, MakeTargetFileName(entry.source, *preset, folder), preset}, entry.id});
    }
    return planned;
  }
  if (list.empty()) return planned;
  if (merge_sources) {
    for (std::size_t row = 0; row < list.size(); ++row) {
      if (SourceFileExists(list.At(row).source)) merge_sources->push_back(list.At(row).source);
    }
  }
  // The first entry names the job whether or not its file exists.
  const FileListEntry& first = list.At(0);
  planned.push_back(
      {{first.source, MakeTargetFileName(first.source, *preset, folder), preset}, first.id});
  return planned;
}

std::int64_t TotalFrames(const FileList& list, const cl_File& file, bool merge) {
  if (merge) {
    // Every entry counts, also those without a job.
    std::int64_t sum = 0;
    for (std::size_t row = 0; row < list.size(); ++row) {
      const auto count = ParseDecimal(Trim(list.At(row).file->info.video.frame_count));
      if (count) sum += RoundHalfEven(*count);
    }
    return sum;
  }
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
  plan.total_frames = TotalFrames(list, file, merge);
  const OutputFormat* format = FindOutputFormat(job.preset->format);
  if (!format) {
    plan.error = "unknown output format " + std::to_string(static_cast<int>(job.preset->format));
    return plan;
  }
  plan.converted_by = format->converted_by;
  std::string error;
  if (!BuildAvsScriptLines(ScriptJob(list, job, file, merge_sources, paths.program_folder),
                           plan.script_lines, error)) {
    plan.error = "script: " + error;
    return plan;
  }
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
