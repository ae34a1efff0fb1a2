// The plug-in filters: LeakKernelDeint, FFT3DFilter, MSharpen, MSmooth, Dup.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "avs/clip_ops.h"
#include "avs/functions.h"
#include "shared/number_format.h"

namespace qs::avs {
namespace {

std::string Num(std::int64_t v) {
  return std::to_string(v);
}

void CheckRange(Evaluator& ev, const char* fn, const char* name, std::int64_t v, std::int64_t lo,
                std::int64_t hi) {
  if (v < lo || v > hi) {
    ev.Fail(std::string(fn) + ": " + name + " must be between " + Num(lo) + " and " + Num(hi));
  }
}

// The detail mask of MSharpen and MSmooth: on a 3x3 box blur of the
// picture, a pixel is detail when the values of its 2x2 block (itself, right,
// below, below-right) spread by `threshold` or more. Returns the node of
// the 0/255 mask on the components listed in `components` (others 0);
// `blurred` receives the box-blurred picture.
int DetailMask(Evaluator& ev, int src, std::int64_t threshold, const std::string& blur_options,
               const std::vector<std::string>& components, int& blurred) {
  Graph& g = ev.graph();
  blurred = g.AddFilter(false, "avgblur=sizeX=1:sizeY=1" + blur_options, {src});
  int max = g.AddFilter(false, "dilation=coordinates=208", {blurred});
  int min = g.AddFilter(false, "erosion=coordinates=208", {blurred});
  std::string lut = "blend=all_mode=difference,lut=";
  for (std::size_t k = 0; k < 3; ++k) {
    std::string name = "c" + Num(static_cast<std::int64_t>(k));
    bool tested = std::find(components.begin(), components.end(), name) != components.end();
    lut += (k ? ":" : "") + name + "=" +
           (tested ? "'if(gte(val," + Num(threshold) + "),255,0)'" : std::string("0"));
  }
  return g.AddFilter(false, lut, {max, min});
}

}  // namespace

// LeakKernelDeint(order, threshold): FFmpeg's kerndeint is the same kernel
// deinterlacer (same field selection, kernel and motion threshold).
Value CompileLeakKernelDeint(Evaluator& ev, const CallArgs& a) {
  std::int64_t order = a.Int(1), threshold = a.Int(2, 10);
  CheckRange(ev, "LeakKernelDeint", "order", order, 0, 1);
  CheckRange(ev, "LeakKernelDeint", "threshold", threshold, 0, 255);
  std::string chain = "kerndeint=thresh=" + Num(threshold) + ":order=" + Num(order);
  if (a.Bool(3)) chain += ":sharp=1";
  if (a.Bool(4)) chain += ":twoway=1";
  if (a.Bool(5)) chain += ":map=1";
  return Value::OfClip(WithVideo(ev, MaterializeFrames(ev, a.Clip(0)), chain));
}

// FFT3DFilter(sigma): FFmpeg's fftdnoiz, a Wiener filter in the frequency
// domain like the plug-in. Its sigma is not a standard deviation: sigma^2/3
// matches the plug-in's noise level best on measured noise. The plug-in's
// default of three frames (bt=3) costs about twenty times as much in
// fftdnoiz for a small gain, so the temporal mode is used only when bt is
// given explicitly.
Value CompileFFT3DFilter(Evaluator& ev, const CallArgs& a) {
  double sigma = a.Float(1, 2.0);
  if (sigma < 0 || sigma > 1000) ev.Fail("FFT3DFilter: sigma must be between 0 and 1000");
  std::int64_t plane = a.Int(3, 0);
  CheckRange(ev, "FFT3DFilter", "plane", plane, 0, 4);
  static const int kPlanes[] = {1, 2, 4, 6, 7};
  double s = std::min(100.0, sigma * sigma / 3.0);
  std::string chain = "fftdnoiz=sigma=" + FormatShortest(std::round(s * 10000) / 10000) +
                      ":planes=" + Num(kPlanes[plane]);
  if (a.Has(6) && a.Int(6) >= 2) chain += ":prev=1:next=1";
  return Value::OfClip(WithVideo(ev, a.Clip(0), chain));
}

// MSharpen(threshold, strength): detail pixels (see DetailMask) are
// sharpened, out = (strength * clip(4 src - 3 blur) + (255 - strength) * src) / 256;
// the rest passes unchanged. Luma only, as the plug-in does on YUV.
Value CompileMSharpen(Evaluator& ev, const CallArgs& a) {
  std::int64_t threshold = a.Int(1, 10), strength = a.Int(2, 100);
  CheckRange(ev, "MSharpen", "threshold", threshold, 0, 255);
  CheckRange(ev, "MSharpen", "strength", strength, 0, 255);
  ClipPtr clip = a.Clip(0);
  Graph& g = ev.graph();
  int src = g.AddFilter(false, "format=pix_fmts=yuv420p|yuv422p|yuv444p", {clip->video});
  int blurred = -1;
  int mask = DetailMask(ev, src, threshold, ":planes=1", {"c0"}, blurred);
  auto c = std::make_shared<Clip>(*clip);
  if (a.Bool(4)) {  // mask=true shows the detail mask
    c->video = mask;
    return Value::OfClip(c);
  }
  int sharp = g.AddFilter(false,
                          "lut2=c0='floor((" + Num(strength) + "*clip(4*x-3*y,0,255)+" +
                              Num(255 - strength) + "*x)/256)':c1=x:c2=x",
                          {src, blurred});
  c->video = g.AddFilter(false, "maskedmerge=planes=1", {src, sharp, mask});
  return Value::OfClip(c);
}

// MSmooth(threshold, strength): `strength` passes of 3x3 averaging on the
// flat areas; detail (in any of R, G, B) stays as it was. Works in RGB like
// the plug-in. The averages are taken before masking, so colour next to an
// edge can bleed a little into the flat side.
Value CompileMSmooth(Evaluator& ev, const CallArgs& a) {
  std::int64_t threshold = a.Int(1, 15), strength = a.Int(2, 3);
  CheckRange(ev, "MSmooth", "threshold", threshold, 0, 255);
  CheckRange(ev, "MSmooth", "strength", strength, 0, 25);
  ClipPtr clip = a.Clip(0);
  Graph& g = ev.graph();
  int src = g.AddFilter(false, "format=gbrp", {clip->video});
  int blurred = -1;
  int planes_mask = DetailMask(ev, src, threshold, "", {"c0", "c1", "c2"}, blurred);
  // Any channel marks detail: every channel becomes min(255, r+g+b).
  int mask = g.AddFilter(false, "colorchannelmixer=rr=1:rg=1:rb=1:gr=1:gg=1:gb=1:br=1:bg=1:bb=1",
                         {planes_mask});
  auto c = std::make_shared<Clip>(*clip);
  if (a.Bool(5)) {
    c->video = mask;
    return Value::OfClip(c);
  }
  if (strength == 0) return Value::OfClip(clip);
  std::string smooth;
  for (std::int64_t k = 0; k < strength; ++k)
    smooth += (k ? "," : "") + std::string("avgblur=sizeX=1:sizeY=1");
  int smoothed = g.AddFilter(false, smooth, {src});
  c->video = g.AddFilter(false, "maskedmerge", {smoothed, src, mask});
  return Value::OfClip(c);
}

// Dup(threshold): runs of nearly identical frames become copies of one
// frame; the frame count stays. FFmpeg's mpdecimate drops the near
// duplicates and the fps filter fills their places again. mpdecimate
// compares 8x8 blocks, far more sensitive to noise than the plug-in's
// large window, so its limit is scaled (350 per percent, found on noisy
// test clips). The copy is the first frame of a run rather than the last.
Value CompileDup(Evaluator& ev, const CallArgs& a) {
  double threshold = a.Float(1, 1.1);
  if (threshold < 0 || threshold > 100) ev.Fail("Dup: threshold must be between 0 and 100");
  std::int64_t maxcopies = a.Int(5, 20);
  CheckRange(ev, "Dup", "maxcopies", maxcopies, 1, 1000);
  ClipPtr clip = MaterializeFrames(ev, a.Clip(0));
  std::int64_t hi = std::max<std::int64_t>(1, std::llround(350.0 * threshold));
  std::int64_t lo = std::llround(0.42 * static_cast<double>(hi));
  return Value::OfClip(WithVideo(ev, clip,
                                 "mpdecimate=hi=" + Num(hi) + ":lo=" + Num(lo) + ":frac=0.33:max=" +
                                     Num(maxcopies) + ",fps=" + RateText(clip->info)));
}

}  // namespace qs::avs
