/*
 * Runs picture jobs on one thread that sleeps on a condition variable until a source job, a work
 * job or stop is set. It then takes both waiting jobs under the mutex and runs them outside it,
 * with the generation read at that moment. Restart raises the shared generation counter, so
 * answers that older jobs send through Post are dropped on the owner's thread.
 */
#include "app/picture_worker.h"

#include <QMetaObject>
#include <utility>

namespace qs {

PictureWorker::PictureWorker(QObject* owner, std::function<void()> cancel)
    : owner_(owner), cancel_(std::move(cancel)), thread_([this] { Run(); }) {}

PictureWorker::~PictureWorker() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  // Cancel runs outside the lock so the running job can return; Run checks stop_ before taking any
  // job, so jobs still waiting are dropped.
  if (cancel_) cancel_();
  wake_.notify_all();
  thread_.join();
}

void PictureWorker::Restart(Job open) {
  {
    std::lock_guard lock(mutex_);
    // Raised under the same lock that stores the new source job, so Run reads a generation that
    // belongs to the jobs it takes.
    generation_->fetch_add(1);
    open_ = std::move(open);
    work_ = nullptr;
  }
  if (cancel_) cancel_();
  wake_.notify_all();
}

void PictureWorker::Ask(Job work) {
  {
    std::lock_guard lock(mutex_);
    work_ = std::move(work);
  }
  wake_.notify_all();
}

bool PictureWorker::Pending() const {
  std::lock_guard lock(mutex_);
  return stop_ || open_ || work_;
}

bool PictureWorker::WaitForRequest(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  return wake_.wait_for(lock, wait, [this] { return stop_ || open_ || work_; });
}

void PictureWorker::Post(std::int64_t generation, std::function<void()> answer) {
  QMetaObject::invokeMethod(
      owner_,
      [present = generation_, generation, answer = std::move(answer)] {
        // The check runs when the queued call is delivered, so a Restart made between Post and
        // delivery drops the answer; the lambda's own share of the counter keeps it readable after
        // the worker is gone.
        if (generation == present->load()) answer();
      },
      Qt::QueuedConnection);
}

void PictureWorker::Run() {
  for (;;) {
    Job open;
    Job work;
    std::int64_t generation = 0;
    {
      std::unique_lock lock(mutex_);
      // The predicate guards against spurious wakeups and against a notify sent before the thread
      // began waiting.
      wake_.wait(lock, [this] { return stop_ || open_ || work_; });
      if (stop_) return;
      open = std::exchange(open_, nullptr);
      work = std::exchange(work_, nullptr);
      generation = generation_->load();
    }
    // Both jobs get the same generation; a Restart while they run raises the counter, and their
    // later Posts are dropped.
    if (open) open(generation);
    if (work) work(generation);
  }
}

}  // namespace qs
