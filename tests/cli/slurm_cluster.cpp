#include "slurm_cluster.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

extern char** environ;

namespace qs::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Whether the machine's own name has an address (most machines list it in
// /etc/hosts; a bare root made for a build may not).
bool HostNameResolves() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return false;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  addrinfo* found = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &found) != 0) return false;
  freeaddrinfo(found);
  return true;
}

// A TCP port on 127.0.0.1 that was free a moment ago. The cluster binds it
// within a second; another suite's cluster asks the kernel too, and the
// kernel does not hand out the same free port twice in a row.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = -1;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

bool WaitFor(const std::function<bool()>& ready, int limit_ms) {
  const auto until = Clock::now() + std::chrono::milliseconds(limit_ms);
  while (!ready()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

}  // namespace

bool SlurmCluster::StartDaemon(const std::string& name, const std::vector<std::string>& argv,
                               std::string& error) {
  const std::string log = dir_.File("log/" + name + ".out");
  std::vector<std::string> env_text = {"SLURM_CONF=" + conf_};
  for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
  std::vector<char*> args, env;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : env_text) env.push_back(const_cast<char*>(e.c_str()));
  env.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    error = "cannot start " + name;
    return false;
  }
  if (pid == 0) {
    // Dies with the test, whatever ends it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    setpgid(0, 0);
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    if (in >= 0) dup2(in, 0);
    execve(args[0], args.data(), env.data());
    _exit(127);
  }
  daemons_.push_back({name, pid});
  return true;
}

std::string SlurmCluster::Logs() const {
  std::string text;
  for (const auto& e : fs::directory_iterator(dir_.File("log"))) {
    text += "--- " + e.path().filename().string() + "\n" + ReadFile(e.path());
  }
  return text;
}

bool SlurmCluster::StartMunge(std::string& socket_file, std::string& error) {
  const std::string& base = dir_.path();
  // munged's socket must be reachable by everyone; its key private.
  chmod(base.c_str(), 0711);
  for (const char* sub : {"log", "state", "spool", "munge", "socket"}) {
    fs::create_directories(dir_.File(sub));
  }
  chmod(dir_.File("munge").c_str(), 0700);
  chmod(dir_.File("socket").c_str(), 0755);
  std::string key(1024, '\0');
  if (getrandom(key.data(), key.size(), 0) != static_cast<ssize_t>(key.size())) {
    error = "no random bytes for the munge key";
    return false;
  }
  const std::string key_file = dir_.File("munge/munge.key");
  { std::ofstream(key_file, std::ios::binary) << key; }
  chmod(key_file.c_str(), 0400);
  socket_file = dir_.File("socket/munge.socket");
  if (!StartDaemon("munged",
                   {"/usr/sbin/munged", "--foreground", "--socket=" + socket_file,
                    "--key-file=" + key_file, "--pid-file=" + dir_.File("munge/munged.pid"),
                    "--log-file=" + dir_.File("log/munged.log"),
                    "--seed-file=" + dir_.File("munge/munged.seed")},
                   error)) {
    return false;
  }
  if (!WaitFor([&] { return fs::exists(socket_file); }, 15000)) {
    error = "munged did not make its socket\n" + Logs();
    return false;
  }
  return true;
}

