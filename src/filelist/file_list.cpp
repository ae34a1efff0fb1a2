/*
 * Keeps the entries in rows_ together with maps from id to row and from source text, normal path
 * and file identity to id, so that every add can turn away a file that is already listed and every
 * id finds its row. Both add paths check each path against the listed entries, and the batch form
 * also checks it against earlier paths of the same call, before any row changes. The batch form
 * then announces all new rows as one Before/After pair at the end and hands the existing files to
 * the worker pool afterwards. DeliverAnalyses later moves each result into its entry by id.
 * Removal goes by contiguous runs from the bottom up, and each change of row order is followed by
 * Renumber so row_of_ stays current.
 */
#include "filelist/file_list.h"

#include <algorithm>
#include <filesystem>
#include <thread>
#include <unordered_set>

#include "filelist/file_list_analysis_pool.h"
#include "filelist/reorder.h"

namespace qs {

bool SourceFileExists(const std::string& path) {
  // The system calls see the path only up to a NUL; such a path names no file.
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  // The error_code overload makes a failed lookup (no permission, a broken link) read as "no file"
  // instead of throwing.
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// The kept paths and the refused ones both stay in their original order.
std::vector<std::string> TakeOutPathsWithNul(std::vector<std::string>& paths) {
  std::vector<std::string> refused;
  std::erase_if(paths, [&](const std::string& path) {
    if (path.find('\0') == std::string::npos) return false;
    refused.push_back(path);
    return true;
  });
  return refused;
}

// analyser_ keeps a copy for AddFileToList, which analyses on the calling thread; the original
// moves into the pool.
FileList::FileList(MediaAnalyser analyser, std::size_t worker_count) : analyser_(analyser) {
  // hardware_concurrency may report 0 when the count is unknown; the max with 1 keeps at least one
  // worker.
  if (worker_count == 0) worker_count = std::max(1u, std::thread::hardware_concurrency());
  pool_ = std::make_unique<AnalysisPool>(std::move(analyser), worker_count);
}

FileList::~FileList() {
  // Stop the workers before the entries go.
  pool_.reset();
}

// Null and an observer that is already registered are ignored, so each observer gets a
// notification once.
void FileList::AddObserver(FileListObserver* observer) {
  if (observer && std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) {
    observers_.push_back(observer);
  }
}

void FileList::RemoveObserver(FileListObserver* observer) {
  std::erase(observers_, observer);
}

void FileList::SetAnalysisReadyCallback(std::function<void()> callback) {
  pool_->SetReadyCallback(std::move(callback));
}

// The loop runs over a copy, so a callback that adds or removes observers does not invalidate it;
// an observer removed during the loop still gets this call.
void FileList::Notify(const std::function<void(FileListObserver&)>& call) {
  std::vector<FileListObserver*> observers = observers_;
  for (FileListObserver* observer : observers) call(*observer);
}

// The identity is looked up only for an existing file, so two spellings of one missing file count
// as the same only when their normal paths agree.
FileList::FileKeys FileList::KeysOf(const std::string& path, bool exists) {
  FileKeys keys;
  keys.normal_path = NormalPath(path);
  if (exists) keys.identity = IdentityOf(path);
  return keys;
}

// The normal path is tried first; the identity catches another name of the same file, such as a
// hard link, whose normal path differs.
const FileListEntry* FileList::ListedAs(const FileKeys& keys) const {
  if (const auto found = id_of_normal_path_.find(keys.normal_path);
      found != id_of_normal_path_.end()) {
    return Find(found->second);
  }
  if (!keys.identity) return nullptr;
  const auto found = id_of_identity_.find(*keys.identity);
  return found == id_of_identity_.end() ? nullptr : Find(found->second);
}

// The new entry is registered in every map before it is pushed, with rows_.size() as its row, so
// it always becomes the last row. Callers announce BeforeInsert first and make sure the file is
// not listed yet.
FileListEntry& FileList::Append(const std::string& path, const EntryStatus& status, bool checked,
                                bool exists, FileKeys keys) {
  auto entry = std::make_unique<FileListEntry>();
  entry->id = next_id_++;
  entry->status = exists ? status : EntryStatus(EntryState::kNotFound);
  entry->source = path;
  entry->checked = checked;
  entry->file = std::make_unique<cl_File>(path);
  row_of_[entry->id] = rows_.size();
  id_of_source_[path] = entry->id;
  id_of_normal_path_[keys.normal_path] = entry->id;
  if (keys.identity) id_of_identity_[*keys.identity] = entry->id;
  keys_of_[entry->id] = std::move(keys);
  rows_.push_back(std::move(entry));
  return *rows_.back();
}

// The exact source text is checked first because it needs no file system call; the normal path and
// identity are checked next.
const FileListEntry* FileList::AddFileToList(const std::string& path, const EntryStatus& status,
                                             bool checked) {
  if (id_of_source_.count(path)) return nullptr;
  bool exists = SourceFileExists(path);
  FileKeys keys = KeysOf(path, exists);
  if (ListedAs(keys)) return nullptr;
  // A missing file has nothing to analyse; its record stays empty.
  cl_VideoFileInfo info;
  if (exists && analyser_) {
    try {
      info = analyser_(path);
    } catch (...) {
      // An analyser that throws leaves the empty record, as the pool does.
      info = {};
    }
  }
  // The row is taken before the announcement because Append puts the entry at exactly this row.
  std::size_t row = rows_.size();
  Notify([&](FileListObserver& o) { o.BeforeInsert(row, 1); });
  FileListEntry& entry = Append(path, status, checked, exists, std::move(keys));
  entry.file->info = std::move(info);
  Notify([&](FileListObserver& o) { o.AfterInsert(row, 1); });
  return &entry;
}

// Works in two passes: the first decides which paths are fresh without touching the list, so that
// one BeforeInsert/AfterInsert pair covers all of them as a single block at the end.
std::size_t FileList::AddFilesToList(std::span<const FileToAdd> files, const EntryStatus& status,
                                     std::vector<LeftOutFile>* left_out) {
  struct Fresh {
    const FileToAdd* file;
    bool exists;
    FileKeys keys;
  };
  std::vector<Fresh> fresh;
  // Duplicates within `files` count too: each key maps to the path that
  // brought it.
  std::unordered_map<std::string, const std::string*> seen_paths;
  std::map<FileIdentity, const std::string*> seen_identities;
  auto seen_as = [&](const FileKeys& keys) -> const std::string* {
    if (const auto found = seen_paths.find(keys.normal_path); found != seen_paths.end()) {
      return found->second;
    }
    if (!keys.identity) return nullptr;
    const auto found = seen_identities.find(*keys.identity);
    return found == seen_identities.end() ? nullptr : found->second;
  };
  for (const FileToAdd& file : files) {
    // A path whose exact text is listed already reports itself as its own same_as.
    if (id_of_source_.count(file.path)) {
      if (left_out) left_out->push_back({file.path, file.path});
      continue;
    }
    const bool exists = SourceFileExists(file.path);
    FileKeys keys = KeysOf(file.path, exists);
    const FileListEntry* listed = ListedAs(keys);
    // A listed entry takes precedence over an earlier path of this call. For example, with
    // "./a.mp4" then "a.mp4" and neither listed, the second is left out with same_as "./a.mp4".
    const std::string* same_as = listed ? &listed->source : seen_as(keys);
    if (same_as) {
      if (left_out) left_out->push_back({file.path, *same_as});
      continue;
    }
    // The stored pointers point into `files`, which stays unchanged for the whole call.
    seen_paths.emplace(keys.normal_path, &file.path);
    if (keys.identity) seen_identities.emplace(*keys.identity, &file.path);
    fresh.push_back({&file, exists, std::move(keys)});
  }
  // When nothing is fresh, no announcement is made at all.
  if (fresh.empty()) return 0;

  std::size_t first = rows_.size();
  Notify([&](FileListObserver& o) { o.BeforeInsert(first, fresh.size()); });
  std::vector<std::pair<EntryId, std::string>> to_analyse;
  for (Fresh& item : fresh) {
    const FileToAdd* file = item.file;
    const bool exists = item.exists;
    FileListEntry& entry = Append(file->path, status, file->checked, exists, std::move(item.keys));
    if (exists && analyser_) {
      entry.analysis_pending = true;
      to_analyse.emplace_back(entry.id, file->path);
    }
  }
  Notify([&](FileListObserver& o) { o.AfterInsert(first, fresh.size()); });
  // Work is submitted only after AfterInsert, so observers know every row before any result can be
  // delivered.
  for (auto& [id, path] : to_analyse) pool_->Submit(id, std::move(path));
  return fresh.size();
}

std::size_t FileList::AddFilesToList(std::span<const std::string> paths, const EntryStatus& status,
                                     bool checked, std::vector<LeftOutFile>* left_out) {
  std::vector<FileToAdd> files;
  files.reserve(paths.size());
  for (const std::string& path : paths) files.push_back({path, checked});
  return AddFilesToList(std::span<const FileToAdd>(files), status, left_out);
}

// A result whose id has left row_of_ is skipped and not counted. Each attached result is announced
// at the row its entry has now, which can differ from the row it was added at after a Reorder.
std::size_t FileList::DeliverAnalyses() {
  std::size_t attached = 0;
  for (AnalysisPool::Result& result : pool_->TakeReady()) {
    auto it = row_of_.find(result.id);
    if (it == row_of_.end()) continue;  // removed while it was analysed
    std::size_t row = it->second;
    FileListEntry& entry = *rows_[row];
    entry.file->info = std::move(result.info);
    entry.analysis_pending = false;
    ++attached;
    Notify([&](FileListObserver& o) { o.EntryChanged(row, EntryField::Analysis); });
  }
  return attached;
}

// Attaches whatever is ready before each WaitForFront call and stops when that call returns false.
void FileList::WaitForAnalyses() {
  do {
    DeliverAnalyses();
  } while (pool_->WaitForFront());
}

// The check comes after each delivery; a null Find covers an entry removed while waiting.
void FileList::WaitForAnalysisOf(EntryId id) {
  for (;;) {
    DeliverAnalyses();
    const FileListEntry* entry = Find(id);
    if (!entry || !entry->analysis_pending) return;
    if (!pool_->WaitForFront()) return;
  }
}

bool FileList::AnalysesPending() const {
  return pool_->Pending();
}

const FileListEntry* FileList::Find(EntryId id) const {
  auto it = row_of_.find(id);
  return it == row_of_.end() ? nullptr : rows_[it->second].get();
}

std::optional<std::size_t> FileList::RowOf(EntryId id) const {
  auto it = row_of_.find(id);
  if (it == row_of_.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> FileList::Sources() const {
  std::vector<std::string> sources;
  sources.reserve(rows_.size());
  for (const auto& entry : rows_) sources.push_back(entry->source);
  return sources;
}

// Columns 0 and 2 are not indexed and need a linear scan. Column 0 compares the shown text, so
// "Error: x" matches only an error whose reason is x.
const FileListEntry* FileList::FindEntry(std::string_view text, int column) const {
  if (column == 1) {
    // Sources are unique, so the first match is the only one.
    auto it = id_of_source_.find(std::string(text));
    return it == id_of_source_.end() ? nullptr : Find(it->second);
  }
  if (column != 0 && column != 2) return nullptr;
  for (const auto& entry : rows_) {
    if ((column == 0 ? EntryStatusText(entry->status) : entry->target) == text) return entry.get();
  }
  return nullptr;
}

// This goes through the source index, so only the exact source text matches, not another spelling
// of the same file.
void FileList::SetEntryState(std::string_view source, const EntryStatus& status) {
  if (const FileListEntry* entry = FindEntry(source, 1)) SetState(entry->id, status);
}

// The old and new values are compared before writing, so an unchanged value makes no announcement.
// V may differ from T (a string_view for a string member) and is converted with T(value).
template <typename T, typename V>
bool FileList::SetField(EntryId id, T FileListEntry::*member, const V& value, EntryField field) {
  auto row = RowOf(id);
  if (!row) return false;
  T& current = rows_[*row].get()->*member;
  if (current != value) {
    current = T(value);
    Notify([&](FileListObserver& o) { o.EntryChanged(*row, field); });
  }
  return true;
}

bool FileList::SetState(EntryId id, const EntryStatus& status) {
  return SetField(id, &FileListEntry::status, status, EntryField::State);
}

bool FileList::SetTarget(EntryId id, std::string_view target) {
  return SetField(id, &FileListEntry::target, target, EntryField::Target);
}

bool FileList::SetChecked(EntryId id, bool checked) {
  return SetField(id, &FileListEntry::checked, checked, EntryField::Checked);
}

// An entry whose file disappeared after it was added cannot be selected. Selecting the file that
// is already selected announces nothing.
bool FileList::SelectEntry(EntryId id) {
  const FileListEntry* entry = Find(id);
  if (!entry || !SourceFileExists(entry->source)) return false;
  if (selected_file_ != entry->file.get()) {
    selected_file_ = entry->file.get();
    Notify([](FileListObserver& o) { o.SelectedFileChanged(); });
  }
  return true;
}

void FileList::DeselectFile() {
  if (!selected_file_) return;
  selected_file_ = nullptr;
  Notify([](FileListObserver& o) { o.SelectedFileChanged(); });
}

// Rows before from_row did not move and keep their numbers.
void FileList::Renumber(std::size_t from_row) {
  for (std::size_t row = from_row; row < rows_.size(); ++row) row_of_[rows_[row]->id] = row;
}

// selected_file_ is cleared here without an announcement; Remove announces once for the whole
// call. The ids go to the pool's Cancel, and any result that still arrives for one of them is
// skipped by DeliverAnalyses.
void FileList::EraseRows(std::size_t first, std::size_t count) {
  std::unordered_set<EntryId> gone;
  for (std::size_t row = first; row < first + count; ++row) {
    FileListEntry& entry = *rows_[row];
    gone.insert(entry.id);
    if (entry.file.get() == selected_file_) selected_file_ = nullptr;
    id_of_source_.erase(entry.source);
    if (auto keys = keys_of_.find(entry.id); keys != keys_of_.end()) {
      id_of_normal_path_.erase(keys->second.normal_path);
      if (keys->second.identity) id_of_identity_.erase(*keys->second.identity);
      keys_of_.erase(keys);
    }
    row_of_.erase(entry.id);
  }
  pool_->Cancel(gone);
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(first),
              rows_.begin() + static_cast<std::ptrdiff_t>(first + count));
  Renumber(first);
}

// Ids become rows, which are then sorted and made unique, so repeated or unknown ids have no
// effect.
void FileList::Remove(std::span<const EntryId> ids) {
  std::vector<std::size_t> rows;
  for (EntryId id : ids) {
    if (auto row = RowOf(id)) rows.push_back(*row);
  }
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  if (rows.empty()) return;

  const cl_File* selected_before = selected_file_;
  // The rows go as contiguous runs, the lowest run last, so that the rows of
  // every announcement are valid when it is made.
  std::size_t end = rows.size();
  // Example: rows {1,2,5} are removed as the run (5,1) first and then (1,2), so rows 1 and 2 are
  // still where the announcement says when they go.
  while (end > 0) {
    std::size_t begin = end - 1;
    while (begin > 0 && rows[begin - 1] + 1 == rows[begin]) --begin;
    std::size_t first = rows[begin];
    std::size_t count = end - begin;
    Notify([&](FileListObserver& o) { o.BeforeRemove(first, count); });
    EraseRows(first, count);
    Notify([&](FileListObserver& o) { o.AfterRemove(first, count); });
    end = begin;
  }
  // A single SelectedFileChanged is sent, and only when the selected entry was among those
  // removed.
  if (selected_file_ != selected_before) {
    Notify([](FileListObserver& o) { o.SelectedFileChanged(); });
  }
}

// Clear goes through Remove, so observers get the same run-by-run announcements.
void FileList::Clear() {
  if (rows_.empty()) return;
  std::vector<EntryId> ids;
  for (const auto& entry : rows_) ids.push_back(entry->id);
  Remove(ids);
}

void FileList::Reorder(std::span<const EntryId> selected, std::optional<EntryId> target) {
  std::vector<std::size_t> selected_rows;
  for (EntryId id : selected) {
    if (auto row = RowOf(id)) selected_rows.push_back(*row);
  }
  // A target id that is gone is passed on as no target.
  std::optional<std::size_t> target_row = target ? RowOf(*target) : std::nullopt;
  std::vector<std::size_t> order = ReorderRows(rows_.size(), selected_rows, target_row);
  // order[i] is the old row that new row i takes; when that is i for every row, nothing moves and
  // nothing is announced.
  bool unchanged = true;
  for (std::size_t i = 0; i < order.size(); ++i) unchanged = unchanged && order[i] == i;
  if (unchanged) return;

  Notify([](FileListObserver& o) { o.BeforeReorder(); });
  std::vector<std::unique_ptr<FileListEntry>> reordered;
  reordered.reserve(rows_.size());
  // Entries move as unique_ptrs, so their addresses and selected_file_ stay valid; Renumber(0)
  // then rewrites every row.
  for (std::size_t old_row : order) reordered.push_back(std::move(rows_[old_row]));
  rows_ = std::move(reordered);
  Renumber(0);
  Notify([](FileListObserver& o) { o.AfterReorder(); });
}

}  // namespace qs
