/*
 * Checks ProgressSigns, which is fed a run's output chunk by chunk and keeps a mark counting the
 * chunks that showed new progress. A progress line counts only when something in it moved: the
 * frame number, the output size, or, for a pre-pass line, the bytes read or written. The first
 * such line seen counts even at zero, while an unchanged repeat, a timing line with no byte count
 * and unrelated messages never do. A line split across two chunks is joined before it is judged,
 * so its halves count once.
 */
#include "engine/progress_signs.h"

#include <gtest/gtest.h>

#include <vector>

namespace qs {
namespace {

// Each case: the chunks of a run's output, in order, and how many of them
// showed progress.
TEST(ProgressSigns, OnlyWorkThatMovedIsProgress) {
  // One case per kind of output; progress is the mark expected after every chunk has been fed, in
  // order.
  struct Case {
    const char* what;
    std::vector<std::string> chunks;
    std::int64_t progress;
  } cases[] = {
      {"frames counting up",
       {"frame=    1 fps=0.0 q=2.0 size=       0kB time=00:00:00.04 bitrate=   0.0kbits/s\r",
        "frame=    9 fps=0.0 q=2.0 size=       0kB time=00:00:00.36 bitrate=   0.0kbits/s\r",
        "frame=   17 fps=16 q=2.0 size=       1kB time=00:00:00.68 bitrate=   6.0kbits/s\r"},
       3},
      {"the same line again and again",
       {"frame=    1 fps=0.0 q=0.0 size=       0kB time=00:00:00.00 bitrate=N/A\r",
        "frame=    1 fps=0.0 q=0.0 size=       0kB time=00:00:00.00 bitrate=N/A\r",
        "frame=    1 fps=0.0 q=0.0 size=       0kB time=00:00:00.00 bitrate=N/A\r"},
       1},
      {"the frame stays, the output grows",
       {"frame=  250 fps=25 q=2.0 size=     100kB time=00:00:10.00 bitrate=81.9kbits/s\r",
        "frame=  250 fps=24 q=2.0 size=     164kB time=00:00:10.00 bitrate=134.3kbits/s\r"},
       2},
      {"sound alone",
       {"size=      64kB time=00:00:04.00 bitrate= 131.1kbits/s speed=8x\r",
        "size=     128kB time=00:00:08.00 bitrate= 131.1kbits/s speed=8x\r",
        "size=     128kB time=00:00:08.00 bitrate= 131.1kbits/s speed=8x\r"},
       2},
      {"a line cut between chunks",
       {"frame=   4", "2 fps=0.0 q=2.0 size=       2kB time=00:00:01.68 bitrate=9.8kbits/s\r",
        "frame=   42 fps=0.0 q=2.0 size=       2kB time=00:00:01.68 bitrate=9.8kbits/s\r"},
       1},
      {"a life line alone",
       {"Preparing the source: 0.5 s\n", "Preparing the source: 1.0 s\n",
        "Preparing the source: 1.5 s\n"},
       0},
      {"a pre-pass that moves, then stops moving",
       {"Preparing the source: 0.5 s, 0 bytes read or written\n",
        "Preparing the source: 1.0 s, 5242880 bytes read or written\n",
        "Preparing the source: 1.5 s, 9437184 bytes read or written\n",
        "Preparing the source: 2.0 s, 9437184 bytes read or written\n",
        "Preparing the source: 2.5 s, 9437184 bytes read or written\n"},
       3},
      {"other lines",
       {"[mp4 @ 0x55] Starting second pass: moving the moov atom\n",
        "Past duration 0.999 too large\n", "Input #0, avi, from 'a.avi':\n"},
       0},
  };
  for (const Case& c : cases) {
    // A fresh ProgressSigns per case, so the last line of an earlier case cannot make this case's
    // first line look like a repeat.
    ProgressSigns signs;
    for (const std::string& chunk : c.chunks) signs.Feed(chunk);
    // The case's name is streamed into a failure so the failing case can be told apart.
    EXPECT_EQ(signs.mark(), c.progress) << c.what;
  }
}

}  // namespace
}  // namespace qs
