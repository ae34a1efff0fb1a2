// The analyser the file list uses outside tests.
#pragma once

#include "filelist/file_list.h"

namespace qs {

// Analyses with the FFmpeg media probe, one probe per call, so the list's
// workers may run it side by side.
MediaAnalyser FfmpegAnalyser();

}  // namespace qs
