// Adding many files at once: entries appear at once, analyses run on the
// list's workers and reach their own entries in list order.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

#include "filelist/file_list.h"
#include "support/entry_status_print.h"
#include "support/temp_dir.h"

namespace qs {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

// A one-shot latch. Pass blocks every caller until Open is called once; after that, present and
// later callers go straight through. The flag is read under the mutex, so an Open that comes
// before the wait is not lost.
class Gate {
 public:
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    cv_.notify_all();
  }
  void Pass() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
};

// An observer that records the row of each Analysis change and ignores other fields. Tests use it
// to check which rows were announced, and in what order.
class AnalysisLog : public FileListObserver {
 public:
  void EntryChanged(std::size_t row, EntryField field) override {
    if (field == EntryField::Analysis) rows.push_back(row);
  }
  std::vector<std::size_t> rows;
};

Lines MakeFiles(const test::TempDir& dir, int count) {
  Lines paths;
  for (int i = 0; i < count; ++i) paths.push_back(dir.Write("f" + std::to_string(i) + ".avi", "x"));
  return paths;
}

// A deterministic fake result: the format holds the path and the frame count holds the path's
// length. Each entry can then be checked against its own source.
cl_VideoFileInfo InfoFor(const std::string& path) {
  cl_VideoFileInfo info;
  info.file_format = path;
  info.video.frame_count = std::to_string(path.size());
  return info;
}

