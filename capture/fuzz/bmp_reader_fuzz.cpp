// libFuzzer target of the BMP reader: a no-signal picture or a picture handed to
// LoadYUVFromBmpFile is a file from outside. The input is the whole file, read from memory
// through the same stream code as a file on disk.
#include <cstdint>
#include <cstdio>
#include <string>

#include "bmp_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;  // fmemopen refuses an empty buffer
  std::FILE *file = fmemopen(const_cast<uint8_t *>(data), size, "rb");
  if (!file) return 0;
  vexohw::RgbPicture picture;
  std::string status;
  const bool ok = vexohw::ReadBmpStream(file, picture, &status);
  std::fclose(file);
  if (ok && picture.rgb.size() != static_cast<size_t>(picture.width) * picture.height * 3) __builtin_trap();
  return 0;
}
