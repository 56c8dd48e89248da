/*
 * A mutex-guarded task queue: any thread Pushes and signals arrived_, while the draining thread
 * waits with WaitForTask and runs tasks with Drain. Push returns true only when it found the queue
 * empty.
 */
#include "station/record/main_thread_tasks.h"

namespace station {

bool TaskQueue::Push(std::function<void()> task) {
  bool first = false;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    first = tasks_.empty();
    tasks_.push_back(std::move(task));
  }
  arrived_.Set();
  return first;
}

size_t TaskQueue::Drain() {
  size_t ran = 0;
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      if (tasks_.empty()) return ran;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // Runs outside the lock, so a task may Push more work.
    task();
    ++ran;
  }
}

bool TaskQueue::WaitForTask(uint32_t timeoutMs) {
  if (Pending() > 0) return true;
  arrived_.Wait(timeoutMs);
  return Pending() > 0;
}

size_t TaskQueue::Pending() {
  std::lock_guard<std::mutex> hold(mutex_);
  return tasks_.size();
}

}  // namespace station
