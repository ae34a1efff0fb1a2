// Frame, size and colour operations of the script language itself.
#include <cmath>
#include <numeric>

#include "avs/clip_ops.h"
#include "avs/functions.h"

namespace qs::avs {
namespace {

ClipPtr WithPixelType(const ClipPtr& clip, const char* type) {
  auto c = std::make_shared<Clip>(*clip);
  c->info.pixel_type = type;
  return c;
}

std::string Num(std::int64_t v) {
  return std::to_string(v);
}

}  // namespace

// Pixel-type conversions only record the type. FFmpeg converts between
// pixel formats where a filter or the encoder needs it, so an explicit
// conversion here would add a pass (a 4:2:0 source turned into 4:2:2 and
// back to 4:2:0 for the encoder) without changing what the viewer sees.
// The functions whose result depends on the format (MSmooth works in RGB,
// ColorKeyMask needs alpha) choose their format themselves.
Value CompileConvertToYUY2(Evaluator&, const CallArgs& a) {
  return Value::OfClip(WithPixelType(a.Clip(0), "YUY2"));
}
Value CompileConvertToYV12(Evaluator&, const CallArgs& a) {
  return Value::OfClip(WithPixelType(a.Clip(0), "YV12"));
}
Value CompileConvertToRGB(Evaluator&, const CallArgs& a) {
  return Value::OfClip(WithPixelType(a.Clip(0), "RGB32"));
}
Value CompileConvertToRGB24(Evaluator&, const CallArgs& a) {
  return Value::OfClip(WithPixelType(a.Clip(0), "RGB24"));
}
Value CompileConvertToRGB32(Evaluator& ev, const CallArgs& a) {
  // An alpha channel (opaque) is what RGB32 adds; ColorKeyMask writes into it.
  ClipPtr c = a.Clip(0);
  if (c->info.pixel_type != "RGB32") c = WithVideo(ev, c, "format=rgba");
  return Value::OfClip(WithPixelType(c, "RGB32"));
}

// Trim(first, last): frames first..last inclusive; last 0 means to the end,
// a negative last is a length. The sound is cut at the same places and
// padded with silence to the length of the picture.
Value CompileTrim(Evaluator& ev, const CallArgs& a) {
  ClipPtr clip = MaterializeFrames(ev, a.Clip(0));
  const std::int64_t frames = clip->info.frame_count;
  std::int64_t first = a.Int(1), last = a.Int(2);
  if (last == 0) last = frames - 1;
  if (last < 0) last = Saturate(static_cast<__int128>(first) - last - 1);
  first = std::max<std::int64_t>(first, 0);
  last = std::min(last, frames - 1);
  if (last < first) {
    ev.Fail("Trim: frames " + Num(a.Int(1)) + " to " + Num(a.Int(2)) +
            " are not in the clip (it has " + Num(frames) + " frames)");
  }
  std::string chain = "trim=";
  if (first > 0) chain += "start_frame=" + Num(first) + ":";
  chain += "end_frame=" + Num(last + 1) + ",setpts=PTS-STARTPTS";
  auto c = std::make_shared<Clip>(clip->video >= 0 ? *WithVideo(ev, clip, chain) : *clip);
  c->info.frame_count = last + 1 - first;
  c->timeline = CutTimeline(clip->timeline, FrameSeconds(clip->info, first),
                            FrameSeconds(clip->info, last + 1));
  if (c->audio >= 0) {
    std::int64_t s0 = SampleOfFrame(c->info, first), s1 = SampleOfFrame(c->info, last + 1);
    std::string achain = "atrim=";
    if (s0 > 0) achain += "start_sample=" + Num(s0) + ":";
    achain += "end_sample=" + Num(s1) + ",asetpts=PTS-STARTPTS,apad=whole_len=" + Num(s1 - s0);
    c = std::make_shared<Clip>(*WithAudio(ev, c, achain));
    c->audio_samples = s1 - s0;
  }
  return Value::OfClip(c);
}

// Crop(left, top, width, height): a width or height of 0 or less is a
// margin from the right or bottom edge.
Value CompileCrop(Evaluator& ev, const CallArgs& a) {
  ClipPtr clip = a.Clip(0);
  const std::int64_t W = clip->info.width, H = clip->info.height;
  const std::int64_t left = a.Int(1), top = a.Int(2);
  // In 128 bits: the script's numbers may be anywhere in the 64-bit range.
  __int128 w = a.Int(3), h = a.Int(4);
  if (w <= 0) w += static_cast<__int128>(W) - left;
  if (h <= 0) h += static_cast<__int128>(H) - top;
  if (left < 0 || top < 0 || w <= 0 || h <= 0 || left + w > W || top + h > H) {
    ev.Fail("Crop: the area " + Num(left) + "," + Num(top) + " " + Num(Saturate(w)) + "x" +
            Num(Saturate(h)) + " is not inside the " + Num(W) + "x" + Num(H) + " frame");
  }
  if (left == 0 && top == 0 && w == W && h == H) return Value::OfClip(clip);
  auto c = std::make_shared<Clip>(*WithVideo(
      ev, clip,
      "crop=w=" + Num(static_cast<std::int64_t>(w)) + ":h=" + Num(static_cast<std::int64_t>(h)) +
          ":x=" + Num(left) + ":y=" + Num(top) + ":exact=1"));
  c->info.width = static_cast<int>(w);
  c->info.height = static_cast<int>(h);
  return Value::OfClip(c);
}

Value CompileBilinearResize(Evaluator& ev, const CallArgs& a) {
  ClipPtr clip = a.Clip(0);
  std::int64_t w = a.Int(1), h = a.Int(2);
  if (w <= 0 || h <= 0 || w > 16384 || h > 16384) {
    ev.Fail("BilinearResize: the size " + Num(w) + "x" + Num(h) +
            " is not between 1x1 and 16384x16384");
  }
  if (a.Has(3) || a.Has(4) || a.Has(5) || a.Has(6)) {
    // Source window: whole pixels only, as a crop before the scale.
    double sl = a.Float(3, 0), st = a.Float(4, 0), sw = a.Float(5, 0), sh = a.Float(6, 0);
    if (sl != std::floor(sl) || st != std::floor(st) || sw != std::floor(sw) ||
        sh != std::floor(sh)) {
      ev.Fail("BilinearResize: only whole-pixel source windows are supported");
    }
    // Beyond any frame side; also keeps the conversions below defined.
    for (double v : {sl, st, sw, sh}) {
      if (std::fabs(v) > 2 * kMaxFrameSide)
        ev.Fail("BilinearResize: the source window is not inside the frame");
    }
    std::int64_t cw =
        sw <= 0 ? clip->info.width - static_cast<std::int64_t>(sl) + static_cast<std::int64_t>(sw)
                : static_cast<std::int64_t>(sw);
    std::int64_t ch =
        sh <= 0 ? clip->info.height - static_cast<std::int64_t>(st) + static_cast<std::int64_t>(sh)
                : static_cast<std::int64_t>(sh);
    if (sl < 0 || st < 0 || cw <= 0 || ch <= 0 || sl + cw > clip->info.width ||
        st + ch > clip->info.height) {
      ev.Fail("BilinearResize: the source window is not inside the frame");
    }
    auto c = std::make_shared<Clip>(*WithVideo(
        ev, clip,
        "crop=w=" + Num(cw) + ":h=" + Num(ch) + ":x=" + Num(static_cast<std::int64_t>(sl)) +
            ":y=" + Num(static_cast<std::int64_t>(st)) + ":exact=1"));
    c->info.width = static_cast<int>(cw);
    c->info.height = static_cast<int>(ch);
    clip = c;
  }
  if (w == clip->info.width && h == clip->info.height) return Value::OfClip(clip);
  auto c = std::make_shared<Clip>(
      *WithVideo(ev, clip, "scale=w=" + Num(w) + ":h=" + Num(h) + ":flags=bilinear,setsar=1"));
  c->info.width = static_cast<int>(w);
  c->info.height = static_cast<int>(h);
  return Value::OfClip(c);
}

// Luma kept, chroma set to neutral grey.
Value CompileGreyscale(Evaluator& ev, const CallArgs& a) {
  return Value::OfClip(WithVideo(ev, a.Clip(0), "lutyuv=u=128:v=128"));
}

Value CompileFlipVertical(Evaluator& ev, const CallArgs& a) {
  return Value::OfClip(WithVideo(ev, a.Clip(0), "vflip"));
}
Value CompileFlipHorizontal(Evaluator& ev, const CallArgs& a) {
  return Value::OfClip(WithVideo(ev, a.Clip(0), "hflip"));
}

namespace {
Value Turned(Evaluator& ev, const CallArgs& a, const char* chain) {
  auto c = std::make_shared<Clip>(*WithVideo(ev, a.Clip(0), chain));
  std::swap(c->info.width, c->info.height);
  return Value::OfClip(c);
}
}  // namespace

Value CompileTurnRight(Evaluator& ev, const CallArgs& a) {
  return Turned(ev, a, "transpose=dir=clock");
}
Value CompileTurnLeft(Evaluator& ev, const CallArgs& a) {
  return Turned(ev, a, "transpose=dir=cclock");
}
Value CompileTurn180(Evaluator& ev, const CallArgs& a) {
  return Value::OfClip(WithVideo(ev, a.Clip(0), "hflip,vflip"));
}

// Blur(amount): the 3-tap kernel ((1-2^-a)/2, 2^-a, (1-2^-a)/2) across and
// down, on every plane. Blur(1.0) is (1 2 1)/4; n Blur(1.0) in a row are one
// binomial kernel of 2n+1 taps, which is applied as one row pass and one
// column pass instead of n passes.
Value CompileBlur(Evaluator& ev, const CallArgs& a) {
  ClipPtr clip = a.Clip(0);
  double ah = a.Float(1), av = a.Float(2, ah);
  constexpr double kMax = 1.5849625;
  if (ah < -1 || ah > kMax || av < -1 || av > kMax)
    ev.Fail("Blur: the amount must be between -1 and 1.5849625");
  if (ah == 1.0 && av == 1.0) {
    bool extend = clip->blur_passes > 0 && clip->video == clip->blur_node && clip->blur_passes < 11;
    int passes = extend ? clip->blur_passes + 1 : 1;
    int base = extend ? clip->blur_base : clip->video;
    // Pascal's row 2n: the binomial weights of n chained (1 2 1) kernels.
    std::vector<std::int64_t> row = {1};
    for (int k = 0; k < 2 * passes; ++k) {
      std::vector<std::int64_t> next(row.size() + 1, 0);
      for (std::size_t i = 0; i < row.size(); ++i) {
        next[i] += row[i];
        next[i + 1] += row[i];
      }
      row = next;
    }
    std::string m;
    for (std::size_t i = 0; i < row.size(); ++i) m += (i ? " " : "") + Num(row[i]);
    std::string div = "1/" + Num(std::int64_t{1} << (2 * passes));
    auto pass = [&](const char* mode) {
      std::string s = "convolution=";
      for (int p = 0; p < 4; ++p) s += Num(p) + "m=" + m + ":";
      for (int p = 0; p < 4; ++p) s += Num(p) + "rdiv=" + div + ":";
      for (int p = 0; p < 4; ++p) s += Num(p) + "mode=" + mode + (p < 3 ? ":" : "");
      return s;
    };
    auto c = std::make_shared<Clip>(*clip);
    c->video = ev.graph().AddFilter(false, pass("row") + "," + pass("column"), {base});
    c->blur_node = c->video;
    c->blur_base = base;
    c->blur_passes = passes;
    return Value::OfClip(c);
  }
  // General amounts: one 3x3 kernel, the product of the two 3-tap kernels
  // in 1/256 steps.
  auto taps = [](double amount, std::int64_t& outer, std::int64_t& centre) {
    centre = std::llround(256.0 * std::pow(2.0, -amount) / 2.0) * 2;
    outer = (256 - centre) / 2;
  };
  std::int64_t oh, ch, ov, cv;
  taps(ah, oh, ch);
  taps(av, ov, cv);
  std::int64_t h[3] = {oh, ch, oh}, v[3] = {ov, cv, ov};
  std::int64_t g = 0;
  for (auto y : v)
    for (auto x : h) g = std::gcd(g, y * x);
  if (g == 0) g = 1;
  std::string m;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) m += (m.empty() ? "" : " ") + Num(v[y] * h[x] / g);
  std::string div = "1/" + Num(65536 / g);
  std::string s = "convolution=";
  for (int p = 0; p < 4; ++p) s += Num(p) + "m=" + m + ":";
  for (int p = 0; p < 4; ++p) s += Num(p) + "rdiv=" + div + (p < 3 ? ":" : "");
  return Value::OfClip(WithVideo(ev, clip, s));
}

