// What the encoder front needs of the FFmpeg libraries, which it loads only
// on demand (source_reader_module.h): reading a source the converter did not
// note (avs/source_probe.h, defined in source_reader.cpp) and checking the
// finished output. Loading them costs about as much as the rest of a job's
// start together, so the front loads them while FFmpeg encodes, when the
// check at the end will need them.
#pragma once

#include <string>
#include <thread>

#include "mediainfo/output_check.h"

namespace qs::encoder {

// Loads the reader module on a thread of its own, so that the loading
// overlaps the encode. Start it once FFmpeg runs, and Wait before starting
// another program: no fork happens while the dynamic loader is at work.
// The destructor waits too.
class SourceReaderPreload {
 public:
  SourceReaderPreload() = default;
  ~SourceReaderPreload() { Wait(); }
  SourceReaderPreload(const SourceReaderPreload&) = delete;
  SourceReaderPreload& operator=(const SourceReaderPreload&) = delete;

  void Start();
  void Wait();

 private:
  std::thread loader_;
};

// CheckOutputFile through the module: empty when the output at `path` meets
// `expected`, otherwise what is wrong (or why the module could not be
// loaded: a check that cannot run never passes).
std::string CheckOutput(const std::string& path, const OutputExpectation& expected);

}  // namespace qs::encoder
