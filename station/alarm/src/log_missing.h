// One debug line per operation of a part that is not built yet, not one per call.
#pragma once

#include <mutex>
#include <set>
#include <string>

#include "station/core/station_helpers.h"

namespace station {

inline void LogMissingOnce(const char *part, const char *operation) {
  static std::mutex mutex;
  static std::set<std::string> logged;
  std::lock_guard<std::mutex> hold(mutex);
  if (logged.insert(std::string(part) + operation).second) LogDebug("%s is not built yet: %s not done \n", part, operation);
}

}  // namespace station
