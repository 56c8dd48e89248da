// Where the output stages write their debug lines: the library hands in its own log (so the lines
// carry the library's prefix); without one they go straight to the platform's debug output.
#pragma once

#include <functional>

namespace vexoplay {

using OutputLogSink = std::function<void(const char *line)>;

// Formats printf-style (cut to 1023 bytes) and hands the line to sink, or to the platform's debug
// output when sink is empty. Any thread.
void OutputLog(const OutputLogSink &sink, const char *format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace vexoplay
