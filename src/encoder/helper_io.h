// How far the encoder front's helpers (the pre-pass FFmpeg runs a script
// needs: Reverse's segments, AutoCrop's detection, frame counts) have got:
// the bytes they have read and written, from the kernel's count of each
// process's input and output. A helper stuck on a stalled share moves none,
// whatever time passes; one that works moves some all the time.
//
// Thread use: one thread; it looks at the helpers of every thread of this
// process.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>

namespace qs::encoder {

class HelperIo {
 public:
  // The bytes read and written by every child of this process seen so far,
  // those that have ended included (with their count when last seen).
  std::int64_t BytesMoved();

 private:
  std::map<pid_t, std::int64_t> seen_;
};

}  // namespace qs::encoder
