// A real single-node Slurm for tests: munged, slurmctld and slurmd started
// in a private temporary folder, with their own munge socket and key, on
// ports that were free, answering on 127.0.0.1 only. Every daemon is a
// child of the test that dies with it; the destructor cancels every job and
// stops every daemon, also when the test failed.
//
// Two copies of a test suite may run at once: nothing is fixed (folder,
// socket, ports, cluster name), so their clusters never meet.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace qs::test {

class SlurmCluster {
 public:
  SlurmCluster() = default;
  ~SlurmCluster();
  SlurmCluster(const SlurmCluster&) = delete;
  SlurmCluster& operator=(const SlurmCluster&) = delete;

  // Starts the daemons and waits until the node takes jobs. False, with
  // what went wrong (and the daemons' logs), when it does not.
  bool Start(int cpus, std::string& error);

  // Runs a Slurm command (sbatch, squeue, scancel, scontrol) against this
  // cluster.
  ProgramResult Command(std::vector<std::string> args) const;

  // Waits until no task of `job` is pending or running; false after
  // `limit_seconds`.
  bool WaitForJob(const std::string& job, int limit_seconds) const;

  // The folder of the cluster's files (its logs are under log/).
  const std::string& folder() const { return dir_.path(); }

 private:
  struct Daemon {
    std::string name;
    pid_t pid = -1;
  };
  bool StartDaemon(const std::string& name, const std::vector<std::string>& argv,
                   std::string& error);
  // Starts munged with a fresh key in the cluster's folder; gives its socket.
  bool StartMunge(std::string& socket_file, std::string& error);
  // Writes slurm.conf (and sets conf_): one node of `cpus` on free ports.
  void WriteConf(int cpus, const std::string& socket_file);
  std::string Logs() const;

  TempDir dir_;
  std::string conf_;
  std::vector<Daemon> daemons_;  // in start order; stopped in reverse
};

}  // namespace qs::test
