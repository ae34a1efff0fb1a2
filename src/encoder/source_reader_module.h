// The FFmpeg source reader as a module the encoder front loads on demand
// (data/qs-source-reader.so): the same reading as the script host's
// in-process one (avs/source_probe.h), behind two C entry points so that the
// front finds them with dlsym. Built position-independent from the reader's
// own sources; everything else in it is hidden.
#pragma once

#include <string>

#include "avs/source_probe.h"

inline constexpr const char* kSourceReaderModuleName = "qs-source-reader.so";
inline constexpr const char* kSourceReaderProbeSymbol = "qs_source_reader_probe";
inline constexpr const char* kSourceReaderCountSymbol = "qs_source_reader_count_video_packets";

extern "C" {
// ProbeSource and CountVideoPackets.
using QsSourceReaderProbe = bool (*)(const std::string* path, qs::avs::SourceInfo* info,
                                     std::string* error);
using QsSourceReaderCount = long long (*)(const std::string* path);
}
