// Output file names of conversion jobs.
#pragma once

#include <string>
#include <string_view>

#include "presets/preset_model.h"

namespace qs {

// `path` without its extension (from the last dot of the file name, the dot
// included; nothing when the name has no dot), then "_new." and `extension`:
// "/v/clip.avi" with "mp4" gives "/v/clip_new.mp4", "/v/clip" gives
// "/v/clip_new.mp4".
std::string AppendNewSuffix(std::string_view path, std::string_view extension);

// Where the target of a job goes: next to the source, or in `output_dir`.
struct TargetFolderChoice {
  bool same_folder = true;  // "Same as input"
  std::string output_dir;   // used when same_folder is off
};

// The output folder `folder` as an absolute path: a relative folder is
// taken from `base_folder` (the settings file's folder for a folder read
// from the settings, the current folder for one typed in). Empty stays
// empty: no folder chosen.
std::string ResolveOutputFolder(std::string_view folder, std::string_view base_folder);

// The target path of a job with `source_file` converted with `preset`. With
// an output folder the base is folder + "/" + the source's file name, with
// doubled separators collapsed; the extension follows the preset's format
// (and, for DVD, 3GP, Flash and audio, its codec).
std::string MakeTargetFileName(std::string_view source_file, const cl_Conv_Preset& preset,
                               const TargetFolderChoice& folder);

}  // namespace qs
