// TEMPORARY: functions not built yet report so plainly.
#include "avs/evaluator.h"
#include "avs/functions.h"

namespace qs::avs {
// Defines a function with the given name and the usual script signature. Its body only calls
// ev.Fail, with the called function's name followed by ": not available yet".
#define QS_PENDING(fn) \
  Value fn(Evaluator& ev, const CallArgs& a) { ev.Fail(std::string(a.function()) + ": not available yet"); }
// Each name below becomes such a stub, so a script that calls it fails with that message.
QS_PENDING(CompileLeakKernelDeint)
QS_PENDING(CompileFFT3DFilter)
QS_PENDING(CompileMSharpen)
QS_PENDING(CompileMSmooth)
QS_PENDING(CompileDup)
QS_PENDING(CompileColorKeyMask)
QS_PENDING(CompileShowAlpha)
QS_PENDING(CompileOverlay)
QS_PENDING(CompileSubtitle)
QS_PENDING(CompileReverse)
QS_PENDING(CompileAutoCrop)
QS_PENDING(CompileTextSub)
}  // namespace qs::avs
