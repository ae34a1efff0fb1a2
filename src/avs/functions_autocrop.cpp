// AutoCrop(mode=0): finds the black borders with a pre-pass and crops them.
#include <algorithm>
#include <cstdlib>

#include "avs/clip_ops.h"
#include "avs/functions.h"

namespace qs::avs {
namespace {

std::string Num(std::int64_t v) {
  return std::to_string(v);
}

// The last value of "lavfi.cropdetect.<key>=N" in the filter's printout.
bool LastValue(const std::string& text, const std::string& key, std::int64_t& value) {
  std::string tag = "lavfi.cropdetect." + key + "=";
  auto pos = text.rfind(tag);
  if (pos == std::string::npos) return false;
  value = std::atoll(text.c_str() + pos + tag.size());
  return true;
}

}  // namespace

// The plug-in samples `samples` frames spread over the clip; a row or
// column belongs to the picture when its average brightness exceeds
// `threshold`. The crop is the union over the samples, shrunk to a width
// that is a multiple of wMultOf and a height that is a multiple of hMultOf,
// plus the *Add margins. FFmpeg's cropdetect applies the same test (limit =
// threshold, accumulated over the selected frames). Mode 0 and 3 crop;
// modes 1 and 2 (preview, log only) leave the clip as it is.
Value CompileAutoCrop(Evaluator& ev, const CallArgs& a) {
  ClipPtr clip = MaterializeFrames(ev, a.Clip(0));
  std::int64_t mode = a.Int(1, 1);
  if (mode < 0 || mode > 3) ev.Fail("AutoCrop: mode must be between 0 and 3");
  if (mode == 1 || mode == 2) return Value::OfClip(clip);
  std::int64_t wmul = a.Int(2, 4), hmul = a.Int(3, 2);
  // Margins beyond any frame side act like the largest one and keep the
  // sums below defined.
  auto margin = [&](std::size_t k) {
    return std::clamp<std::int64_t>(a.Int(k, 0), -4 * kMaxFrameSide, 4 * kMaxFrameSide);
  };
  std::int64_t left_add = margin(4), right_add = margin(5), top_add = margin(6),
               bottom_add = margin(7);
  std::int64_t threshold = a.Int(8, 30), samples = a.Int(9, 5);
  if (wmul < 1 || hmul < 1) ev.Fail("AutoCrop: wMultOf and hMultOf must be positive");
  if (threshold < 0 || threshold > 255) ev.Fail("AutoCrop: threshold must be between 0 and 255");
  if (samples < 1 || samples > 1000) ev.Fail("AutoCrop: samples must be between 1 and 1000");
  const std::int64_t L = clip->info.frame_count;
  std::int64_t first = std::clamp<std::int64_t>(a.Int(10, 0), 0, L - 1);
  std::int64_t last = a.Int(11, -1);
  if (last < 0 || last >= L) last = L - 1;
  if (last < first) last = first;
  samples = std::min(samples, last - first + 1);
  std::string select = "select='";
  for (std::int64_t k = 0; k < samples; ++k) {
    std::int64_t f = samples == 1 ? first : first + k * (last - first) / (samples - 1);
    select += (k ? "+" : "") + std::string("eq(n,") + Num(f) + ")";
  }
  select += "'";
  // cropdetect's limit below 1 is a fraction; an absolute level of 0 is
  // given as the smallest step instead.
  std::string limit = threshold == 0 ? "0.001" : Num(threshold);
  int probe = ev.graph().AddFilter(
      false,
      select + ",cropdetect=limit=" + limit + ":round=1:reset=0:skip=0,metadata=mode=print:file=-",
      {clip->video});
  Graph::Emitted g = ev.graph().Emit({{probe, "v"}});
  std::vector<std::string> argv = g.input_args;
  argv.insert(argv.end(), {"-filter_complex", g.graph, "-map", "[v]", "-f", "null", "-"});
  std::string printed;
  RunPrepass(ev, "AutoCrop", argv, &printed);

  std::int64_t x1, x2, y1, y2;
  const std::int64_t W = clip->info.width, H = clip->info.height;
  if (!LastValue(printed, "x1", x1) || !LastValue(printed, "x2", x2) ||
      !LastValue(printed, "y1", y1) || !LastValue(printed, "y2", y2) || x2 < x1 || y2 < y1) {
    return Value::OfClip(clip);  // nothing but black: leave the picture whole
  }
  std::int64_t left = x1, top = y1, w = x2 - x1 + 1, h = y2 - y1 + 1;
  left = std::max<std::int64_t>(0, left - left_add);
  top = std::max<std::int64_t>(0, top - top_add);
  w = std::min(W - left, w + left_add + right_add);
  h = std::min(H - top, h + top_add + bottom_add);
  w -= w % wmul;
  h -= h % hmul;
  if (w <= 0 || h <= 0) return Value::OfClip(clip);
  if (left == 0 && top == 0 && w == W && h == H) return Value::OfClip(clip);
  auto c = std::make_shared<Clip>(*WithVideo(
      ev, clip,
      "crop=w=" + Num(w) + ":h=" + Num(h) + ":x=" + Num(left) + ":y=" + Num(top) + ":exact=1"));
  c->info.width = static_cast<int>(w);
  c->info.height = static_cast<int>(h);
  return Value::OfClip(c);
}

}  // namespace qs::avs
