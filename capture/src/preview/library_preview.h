// The preview of the shipped library: the PreviewService that InitDSPs and DeInitDSPs drive and
// frame completion pushes pictures into. It owns the DirectDraw renderer (set up by InitDSPs,
// released by DeInitDSPs) and the preview thread object (created anew by every InitDSPs, deleted
// by DeInitDSPs), and reaches the pictures of the queued entries in the devices given to it.
//
// Threads: SetUpSurfaces, ReleaseSurfaces, StartThread, StopThread and AttachDevice on the host's
// thread; PushPicture on the completion threads; PixelFormatFlag on any thread. The thread object
// is replaced only under its lock, which PushPicture holds while it queues.
#pragma once

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "capture_services.h"
#include "direct_draw_preview.h"
#include "preview_thread.h"

namespace vexohw {

class CVideoHardwareDriver;

// The pictures of queued entries, looked up in the capture buffers of the attached devices under
// each device's buffer lock: an entry whose buffer was freed in the meantime (StopDsp) finds no
// picture instead of freed memory.
class DevicePreviewBuffers : public PreviewBuffers {
 public:
  void Attach(CVideoHardwareDriver &device);
  void Clear();
  bool Use(const PreviewQueueEntry &entry, const std::function<void(const uint8_t *, size_t)> &use) override;

 private:
  std::mutex mutex_;
  std::vector<CVideoHardwareDriver *> devices_;
};

class LibraryPreview : public PreviewService {
 public:
  LibraryPreview();
  ~LibraryPreview() override;

  bool SetUpSurfaces() override;
  void ReleaseSurfaces() override;
  void StartThread() override;
  void StopThread() override;
  void AttachDevice(CVideoHardwareDriver &device) override;
  bool PushPicture(const PictureDescription &picture, ChannelRecord &record) override;
  int PixelFormatFlag() override { return directDraw_.PixelFormatFlag(); }

  DirectDrawPreview &DirectDraw() { return directDraw_; }

 private:
  DirectDrawPreview directDraw_;
  DevicePreviewBuffers buffers_;
  std::shared_mutex threadLock_;
  std::unique_ptr<CPreviewThread> thread_;
};

}  // namespace vexohw
