/*
 * Ties the preview thread to the capture devices. LibraryPreview owns the DirectDraw renderer, the
 * device list and the current CPreviewThread, and DevicePreviewBuffers lets that thread reach a
 * queued picture through the devices. StartThread and StopThread replace or delete the thread
 * object under the exclusive lock, while PushPicture queues under the shared lock, so a push never
 * meets a deleted thread. StopThread also clears the device list, so devices attached before it
 * are no longer searched.
 */
#include "library_preview.h"

#include <algorithm>
#include <atomic>

#include "capture_buffers.h"
#include "debug_log.h"
#include "vexo_cap_app.h"

namespace vexohw {

void DevicePreviewBuffers::Attach(CVideoHardwareDriver &device) {
  std::lock_guard<std::mutex> hold(mutex_);
  // Attaching the same device twice leaves a single entry.
  if (std::find(devices_.begin(), devices_.end(), &device) == devices_.end()) devices_.push_back(&device);
}

void DevicePreviewBuffers::Clear() {
  std::lock_guard<std::mutex> hold(mutex_);
  devices_.clear();
}

bool DevicePreviewBuffers::Use(const PreviewQueueEntry &entry,
                               const std::function<void(const uint8_t *, size_t)> &use) {
  std::vector<CVideoHardwareDriver *> devices;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    // Works on a copy, so the list lock is not held while devices are searched and the callback
    // runs.
    devices = devices_;
  }
  // The channel's own device first: it almost always holds the buffer.
  CVideoHardwareDriver *own = entry.record ? entry.record->devicePtr.load() : nullptr;
  // Moves the channel's own device to the front and keeps the others in order. Without a record,
  // own is null and no device matches.
  std::stable_partition(devices.begin(), devices.end(), [&](CVideoHardwareDriver *d) { return d == own; });
  const std::atomic<CVideoBuffer *> wanted{entry.buffer};
  for (CVideoHardwareDriver *device : devices) {
    bool found = false;
    DeviceOps().ReadLastPicture(*device, wanted, [&](const PictureView &view) {
      found = true;
      CVideoBuffer &buffer = *entry.buffer;
      {
        // Only a buffer the preview still holds: never one taken again for another picture.
        plat::CsLock hold(buffer.Lock());
        // For a buffer no longer held, found is already set, so the search ends here without
        // calling use or releasing anything.
        if (!buffer.PreviewHolds()) return true;
      }
      use(view.pixels, view.bytes);
      // Released only after use returns, so the picture stays held while the callback and
      // renderers read it.
      buffer.ReleasePreviewSide();
      return true;
    });
    // Only the first device whose lookup calls back is used; Use returns false when none does.
    if (found) return true;
  }
  return false;
}

LibraryPreview::LibraryPreview() : directDraw_(TheApp().surfaceLock, TheApp().surfaceColourMode) {}

LibraryPreview::~LibraryPreview() { StopThread(); }

// SetUp reports success as 1, and any other value counts as failure.
bool LibraryPreview::SetUpSurfaces() { return directDraw_.SetUp() == 1; }

void LibraryPreview::ReleaseSurfaces() { directDraw_.Release(); }

void LibraryPreview::StartThread() {
  std::unique_lock hold(threadLock_);
  // The old thread is stopped and joined before its object is deleted.
  if (thread_) thread_->StopPreviewThread();
  thread_.reset();
  PreviewEnvironment env;
  env.gdiPreview = &TheApp().gdiPreview;
  env.surfaceColourMode = &TheApp().surfaceColourMode;
  env.previewedPictures = &TheApp().previewedPictures;
  env.directDraw = &directDraw_;
  env.buffers = &buffers_;
  thread_ = std::make_unique<CPreviewThread>(env);
  // Without its thread nobody would take pictures out: completion then releases them at once.
  if (!thread_->StartPreviewThread()) DebugLog("Preview thread could not start: no preview\n");
}

void LibraryPreview::StopThread() {
  std::unique_lock hold(threadLock_);
  if (thread_) thread_->StopPreviewThread();
  thread_.reset();
  // Cleared after the thread has joined, so no lookup is running against the list.
  buffers_.Clear();
}

void LibraryPreview::AttachDevice(CVideoHardwareDriver &device) { buffers_.Attach(device); }

bool LibraryPreview::PushPicture(const PictureDescription &picture, ChannelRecord &record) {
  std::shared_lock hold(threadLock_);
  // Returns false when no thread runs, for example before StartThread or after a failed start.
  if (!thread_ || !thread_->Running()) return false;
  return thread_->PushPreviewFrame(picture, record);
}

}  // namespace vexohw
