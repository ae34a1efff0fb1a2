#include "encoder/source_reader_module.h"

#define QS_EXPORT __attribute__((visibility("default")))

extern "C" {

QS_EXPORT bool qs_source_reader_probe(const std::string* path, qs::avs::SourceInfo* info,
                                      std::string* error) {
  return qs::avs::ProbeSource(*path, *info, *error);
}

QS_EXPORT long long qs_source_reader_count_video_packets(const std::string* path) {
  return qs::avs::CountVideoPackets(*path);
}

}  // extern "C"
