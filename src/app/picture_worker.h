// One worker thread for a preview's pictures that serves only the newest
// request, so that dragging a track bar or typing never queues work.
//
// Two kinds of request. Restart starts a new source (a file to open): it
// begins a new generation, replaces a source job still waiting, drops the
// work still waiting and cancels the job in progress. Ask asks for work on
// the present source (a frame, a render): it replaces the work still
// waiting; the job in progress runs on unless it polls Pending. The worker
// takes the waiting source job and the waiting work together, and runs the
// source job first.
//
// Jobs run on the worker thread and hand their answers to the owner's
// thread with Post, which drops an answer whose generation is no longer the
// present one when it arrives (a newer source was asked for meanwhile).
//
// Threads: construction, Restart, Ask and destruction on the thread of
// `owner` (the GUI thread); the jobs on the worker; Pending and Post from
// any thread. The destructor cancels the job in progress, waits for it, and
// runs no job that still waits: the owner declares its worker after what
// the jobs use, so that the worker goes first.
#pragma once

#include <QObject>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace qs {

class PictureWorker {
 public:
  // A job gets the generation it was asked in, for its Posts.
  using Job = std::function<void(std::int64_t generation)>;

  // `owner` receives the answers; `cancel` (may be empty) makes the job in
  // progress return soon, such as a frame reader's CancelRead.
  PictureWorker(QObject* owner, std::function<void()> cancel);
  ~PictureWorker();
  PictureWorker(const PictureWorker&) = delete;
  PictureWorker& operator=(const PictureWorker&) = delete;

  void Restart(Job open);
  void Ask(Job work);

  // Whether a request waits (or the worker stops): work that can end early
  // (a render, an idle-time fill) should.
  bool Pending() const;
  // For a job: waits until a request comes or `wait` has passed; whether
  // one waits.
  bool WaitForRequest(std::chrono::milliseconds wait);

  // Runs `answer` on the owner's thread, unless a Restart came after
  // `generation` began by then.
  void Post(std::int64_t generation, std::function<void()> answer);

 private:
  void Run();

  QObject* const owner_;
  const std::function<void()> cancel_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  Job open_;  // under mutex_, empty when none waits
  Job work_;
  bool stop_ = false;
  // Written under mutex_; shared with the answers on their way, so that
  // one arriving late never reads a worker that is gone.
  std::shared_ptr<std::atomic<std::int64_t>> generation_ =
      std::make_shared<std::atomic<std::int64_t>>(0);

  std::thread thread_;  // last: started when the rest is ready
};

}  // namespace qs
