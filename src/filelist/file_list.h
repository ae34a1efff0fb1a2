// The file list: the source files of the next conversion, one entry per file,
// in conversion order.
//
// Threads. A FileList belongs to one thread, its owner (the GUI's main
// thread, or the CLI's thread): every member function is called on the owner
// thread only, and every observer callback runs on it, except where a comment
// below says otherwise. Analysis of added files runs on a small pool of
// worker threads owned by the list; a worker never touches an entry. It only
// calls the analyser with a path and stores the result in a slot of its own;
// the owner thread moves the results into the entries (DeliverAnalyses,
// WaitForAnalyses).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "filelist/entry_status.h"
#include "filters/file.h"
#include "mediainfo/video_file_info.h"
#include "shared/same_file.h"

namespace qs {

// Identifies an entry for its whole life, whatever its row. Never 0.
using EntryId = std::uint64_t;

// One row of the list. The list owns it; it stays at the same address from
// the moment it is added until it is removed or the list is cleared, also
// while rows are reordered. Change its columns only through the list so that
// observers hear of it. `file` is never null; its `filters` and `edit` may be
// changed directly (they are not shown in the list).
struct FileListEntry {
  EntryId id = 0;
  EntryStatus status;  // "State" column, shown as EntryStatusText
  std::string source;  // "Source File" column; unique in the list
  std::string target;  // "Target File" column; empty until a conversion starts
  bool checked = true;
  std::unique_ptr<cl_File> file;
  // True from the moment the entry is added through AddFilesToList until its
  // analysis is attached to file->info.
  bool analysis_pending = false;
};

// The column an entry change touched.
enum class EntryField { State, Target, Checked, Analysis };

// Change notifications, called on the owner thread after the list's
// functions were called. The default bodies do nothing. A callback may read
// the list but must not change it. Row numbers are the rows at the moment
// of the call: an insertion or removal is announced before it happens
// (Before...) and once it has happened (After...) with the same rows, which
// is what a Qt item model needs for beginInsertRows/endInsertRows and the
// like. Removals of several separate rows come as one pair per contiguous run,
// from the bottom up, so that the rows of each announcement are valid.
class FileListObserver {
 public:
  virtual ~FileListObserver() = default;
  virtual void BeforeInsert(std::size_t /*first_row*/, std::size_t /*count*/) {}
  virtual void AfterInsert(std::size_t /*first_row*/, std::size_t /*count*/) {}
  virtual void BeforeRemove(std::size_t /*first_row*/, std::size_t /*count*/) {}
  virtual void AfterRemove(std::size_t /*first_row*/, std::size_t /*count*/) {}
  // Rows moved (Reorder); entries keep their ids and addresses.
  virtual void BeforeReorder() {}
  virtual void AfterReorder() {}
  virtual void EntryChanged(std::size_t /*row*/, EntryField /*field*/) {}
  // SelectedFile() changed (to another file or to none).
  virtual void SelectedFileChanged() {}
};

// Turns a path into its analysis. Called on the worker threads, several at
// once, so it must be safe to call concurrently; an exception it throws
// counts as an empty analysis.
using MediaAnalyser = std::function<cl_VideoFileInfo(const std::string& path)>;

// True when a regular file (following links) exists at `path`. Folders,
// devices, sockets and pipes are no source files: analysing a pipe could wait
// forever.
bool SourceFileExists(const std::string& path);

// Takes out of `paths` those that hold a NUL byte and returns them. Such a
// path names no file (the system calls see it only up to the NUL), nor can
// a settings file keep it: a path handed over from outside with one is
// refused, not listed cut short.
std::vector<std::string> TakeOutPathsWithNul(std::vector<std::string>& paths);

// One path to add, with its check mark.
struct FileToAdd {
  std::string path;
  bool checked = true;
};

// A path AddFilesToList left out because its file is listed already: `same_as`
// is the source of that entry, or the earlier path of the same call that was
// listed.
struct LeftOutFile {
  std::string path;
  std::string same_as;
  bool operator==(const LeftOutFile&) const = default;
};

class FileList {
 public:
  // `analyser` may be empty: entries then keep an empty analysis.
  // `worker_count` 0 means one worker per hardware thread.
  explicit FileList(MediaAnalyser analyser = {}, std::size_t worker_count = 0);
  // Waits for analyses that are running (their results are dropped); those
  // not started yet are not run.
  ~FileList();
  FileList(const FileList&) = delete;
  FileList& operator=(const FileList&) = delete;

  void AddObserver(FileListObserver* observer);
  void RemoveObserver(FileListObserver* observer);

  // Called on a worker thread each time an analysis result is ready to be
  // delivered. It must only arrange for DeliverAnalyses() to run on the owner
  // thread (a queued call, an event loop wake-up) and return; it must not
  // call into the list. Set it before adding files. It may be called until
  // the list is destroyed, so whatever it refers to must outlive the list
  // (or be cleared first with an empty callback).
  void SetAnalysisReadyCallback(std::function<void()> callback);

  // The one way an entry is made. Drops the path silently when an entry has
  // the same file already and returns null: the same file is the same path
  // once made absolute and lexically normal ("./a.mp4", "m/../a.mp4"), or,
  // when both exist, the same device and inode (a link, a hard link). Letter
  // case is significant.
  // Otherwise appends an entry whose status is `status` when a file exists
  // at the path and "Not found" when not, with an empty target and the given
  // check mark, analyses the file before returning (on this thread) and
  // returns the entry.
  const FileListEntry* AddFileToList(const std::string& path,
                                     const EntryStatus& status = EntryState::kReady,
                                     bool checked = true);

