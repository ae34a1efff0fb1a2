/*
 * Starts a job in the slot, resetting per-job state and the watchdog.
 */
#include "engine/job_slot.h"

namespace qs {

void JobSlot::Begin(const cl_job& job, std::uint64_t serial) {
  busy_ = true;
  serial_ = serial;
  work = Work();
  work.job = job;
  current_frame = 0;
  watchdog.Restart();
}

}  // namespace qs
