// The picture shown for channels without signal: a 320 x 240 24-bit BMP file named by the host,
// kept as one YUY2 version per capture picture size, each made on its first request.
//
// One object per library (InitDSPs creates it, DeInitDSPs and the library's unload delete it).
// Its lock serialises the host's SetPath with the completion threads of every device, which
// fetch and copy versions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/sync.h"

namespace vexohw {

class CDefaultPicture {
 public:
  // The capture picture sizes that get a version; any other size has none.
  struct Size {
    int width;
    int height;
  };
  static constexpr size_t kSizes = 20;
  static const std::array<Size, kSizes> kSupportedSizes;
  // The only picture size the file may have.
  static constexpr int kFileWidth = 320;
  static constexpr int kFileHeight = 240;

  CDefaultPicture() = default;
  virtual ~CDefaultPicture();
  CDefaultPicture(const CDefaultPicture &) = delete;
  CDefaultPicture &operator=(const CDefaultPicture &) = delete;

  // Takes path when it differs from the current one and names an existing file: every version
  // is dropped. Otherwise nothing changes. Host thread.
  void SetPath(const std::string &path);
  std::string Path();

  // The YUY2 version for width x height (width x height x 2 bytes), made now when it is still
  // missing; null for a size without a version, without a path, or when the file cannot be read
  // or is not 320 x 240 (tried again on the next request). The block stays valid until the path
  // changes or the object is deleted.
  const uint8_t *Version(int width, int height);
  // Copies that version into out, which holds capacity bytes. False, nothing written, when there
  // is no version or it does not fit. Completion threads.
  bool CopyVersion(int width, int height, uint8_t *out, size_t capacity);

 private:
  // Index into kSupportedSizes, or -1.
  static int SizeIndex(int width, int height);
  uint8_t *Prepare(const Size &size);
  void FreeVersions();

  plat::CriticalSection lock_;
  std::string path_;
  std::array<uint8_t *, kSizes> versions_{};  // 64-byte aligned blocks (plat::AlignedAlloc)
};

}  // namespace vexohw
