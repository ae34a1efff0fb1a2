// Compile steps of the script functions, grouped by file:
// functions_source.cpp (sources), functions_basic.cpp (frame and size
// operations built into the script language), functions_plugin.cpp (the
// plug-in filters), functions_overlay.cpp (pictures, masks, overlays,
// text), functions_reverse.cpp and functions_autocrop.cpp (pre-passes),
// functions_textsub.cpp (subtitle files).
#pragma once

#include "avs/function_table.h"

namespace qs::avs {

// A forward declaration is enough, because every step takes the evaluator by reference.
class Evaluator;

// Each step gets one call's matched arguments, indexed in the order of its table entry's
// parameters, and returns the call's value.
Value CompileDirectShowSource(Evaluator& ev, const CallArgs& a);
Value CompileImageSource(Evaluator& ev, const CallArgs& a);
Value CompileBlankClip(Evaluator& ev, const CallArgs& a);
Value CompileLoadPlugin(Evaluator& ev, const CallArgs& a);

Value CompileConvertToYUY2(Evaluator& ev, const CallArgs& a);
Value CompileConvertToYV12(Evaluator& ev, const CallArgs& a);
Value CompileConvertToRGB(Evaluator& ev, const CallArgs& a);
Value CompileConvertToRGB24(Evaluator& ev, const CallArgs& a);
Value CompileConvertToRGB32(Evaluator& ev, const CallArgs& a);
Value CompileTrim(Evaluator& ev, const CallArgs& a);
Value CompileCrop(Evaluator& ev, const CallArgs& a);
Value CompileBilinearResize(Evaluator& ev, const CallArgs& a);
// Serves both the Greyscale and the Grayscale entries of the table.
Value CompileGreyscale(Evaluator& ev, const CallArgs& a);
Value CompileFlipVertical(Evaluator& ev, const CallArgs& a);
Value CompileFlipHorizontal(Evaluator& ev, const CallArgs& a);
Value CompileTurnRight(Evaluator& ev, const CallArgs& a);
Value CompileTurnLeft(Evaluator& ev, const CallArgs& a);
Value CompileTurn180(Evaluator& ev, const CallArgs& a);
Value CompileBlur(Evaluator& ev, const CallArgs& a);
Value CompileFadeIn(Evaluator& ev, const CallArgs& a);
Value CompileFadeOut(Evaluator& ev, const CallArgs& a);
Value CompileLetterbox(Evaluator& ev, const CallArgs& a);
// Table entries for the splice functions; clip "+" and "++" in expressions splice through Splice
// instead.
Value CompileUnalignedSplice(Evaluator& ev, const CallArgs& a);
Value CompileAlignedSplice(Evaluator& ev, const CallArgs& a);

Value CompileLeakKernelDeint(Evaluator& ev, const CallArgs& a);
Value CompileFFT3DFilter(Evaluator& ev, const CallArgs& a);
Value CompileMSharpen(Evaluator& ev, const CallArgs& a);
Value CompileMSmooth(Evaluator& ev, const CallArgs& a);
Value CompileDup(Evaluator& ev, const CallArgs& a);

Value CompileColorKeyMask(Evaluator& ev, const CallArgs& a);
Value CompileShowAlpha(Evaluator& ev, const CallArgs& a);
Value CompileOverlay(Evaluator& ev, const CallArgs& a);
Value CompileSubtitle(Evaluator& ev, const CallArgs& a);

Value CompileReverse(Evaluator& ev, const CallArgs& a);
// Reads mode at slot 1, the multiples at 2 and 3, the margins at 4 to 7, threshold at 8, samples
// at 9 and the sampled frame range at 10 and 11, matching its table entry.
Value CompileAutoCrop(Evaluator& ev, const CallArgs& a);
Value CompileTextSub(Evaluator& ev, const CallArgs& a);

}  // namespace qs::avs
