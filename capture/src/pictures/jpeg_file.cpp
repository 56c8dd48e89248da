/*
 * Wraps the suite's JPEG writer at the library's quality, logging the writer's error text only
 * when writing fails.
 */
#include "jpeg_file.h"

#include <string>

#include "debug_log.h"

namespace vexohw {

int WriteJpegFile(const char *path, const uint8_t *picture, int width, int height) {
  std::string error;
  const int written = picture::WriteRgbJpeg(path, picture, width, height, kJpegQuality, &error);
  if (!written && !error.empty()) DebugLog("JpegFile :\n%s\n", error.c_str());
  return written;
}

}  // namespace vexohw