TEST(ParallelAdd, EachResultReachesItsOwnEntryInListOrder) {
  test::TempDir dir;
  Lines paths = MakeFiles(dir, 120);
  std::atomic<int> running{0}, most_running{0}, ready_calls{0};
  std::atomic<bool> ready_on_owner_thread{false};
  const auto owner = std::this_thread::get_id();

  FileList list(
      [&](const std::string& path) {
        // Counts the analyses running at once and raises most_running to the peak with a
        // compare-exchange loop. A failed exchange reloads seen, and the loop stops as soon as the
        // stored peak is already higher.
        int now = ++running;
        int seen = most_running;
        while (now > seen && !most_running.compare_exchange_weak(seen, now)) {
        }
        // Each worker thread seeds its own generator from its thread id and sleeps up to 3 ms.
        // This makes analyses finish out of list order.
        thread_local std::mt19937 random(std::hash<std::thread::id>()(std::this_thread::get_id()));
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
        --running;
        return InfoFor(path);
      },
      4);
  list.SetAnalysisReadyCallback([&] {
    ++ready_calls;
    if (std::this_thread::get_id() == owner) ready_on_owner_thread = true;
  });
  AnalysisLog log;
  list.AddObserver(&log);

  // Duplicates, also within one batch, and missing files in between.
  Lines batch = paths;
  // The batch grows to 122 paths: paths[3] again at index 7, and a missing file at index 50. The
  // duplicate is dropped, leaving 121 entries. The second call adds nothing because both of its
  // paths are already listed.
  batch.insert(batch.begin() + 7, paths[3]);
  batch.insert(batch.begin() + 50, dir.File("missing.avi"));
  EXPECT_EQ(list.AddFilesToList(batch), 121u);
  EXPECT_EQ(list.AddFilesToList(Lines{paths[0], paths[119]}), 0u);
  ASSERT_EQ(list.size(), 121u);
  list.WaitForAnalyses();
  EXPECT_FALSE(list.AnalysesPending());

  for (std::size_t row = 0; row < list.size(); ++row) {
    const FileListEntry& entry = list.At(row);
    EXPECT_FALSE(entry.analysis_pending) << row;
    if (entry.status == EntryState::kNotFound) {
      EXPECT_EQ(entry.file->info.file_format, "");
    } else {
      EXPECT_EQ(entry.file->info.file_format, entry.source) << row;
      EXPECT_EQ(entry.file->info.video.frame_count, std::to_string(entry.source.size()));
    }
  }
  // Row 49: the repeated path before it was dropped.
  EXPECT_EQ(list.At(49).source, dir.File("missing.avi"));
  // The missing file from batch index 50 lands on row 49, because the dropped duplicate before it
  // shifts it up by one.
  EXPECT_EQ(list.At(49).status, EntryState::kNotFound);

  // Announced in list order, once per analysed file, the missing one skipped.
  ASSERT_EQ(log.rows.size(), 120u);
  // Sorted with no equal neighbours means strictly ascending. So each of the 120 found files is
  // announced exactly once, in row order.
  EXPECT_TRUE(std::is_sorted(log.rows.begin(), log.rows.end()));
  EXPECT_EQ(std::adjacent_find(log.rows.begin(), log.rows.end()), log.rows.end());
  // The last callbacks may still be on their way out of the workers.
  for (int i = 0; i < 5000 && ready_calls < 120; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(ready_calls, 120);
  // All 120 ready calls must come from worker threads; none may run on the thread that built the
  // list.
  EXPECT_FALSE(ready_on_owner_thread);
  // A peak above one shows that analyses overlapped. At most four matches the worker count passed
  // to the constructor.
  EXPECT_GT(most_running, 1);
  EXPECT_LE(most_running, 4);
}

TEST(ParallelAdd, CallerDoesNotWaitAndLaterResultsWaitForEarlierOnes) {
  test::TempDir dir;
  Lines paths = MakeFiles(dir, 3);
  Gate first_gate;
  std::atomic<int> finished{0};
  FileList list(
      [&](const std::string& path) {
        // Only the first file's analysis blocks. With three workers, the second and third can
        // finish while the first waits.
        if (path == paths[0]) first_gate.Pass();
        ++finished;
        return InfoFor(path);
      },
      3);

  list.AddFilesToList(paths);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_TRUE(list.At(0).analysis_pending);
  EXPECT_TRUE(list.AnalysesPending());
  while (finished < 2) std::this_thread::sleep_for(1ms);
  // The second and third are done, but the first is not: nothing is attached.
  EXPECT_EQ(list.DeliverAnalyses(), 0u);
  // Row 1's result is computed, yet the row stays pending with an empty record, because delivery
  // goes strictly in list order and row 0 is not done.
  EXPECT_TRUE(list.At(1).analysis_pending);
  EXPECT_EQ(list.At(1).file->info.file_format, "");

  first_gate.Open();
  list.WaitForAnalyses();
  EXPECT_EQ(list.At(0).file->info.file_format, paths[0]);
  EXPECT_EQ(list.At(2).file->info.file_format, paths[2]);
  // WaitForAnalyses has already attached every result, so a further delivery finds nothing.
  EXPECT_EQ(list.DeliverAnalyses(), 0u);
}

// A job waits only for its own file (and those before it, which come
// first); later files may still be analysed.
TEST(ParallelAdd, WaitingForOneEntryLeavesTheLaterOnesPending) {
  test::TempDir dir;
  Lines paths = MakeFiles(dir, 3);
  Gate last_gate;
  FileList list(
      [&](const std::string& path) {
        if (path == paths[2]) last_gate.Pass();
        return InfoFor(path);
      },
      2);
  list.AddFilesToList(paths);
  // With two workers, rows 0 and 1 can finish while row 2 waits at the gate. The wait returns once
  // row 1 and every row before it have been delivered.
  list.WaitForAnalysisOf(list.At(1).id);
  EXPECT_EQ(list.At(0).file->info.file_format, paths[0]);
  EXPECT_EQ(list.At(1).file->info.file_format, paths[1]);
  EXPECT_FALSE(list.At(1).analysis_pending);
  EXPECT_TRUE(list.At(2).analysis_pending);
  // An entry that is gone, or not pending, returns at once.
  list.WaitForAnalysisOf(12345);
  list.WaitForAnalysisOf(list.At(0).id);
  last_gate.Open();
  list.WaitForAnalysisOf(list.At(2).id);
  EXPECT_EQ(list.At(2).file->info.file_format, paths[2]);
}

TEST(ParallelAdd, EntriesRemovedOrReorderedWhileAnalysedStayConsistent) {
  test::TempDir dir;
  Lines paths = MakeFiles(dir, 10);
  Gate gate;
  FileList list(
      [&](const std::string& path) {
        gate.Pass();
        return InfoFor(path);
      },
      2);
  list.AddFilesToList(paths);
  std::vector<EntryId> doomed = {list.At(0).id, list.At(4).id, list.At(5).id};
  // All ten analyses are held at the gate. Meanwhile three rows are removed, and old row 6 of the
  // remaining seven is moved to the front. Results that arrive afterwards must find their entries
  // by id, not by the row they had when queued.
  list.Remove(doomed);
  list.SelectEntry(list.At(0).id);
  EntryId moved = list.At(6).id;
  list.Reorder(std::vector<EntryId>{moved}, list.At(0).id);

  AnalysisLog log;
  list.AddObserver(&log);
  gate.Open();
  list.WaitForAnalyses();

  ASSERT_EQ(list.size(), 7u);
  EXPECT_EQ(list.At(0).id, moved);
  for (std::size_t row = 0; row < list.size(); ++row) {
    EXPECT_EQ(list.At(row).file->info.file_format, list.At(row).source) << row;
  }
  // Only the seven remaining entries are announced; the results for removed entries produce no
  // notification.
  EXPECT_EQ(log.rows.size(), 7u);
  // The selection made before the reorder survives both the moves and the late results.
  EXPECT_NE(list.SelectedFile(), nullptr);

  list.Clear();
  list.WaitForAnalyses();  // nothing left to wait for
  EXPECT_FALSE(list.AnalysesPending());
}

TEST(ParallelAdd, FailingAnalysisLeavesAnEmptyRecord) {
  test::TempDir dir;
  Lines paths = MakeFiles(dir, 4);
  FileList list(
      [&](const std::string& path) -> cl_VideoFileInfo {
        // The list contains the exception. The entry ends up not pending and found, with an empty
        // record, and the other entries are unaffected.
        if (path == paths[1]) throw std::runtime_error("cannot read");
        return InfoFor(path);
      },
      2);
  list.AddFilesToList(paths);
  list.WaitForAnalyses();
  EXPECT_EQ(list.At(1).file->info.file_format, "");
  EXPECT_FALSE(list.At(1).analysis_pending);
  EXPECT_EQ(list.At(1).status, EntryState::kReady);
  EXPECT_EQ(list.At(2).file->info.file_format, paths[2]);

  // The one-at-a-time route survives it too.
  list.Clear();
  EXPECT_EQ(list.AddFileToList(paths[1])->file->info.file_format, "");
}

TEST(ParallelAdd, DestroyingTheListDoesNotRunQueuedAnalyses) {
  test::TempDir dir;
  Lines paths = MakeFiles(dir, 50);
  std::atomic<int> started{0};
  {
    FileList list(
        [&](const std::string& path) {
          ++started;
          // Each analysis takes 20 ms. With two workers, most of the 50 are still queued when the
          // block ends and the list is destroyed.
          std::this_thread::sleep_for(20ms);
          return InfoFor(path);
        },
        2);
    list.AddFilesToList(paths);
    while (started == 0) std::this_thread::sleep_for(1ms);
  }
  // Fewer than ten started means that destroying the list dropped the queued work instead of
  // running it.
  EXPECT_LT(started, 10);
}

}  // namespace
}  // namespace qs
