// Pictures, masks, overlays and text: ColorKeyMask, ShowAlpha, Overlay,
// Subtitle.
#include <cmath>
#include <cstdio>

#include "avs/clip_ops.h"
#include "avs/filter_escape.h"
#include "avs/functions.h"
#include "shared/number_format.h"
#include "shared/text.h"

namespace qs::avs {
namespace {

std::string Num(std::int64_t v) {
  return std::to_string(v);
}

std::string Hex6(std::int64_t rgb) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%06X", static_cast<unsigned>(rgb & 0xFFFFFF));
  return buf;
}

// $AARRGGBB with AA = 0 opaque, as FFmpeg's colour with an alpha factor.
std::string ColourWithAlpha(std::int64_t argb) {
  int alpha = static_cast<int>((argb >> 24) & 0xFF);
  std::string c = Hex6(argb);
  if (alpha != 0) c += "@" + FormatShortest(std::round((255 - alpha) / 255.0 * 1000) / 1000);
  return c;
}

void RequireRgb32(Evaluator& ev, const char* fn, const Clip& c) {
  if (c.info.pixel_type != "RGB32") ev.Fail(std::string(fn) + ": the clip must be RGB32");
}

}  // namespace

// ColorKeyMask(color, tolB, tolG, tolR): alpha becomes 0 where each of
// blue, green and red lies within its tolerance of the key colour; other
// pixels keep their alpha.
Value CompileColorKeyMask(Evaluator& ev, const CallArgs& a) {
  ClipPtr clip = a.Clip(0);
  RequireRgb32(ev, "ColorKeyMask", *clip);
  std::int64_t key = a.Int(1);
  std::int64_t tb = a.Int(2, 10), tg = a.Int(3, tb), tr = a.Int(4, tb);
  if (tb < 0 || tg < 0 || tr < 0) ev.Fail("ColorKeyMask: tolerances must not be negative");
  std::int64_t r = (key >> 16) & 0xFF, g = (key >> 8) & 0xFF, b = key & 0xFF;
  std::string test = "lte(abs(r(X,Y)-" + Num(r) + ")," + Num(tr) + ")*lte(abs(g(X,Y)-" + Num(g) +
                     ")," + Num(tg) + ")*lte(abs(b(X,Y)-" + Num(b) + ")," + Num(tb) + ")";
  return Value::OfClip(WithVideo(
      ev, clip,
      "format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='if(" + test + ",0,alpha(X,Y))'"));
}

// ShowAlpha: the alpha channel as a grey picture (used as a mask).
Value CompileShowAlpha(Evaluator& ev, const CallArgs& a) {
  ClipPtr clip = a.Clip(0);
  RequireRgb32(ev, "ShowAlpha", *clip);
  return Value::OfClip(WithVideo(ev, clip, "format=rgba,alphaextract"));
}

