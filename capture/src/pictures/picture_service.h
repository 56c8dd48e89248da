// The shipped PictureService: the library's no-signal picture (CDefaultPicture), the BMP reading
// of LoadYUVFromBmpFile and the JPEG snapshots of SaveYUVToBmpFile.
#pragma once

#include <memory>
#include <mutex>

#include "capture_services.h"
#include "default_picture.h"

namespace vexohw {

class DefaultPictureService : public PictureService {
 public:
  // InitDSPs: a new, empty no-signal picture (replacing one that still exists). Host thread.
  void CreateNoSignalPicture() override;
  // DeInitDSPs and the library's unload, after the devices stopped. Host thread.
  void DeleteNoSignalPicture() override;
  // SetDefaultDisplayPicture: the picture's path, when the picture exists. Host thread.
  void LoadNoSignalPicture(const std::string &bmpPath) override;
  int LoadYuvFromBmp(const char *path, uint8_t *buffer, int bufferSize, int *width, int *height) override;
  int SaveYuvAsJpeg(const char *path, const uint8_t *picture, int width, int height) override;
  // Completion threads of every device.
  bool CopyNoSignalPicture(int width, int height, uint8_t *picture, size_t capacity) override;

 private:
  // Guards the pointer only; the picture's own lock guards its contents.
  std::mutex mutex_;
  std::unique_ptr<CDefaultPicture> picture_;
};

}  // namespace vexohw
