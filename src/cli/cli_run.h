// The conversion run of qova-strandel-cli: the texts it prints while the
// queue works. The run itself is RunConversion (cli_commands.h).
#pragma once

#include <string>
#include <string_view>

#include "engine/queue_state.h"

namespace qs::cli {

// "00:42", "12:05", "1:02:03"
std::string FormatClock(double seconds);

// The live progress line of the running job on a terminal:
// "[2/3]  42%  25 fps  elapsed 00:12  left 00:16". Without a frame count the
// percentage and the time left are replaced by the frame number. When jobs
// run `at_once`, the line sums the running jobs and `elapsed_seconds` is the
// whole run's: "[7/40]  2 running  42%  50 fps  elapsed 01:12" (the time
// left of jobs that started at different times is not told).
std::string ProgressLine(const QueueProgress& progress, double elapsed_seconds,
                         bool at_once = false);

// Exit status of a run interrupted by a signal: 130 for SIGINT, 143 for
// SIGTERM, 129 for SIGHUP, 141 for SIGPIPE (standard output closed).
int ExitStatusForSignal(int signal_number);

// A text as one line of output: a backslash becomes "\\", a tab "\t", a line
// feed "\n", a carriage return "\r" and any other control character "\xHH",
// so that a file name can never split a state line or its fields.
std::string EscapeLineText(std::string_view text);

}  // namespace qs::cli
