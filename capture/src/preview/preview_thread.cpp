/*
 * Implements the preview queue and its thread. Completion threads copy picture descriptions into a
 * fixed ring under queueLock_ and set the data event. The thread, woken by data or stop, drains
 * the ring one entry at a time. For each entry it borrows the picture through PreviewBuffers,
 * checks the size, passes it to the host callback and draws it with the channel's GDI, DirectDraw
 * or device renderer. The window states are created in the constructor and released in the
 * destructor after the thread has stopped.
 */
#include "preview_thread.h"

#include "capture_buffers.h"
#include "debug_log.h"

namespace vexohw {

CPreviewThread::CPreviewThread(const PreviewEnvironment &environment) : env_(environment) {
  // Every channel index gets both window states up front, so Draw can switch renderers for each
  // picture without allocating.
  for (auto &window : d3d_) window = std::make_unique<D3DPreviewWindow>(env_.memory);
  for (auto &window : gdi_) window = std::make_unique<GdiPreviewWindow>(env_.memory);
}

CPreviewThread::~CPreviewThread() {
  StopPreviewThread();
  // Released only after StopPreviewThread has joined, so the thread no longer draws into them.
  for (auto &window : d3d_) window->Release();
  for (auto &window : gdi_) window->Release();
}

int CPreviewThread::StartPreviewThread() {
  // A second start keeps the running thread and reports success.
  if (running_) return 1;
  // Clears a stop left set by an earlier StopPreviewThread, which would otherwise end the new
  // thread at once.
  stop_.Reset();
  if (!thread_.Start("VexoPreview", [this] { PreviewThreadProc(); })) return 0;
  running_ = true;
  // Wakes the thread once, so pictures queued before it started are drained.
  data_.Set();
  return 1;
}

void CPreviewThread::StopPreviewThread() {
  // Joins only a started thread; running_ is cleared either way.
  if (thread_.Joinable()) {
    stop_.Set();
    thread_.Join();
  }
  running_ = false;
}

bool CPreviewThread::PushPreviewFrame(const PictureDescription &picture, ChannelRecord &record) {
  PreviewQueueEntry entry;
  entry.channel = picture.channel;
  entry.slot = static_cast<uint8_t>(picture.slot);
  entry.width = static_cast<uint16_t>(picture.width);
  entry.height = static_cast<uint16_t>(picture.height);
  entry.format = picture.format;
  entry.recordByte = picture.recordByte;
  // Computed in 32 bits from the stored 16-bit sizes: 1920x1080 gives 4147200 bytes.
  entry.pictureSize = static_cast<uint32_t>(entry.width) * entry.height * 2;
  entry.record = &record;
  entry.buffer = picture.buffer;
  bool stored = false;
  {
    plat::CsLock hold(queueLock_);
    // A full ring drops the new picture instead of overwriting the oldest, so at most 200 are
    // queued.
    if (count_ < capacity_) {
      queue_[static_cast<size_t>(writeIndex_)] = entry;
      // The write index wraps from 199 back to 0, and the read index does the same.
      if (++writeIndex_ == capacity_) writeIndex_ = 0;
      ++count_;
      stored = true;
    }
  }
  data_.Set();
  return stored;
}

PreviewQueueEntry CPreviewThread::PopPreviewFrame() {
  plat::CsLock hold(queueLock_);
  // An empty queue yields the default entry, which RenderEntry rejects because its buffer is null.
  if (count_ <= 0) return empty_;
  PreviewQueueEntry entry = queue_[static_cast<size_t>(readIndex_)];
  // The emptied slot is reset, so it no longer points at the record and buffer.
  queue_[static_cast<size_t>(readIndex_)] = PreviewQueueEntry{};
  if (++readIndex_ == capacity_) readIndex_ = 0;
  --count_;
  return entry;
}

int CPreviewThread::IsPreviewQueueEmpty() { return QueuedCount() == 0 ? 1 : 0; }

int CPreviewThread::QueuedCount() {
  plat::CsLock hold(queueLock_);
  return count_;
}

void CPreviewThread::PreviewThreadProc() {
  plat::Event *events[] = {&stop_, &data_};
  for (;;) {
    // The stop event comes first, so it wins when both are set.
    if (plat::WaitForAny(events, 2) == 0) return;
    // One wake drains every queued entry, not just one.
    DrainPreviewQueue();
  }
}

void CPreviewThread::DrainPreviewQueue() {
  // Re-checks under the lock on each round, so pictures pushed while drawing are handled in the
  // same pass.
  while (!IsPreviewQueueEmpty()) {
    // An entry without buffer sends the thread back to waiting.
    if (!RenderEntry(PopPreviewFrame())) return;
  }
}

bool CPreviewThread::RenderEntry(const PreviewQueueEntry &entry) {
  // A missing buffer, record or picture access ends the drain, and the entry is dropped without
  // touching any buffer.
  if (!entry.buffer || !entry.record || !env_.buffers) return false;
  // Use's result is ignored: a picture no longer held is not shown, and the drain goes on.
  env_.buffers->Use(entry, [&](const uint8_t *pixels, size_t bytes) {
    // The callback and the renderers read pictureSize bytes: never more than the buffer holds.
    if (!pixels || entry.pictureSize > bytes) {
      DebugLog("Preview: a %ux%u picture does not fit its buffer, not shown\n", unsigned{entry.width},
               unsigned{entry.height});
      return;
    }
    if (env_.previewedPictures)
      env_.previewedPictures->Invoke(entry.record->index, pixels,
                                     env_.directDraw ? env_.directDraw->PixelFormatFlag() : 1, int{entry.width},
                                     int{entry.height});
    Draw(entry, pixels);
  });
  return true;
}

void CPreviewThread::Draw(const PreviewQueueEntry &entry, const uint8_t *pixels) {
  const int c = entry.record->index;
  // Channel indexes outside the window arrays are not drawn, although the callback has already
  // run.
  if (c < 0 || c >= kPreviewWindows) return;
  const PreviewTarget target = entry.record->Preview();
  const auto index = static_cast<size_t>(c);
  // The GDI flag is read for each picture, so changing it takes effect on the next one.
  if (env_.gdiPreview && env_.gdiPreview->load()) {
    GdiPreviewWindow &gdi = *gdi_[index];
    // Only the GDI path applies the every-second-picture rule; the other renderers draw every
    // picture.
    if (!gdi.SkipThisPicture())
      gdi.Draw(target.window, pixels, entry.pictureSize, entry.width, entry.height, target.rect);
    return;
  }
  D3DPreviewWindow &d3d = *d3d_[index];
  // A channel whose device renderer is unusable falls back to the shared DirectDraw renderer.
  if (d3d.SurfaceMode() == D3DPreviewWindow::kUnusable) {
    if (env_.directDraw)
      env_.directDraw->Draw(pixels, entry.pictureSize, entry.width, entry.height, target.window, target.rect);
    return;
  }
  // Without a colour-mode flag, mode 0 (YUY2 surfaces) is used.
  const int colourMode = env_.surfaceColourMode ? env_.surfaceColourMode->load() : 0;
  d3d.Draw(colourMode, target.window, pixels, entry.pictureSize, entry.width, entry.height, target.rect);
}

}  // namespace vexohw