void SlurmCluster::WriteConf(int cpus, const std::string& socket_file) {
  const int controller_port = FreePort(), node_port = FreePort();
  std::uint32_t random = 0;
  getrandom(&random, sizeof random, 0);
  conf_ = dir_.File("slurm.conf");
  std::ofstream conf(conf_);
  // Every address is the loopback one, and no daemon listens on any other
  // (NoInAddrAny, NoCtldInAddrAny). Without cgroups or accounting: the
  // processes of a job are followed by their parent ids.
  // The daemons bind to the address of the machine's name when told to keep
  // off the wildcard address; where that name does not resolve (a fresh root
  // or container without it in /etc/hosts) they could not listen at all, so
  // there they listen on every address, still only for munge-signed peers.
  const bool node_name_resolves = HostNameResolves();
  conf << "ClusterName=qs" << std::hex << random << std::dec << "\n"
       << "SlurmctldHost=localhost(127.0.0.1)\n"
       << "SlurmctldPort=" << controller_port << "\n"
       << "SlurmdPort=" << node_port << "\n"
       << (node_name_resolves ? "CommunicationParameters=NoInAddrAny,NoCtldInAddrAny\n" : "")
       << "AuthType=auth/munge\nCredType=cred/munge\n"
       << "AuthInfo=socket=" << socket_file << "\n"
       << "SlurmUser=root\nSlurmdUser=root\n"
       << "StateSaveLocation=" << dir_.File("state") << "\n"
       << "SlurmdSpoolDir=" << dir_.File("spool") << "\n"
       << "SlurmctldPidFile=" << dir_.File("slurmctld.pid") << "\n"
       << "SlurmdPidFile=" << dir_.File("slurmd.pid") << "\n"
       << "SlurmctldLogFile=" << dir_.File("log/slurmctld.log") << "\n"
       << "SlurmdLogFile=" << dir_.File("log/slurmd.log") << "\n"
       << "ProctrackType=proctrack/linuxproc\nTaskPlugin=task/none\n"
       << "SwitchType=switch/none\nMpiDefault=none\n"
       << "JobAcctGatherType=jobacct_gather/none\n"
       << "AccountingStorageType=accounting_storage/none\nJobCompType=jobcomp/none\n"
       << "SchedulerType=sched/builtin\n"
       << "SelectType=select/cons_tres\nSelectTypeParameters=CR_CPU\n"
       << "ReturnToService=2\nKillWait=5\nMinJobAge=600\nInactiveLimit=0\n"
       << "NodeName=localhost NodeAddr=127.0.0.1 CPUs=" << cpus << " State=UNKNOWN\n"
       << "PartitionName=test Nodes=localhost Default=YES MaxTime=INFINITE State=UP\n";
}

bool SlurmCluster::Start(int cpus, std::string& error) {
  std::string socket_file;
  if (!StartMunge(socket_file, error)) return false;
  WriteConf(cpus, socket_file);
  if (!StartDaemon("slurmctld", {"/usr/sbin/slurmctld", "-D", "-i", "-f", conf_}, error) ||
      !StartDaemon("slurmd", {"/usr/sbin/slurmd", "-D", "-N", "localhost", "-f", conf_}, error)) {
    return false;
  }
  const bool idle = WaitFor(
      [&] {
        const ProgramResult r = Command({"sinfo", "-h", "-o", "%T"});
        return r.exit_code == 0 && r.out.rfind("idle", 0) == 0;
      },
      30000);
  if (!idle) {
    error = "the node never became idle\n" + Logs();
    return false;
  }
  return true;
}

ProgramResult SlurmCluster::Command(std::vector<std::string> args) const {
  return RunProgram(args, {"SLURM_CONF=" + conf_});
}

bool SlurmCluster::WaitForJob(const std::string& job, int limit_seconds) const {
  return WaitFor(
      [&] {
        const ProgramResult r = Command({"squeue", "-h", "-j", job, "-t", "PD,R,CG,S"});
        return r.exit_code == 0 && r.out.empty();
      },
      limit_seconds * 1000);
}

SlurmCluster::~SlurmCluster() {
  if (!conf_.empty() && daemons_.size() == 3) {
    // Every job of this cluster, then its running tasks' processes, end
    // before the daemons do.
    Command({"scancel", "--user=root", "--full"});
    WaitFor(
        [&] {
          const ProgramResult r = Command({"squeue", "-h"});
          return r.exit_code != 0 || r.out.empty();
        },
        15000);
  }
  for (auto it = daemons_.rbegin(); it != daemons_.rend(); ++it) {
    kill(-it->pid, SIGTERM);
    kill(it->pid, SIGTERM);
    int status = 0;
    const bool ended =
        WaitFor([&] { return waitpid(it->pid, &status, WNOHANG) == it->pid; }, 10000);
    if (!ended) {
      kill(-it->pid, SIGKILL);
      kill(it->pid, SIGKILL);
      waitpid(it->pid, &status, 0);
    }
  }
}

}  // namespace qs::test