// FadeIn(n): one black frame is put in front and the first n frames rise
// from black; FadeOut(n): the last n frames sink to black and one black
// frame is added. The sound fades over the same frames and gains one frame
// of silence.
Value CompileFadeIn(Evaluator& ev, const CallArgs& a) {
  ClipPtr clip = MaterializeFrames(ev, a.Clip(0));
  std::int64_t n = a.Int(1);
  if (n < 0 || n > kMaxFrameCount)
    ev.Fail("FadeIn: the number of frames must be between 0 and " + Num(kMaxFrameCount));
  std::string colour = "black";
  auto c = std::make_shared<Clip>(
      *WithVideo(ev, clip, "tpad=start=1:color=" + colour + ",fade=t=in:s=0:n=" + Num(n + 1)));
  c->info.frame_count += 1;
  c->timeline = ShiftTimeline(clip->timeline, FrameSeconds(clip->info, 1));
  if (c->audio >= 0) {
    std::int64_t s1 = SampleOfFrame(c->info, 1), sn = SampleOfFrame(c->info, n + 1);
    c = std::make_shared<Clip>(*WithAudio(ev, c,
                                          "adelay=delays=" + Num(s1) +
                                              "S:all=1,afade=t=in:ss=" + Num(s1) +
                                              ":ns=" + Num(std::max<std::int64_t>(1, sn - s1))));
    c->audio_samples += s1;
  }
  return Value::OfClip(c);
}