// Overlay(base, overlay, x, y, mask, opacity, mode="blend"): the overlay
// clip is laid over the base with its top-left corner at (x, y), weighted
// by the mask's brightness and the opacity; the result has the base's size,
// length, rate and sound. Frame n of the overlay goes over frame n of the
// base; a shorter overlay keeps showing its last frame. Without a mask the
// overlay's own alpha is ignored.
Value CompileOverlay(Evaluator& ev, const CallArgs& a) {
  ClipPtr base = a.Clip(0);
  ClipPtr over = a.Clip(1);
  ClipPtr mask = a.Has(4) ? a.Clip(4) : nullptr;
  std::int64_t x = a.Int(2, 0), y = a.Int(3, 0);
  double opacity = a.Float(5, 1.0);
  std::string mode = a.String(6, "blend");
  if (!EqualsIgnoreAsciiCase(mode, "blend"))
    ev.Fail("Overlay: mode \"" + mode + "\" is not supported");
  if (opacity < 0) opacity = 0;
  if (opacity > 1) opacity = 1;
  if (mask && (mask->info.width != over->info.width || mask->info.height != over->info.height)) {
    ev.Fail("Overlay: the mask must have the size of the overlay clip");
  }
  // A still overlay and mask stay single pictures; anything moving is
  // given real frames.
  bool over_still = over->still && (!mask || mask->still);
  if (!over_still) {
    over = MaterializeFrames(ev, over);
    if (mask) mask = MaterializeFrames(ev, mask);
  }
  if (base->still && !over_still) base = MaterializeFrames(ev, base);

  Graph& g = ev.graph();
  int ov = over->video;
  if (!over_still) {
    std::string chain;
    if (static_cast<std::int64_t>(over->info.fps_num) * base->info.fps_den !=
        static_cast<std::int64_t>(base->info.fps_num) * over->info.fps_den) {
      chain = "setpts=N*" + Num(base->info.fps_den) + "/" + Num(base->info.fps_num) + "/TB";
    }
    if (over->info.frame_count > base->info.frame_count) {
      chain +=
          (chain.empty() ? "" : ",") + std::string("trim=end_frame=") + Num(base->info.frame_count);
    }
    if (!chain.empty()) ov = g.AddFilter(false, chain, {ov});
  }
  if (mask) {
    // The mask's brightness becomes the overlay's alpha.
    int m = mask->video;
    if (!over_still && mask->info.frame_count > base->info.frame_count) {
      m = g.AddFilter(false, "trim=end_frame=" + Num(base->info.frame_count), {m});
    }
    ov = g.AddFilter(false, "alphamerge", {ov, m});
  } else if (over->info.pixel_type == "RGB32") {
    ov = g.AddFilter(false, "format=gbrp", {ov});
  }
  if (opacity < 1.0) {
    std::string f = FormatShortest(std::round(opacity * 10000) / 10000);
    ov = g.AddFilter(
        false, std::string(mask ? "" : "format=pix_fmts=yuva444p|gbrap,") + "lut=a='val*" + f + "'",
        {ov});
  }
  auto c = std::make_shared<Clip>(*base);
  c->video =
      g.AddFilter(false, "overlay=x=" + Num(x) + ":y=" + Num(y) + ":eof_action=repeat:format=auto",
                  {base->video, ov});
  c->still = base->still && over_still;
  return Value::OfClip(c);
}

// Subtitle(text, x, y, first_frame, last_frame, font, size, text_color,
// halo_color, align): one line of text drawn on the clip. `size` is the
// character cell height in pixels (about 1.117 em); with the default
// alignment (4) x is the left edge and y the baseline.
Value CompileSubtitle(Evaluator& ev, const CallArgs& a) {
  ClipPtr clip = a.Clip(0);
  std::int64_t size = a.Int(7, 18);
  if (size <= 0 || size > 2000) ev.Fail("Subtitle: size must be between 1 and 2000");
  std::int64_t align = a.Int(10, 4);
  if (align < 1 || align > 9) ev.Fail("Subtitle: align must be between 1 and 9");
  std::int64_t x = a.Int(2, 8), y = a.Int(3, size);
  if (a.String(1).empty()) return Value::OfClip(clip);  // nothing to draw
  std::string font = a.String(6, "Arial");
  if (a.Has(4) || a.Has(5)) clip = MaterializeFrames(ev, clip);
  std::string xs = Num(x), ys = Num(y);
  int col = static_cast<int>((align - 1) % 3);
  int row = static_cast<int>((align - 1) / 3);  // 0 bottom, 1 baseline, 2 top
  if (col == 1) xs += "-text_w/2";
  if (col == 2) xs += "-text_w";
  if (row == 0) ys += "-text_h";
  if (row == 1) ys += "-ascent";
  std::string chain = "drawtext=expansion=none:text=" + EscapeFilterValue(a.String(1)) +
                      ":font=" + EscapeFilterValue(font) +
                      ":fontsize=" + FormatShortest(std::round(size / 1.117 * 100) / 100) +
                      ":fontcolor=" + ColourWithAlpha(a.Int(8, 0xFFFF00)) + ":x='" + xs + "':y='" +
                      ys + "':borderw=1:bordercolor=" + ColourWithAlpha(a.Int(9, 0));
  if (a.Has(4) || a.Has(5)) {
    chain += ":enable='between(n," + Num(a.Int(4, 0)) + "," +
             Num(a.Int(5, clip->info.frame_count - 1)) + ")'";
  }
  return Value::OfClip(WithVideo(ev, clip, chain));
}

}  // namespace qs::avs
