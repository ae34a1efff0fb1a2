// Helpers for running the built encoder front on generated clips.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tokens.h"

namespace qs::test {

// <build>/bin/data/ffmpeg
std::string FrontPath();

// A script the way the conversion engine writes one for a plain source.
std::string PlainScript(const std::string& source, const std::string& fps = "25");

// ffprobe's fields of the first video stream, the first audio stream and
// the format, key -> value, in one ffprobe run; a map is empty when there is
// no such stream.
struct Probed {
  std::map<std::string, std::string> video, audio, format;
};
Probed Probe(const std::string& path);

}  // namespace qs::test
