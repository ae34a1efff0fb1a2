// Program start of the window program: the single-instance guard, the
// splash, the main window, the event loop.
#pragma once

namespace qs {

// Runs the program with the command line `argc`/`argv` (every argument is a
// media file) and returns the exit status.
int RunWindowProgram(int argc, char** argv);

}  // namespace qs