  // The same for many paths at once, without waiting for their analyses:
  // the new entries are appended at once in the given order (duplicates,
  // also within `files`, dropped), and every file that exists is analysed on
  // the worker pool, its entry marked `analysis_pending` meanwhile. Results
  // are attached in the order the entries were added, each announced by
  // EntryChanged(row, Analysis), when the owner thread calls DeliverAnalyses
  // or WaitForAnalyses. Returns the number of entries added; the paths left
  // out go to `left_out` (when given) in the order given.
  std::size_t AddFilesToList(std::span<const FileToAdd> files,
                             const EntryStatus& status = EntryState::kReady,
                             std::vector<LeftOutFile>* left_out = nullptr);
  std::size_t AddFilesToList(std::span<const std::string> paths,
                             const EntryStatus& status = EntryState::kReady, bool checked = true,
                             std::vector<LeftOutFile>* left_out = nullptr);

  // Attaches every finished analysis that is next in adding order; returns
  // how many were attached. Never blocks for long.
  std::size_t DeliverAnalyses();
  // Blocks until every pending analysis is attached (attaching each as it
  // comes). A merged conversion calls it before its job starts: it needs
  // every frame count.
  void WaitForAnalyses();
  // Blocks until the analysis of entry `id` is attached (and those added
  // before it, which come first); returns at once when it is not pending or
  // the entry is gone. A job calls it before it starts: it needs its own
  // file's frame count, and waiting for the whole list would keep the first
  // job of a long list from starting.
  void WaitForAnalysisOf(EntryId id);
  // True while some entry still waits for its analysis.
  bool AnalysesPending() const;

  std::size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }
  const FileListEntry& At(std::size_t row) const { return *rows_.at(row); }
  // Null when no entry has this id (it was removed).
  const FileListEntry* Find(EntryId id) const;
  std::optional<std::size_t> RowOf(EntryId id) const;
  // Every "Source File", in list order.
  std::vector<std::string> Sources() const;

  // The first entry whose column equals `text` exactly: column 0 is "State"
  // (as EntryStatusText shows it), 1 "Source File", 2 "Target File". Null when none matches or the
  // column does not exist.
  const FileListEntry* FindEntry(std::string_view text, int column) const;

  // Sets the status of the first entry whose source is `source`; nothing
  // when there is none (the entry may have been removed during a conversion).
  void SetEntryState(std::string_view source, const EntryStatus& status);
  // Column setters by id; false when the entry is gone.
  bool SetState(EntryId id, const EntryStatus& status);
  bool SetTarget(EntryId id, std::string_view target);
  bool SetChecked(EntryId id, bool checked);

  // The file the modification commands work on: that of the entry last
  // selected whose file existed, or null. Never outlives its entry.
  cl_File* SelectedFile() const { return selected_file_; }
  // What clicking an entry does to SelectedFile: when a file exists at the
  // entry's source, its cl_File becomes the selected file and true is
  // returned; otherwise (or for an unknown id) nothing changes and false is
  // returned.
  bool SelectEntry(EntryId id);
  // No file is selected any more (an entry whose file is missing is on show).
  void DeselectFile();

  // Deletes the given entries (unknown ids are ignored). When the selected
  // file's entry is among them, SelectedFile becomes null.
  void Remove(std::span<const EntryId> ids);
  // Deletes every entry; SelectedFile becomes null.
  void Clear();
  // Moves the `selected` entries, in their list order, directly before
  // `target`, or to the end when `target` is empty (dropped below the last
  // row) or gone. Dropping entries onto one of themselves changes nothing.
  void Reorder(std::span<const EntryId> selected, std::optional<EntryId> target);

 private:
  class AnalysisPool;

  // What tells one file from another (see AddFileToList), for an entry or a
  // path about to become one.
  struct FileKeys {
    std::string normal_path;
    std::optional<FileIdentity> identity;
  };
  static FileKeys KeysOf(const std::string& path, bool exists);
  // The entry that has the file of `keys`, or null.
  const FileListEntry* ListedAs(const FileKeys& keys) const;

  FileListEntry& Append(const std::string& path, const EntryStatus& status, bool checked,
                        bool exists, FileKeys keys);
  void Renumber(std::size_t from_row);
  void Notify(const std::function<void(FileListObserver&)>& call);
  // Sets one column of an entry and announces it when the value changed.
  template <typename T, typename V>
  bool SetField(EntryId id, T FileListEntry::*member, const V& value, EntryField field);
  // Destroys rows [first, first + count) and everything that refers to them.
  void EraseRows(std::size_t first, std::size_t count);

  MediaAnalyser analyser_;
  std::vector<std::unique_ptr<FileListEntry>> rows_;
  // Per entry: its row, kept current on every change of the order.
  std::unordered_map<EntryId, std::size_t> row_of_;
  std::unordered_map<std::string, EntryId> id_of_source_;
  std::unordered_map<EntryId, FileKeys> keys_of_;
  std::unordered_map<std::string, EntryId> id_of_normal_path_;
  std::map<FileIdentity, EntryId> id_of_identity_;
  EntryId next_id_ = 1;
  cl_File* selected_file_ = nullptr;
  std::vector<FileListObserver*> observers_;
  std::unique_ptr<AnalysisPool> pool_;
};

}  // namespace qs
