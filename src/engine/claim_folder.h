// Jobs of one batch taken by many processes at once through a folder they
// share (on NFS, say): each process takes the next job nobody holds, so
// nodes of unequal speed each do as much as they can, and a job whose
// process died is taken over once its claim has gone stale.
//
// A claim is made the way that is atomic on NFS too (O_EXCL is not, on older
// servers and clients): the process writes a file of a name only it uses,
// then links it to the job's claim name; the link either succeeds or finds a
// claim there. A link whose answer was lost still shows in the unique file's
// link count, which is checked when link() reports an error. The unique file
// stays open while the job runs: touching it through that descriptor
// refreshes the claim (it is the same file), and a claim not refreshed for
// `stale_after_seconds`, by the file server's clock, is stale. Another
// process then takes it over by renaming it aside (one rename wins) and
// claiming the job anew. A finished job gets a done marker, made the same
// way, before its claim is released; a job that failed is released without
// one, so that another process (or a run started again) may try it.
//
// Every name is looked up relative to the folder's descriptor and never
// followed when it is a link; markers appear whole or not at all.
//
// Files in the folder ("N" is a job's place in the plan, from 1, six digits
// or more):
//   batch                  what batch the folder belongs to (one line)
//   job-N.claim            the claim (a second name of its owner's file)
//   job-N.own.UNIQUE       the owner's file: "HOST PID" and its own name
//   job-N.done             the done marker: "HOST PID" and a note
//   clock.UNIQUE           touched to read the file server's clock
//
// Thread rule: one thread uses a ClaimFolder.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qs {

class ClaimFolder {
 public:
  // Opens (making it when missing) the folder at `path` for the batch that
  // `batch` describes in one line; a folder already used by another batch is
  // refused, so that jobs of two lists are never mixed up. None, with the
  // reason in `error`, when the folder cannot be used.
  static std::unique_ptr<ClaimFolder> Open(const std::string& path, const std::string& batch,
                                           int stale_after_seconds, std::string& error);
  ~ClaimFolder();
  ClaimFolder(const ClaimFolder&) = delete;
  ClaimFolder& operator=(const ClaimFolder&) = delete;

  enum class Take {
    kTaken,  // the job is this process's now
    kDone,   // finished already
    kHeld,   // another process holds a claim that is not stale
    kError,  // the folder cannot be written
  };
  // Tries to claim job `job` (from 0); a stale claim is taken over first.
  Take TryTake(std::size_t job);

  // Marks a taken job finished (`note`: one line, for people reading the
  // folder) and releases it.
  bool MarkDone(std::size_t job, const std::string& note);
  // Gives a taken job up without marking it finished.
  void Release(std::size_t job);

  // Refreshes every claim this process holds (call it well within the stale
  // time); returns the jobs whose claims were found taken over by others.
  std::vector<std::size_t> Refresh();

  // What is known of a job not held here.
  enum class State { kFree, kHeld, kStale, kDone };
  State StateOf(std::size_t job);

  bool Holds(std::size_t job) const { return held_.count(job) != 0; }
  int stale_after_seconds() const { return stale_after_seconds_; }

  // "job-000042.claim" for job 41.
  static std::string ClaimName(std::size_t job);

 private:
  ClaimFolder(int folder_fd, int stale_after_seconds);

  struct Held {
    std::string own_name;
    int fd = -1;
  };

  // A name no other process uses: PREFIX.HOST.PID.RANDOM.
  std::string UniqueName(const std::string& prefix) const;
  // Creates `name` (never over anything), writes `text`, flushes it.
  // Returns its open descriptor, or -1.
  int CreateWhole(const std::string& name, const std::string& text) const;
  // Links `from` to `to`: true when `to` is now that file.
  bool LinkIntoPlace(const std::string& from, int from_fd, const std::string& to) const;
  // The file server's time now, read from the mtime of our clock file.
  std::optional<long long> ServerNowNs();
  bool IsStale(const std::string& name);
  // Renames job's stale claim aside and removes it with its owner's file;
  // true when it was stale and is gone.
  bool TakeOver(std::size_t job);
  // Removes the stale clock files whose names begin with `prefix` (a dead
  // process's).
  void RemoveStaleClocks(const std::string& prefix);
  bool Exists(const std::string& name) const;

  int dir_ = -1;
  int stale_after_seconds_;
  std::string owner_;  // "HOST PID"
  int clock_fd_ = -1;
  std::string clock_name_;
  std::map<std::size_t, Held> held_;
};

// One line naming a batch: a digest of the FILE arguments as given (so that
// nodes that mount the shared folder in different places agree), the
// planned target names and the options that shape them.
std::string BatchLine(const std::vector<std::string>& plan_lines);

}  // namespace qs
