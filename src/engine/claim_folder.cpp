#include "engine/claim_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace qs {
namespace {

constexpr const char* kBatchName = "batch";
constexpr std::size_t kMaxMarkerBytes = 4096;

long long MtimeNs(const struct stat& info) {
  return static_cast<long long>(info.st_mtim.tv_sec) * 1'000'000'000LL + info.st_mtim.tv_nsec;
}

std::string JobName(std::size_t job) {
  char name[32];
  std::snprintf(name, sizeof name, "job-%06zu", job + 1);
  return name;
}

std::string HostName() {
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') return "unknown-host";
  std::string name = host;
  // The name becomes part of file names.
  for (char& ch : name) {
    if (ch == '/' || ch == ' ' || static_cast<unsigned char>(ch) < 0x20) ch = '_';
  }
  return name;
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The first line of a small regular file in the folder; links are not
// followed, and anything else (a pipe, a device) is not read.
std::optional<std::string> ReadMarker(int dir, const std::string& name) {
  const int fd = openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  std::string text;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    char buffer[kMaxMarkerBytes];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) text.assign(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return text;
}

}  // namespace

std::string ClaimFolder::ClaimName(std::size_t job) {
  return JobName(job) + ".claim";
}

std::string BatchLine(const std::vector<std::string>& plan_lines) {
  // FNV-1a, 64 bits: tells batches apart; nothing here is secret.
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const std::string& line : plan_lines) {
    for (const char ch : line + "\n") {
      hash ^= static_cast<unsigned char>(ch);
      hash *= 0x100000001b3ULL;
    }
  }
  char text[96];
  std::snprintf(text, sizeof text, "qova-strandel batch: %zu lines, digest %016" PRIx64,
                plan_lines.size(), hash);
  return text;
}

ClaimFolder::ClaimFolder(int folder_fd, int stale_after_seconds)
    : dir_(folder_fd),
      stale_after_seconds_(stale_after_seconds),
      owner_(HostName() + " " + std::to_string(getpid())) {}

ClaimFolder::~ClaimFolder() {
  while (!held_.empty()) Release(held_.begin()->first);
  if (clock_fd_ >= 0) {
    close(clock_fd_);
    unlinkat(dir_, clock_name_.c_str(), 0);
  }
  if (dir_ >= 0) close(dir_);
}

