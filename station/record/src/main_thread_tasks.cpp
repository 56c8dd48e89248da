#include "station/record/main_thread_tasks.h"

namespace station {

void TaskQueue::Post(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> hold(mutex_);
    tasks_.push_back(std::move(task));
  }
  arrived_.Set();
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
