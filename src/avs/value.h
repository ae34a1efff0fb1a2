// Values of the script language. A clip is the pair of graph nodes that
// produce its video and audio plus everything known about it statically
// (size, rate, frame count, audio format and length), which later
// functions need to build their filters (a fade-out's start, a trim's
// sample positions, the silence a splice adds).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "avs/script_host.h"

namespace qs::avs {

// A stretch of a clip's time that comes from a stretch of a source file.
struct TimelinePart {
  int source = -1;          // the evaluator's source (Evaluator::sources)
  double source_start = 0;  // seconds into the source's picture (or sound)
  double start = 0;         // seconds into the clip
  double seconds = 0;
};

struct Clip {
  int video = -1;  // graph node
  int audio = -1;  // graph node, -1 without audio
  // For a clip of sound alone (video -1): the source file as the script
  // names it, for the error of a function that needs a picture.
  std::string sound_source;
  ClipInfo info;
  std::int64_t audio_samples = 0;  // length of the audio track in samples
  std::string channel_layout;      // FFmpeg's name, e.g. "stereo"
  // The video node yields one picture that stands for every frame of the
  // clip (a still image): per-frame filters then run once, and consumers
  // that need real frames repeat it (see MaterializeFrames).
  bool still = false;
  // The video node is `blur_passes` chained Blur(1.0) on `blur_base`; a
  // further Blur(1.0) widens that one kernel instead of adding a pass.
  // Valid only while `video` is still `blur_node`.
  int blur_node = -1;
  int blur_base = -1;
  int blur_passes = 0;
  // The nodes are one concat of these parts (a chain of splices), so the
  // next splice extends that concat instead of nesting another. Valid only
  // while `video` / `audio` are still those concat nodes.
  int splice_video_node = -1;
  int splice_audio_node = -1;
  std::vector<int> splice_video;
  std::vector<std::int64_t> splice_frames;
  std::vector<int> splice_audio;
  // Where the clip's time comes from, in order, so that the sources'
  // chapters can follow a trim or a join. Empty for a clip made of no
  // source (a picture, BlankClip); `timeline_lost` once a function moved
  // time in a way not followed (Reverse).
  std::vector<TimelinePart> timeline;
  bool timeline_lost = false;
};

using ClipPtr = std::shared_ptr<const Clip>;

enum class ValueType { kNone, kBool, kInt, kFloat, kString, kClip };

struct Value {
  ValueType type = ValueType::kNone;
  bool b = false;
  std::int64_t i = 0;
  double f = 0;
  std::string s;
  ClipPtr clip;

  static Value Bool(bool v) {
    Value x;
    x.type = ValueType::kBool;
    x.b = v;
    return x;
  }
  static Value Int(std::int64_t v) {
    Value x;
    x.type = ValueType::kInt;
    x.i = v;
    return x;
  }
  static Value Float(double v) {
    Value x;
    x.type = ValueType::kFloat;
    x.f = v;
    return x;
  }
  static Value String(std::string v) {
    Value x;
    x.type = ValueType::kString;
    x.s = std::move(v);
    return x;
  }
  static Value OfClip(ClipPtr c) {
    Value x;
    x.type = ValueType::kClip;
    x.clip = std::move(c);
    return x;
  }

  double AsFloat() const { return type == ValueType::kInt ? static_cast<double>(i) : f; }
};

const char* TypeName(ValueType type);

}  // namespace qs::avs
