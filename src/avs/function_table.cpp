/*
 * Holds the table of script functions, each with its plug-in file, parameter list and compile
 * step. The table is built once, on the first call, as a function-local static. FindFunction scans
 * it linearly without regard to case and returns pointers into it, which stay valid for the
 * program's lifetime. Each parameter list's order is the order that positional arguments fill. It
 * is also the index a compile step passes to CallArgs.
 */
#include "avs/function_table.h"

#include "avs/functions.h"
#include "shared/text.h"

namespace qs::avs {
namespace {

// Short aliases that keep the signatures below to one line per few parameters.
constexpr ParamType C = ParamType::kClip;
constexpr ParamType I = ParamType::kInt;
constexpr ParamType F = ParamType::kFloat;
constexpr ParamType S = ParamType::kString;
constexpr ParamType B = ParamType::kBool;

// Lower-case plug-in file names. Both the plugin column and IsKnownPlugin compare against these
// exact strings, so a loaded plug-in must be recorded in lower case to match.
constexpr const char* kVsFilter = "vsfilter.dll";
constexpr const char* kLeakKernelDeint = "leakkerneldeint.dll";
constexpr const char* kFft3dFilter = "fft3dfilter.dll";
constexpr const char* kMSharpen = "msharpen.dll";
constexpr const char* kAutoCrop = "autocrop.dll";
constexpr const char* kDup = "dup.dll";
constexpr const char* kMSmooth = "msmooth.dll";

}  // namespace

const std::vector<FunctionDef>& FunctionTable() {
  // Inserting or reordering a parameter shifts the slot index of every later one, and compile
  // steps read arguments by those indices; AutoCrop reads mode at 1, for example. Only parameters
  // flagged true must be given: Crop needs clip, left, top, width and height, while align is
  // optional. Greyscale and Grayscale share one compile step. Entries with a plug-in name stay
  // unavailable until LoadPlugin names that file.
  static const std::vector<FunctionDef> table = {
      // Sources
      {"DirectShowSource", "",
       {{"filename", S, true}, {"fps", F, false}, {"seek", B, false}, {"audio", B, false},
        {"video", B, false}, {"convertfps", B, false}, {"seekzero", B, false},
        {"timeout", I, false}, {"pixel_type", S, false}},
       CompileDirectShowSource},
      {"ImageSource", "",
       {{"file", S, true}, {"start", I, false}, {"end", I, false}, {"fps", F, false},
        {"use_DevIL", B, false}, {"info", B, false}, {"pixel_type", S, false}},
       CompileImageSource},
      {"BlankClip", "",
       {{"clip", C, false}, {"length", I, false}, {"width", I, false}, {"height", I, false},
        {"pixel_type", S, false}, {"fps", F, false}, {"fps_denominator", I, false},
        {"audio_rate", I, false}, {"stereo", B, false}, {"sixteen_bit", B, false},
        {"color", I, false}, {"color_yuv", I, false}, {"channels", I, false}},
       CompileBlankClip},
      {"LoadPlugin", "", {{"path", S, true}}, CompileLoadPlugin},
      // Pixel types
      {"ConvertToYUY2", "", {{"clip", C, true}, {"interlaced", B, false}, {"matrix", S, false}},
       CompileConvertToYUY2},
      {"ConvertToYV12", "", {{"clip", C, true}, {"interlaced", B, false}, {"matrix", S, false}},
       CompileConvertToYV12},
      {"ConvertToRGB", "", {{"clip", C, true}, {"matrix", S, false}, {"interlaced", B, false}},
       CompileConvertToRGB},
      {"ConvertToRGB24", "", {{"clip", C, true}, {"matrix", S, false}, {"interlaced", B, false}},
       CompileConvertToRGB24},
      {"ConvertToRGB32", "", {{"clip", C, true}, {"matrix", S, false}, {"interlaced", B, false}},
       CompileConvertToRGB32},
      // Frames and sizes
      {"Trim", "", {{"clip", C, true}, {"first_frame", I, true}, {"last_frame", I, true}, {"pad", B, false}},
       CompileTrim},
      {"Crop", "",
       {{"clip", C, true}, {"left", I, true}, {"top", I, true}, {"width", I, true},
        {"height", I, true}, {"align", B, false}},
       CompileCrop},
      {"BilinearResize", "",
       {{"clip", C, true}, {"target_width", I, true}, {"target_height", I, true},
        {"src_left", F, false}, {"src_top", F, false}, {"src_width", F, false},
        {"src_height", F, false}},
       CompileBilinearResize},
      {"Greyscale", "", {{"clip", C, true}, {"matrix", S, false}}, CompileGreyscale},
      {"Grayscale", "", {{"clip", C, true}, {"matrix", S, false}}, CompileGreyscale},
      {"FlipVertical", "", {{"clip", C, true}}, CompileFlipVertical},
      {"FlipHorizontal", "", {{"clip", C, true}}, CompileFlipHorizontal},
      {"TurnRight", "", {{"clip", C, true}}, CompileTurnRight},
      {"TurnLeft", "", {{"clip", C, true}}, CompileTurnLeft},
      {"Turn180", "", {{"clip", C, true}}, CompileTurn180},
      {"Blur", "", {{"clip", C, true}, {"amount", F, true}, {"amountV", F, false}, {"MMX", B, false}},
       CompileBlur},
      {"FadeIn", "", {{"clip", C, true}, {"num_frames", I, true}, {"color", I, false}, {"fps", F, false}},
       CompileFadeIn},
      {"FadeOut", "", {{"clip", C, true}, {"num_frames", I, true}, {"color", I, false}, {"fps", F, false}},
       CompileFadeOut},
      {"Reverse", "", {{"clip", C, true}}, CompileReverse},
      {"Letterbox", "",
       {{"clip", C, true}, {"top", I, true}, {"bottom", I, true}, {"x1", I, false},
        {"x2", I, false}, {"color", I, false}},
       CompileLetterbox},
      {"UnalignedSplice", "", {{"clip1", C, true}, {"clip2", C, true}}, CompileUnalignedSplice},
      {"AlignedSplice", "", {{"clip1", C, true}, {"clip2", C, true}}, CompileAlignedSplice},
      // Pictures, masks, overlays and text
      {"ColorKeyMask", "",
       {{"clip", C, true}, {"color", I, true}, {"tolB", I, false}, {"tolG", I, false},
        {"tolR", I, false}},
       CompileColorKeyMask},
      {"ShowAlpha", "", {{"clip", C, true}, {"pixel_type", S, false}}, CompileShowAlpha},
      {"Overlay", "",
       {{"base", C, true}, {"overlay", C, true}, {"x", I, false}, {"y", I, false},
        {"mask", C, false}, {"opacity", F, false}, {"mode", S, false}, {"greymask", B, false},
        {"output", S, false}, {"ignore_conditional", B, false}, {"pc_range", B, false}},
       CompileOverlay},
      {"Subtitle", "",
       {{"clip", C, true}, {"text", S, true}, {"x", I, false}, {"y", I, false},
        {"first_frame", I, false}, {"last_frame", I, false}, {"font", S, false},
        {"size", I, false}, {"text_color", I, false}, {"halo_color", I, false},
        {"align", I, false}, {"spc", I, false}},
       CompileSubtitle},
      // Plug-in functions
      {"TextSub", kVsFilter, {{"clip", C, true}, {"file", S, true}, {"charset", I, false}, {"fps", F, false}},
       CompileTextSub},
      {"LeakKernelDeint", kLeakKernelDeint,
       {{"clip", C, true}, {"order", I, true}, {"threshold", I, false}, {"sharp", B, false},
        {"twoway", B, false}, {"map", B, false}, {"linked", B, false}},
       CompileLeakKernelDeint},
      {"FFT3DFilter", kFft3dFilter,
       {{"clip", C, true}, {"sigma", F, false}, {"beta", F, false}, {"plane", I, false},
        {"bw", I, false}, {"bh", I, false}, {"bt", I, false}},
       CompileFFT3DFilter},
      {"MSharpen", kMSharpen,
       {{"clip", C, true}, {"threshold", I, false}, {"strength", I, false}, {"highq", B, false},
        {"mask", B, false}, {"debug", B, false}},
       CompileMSharpen},
      {"MSmooth", kMSmooth,
       {{"clip", C, true}, {"threshold", I, false}, {"strength", I, false}, {"highq", B, false},
        {"chroma", B, false}, {"mask", B, false}, {"debug", B, false}},
       CompileMSmooth},
      {"Dup", kDup,
       {{"clip", C, true}, {"threshold", F, false}, {"chroma", B, false}, {"show", B, false},
        {"copy", B, false}, {"maxcopies", I, false}, {"blend", B, false}, {"debug", B, false}},
       CompileDup},
      {"AutoCrop", kAutoCrop,
       {{"clip", C, true}, {"mode", I, false}, {"wMultOf", I, false}, {"hMultOf", I, false},
        {"leftAdd", I, false}, {"rightAdd", I, false}, {"topAdd", I, false},
        {"bottomAdd", I, false}, {"threshold", I, false}, {"samples", I, false},
        {"samplestartframe", I, false}, {"sampleendframe", I, false}, {"aspect", F, false}},
       CompileAutoCrop},
  };
  // The same vector is returned on every call, so references and pointers into it never dangle.
  return table;
}

// The first match wins. An entry's name is compared whole, so "Trim" does not match "Trimmer".
const FunctionDef* FindFunction(const std::string& name) {
  for (const auto& def : FunctionTable()) {
    if (EqualsIgnoreAsciiCase(def.name, name)) return &def;
  }
  return nullptr;
}

// The comparison is exact and case-sensitive, so callers must lower-case first; "VSFilter.dll" is
// refused unless lowered.
bool IsKnownPlugin(const std::string& lower_file_name) {
  for (const char* p : {kVsFilter, kLeakKernelDeint, kFft3dFilter, kMSharpen, kAutoCrop, kDup, kMSmooth}) {
    if (lower_file_name == p) return true;
  }
  return false;
}

}  // namespace qs::avs
