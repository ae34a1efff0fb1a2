// Where the running program lives.
#pragma once

#include <string>

namespace qs {

// The folder of the running executable, with a trailing '/'.
// Falls back to the current folder when /proc is not readable.
std::string ProgramFolder();

}  // namespace qs
