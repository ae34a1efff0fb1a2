// The file list's pool of analysis workers (file_list.cpp's own part).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "filelist/file_list.h"

namespace qs {

// Runs the analyser on worker threads. Jobs are kept in adding order; the
// owner takes finished results only from the front, so results reach the
// entries in list order however the workers finish.
//
// Threads: Submit, TakeReady, WaitForFront, Cancel, Pending and the
// destructor are called on the owner thread; the workers share `jobs_`,
// `queue_`, `stop_` and `ready_callback_` with it under `mutex_`. A job's
// `info` is written by its worker before `done` is set under the mutex and
// read by the owner only after it saw `done`.
class FileList::AnalysisPool {
 public:
  struct Result {
    EntryId id;
    cl_VideoFileInfo info;
  };

  AnalysisPool(MediaAnalyser analyser, std::size_t max_workers)
      : analyser_(std::move(analyser)), max_workers_(max_workers) {}

  ~AnalysisPool() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
      queue_.clear();
      jobs_.clear();
    }
    work_ready_.notify_all();
    for (std::thread& worker : workers_) worker.join();
  }

  void SetReadyCallback(std::function<void()> callback) {
    std::lock_guard lock(mutex_);
    ready_callback_ = std::move(callback);
  }

  void Submit(EntryId id, std::string path) {
    auto job = std::make_shared<Job>();
    job->id = id;
    job->path = std::move(path);
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(job);
      queue_.push_back(std::move(job));
      if (workers_.size() < max_workers_ && workers_.size() < queue_.size()) {
        workers_.emplace_back([this] { Work(); });
      }
    }
    work_ready_.notify_one();
  }

  // The finished jobs at the front, in adding order.
  std::vector<Result> TakeReady() {
    std::vector<Result> results;
    std::lock_guard lock(mutex_);
    while (!jobs_.empty() && jobs_.front()->done) {
      results.push_back({jobs_.front()->id, std::move(jobs_.front()->info)});
      jobs_.pop_front();
    }
    return results;
  }

  // Blocks until the front job is finished; false when there is none.
  bool WaitForFront() {
    std::unique_lock lock(mutex_);
    job_done_.wait(lock, [this] { return jobs_.empty() || jobs_.front()->done; });
    return !jobs_.empty();
  }

  // Forgets the jobs of removed entries. A job already running finishes on
  // its worker, whose result then goes nowhere.
  void Cancel(const std::unordered_set<EntryId>& ids) {
    std::lock_guard lock(mutex_);
    auto gone = [&](const std::shared_ptr<Job>& job) { return ids.count(job->id) != 0; };
    std::erase_if(jobs_, gone);
    std::erase_if(queue_, gone);
    job_done_.notify_all();
  }

  bool Pending() const {
    std::lock_guard lock(mutex_);
    return !jobs_.empty();
  }

 private:
  struct Job {
    EntryId id = 0;
    std::string path;
    bool done = false;
    cl_VideoFileInfo info;
  };

  void Work() {
    for (;;) {
      std::shared_ptr<Job> job;
      {
        std::unique_lock lock(mutex_);
        work_ready_.wait(lock, [this] { return stop_ || !queue_.empty(); });
        if (stop_) return;
        job = std::move(queue_.front());
        queue_.pop_front();
      }
      cl_VideoFileInfo info;
      if (analyser_) {
        try {
          info = analyser_(job->path);
        } catch (...) {
          info = {};  // an analysis that failed leaves the record empty
        }
      }
      std::function<void()> callback;
      {
        std::lock_guard lock(mutex_);
        job->info = std::move(info);
        job->done = true;
        callback = ready_callback_;
      }
      job_done_.notify_all();
      if (callback) callback();
    }
  }

  const MediaAnalyser analyser_;
  const std::size_t max_workers_;
  mutable std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable job_done_;
  std::deque<std::shared_ptr<Job>> jobs_;   // not yet delivered, adding order
  std::deque<std::shared_ptr<Job>> queue_;  // not yet started
  std::vector<std::thread> workers_;
  std::function<void()> ready_callback_;
  bool stop_ = false;
};

}  // namespace qs
