// Work for the station's main thread. Capture threads and the record writer never block, open a
// window, save the configuration or use the database themselves: they post a task here, and the
// main thread (the station's user-interface thread; in tests, the test's own thread) runs it when
// it drains the queue.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "platform/sync.h"

namespace station {

class MainThreadTasks {
 public:
  virtual ~MainThreadTasks() = default;
  // Any thread; never waits for the main thread. The task runs later on the main thread.
  virtual void Post(std::function<void()> task) = 0;
};

// A plain queue that its owner drains on the main thread.
class TaskQueue final : public MainThreadTasks {
 public:
  void Post(std::function<void()> task) override { Push(std::move(task)); }
  // Post that says whether the queue was empty before: only then does a drain have to be asked
  // for, as one already asked for runs every task posted until it finds the queue empty.
  bool Push(std::function<void()> task);
  // Main thread: runs the tasks posted so far, and those they post, in order. The number run.
  size_t Drain();
  // Main thread: waits up to timeoutMs on the process clock for a task to arrive. True when one is
  // waiting (it is not run).
  bool WaitForTask(uint32_t timeoutMs);
  size_t Pending();

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  plat::Event arrived_{false, false};
};

}  // namespace station
