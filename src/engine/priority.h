// Scheduling priority of the program and of the encoder, as nice values.
// Indexes follow the Priority menu: 1 Idle, 2 Below Normal, 3 Normal,
// 4 Above Normal, 5 High, 6 Real Time; any other index means Normal.
// Failures (a lower nice value without the right to it, a process that is
// gone) are ignored. Any thread may call these.
#pragma once

#include <sys/types.h>

#include <string>

namespace qs {

// Idle 19, Below Normal 10, Normal 0, Above Normal -5, High -10, Real Time -20.
int NiceForPriorityIndex(int index);

// The menu index of a nice value; values between the levels go to the
// nearest level on the side of Normal.
int PriorityIndexForNice(int nice);

// The caption of a level: "Idle", "Below Normal", "Normal", "Above Normal",
// "High", "Real Time".
std::string PriorityCaption(int index);

// The level of the program's own process.
int PriorityIndex();

// Sets the level on every thread of process `pid`.
void SetProcessPriority(int index, pid_t pid);

// Sets the level on every process of the process group `pgid` (the encoder
// front and the programs it runs).
void SetProcessGroupPriority(int index, pid_t pgid);

}  // namespace qs
