// Analysis of a media file into its cl_VideoFileInfo record: container label,
// video codec, size, aspect, frame rate, duration, frame count and one record
// per audio stream.
#pragma once

#include <cstdint>
#include <string>

#include "mediainfo/media_probe.h"
#include "mediainfo/video_file_info.h"

namespace qs {

// Analyses the file at `path` with `probe` and returns the record. Failures
// only leave fields empty: a missing file or one the probe cannot open gives
// an empty record; nothing is reported otherwise.
//
// `decimal_separator` is used for the decimal aspect ratio only (the
// frame-rate text always uses '.', because scripts read it as a number).
//
// Thread use: reentrant as long as each thread passes its own probe.
cl_VideoFileInfo AnalyseMediaFile(const std::string& path, MediaProbe& probe,
                                  char decimal_separator);
cl_VideoFileInfo AnalyseMediaFile(const std::string& path, MediaProbe& probe);

// Same with a fresh FfmpegMediaProbe for this call: safe to call from several
// threads at once.
cl_VideoFileInfo AnalyseMediaFile(const std::string& path);

// The decimal separator of the user's locale (LC_NUMERIC of the process).
char UserDecimalSeparator();

// Whole seconds as "mm:ss" below one hour and "hh:mm:ss" from one hour on,
// each part at least two digits: 0 -> "00:00", 3725 -> "01:02:05",
// 360000 -> "100:00:00".
std::string FormatDuration(std::int32_t seconds);

// The container label for a file name's extension ("clip.Mpeg" ->
// "MPEG 1/2"), or empty when the extension is not a known container.
std::string ContainerLabel(const std::string& path);

}  // namespace qs
