/*
 * Builds the text of the AviSynth script that a job reads its source through, then writes it to
 * disk. BuildAvsScriptLines first validates every path and filter text. It then emits the header
 * and any LoadPlugin lines, followed by one of two forms. The single form is source, trim, crop,
 * filters and resize. The merged form opens one clip per source, brings them to a common size,
 * joins them with + and then applies the filters. WriteAvsScriptLines deletes the old script and
 * writes the lines; BuildAvsScript chains the two and turns exceptions into error text.
 */
#include "filters/avs_script.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "filters/script_text.h"
#include "shared/atomic_file.h"
#include "shared/number_format.h"

namespace qs {

namespace {

// This value is written as the fps argument whenever the file's analysis recorded no frame rate.
constexpr std::string_view kFallbackFrameRate = "25";

std::string Num(std::int64_t value) {
  return std::to_string(value);
}

// An empty result means the path is writable; otherwise ScriptTextProblem's reason gets a prefix
// that names the source path.
std::string PathProblem(const std::string& path) {
  std::string problem = ScriptTextProblem(path);
  if (problem.empty()) return {};
  return "the source path cannot be written into the script: " + problem;
}

// Returns a reference either to the file's own rate or to the caller's `fallback`, so `fallback`
// must outlive the reference; both callers keep it as a local for the whole function.
const std::string& FrameRateOrFallback(const cl_File& file, std::string& fallback) {
  if (!file.info.video.frame_rate.empty()) return file.info.video.frame_rate;
  fallback = kFallbackFrameRate;
  return fallback;
}

bool HasSize(const cl_File* file) {
  return file && !file->info.video.width.empty() && !file->info.video.height.empty();
}

// The first twelve formats read every source as YUY2, whatever it holds.
constexpr std::string_view kSourceConversion = ".ConvertToYUY2";

// The formats added after the first twelve keep the source's pixel format:
// their sources are not named YUY2.
std::string SourceLine(const AvsScriptJob& job, const std::string& path,
                       const std::string& frame_rate) {
  // A format name that is not found is treated like the first twelve formats, and the YUY2
  // conversion is appended.
  const OutputFormat* format = FindOutputFormat(job.preset->format);
  const bool keep = format && format->keeps_pixel_format;
  return "DirectShowSource(" + ScriptString(path) + ", fps=" + frame_rate + ")" +
         std::string(keep ? std::string_view() : kSourceConversion);
}

// Forms A and B: one source with the edit, the filters and the frame size.
void AddSingleSource(const AvsScriptJob& job, const std::string& path,
                     std::vector<std::string>& lines) {
  const cl_File& file = *job.file;
  std::string fallback;
  lines.push_back(SourceLine(job, path, FrameRateOrFallback(file, fallback)));
  // Trim and crop come only from an edit. Example: for a file whose FrameCount is 250, begin 0 and
  // end 250 write no Trim, while begin 10 and end 250 write Trim(10,250).
  if (const cl_Edit* edit = file.edit) {
    // An edit that keeps every frame writes no Trim.
    if (!(edit->begin_frame == 0 && edit->end_frame == FrameCount(file)))
      lines.push_back("Trim(" + Num(edit->begin_frame) + "," + Num(edit->end_frame) + ")");
    AddCropLine(*edit, lines);
  }
  // The filters come after the crop and before the resize, so they act on the cropped frame at its
  // unresized size.
  std::vector<std::string> filter_lines = AddFilterLines(file);
  lines.insert(lines.end(), filter_lines.begin(), filter_lines.end());
  // The resize comes last, so the output has the preset's size whatever the crop and the filters
  // produced.
  ScriptResize resize = ResizeForPreset(*job.preset);
  if (resize.applies)
    lines.push_back("BilinearResize(" + Num(resize.width) + "," + Num(resize.height) + ")");
}

// Form C: every source at the first file's rate and one common size, joined.
// The edit is not applied when merging.
void AddMergedSources(const AvsScriptJob& job, std::vector<std::string>& lines) {
  const cl_File& file = *job.file;
  std::string fallback;
  // Every clip is opened at this one rate, so all the clips in the join share a frame rate.
  const std::string& frame_rate = FrameRateOrFallback(file, fallback);

  std::string width, height;
  ScriptResize resize = ResizeForPreset(*job.preset);
  // A preset size takes precedence over any analysed size; both are kept as text so they can go
  // straight into the BilinearResize lines.
  if (resize.applies) {
    width = Num(resize.width);
    height = Num(resize.height);
  } else {
    // The first file's size; when its analysis recorded none, the first
    // source's that has one. Without any, each clip keeps its own size.
    const cl_File* sized = HasSize(&file) ? &file : nullptr;
    for (const cl_File* source : job.merge_sources)
      if (!sized && HasSize(source)) sized = source;
    if (sized) {
      width = sized->info.video.width;
      height = sized->info.video.height;
    }
  }

  std::string join;
  for (std::size_t n = 0; n < job.merge_sources.size(); ++n) {
    // Clips are named clp0, clp1 and so on; three sources give the final line clp0+clp1+clp2.
    std::string clip = "clp" + Num(static_cast<std::int64_t>(n));
    lines.push_back(clip + "=" + SourceLine(job, job.merge_sources[n]->file_name, frame_rate));
    if (!width.empty())
      lines.push_back(clip + "=BilinearResize(" + clip + "," + width + "," + height + ")");
    join += (n == 0 ? "" : "+") + clip;
  }
  // The bare join expression becomes the script's current clip, so the filter lines that follow
  // act on the whole joined result.
  lines.push_back(join);
  std::vector<std::string> filter_lines = AddFilterLines(file);
  lines.insert(lines.end(), filter_lines.begin(), filter_lines.end());
}

}  // namespace

// Returns a result that does not apply unless the format is sized by the script and its record
// names a fixed size; an original-size record, or a width or height of 0, gives no resize line.
ScriptResize ResizeForPreset(const cl_Conv_Preset& preset) {
  const OutputFormat* format = FindOutputFormat(preset.format);
  if (!format || !format->sized_by_script) return {};
  const cl_FFMpeg_Profile* record = RecordForFormat(preset);
  if (!record || record->original_size || record->width == 0 || record->height == 0) return {};
  return {true, record->width, record->height};
}

// The linear search keeps the order in which the plug-ins are first needed; a kind with an empty
// DLL name needs no plug-in.
std::vector<std::string> CollectPlugins(const cl_File& file) {
  std::vector<std::string> plugins;
  for (const auto& filter : file.filters) {
    std::string_view dll = KindInfo(filter->kind).plugin_dll;
    if (!dll.empty() && std::find(plugins.begin(), plugins.end(), dll) == plugins.end())
      plugins.emplace_back(dll);
  }
  return plugins;
}

std::vector<std::string> AddFilterLines(const cl_File& file) {
  std::vector<std::string> lines;
  // Each filter kind's script_lines callback appends that filter's own lines, so how many lines a
  // filter adds is up to its kind.
  for (const auto& filter : file.filters) KindInfo(filter->kind).script_lines(*filter, lines);
  return lines;
}

void AddLogoLines(const cl_Logo& logo, std::vector<std::string>& lines) {
  if (logo.picture_file.empty() && logo.logo_text.empty()) return;
  // Opacity is stored as a percentage and divided by 100 before it is formatted, so 75 becomes
  // 0.75.
  std::string opacity = FormatShortest(logo.opacity / 100.0);
  if (logo.is_picture) {
    // The picture is keyed on its transparent color, and the alpha of the key mask limits the
    // blend to the picture's other pixels, placed at left and top.
    std::string key = ScriptColor(logo.transparent_color);
    lines.push_back("logo1=ImageSource(" + ScriptString(logo.picture_file) + ").ConvertToRGB32");
    lines.push_back("maskclip=BlankClip(last,color=" + key + ")");
    lines.push_back("maskclip=ColorKeyMask(logo1, " + key + ", 10)");
    lines.push_back("overlay(logo1, mask=ShowAlpha(maskclip), mode=\"blend\", x=" + Num(logo.left) +
                    ", y=" + Num(logo.top) + ", opacity=" + opacity + ")");
  } else {
    // The text is drawn by Subtitle at left and top, and that clip is then overlaid at 0,0 with
    // the opacity, so the position comes from Subtitle; the font's stored height is converted to
    // points.
    lines.push_back("logo1=Subtitle(" + ScriptString(logo.logo_text) +
                    ", font=" + ScriptString(logo.font.name) +
                    ", size=" + Num(FontPointsFromHeight(logo.font.height)) +
                    ", text_color=" + ScriptColor(logo.font.color) + ", x=" + Num(logo.left) +
                    ", y=" + Num(logo.top) + ")");
    lines.push_back("overlay(logo1, x=0, y=0, opacity=" + opacity + ")");
  }
}

void AddCropLine(const cl_Edit& edit, std::vector<std::string>& lines) {
  // The right and bottom margins are written as negatives after left and top; for example, left 8,
  // top 0, right 8 and bottom 4 give Crop(8,0,-8,-4).
  if (edit.crop_top > 0 || edit.crop_bottom > 0 || edit.crop_left > 0 || edit.crop_right > 0)
    lines.push_back("Crop(" + Num(edit.crop_left) + "," + Num(edit.crop_top) + ",-" +
                    Num(edit.crop_right) + ",-" + Num(edit.crop_bottom) + ")");
}

bool BuildLogoPreviewScriptLines(const std::string& picture_path, const cl_Edit* edit,
                                 const cl_Logo& logo, std::vector<std::string>& lines,
                                 std::string& error) {
  // Both checks run before anything is appended, so a refusal leaves `lines` as the caller passed
  // it.
  if (std::string problem = ScriptTextProblem(picture_path); !problem.empty()) {
    error = "the preview picture cannot be written into the script: " + problem;
    return false;
  }
  if (std::string problem = FilterTextProblem(logo); !problem.empty()) {
    error = problem;
    return false;
  }
  lines.emplace_back(kAvsScriptHeader);
  // One frame: the picture stands for the source's frame.
  lines.push_back("ImageSource(" + ScriptString(picture_path) + ", end=0)" +
                  std::string(kSourceConversion));
  if (edit) AddCropLine(*edit, lines);
  AddLogoLines(logo, lines);
  return true;
}

bool BuildAvsScriptLines(const AvsScriptJob& job, std::vector<std::string>& lines,
                         std::string& error) {
  // The null checks come first because every later step dereferences the preset, the file and each
  // merge source.
  if (!job.preset || !job.file) {
    error = "no preset or no file for the script";
    return false;
  }
  for (const cl_File* source : job.merge_sources) {
    if (!source) {
      error = "a merge source has no file data";
      return false;
    }
  }
  // Check every text before writing anything, so a refused script leaves
  // the caller's list as it was.
  const std::string& single_path =
      job.merge_sources.size() == 1 ? job.merge_sources[0]->file_name : job.source_file;
  // With one merge source, that file's name is opened as a single source; with none, source_file
  // is opened. Only two or more sources take the merged form, and then every source's path is
  // checked.
  if (job.merge_sources.size() < 2) {
    if (error = PathProblem(single_path); !error.empty()) return false;
  } else {
    for (const cl_File* source : job.merge_sources)
      if (error = PathProblem(source->file_name); !error.empty()) return false;
  }
  // The error names the failing filter by its description, in quotes.
  for (const auto& filter : job.file->filters) {
    if (std::string problem = FilterTextProblem(*filter); !problem.empty()) {
      error = "\"" + filter->description + "\": " + problem;
      return false;
    }
  }
  if (std::string problem = ScriptTextProblem(job.program_folder); !problem.empty()) {
    error = "the program folder cannot be written into the script: " + problem;
    return false;
  }

  lines.emplace_back(kAvsScriptHeader);
  std::vector<std::string> plugins = CollectPlugins(*job.file);
  // The plug-ins are loaded before any source line, so they are in place before the filter lines
  // that follow.
  if (!plugins.empty()) {
    lines.emplace_back("# Loading Plugins...");
    for (const std::string& dll : plugins)
      lines.push_back("LoadPlugin(" + ScriptString(job.program_folder + "plugins/" + dll) + ")");
  }
  if (job.merge_sources.size() < 2)
    AddSingleSource(job, single_path, lines);
  else
    AddMergedSources(job, lines);
  return true;
}

bool WriteAvsScriptLines(const std::vector<std::string>& lines, const std::string& script_path,
                         std::string& error) {
  try {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    std::error_code ec;
    // Removing the old script first lets a failed delete be reported as its own error; a file that
    // does not exist is not an error for remove called with an error code.
    std::filesystem::remove(script_path, ec);
    if (ec) {
      error = "cannot delete the old script " + script_path + ": " + ec.message();
      return false;
    }
    std::string write_error;
    // The script serves one job: written in one go, not flushed to disk.
    if (!WriteRunFile(script_path, text, &write_error)) {
      error = "cannot write the script " + script_path + ": " + write_error;
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    error = std::string("cannot write the script: ") + e.what();
    return false;
  }
}

bool BuildAvsScript(const AvsScriptJob& job, const std::string& script_path,
                    std::vector<std::string>& lines, std::string& error) {
  // Only the building step is wrapped here, because WriteAvsScriptLines catches its own
  // exceptions; an exception in the middle of building can leave some lines already appended.
  try {
    if (!BuildAvsScriptLines(job, lines, error)) return false;
  } catch (const std::exception& e) {
    error = std::string("cannot write the script: ") + e.what();
    return false;
  }
  return WriteAvsScriptLines(lines, script_path, error);
}

}  // namespace qs
