// The capture library's debug lines: "[QUARN-VexoCap:<local time>]<message> " to the platform's
// debug output sink. Nothing goes to a file.
#pragma once

namespace vexohw {

// printf-style; the message is cut at 1024 bytes. Thread-safe; any thread, including capture
// threads.
void DebugLog(const char *format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace vexohw