Value CompileFadeOut(Evaluator& ev, const CallArgs& a) {
  ClipPtr clip = MaterializeFrames(ev, a.Clip(0));
  std::int64_t n = a.Int(1);
  if (n < 0 || n > kMaxFrameCount)
    ev.Fail("FadeOut: the number of frames must be between 0 and " + Num(kMaxFrameCount));
  const std::int64_t L = clip->info.frame_count;
  std::int64_t start = std::max<std::int64_t>(0, L - n - 1);
  auto c = std::make_shared<Clip>(*WithVideo(
      ev, clip, "tpad=stop=1:color=black,fade=t=out:s=" + Num(start) + ":n=" + Num(L - start)));
  c->info.frame_count = L + 1;
  if (c->audio >= 0) {
    std::int64_t s_end = SampleOfFrame(c->info, L),
                 s_start = SampleOfFrame(c->info, std::max<std::int64_t>(0, L - n));
    std::int64_t total = SampleOfFrame(c->info, L + 1);
    c = std::make_shared<Clip>(
        *WithAudio(ev, c,
                   AudioToLength(total) + ",afade=t=out:ss=" + Num(s_start) +
                       ":ns=" + Num(std::max<std::int64_t>(1, s_end - s_start))));
    c->audio_samples = total;
  }
  return Value::OfClip(c);
}

