// The library's debug log: one line "[QUARN-Player:<local time>]<message>" to the platform's
// debug output sink per call; nothing goes to a file.
#pragma once

namespace vexoplay {

// printf-style; the message is cut to 1023 bytes.
void PlayerLog(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Says once per process (per what) that a stage is not built yet, so a host that calls it again
// and again does not flood the log. what: a static text naming the stage.
void LogMissingOnce(const char *what);

}  // namespace vexoplay
