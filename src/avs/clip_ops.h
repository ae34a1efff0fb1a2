// Building blocks shared by the compile steps of the script functions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "avs/evaluator.h"
#include "avs/value.h"

namespace qs::avs {

// Bounds every clip keeps (checked after each function). Frame counts,
// sample positions and byte sizes computed from clips within them stay far
// from the 64-bit limit: about 2.1e9 frames is over two years at 25 fps.
constexpr std::int64_t kMaxFrameCount = std::int64_t{1} << 31;
constexpr std::int64_t kMaxFrameSide = 16384;

// A 128-bit intermediate clamped to the 64-bit range, for arithmetic on
// numbers taken from a script (which may be anything a 64-bit integer holds).
std::int64_t Saturate(__int128 value);

// First audio sample of `frame` (AviSynth's rule: frame * rate * den / num,
// truncated).
std::int64_t SampleOfFrame(const ClipInfo& info, std::int64_t frame);

// A frame rate given as a number, as a fraction. Rates within a hair of
// k*1000/1001 become that NTSC fraction (29.97 -> 30000/1001), so that
// encoders which accept only the standard rates take them.
void RateToFraction(double fps, int& num, int& den);
std::string RateText(const ClipInfo& info);  // "30000/1001"

// A copy of `clip` whose video goes through `chain`.
ClipPtr WithVideo(Evaluator& ev, const ClipPtr& clip, const std::string& chain);
// A copy whose audio (when it has any) goes through `chain`.
ClipPtr WithAudio(Evaluator& ev, const ClipPtr& clip, const std::string& chain);
// The clip with real frames: a still image is repeated frame_count times.
ClipPtr MaterializeFrames(Evaluator& ev, const ClipPtr& clip);
// The audio brought to exactly `samples` samples (cut or padded with silence).
std::string AudioToLength(std::int64_t samples);

// Seconds of `frames` frames at the clip's rate.
double FrameSeconds(const ClipInfo& info, std::int64_t frames);
// The part of a time line from `from` to `to` seconds, starting at 0.
std::vector<TimelinePart> CutTimeline(const std::vector<TimelinePart>& timeline, double from,
                                      double to);
// The time line moved `seconds` later.
std::vector<TimelinePart> ShiftTimeline(std::vector<TimelinePart> timeline, double seconds);
// The chapters of the sources on `clip`'s time line, and the tags and the
// sound's language of the source it begins with (of the first source the
// script opened when it begins with none).
ClipMetadata MetadataOf(const Clip& clip, const std::vector<SourceInfo>& sources);

// UnalignedSplice ("+") or AlignedSplice ("++").
ClipPtr Splice(Evaluator& ev, const ClipPtr& a, const ClipPtr& b, bool aligned);

// Renders `clip` up to this point with the system FFmpeg into files (the
// pre-pass of functions that need the frames themselves). Fails with the
// tail of FFmpeg's message when it exits non-zero.
void RunPrepass(Evaluator& ev, const std::string& function, std::vector<std::string> argv,
                std::string* out = nullptr);

}  // namespace qs::avs