// Letterbox(top, bottom, left, right): the borders are painted black; the
// frame keeps its size.
Value CompileLetterbox(Evaluator& ev, const CallArgs& a) {
  ClipPtr clip = a.Clip(0);
  std::int64_t t = a.Int(1), b = a.Int(2), l = a.Int(3, 0), r = a.Int(4, 0);
  if (t < 0 || b < 0 || l < 0 || r < 0 || t > clip->info.height - b || l > clip->info.width - r) {
    ev.Fail("Letterbox: the borders do not fit in the frame");
  }
  if (t == 0 && b == 0 && l == 0 && r == 0) return Value::OfClip(clip);
  char colour[16];
  std::snprintf(colour, sizeof colour, "0x%06X", static_cast<unsigned>(a.Int(5, 0) & 0xFFFFFF));
  return Value::OfClip(WithVideo(ev, clip,
                                 "fillborders=left=" + Num(l) + ":right=" + Num(r) + ":top=" +
                                     Num(t) + ":bottom=" + Num(b) + ":mode=fixed:color=" + colour));
}

Value CompileUnalignedSplice(Evaluator& ev, const CallArgs& a) {
  return Value::OfClip(Splice(ev, a.Clip(0), a.Clip(1), false));
}
Value CompileAlignedSplice(Evaluator& ev, const CallArgs& a) {
  return Value::OfClip(Splice(ev, a.Clip(0), a.Clip(1), true));
}

}  // namespace qs::avs
