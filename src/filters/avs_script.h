// The script a job's source is read through: it opens the source, converts
// it to YUY2 and applies the edit's trim and crop, the file's modifications
// in list order and the preset's frame size. When merging, it opens every
// source, brings them to one size and joins them.
//
// Pure functions build the lines; WriteAvsScriptLines puts them on disk. Nothing
// here keeps state between calls.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "filters/file.h"
#include "presets/preset_model.h"
#include "shared/program_version.h"

namespace qs {

// The first line of every script.
inline constexpr std::string_view kAvsScriptHeader = "# " QS_PROGRAM_TITLE " (07/12/2006)";
inline constexpr std::string_view kAvsScriptName = "ds.avs";

struct AvsScriptJob {
  const cl_Conv_Preset* preset = nullptr;
  // The job's file: the list entry of `source_file` (when merging, the first
  // listed file). Its info, filters and edit are read.
  const cl_File* file = nullptr;
  std::string source_file;
  // Empty unless merging; then every listed file that exists, in list order
  // (each file's file_name is the path opened; its info gives a frame size
  // when the first file's analysis recorded none).
  std::vector<const cl_File*> merge_sources;
  // The program folder with its trailing '/': plug-ins lie in its plugins/.
  std::string program_folder;
};

// The script's lines, without line ends. False, with a reason in `error`,
// when a path or text cannot be written into a script string (see
// ScriptTextProblem) or the job has no preset or file.
bool BuildAvsScriptLines(const AvsScriptJob& job, std::vector<std::string>& lines,
                         std::string& error);

// Deletes an existing file at `script_path` and writes `lines` there, each
// ended by CR LF. False with a reason in `error` when the old file cannot be
// deleted or the new one written; no exception leaves it.
bool WriteAvsScriptLines(const std::vector<std::string>& lines, const std::string& script_path,
                         std::string& error);

// BuildAvsScriptLines (appended to `lines`), then WriteAvsScriptLines.
bool BuildAvsScript(const AvsScriptJob& job, const std::string& script_path,
                    std::vector<std::string>& lines, std::string& error);

// The plug-in names the file's filters need, each once, in order of first need.
std::vector<std::string> CollectPlugins(const cl_File& file);

// The lines of the file's filters, member after member, in list order.
std::vector<std::string> AddFilterLines(const cl_File& file);

// The lines of one logo (none when both its picture path and text are empty).
void AddLogoLines(const cl_Logo& logo, std::vector<std::string>& lines);

// The Crop line of an edit (none when every margin is 0).
void AddCropLine(const cl_Edit& edit, std::vector<std::string>& lines);

// A script that draws one logo over a still picture exactly as a job's
// script draws it over its source: the picture (a frame of the source, in a
// file written by the caller), converted as the source is, cropped by
// `edit` when there is one (the edit's crop comes before every
// modification), then the logo's own lines. Its first frame is the picture
// the converted file shows at that frame. False with a reason in `error`
// when a path or text cannot be written into a script.
bool BuildLogoPreviewScriptLines(const std::string& picture_path, const cl_Edit* edit,
                                 const cl_Logo& logo, std::vector<std::string>& lines,
                                 std::string& error);

// Whether the preset's frame size is applied by the script, and which.
struct ScriptResize {
  bool applies = false;
  std::int32_t width = 0;
  std::int32_t height = 0;
};
ScriptResize ResizeForPreset(const cl_Conv_Preset& preset);

}  // namespace qs
