// How the encoder front ends when it is asked to (SIGTERM, SIGINT, SIGHUP,
// also sent by the parent-death signal when the program that started it
// dies): the signal is forwarded to every child the front runs, a child gets
// SIGKILL should it outlive the grace period, and the front then cleans up
// and ends by the same signal.
//
// Thread rule: the front is single-threaded; all of this runs on its one
// thread, except the signal handler, which only reads the table of children
// and sends signals.
#pragma once

#include <chrono>
#include <string>

#include "process/process.h"

namespace qs::encoder {

inline constexpr std::chrono::milliseconds kChildGrace{1000};

void InstallTerminationHandlers();
// The first termination signal received, or 0.
int TerminationSignal();
// Ends the front by the signal it received, after its cleanup, so the parent
// sees how it ended. Does not return.
[[noreturn]] void RaiseTerminationSignal(int signal_number);

// Starts a child of the front (in the front's process group, so a signal to
// the group reaches it too) whose end follows the front's termination.
bool StartChild(process::Process& child, const process::LaunchOptions& options, std::string& error);
// Waits for the child's end, passing a termination on; its exit status, or
// 128 + the signal that ended it.
int WaitChild(process::Process& child);

}  // namespace qs::encoder
