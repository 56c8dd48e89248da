/*
 * Formats one debug line on the stack, truncated to the buffer, and routes it to the sink when
 * set, else platform output.
 */
#include "output_log.h"

#include <cstdarg>
#include <cstdio>

#include "platform/debug_output.h"

namespace vexoplay {

void OutputLog(const OutputLogSink &sink, const char *format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (sink)
    sink(line);
  else
    plat::DebugOutput(line);
}

}  // namespace vexoplay
