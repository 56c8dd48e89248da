/*
 * Formats each message into a 1024-byte buffer and sends it with a local-time prefix to the
 * platform debug output, one line per call.
 */
#include "debug_log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>

#include "platform/clock.h"
#include "platform/debug_output.h"

namespace vexoplay {

void PlayerLog(const char *format, ...) {
  char message[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  plat::DebugOutput("[QUARN-Player:" + plat::FormatDateTime(plat::LocalTime()) + "]" + message);
}

void LogMissingOnce(const char *what) {
  static std::mutex mutex;
  static std::set<std::string> said;
  {
    std::lock_guard<std::mutex> hold(mutex);
    // insert reports false for a text already seen, so repeats return here; the lock is let go
    // before logging.
    if (!said.insert(what).second) return;
  }
  PlayerLog("%s is not built yet; the call fails", what);
}

}  // namespace vexoplay
