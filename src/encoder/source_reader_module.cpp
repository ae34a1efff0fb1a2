/*
 * C entry points of the source reader module, each forwarding to the probe, packet count or output
 * check.
 */
#include "encoder/source_reader_module.h"

// These functions stay visible for dlsym while the rest of the module is hidden.
#define QS_EXPORT __attribute__((visibility("default")))

extern "C" {

QS_EXPORT bool qs_source_reader_probe(const std::string* path, qs::avs::SourceInfo* info,
                                      std::string* error) {
  return qs::avs::ProbeSource(*path, *info, *error);
}

QS_EXPORT long long qs_source_reader_count_video_packets(const std::string* path) {
  return qs::avs::CountVideoPackets(*path);
}

// The verdict is written into the caller's string.
QS_EXPORT void qs_source_reader_check_output(const std::string* path,
                                             const qs::OutputExpectation* expected,
                                             std::string* verdict) {
  *verdict = qs::CheckOutputFile(*path, *expected);
}

}  // extern "C"
