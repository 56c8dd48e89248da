/*
 * Keeps one process-wide factory for live record files behind a mutex: SetRecordFileFactory
 * installs or replaces it, and MakeRecordFile calls it for each new recording, returning null with
 * a log line when none is installed.
 */
#include "client/live_record_file.h"

#include <mutex>

#include "platform/debug_output.h"

namespace client {

namespace {

std::mutex &FactoryLock() {
  static std::mutex lock;
  return lock;
}
RecordFileFactory &Factory() {
  static RecordFileFactory factory;
  return factory;
}

}  // namespace

void SetRecordFileFactory(RecordFileFactory factory) {
  std::lock_guard<std::mutex> hold(FactoryLock());
  Factory() = std::move(factory);
}

std::unique_ptr<LiveRecordFile> MakeRecordFile() {
  RecordFileFactory factory;
  {
    std::lock_guard<std::mutex> hold(FactoryLock());
    // The factory is copied under the lock and called outside it, so a replacement during the call
    // cannot pull the function away while it runs.
    factory = Factory();
  }
  if (!factory) {
    plat::DebugOutput("farview: the record file writer is missing; the window does not record\n");
    return nullptr;
  }
  return factory();
}

}  // namespace client
