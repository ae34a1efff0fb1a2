// The previews' worker: only the newest request is served, answers of an
// older source never arrive, and stopping while a job runs is clean.
#include "app/picture_worker.h"

#include <gtest/gtest.h>

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "support/qt_events.h"

namespace qs {
namespace {

using test::RunEventsUntil;

// A gate a job waits at until the test opens it.
class Gate {
 public:
  void Wait() {
    std::unique_lock lock(mutex_);
    waiting_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
  }
  void WaitUntilWaiting() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return waiting_; });
  }
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool waiting_ = false;
  bool open_ = false;
};

// What the jobs did, in order, from the worker; what arrived, on this thread.
struct Log {
  std::mutex mutex;
  std::vector<int> ran;
  std::vector<int> Ran() {
    std::lock_guard lock(mutex);
    return ran;
  }
  void Note(int job) {
    std::lock_guard lock(mutex);
    ran.push_back(job);
  }
};

TEST(PictureWorker, OnlyTheNewestRequestIsServedAfterTheBusyOne) {
  QObject owner;
  Log log;
  std::vector<int> arrived;
  Gate gate;
  PictureWorker worker(&owner, {});
  auto job = [&](int id) {
    return [&, id](std::int64_t generation) {
      if (id == 1) gate.Wait();
      log.Note(id);
      worker.Post(generation, [&arrived, id] { arrived.push_back(id); });
    };
  };
  worker.Ask(job(1));
  gate.WaitUntilWaiting();
  for (int id = 2; id <= 5; ++id) worker.Ask(job(id));
  EXPECT_TRUE(worker.Pending());
  gate.Open();
  ASSERT_TRUE(RunEventsUntil([&] { return arrived.size() == 2; }, 20));
  test::RunEventsFor(50);
  EXPECT_EQ(log.Ran(), (std::vector<int>{1, 5}));
  EXPECT_EQ(arrived, (std::vector<int>{1, 5}));
  EXPECT_FALSE(worker.Pending());
}

// A new source drops the work still waiting and every answer of the source
// before, even one posted after it; its own job runs before later work.
TEST(PictureWorker, ANewSourceDropsOldWorkAndItsAnswers) {
  QObject owner;
  Log log;
  std::vector<int> arrived;
  Gate gate;
  std::atomic<int> cancelled{0};
  PictureWorker worker(&owner, [&cancelled] { ++cancelled; });
  auto job = [&](int id, Gate* wait) {
    return [&, id, wait](std::int64_t generation) {
      if (wait != nullptr) wait->Wait();
      log.Note(id);
      worker.Post(generation, [&arrived, id] { arrived.push_back(id); });
    };
  };
  worker.Restart(job(10, nullptr));
  ASSERT_TRUE(RunEventsUntil([&] { return arrived.size() == 1; }, 20));
  worker.Ask(job(11, &gate));
  gate.WaitUntilWaiting();
  worker.Ask(job(12, nullptr));  // waiting: dropped by the new source
  const int cancelled_before = cancelled.load();
  worker.Restart(job(20, nullptr));
  EXPECT_EQ(cancelled.load(), cancelled_before + 1);  // the job in progress was told
  worker.Ask(job(21, nullptr));
  gate.Open();  // job 11 ends and posts for the old source
  ASSERT_TRUE(RunEventsUntil([&] { return arrived.size() == 3; }, 20));
  test::RunEventsFor(50);
  EXPECT_EQ(log.Ran(), (std::vector<int>{10, 11, 20, 21}));
  EXPECT_EQ(arrived, (std::vector<int>{10, 20, 21}));
}

// Stopping while a job runs: the job is told (cancel and Pending), ends, and
// nothing still waiting runs; its answer never arrives.
TEST(PictureWorker, StoppingWhileBusyEndsTheJobAndRunsNoMore) {
  auto owner = std::make_unique<QObject>();
  Log log;
  std::atomic<bool> cancel{false};
  std::atomic<bool> started{false};
  std::vector<int> arrived;
  {
    PictureWorker worker(owner.get(), [&cancel] { cancel = true; });
    worker.Ask([&](std::int64_t generation) {
      started = true;
      while (!cancel || !worker.Pending()) std::this_thread::yield();
      log.Note(1);
      worker.Post(generation, [&arrived] { arrived.push_back(1); });
    });
    while (!started) std::this_thread::yield();
    worker.Ask([&](std::int64_t) { log.Note(2); });
  }
  EXPECT_EQ(log.Ran(), (std::vector<int>{1}));
  owner.reset();  // the answer posted to it goes with it
  test::RunEventsFor(50);
  EXPECT_TRUE(arrived.empty());
}

}  // namespace
}  // namespace qs
