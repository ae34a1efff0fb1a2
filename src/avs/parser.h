// Parser of the script subset: one statement per line, either
// `name = expression` or a bare expression; expressions with + ++ - * /,
// unary minus, calls with positional and named arguments, and method
// chains (`a.ConvertToYUY2`, `a.Trim(0, 9)`).
#pragma once

#include <string>

#include "avs/ast.h"

namespace qs::avs {

// Throws ScriptError on a syntax error. Nesting deeper than a fixed limit is
// reported as an error rather than exhausting the stack.
Script ParseScript(const std::string& source);

}  // namespace qs::avs
