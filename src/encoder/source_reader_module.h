// What the encoder front needs of the FFmpeg libraries, as a module it loads
// on demand (data/qs-source-reader.so): the script host's reading of a
// source (avs/source_probe.h) and the check of a finished output
// (mediainfo/output_check.h), behind C entry points that the front finds
// with dlsym. Built position-independent from those sources; everything else
// in it is hidden.
#pragma once

#include <string>

#include "avs/source_probe.h"
#include "mediainfo/output_check.h"

inline constexpr const char* kSourceReaderModuleName = "qs-source-reader.so";
inline constexpr const char* kSourceReaderProbeSymbol = "qs_source_reader_probe";
inline constexpr const char* kSourceReaderCountSymbol = "qs_source_reader_count_video_packets";
inline constexpr const char* kSourceReaderCheckSymbol = "qs_source_reader_check_output";

extern "C" {
// ProbeSource and CountVideoPackets.
using QsSourceReaderProbe = bool (*)(const std::string* path, qs::avs::SourceInfo* info,
                                     std::string* error);
using QsSourceReaderCount = long long (*)(const std::string* path);
// CheckOutputFile: the verdict (empty when the output is good) in `verdict`.
using QsSourceReaderCheck = void (*)(const std::string* path, const qs::OutputExpectation* expected,
                                     std::string* verdict);
}
