// Removing a file that a child writes for us, should we die before we can.
//
// A run may have a child write a file whose fate it decides once the child
// has ended (a partial output: renamed over its target, or removed). Killed
// outright, the run can do neither, and the child, ended by its parent-death
// signal, cannot either. A watcher process waits for us instead: when we say
// the file has been dealt with (Release) it ends and touches nothing; when we
// die first, it waits for the writer's end and removes the file.
//
// The watcher is forked without exec, so it makes only async-signal-safe
// calls. It leaves our process group (a terminal's Ctrl+C, which we handle,
// does not end it first) and keeps none of our descriptors but its own.
//
// Threads: one owner calls Watch and Release (also through the destructor).
#pragma once

#include <sys/types.h>

#include <string>

namespace qs::process {

class FileRemovalOnDeath {
 public:
  FileRemovalOnDeath() = default;
  ~FileRemovalOnDeath() { Release(); }
  FileRemovalOnDeath(const FileRemovalOnDeath&) = delete;
  FileRemovalOnDeath& operator=(const FileRemovalOnDeath&) = delete;

  // Starts watching `path`, written by our child `writer` (0 when none
  // writes it yet: the file is then removed as soon as we are gone). False,
  // with the reason in `error`, when no watcher could be started.
  bool Watch(const std::string& path, pid_t writer, std::string& error);

  // The file has been dealt with: the watcher ends without touching it.
  // Returns once it has ended. Nothing happens when none runs.
  void Release();

  // The watcher's process id, 0 when none runs.
  pid_t watcher() const { return watcher_; }

 private:
  pid_t watcher_ = 0;
  int released_fd_ = -1;  // our end of the socket pair the watcher reads
};

}  // namespace qs::process