std::unique_ptr<ClaimFolder> ClaimFolder::Open(const std::string& path, const std::string& batch,
                                               int stale_after_seconds, std::string& error) {
  // Shared by the batch's processes, which may run as other users of the
  // same group: group-writable, as the umask allows.
  if (mkdir(path.c_str(), 0775) != 0 && errno != EEXIST) {
    error = "cannot make the claim folder " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open the claim folder " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  std::unique_ptr<ClaimFolder> folder(new ClaimFolder(fd, stale_after_seconds));
  folder->clock_name_ = folder->UniqueName("clock");
  folder->clock_fd_ = folder->CreateWhole(folder->clock_name_, folder->owner_ + "\n");
  if (folder->clock_fd_ < 0) {
    error = "cannot write in the claim folder " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  // The first process names the batch; every later one must be of the same.
  const std::string line = batch + "\n";
  const std::string mine = folder->UniqueName(kBatchName);
  const int batch_fd = folder->CreateWhole(mine, line);
  if (batch_fd < 0) {
    error = "cannot write in the claim folder " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  folder->LinkIntoPlace(mine, batch_fd, kBatchName);
  close(batch_fd);
  unlinkat(fd, mine.c_str(), 0);
  const std::optional<std::string> found = ReadMarker(fd, kBatchName);
  if (!found || *found != line) {
    error = "the claim folder " + path +
            " belongs to another batch (other files, targets or order); give each batch a "
            "folder of its own";
    return nullptr;
  }
  return folder;
}

std::string ClaimFolder::UniqueName(const std::string& prefix) const {
  std::uint64_t random = 0;
  if (getrandom(&random, sizeof random, 0) != sizeof random) {
    random = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(this)) ^
             static_cast<std::uint64_t>(time(nullptr));
  }
  char tail[40];
  std::snprintf(tail, sizeof tail, ".%d.%016" PRIx64, static_cast<int>(getpid()), random);
  return prefix + "." + HostName() + tail;
}

int ClaimFolder::CreateWhole(const std::string& name, const std::string& text) const {
  const int fd =
      openat(dir_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  if (!WriteAll(fd, text) || fsync(fd) != 0) {
    const int saved = errno;
    close(fd);
    unlinkat(dir_, name.c_str(), 0);
    errno = saved;
    return -1;
  }
  return fd;
}

bool ClaimFolder::LinkIntoPlace(const std::string& from, int from_fd, const std::string& to) const {
  if (linkat(dir_, from.c_str(), dir_, to.c_str(), 0) == 0) return true;
  // NFS: the server may have made the link and lost its answer; then the
  // file has two names now.
  struct stat info {};
  return fstat(from_fd, &info) == 0 && info.st_nlink == 2;
}

bool ClaimFolder::Exists(const std::string& name) const {
  struct stat info {};
  return fstatat(dir_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

std::optional<long long> ClaimFolder::ServerNowNs() {
  // Setting a file's times to "now" takes the file server's clock, which is
  // the clock every claim's age is told by.
  struct stat info {};
  if (futimens(clock_fd_, nullptr) != 0 || fstat(clock_fd_, &info) != 0) return std::nullopt;
  return MtimeNs(info);
}

bool ClaimFolder::IsStale(const std::string& name) {
  struct stat info {};
  if (fstatat(dir_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
  const std::optional<long long> now = ServerNowNs();
  return now && *now - MtimeNs(info) > stale_after_seconds_ * 1'000'000'000LL;
}

ClaimFolder::State ClaimFolder::StateOf(std::size_t job) {
  if (Exists(JobName(job) + ".done")) return State::kDone;
  const std::string claim = ClaimName(job);
  if (!Exists(claim)) return State::kFree;
  return IsStale(claim) ? State::kStale : State::kHeld;
}

bool ClaimFolder::TakeOver(std::size_t job) {
  const std::string claim = ClaimName(job);
  const std::string aside = UniqueName(JobName(job) + ".stale");
  // One rename of the claim wins; the others find nothing left to rename.
  // A rename whose answer was lost shows in the name it made.
  if (renameat(dir_, claim.c_str(), dir_, aside.c_str()) != 0 && !Exists(aside)) return false;
  if (!IsStale(aside)) {
    // Its owner refreshed it meanwhile: put it back, unless someone has
    // claimed the job since (the owner then sees its claim lost).
    linkat(dir_, aside.c_str(), dir_, claim.c_str(), 0);
    unlinkat(dir_, aside.c_str(), 0);
    return false;
  }
  // The dead owner's own name of the claim goes too, if it is that file,
  // and so does its clock once that is stale as well.
  if (const std::optional<std::string> text = ReadMarker(dir_, aside)) {
    const std::size_t line_end = text->find('\n');
    std::string owner_name = text->substr(0, line_end);
    std::replace(owner_name.begin(), owner_name.end(), ' ', '.');
    RemoveStaleClocks("clock." + owner_name + ".");
    const std::string own =
        line_end == std::string::npos
            ? std::string()
            : text->substr(line_end + 1, text->find('\n', line_end + 1) - line_end - 1);
    struct stat owner {
    }, stale{};
    if (own.rfind(JobName(job) + ".own.", 0) == 0 && own.find('/') == std::string::npos &&
        fstatat(dir_, own.c_str(), &owner, AT_SYMLINK_NOFOLLOW) == 0 &&
        fstatat(dir_, aside.c_str(), &stale, AT_SYMLINK_NOFOLLOW) == 0 &&
        owner.st_ino == stale.st_ino && owner.st_dev == stale.st_dev) {
      unlinkat(dir_, own.c_str(), 0);
    }
  }
  unlinkat(dir_, aside.c_str(), 0);
  return true;
}

void ClaimFolder::RemoveStaleClocks(const std::string& prefix) {
  if (prefix.find('/') != std::string::npos) return;
  const int fd = dup(dir_);
  DIR* listing = fd < 0 ? nullptr : fdopendir(fd);
  if (!listing) {
    if (fd >= 0) close(fd);
    return;
  }
  std::vector<std::string> names;
  while (const dirent* e = readdir(listing)) {
    if (std::string_view(e->d_name).starts_with(prefix)) names.emplace_back(e->d_name);
  }
  closedir(listing);
  for (const std::string& name : names) {
    if (name != clock_name_ && IsStale(name)) unlinkat(dir_, name.c_str(), 0);
  }
}

ClaimFolder::Take ClaimFolder::TryTake(std::size_t job) {
  if (held_.count(job)) return Take::kTaken;
  const std::string claim = ClaimName(job);
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (Exists(JobName(job) + ".done")) return Take::kDone;
    const std::string own = UniqueName(JobName(job) + ".own");
    const int fd = CreateWhole(own, owner_ + "\n" + own + "\n");
    if (fd < 0) return Take::kError;
    if (LinkIntoPlace(own, fd, claim)) {
      held_[job] = {own, fd};
      // Finished and released between the look above and the claim.
      if (Exists(JobName(job) + ".done")) {
        Release(job);
        return Take::kDone;
      }
      return Take::kTaken;
    }
    close(fd);
    unlinkat(dir_, own.c_str(), 0);
    if (!IsStale(claim) || !TakeOver(job)) return Take::kHeld;
  }
  return Take::kHeld;
}

bool ClaimFolder::MarkDone(std::size_t job, const std::string& note) {
  const std::string name = UniqueName(JobName(job) + ".fin");
  const int fd = CreateWhole(name, owner_ + "\n" + note + "\n");
  bool marked = false;
  if (fd >= 0) {
    marked = LinkIntoPlace(name, fd, JobName(job) + ".done") || Exists(JobName(job) + ".done");
    close(fd);
    unlinkat(dir_, name.c_str(), 0);
  }
  Release(job);
  return marked;
}

void ClaimFolder::Release(std::size_t job) {
  const auto it = held_.find(job);
  if (it == held_.end()) return;
  const std::string claim = ClaimName(job);
  struct stat mine {
  }, there{};
  // Only our own claim is removed: one taken over since belongs to another.
  if (fstat(it->second.fd, &mine) == 0 &&
      fstatat(dir_, claim.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
      mine.st_ino == there.st_ino && mine.st_dev == there.st_dev) {
    unlinkat(dir_, claim.c_str(), 0);
  }
  close(it->second.fd);
  unlinkat(dir_, it->second.own_name.c_str(), 0);
  held_.erase(it);
}

std::vector<std::size_t> ClaimFolder::Refresh() {
  std::vector<std::size_t> lost;
  for (const auto& [job, held] : held_) {
    futimens(held.fd, nullptr);
    struct stat mine {
    }, there{};
    const bool ours = fstat(held.fd, &mine) == 0 &&
                      fstatat(dir_, ClaimName(job).c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
                      mine.st_ino == there.st_ino && mine.st_dev == there.st_dev;
    if (!ours) lost.push_back(job);
  }
  futimens(clock_fd_, nullptr);
  return lost;
}

}  // namespace qs
