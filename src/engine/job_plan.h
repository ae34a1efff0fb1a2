// The one description of a conversion job: which jobs a Start makes, and for
// each job everything its start does, worked out before anything is written
// or run: the frame count, the script lines, and either the encoder
// program's argument list (with its text for the log) or the re-encoding
// component's settings. The engine's job start, the command-line tool's dry
// run and the window's log all read it, so they cannot drift apart.
//
// Pure functions over the file list and the preset; main thread (they read
// the list).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/command_line.h"
#include "engine/engine_reencode.h"
#include "filelist/file_list.h"
#include "presets/preset_model.h"

namespace qs {

// One queued conversion. The job shares its preset, so deleting the preset
// from the list while the job waits leaves the job valid.
struct cl_job {
  std::string source_file;  // merged job: the first source that exists
  std::string target_file;  // empty when there is nowhere to write
  PresetPtr preset;
  // Why the job has nowhere to write ("no output folder chosen"); empty
  // when it has. Such a job ends in that error without running.
  std::string target_error;
};

struct QueueOptions {
  bool same_folder = true;  // "Same as input"
  std::string output_dir;   // edOutputDir
  bool merge = false;       // "Merge input files to one output file"
};

// A job Start would make, with the entry whose "Target File" it fills.
struct PlannedJob {
  cl_job job;
  EntryId entry = 0;
};

inline constexpr const char* kNoOutputFolder = "no output folder chosen";

// The jobs of a Start: one per entry whose file exists, in list order, or
// (merging) one for the first entry whose file exists, with `merge_sources`
// = every existing source. Empty without a preset, and when no file exists.
//
// Whether the file at `candidate` (a numbered name of `job`'s target that a
// file holds) is to be taken for `job`'s own older output, replaced once the
// new one is whole, rather than passed over; `merge_sources` are those of
// the plan.
using EarlierOutputTest = std::function<bool(const cl_job& job, const std::string& candidate,
                                             const std::vector<std::string>& merge_sources)>;

// Targets are claimed in job order (TargetClaims): none is a listed source
// or the target of an earlier job; such a job gets a numbered name, and a
// numbered name a file holds is passed over unless `earlier_output` takes
// that file for the job's own older output. With "Same as input" off and no output
// folder, every job has `target_error` kNoOutputFolder and no target.
std::vector<PlannedJob> PlanJobs(const FileList& list, const PresetPtr& preset,
                                 const QueueOptions& options,
                                 std::vector<std::string>* merge_sources,
                                 const EarlierOutputTest& earlier_output = {});

// Said when a merge meets an edit: the script of a merge joins the whole
// files.
inline constexpr const char* kMergeLeavesOutEdits = "trim and crop are not applied to merges";

// True when `merge_sources` are joined (two or more) and any of them has an
// edit (trim and crop) that the merge leaves out.
bool MergeLeavesOutEdits(const FileList& list, const std::vector<std::string>& merge_sources);

// Where a job's files are.
struct JobPaths {
  std::string program_folder;  // with trailing '/'; plugins/ and wmv_profiles/ lie there
  std::string encoder_path;    // the encoder front, program folder + "data/ffmpeg"
  std::string script_path;     // the script the job writes (ds.avs)
  // Notes on the script's sources for the encoder front, beside the script.
  std::string source_notes_path;
  // Where the encoder front hands its output check over, beside the script.
  std::string output_check_path;
};

struct JobPlan {
  cl_job job;
  // The job's entry was removed from the list after Start: nothing to
  // convert, nothing to mark.
  bool entry_missing = false;
  // Why the job cannot start ("unknown output format 12", "script: ...");
  // empty when it can.
  std::string error;
  ConvertedBy converted_by = ConvertedBy::kEncoderProgram;
  // Frames the job produces; 0 when the count is not known.
  std::int64_t total_frames = 0;
  std::vector<std::string> script_lines;  // without line ends
  // The media files the script opens: the job's source, or every merged one.
  std::vector<std::string> script_sources;
  EncoderCommandLine command;  // when converted by the encoder program
  ReencodingPlan reencoding;   // when converted by the re-encoding component

  bool ready() const { return !entry_missing && error.empty(); }
};

// Plans the start of `job`. `merge` and `merge_sources` are those of the
// Start that made it.
JobPlan PlanJob(const FileList& list, const cl_job& job, bool merge,
                const std::vector<std::string>& merge_sources, const JobPaths& paths,
                const reencoder::CompressorCatalog& catalog);

// Frames a job produces: when merging, the sum of every entry's frame count
// (a count that is no number counts as 0); with an edit, its frames;
// otherwise the entry's frame count, 0 when it is not a whole number.
std::int64_t TotalFrames(const FileList& list, const cl_File& file, bool merge);

// The plan as text, for the dry run and the log: the job, the script, and
// the command line or the re-encoding settings.
std::vector<std::string> DescribeJobPlan(const JobPlan& plan);

}  // namespace qs
