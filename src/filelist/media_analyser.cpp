/*
 * Wraps AnalyseMediaFile in a MediaAnalyser callable that captures nothing.
 */
#include "filelist/media_analyser.h"

#include "mediainfo/analyse.h"

namespace qs {

MediaAnalyser FfmpegAnalyser() {
  return [](const std::string& path) { return AnalyseMediaFile(path); };
}

}  // namespace qs
