/*
 * Formats a printf-style message into a 1024-byte buffer, prefixes the tag and local date and
 * time, and passes the line to the platform debug output.
 */
#include "debug_log.h"

#include <cstdarg>
#include <cstdio>

#include "platform/clock.h"
#include "platform/debug_output.h"

namespace vexohw {

void DebugLog(const char *format, ...) {
  char message[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof(message), format, args);
  va_end(args);

  char line[1100];
  std::snprintf(line, sizeof(line), "[QUARN-VexoCap:%s]%s ", plat::FormatDateTime(plat::LocalTime()).c_str(), message);
  plat::DebugOutput(line);
}

}  // namespace vexohw
