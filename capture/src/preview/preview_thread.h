// The preview thread: one library-wide queue of 200 pictures that the completion threads of all
// devices fill, and one thread that takes them out in order, hands each to the host's
// previewed-picture callback, draws it into its channel's window with the renderer the flags
// choose, and gives the picture buffer's preview side back.
//
// Renderer choice, made anew for every picture: GDI for every channel while the GDI-preview flag
// is set (every second picture of a channel drawn); otherwise DirectDraw for a channel whose
// device renderer could not be set up; otherwise the device renderer (D3DPreviewWindow).
//
// Threads: PushPreviewFrame on the completion threads (any number); Start, Stop and the
// destructor on the host's thread; everything else on the preview thread. The queue lock is held
// only while one entry is copied in or out. The window states belong to the preview thread.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "callback_slot.h"
#include "channel_table.h"
#include "d3d_preview.h"
#include "direct_draw_preview.h"
#include "gdi_preview.h"
#include "platform/sync.h"
#include "vexohw.h"

namespace vexohw {

class CVideoBuffer;
struct PictureDescription;

// One queued picture; all zero bytes stand for no picture. The fields are ordered so that the
// entry packs into 32 bytes with 64-bit pointers.
struct PreviewQueueEntry {
  int32_t channel = 0;        // sub-channel of the picture's device
  uint8_t slot = 0;           // the buffer's slot in its channel's set (0..4)
  uint8_t recordByte = 0;     // byte 3 of the picture record
  uint16_t width = 0;
  uint16_t height = 0;
  uint16_t format = 0;        // the format byte of the picture record
  uint32_t pictureSize = 0;   // width x height x 2
  ChannelRecord *record = nullptr;
  CVideoBuffer *buffer = nullptr;
};
static_assert(sizeof(PreviewQueueEntry) == 32, "PreviewQueueEntry is 32 bytes");

inline constexpr int kPreviewQueueCapacity = 200;
// Window states for every channel index the library has.
inline constexpr int kPreviewWindows = kMaxChannels;

// How the preview thread reaches the picture of a queued entry.
class PreviewBuffers {
 public:
  virtual ~PreviewBuffers() = default;
  // While the entry's buffer is kept alive and still held for the preview: calls use with its
  // picture area (bytes readable at pixels), then releases the buffer's preview side. False,
  // nothing called or released, when the buffer is gone or no longer held for the preview.
  virtual bool Use(const PreviewQueueEntry &entry, const std::function<void(const uint8_t *pixels, size_t bytes)> &use) = 0;
};

// What the preview thread reads of the library: flags, callback slot, the shared DirectDraw
// renderer and the picture access. Everything must outlive the thread object.
struct PreviewEnvironment {
  const std::atomic<int> *gdiPreview = nullptr;         // draw every channel through GDI
  const std::atomic<int> *surfaceColourMode = nullptr;  // 0: YUY2 surfaces, else RGB
  CallbackSlot<RawFrameCallback> *previewedPictures = nullptr;
  DirectDrawPreview *directDraw = nullptr;
  PreviewBuffers *buffers = nullptr;
  PreviewMemory memory;                                  // the window states' buffers
};

class CPreviewThread {
 public:
  explicit CPreviewThread(const PreviewEnvironment &environment);
  // Stops the thread when it still runs and releases every window state.
  virtual ~CPreviewThread();
  CPreviewThread(const CPreviewThread &) = delete;
  CPreviewThread &operator=(const CPreviewThread &) = delete;

  // Starts the thread and wakes it once. 1 on success, 0 when it cannot start.
  int StartPreviewThread();
  // Ends the thread (the stop wins over queued pictures, which stay queued and held) and waits
  // for it.
  void StopPreviewThread();
  bool Running() const { return running_.load(); }

  // Queues a completed picture of record's channel. True when queued; false when the queue holds
  // 200 pictures (the caller releases the preview side). The thread is woken either way.
  // Completion threads.
  bool PushPreviewFrame(const PictureDescription &picture, ChannelRecord &record);

  // The preview thread's own steps, public for the tests that drive them without the thread.
  PreviewQueueEntry PopPreviewFrame();
  int IsPreviewQueueEmpty();
  void SignalPreviewThread() { data_.Set(); }
  // Renders queued pictures until the queue is empty, without waiting.
  void DrainPreviewQueue();
  // One picture: callback, renderer, release. False when the entry has no buffer.
  bool RenderEntry(const PreviewQueueEntry &entry);

  int QueuedCount();
  D3DPreviewWindow &D3DWindow(int index) { return *d3d_[static_cast<size_t>(index)]; }
  GdiPreviewWindow &GdiWindow(int index) { return *gdi_[static_cast<size_t>(index)]; }

 private:
  void PreviewThreadProc();
  void Draw(const PreviewQueueEntry &entry, const uint8_t *pixels);

  PreviewEnvironment env_;
  plat::Thread thread_;
  std::atomic<bool> running_{false};
  plat::Event stop_, data_;
  std::array<PreviewQueueEntry, kPreviewQueueCapacity> queue_{};
  const PreviewQueueEntry empty_{};
  int count_ = 0, readIndex_ = 0, writeIndex_ = 0;
  const int capacity_ = kPreviewQueueCapacity;
  plat::CriticalSection queueLock_;
  std::array<std::unique_ptr<D3DPreviewWindow>, kPreviewWindows> d3d_;
  std::array<std::unique_ptr<GdiPreviewWindow>, kPreviewWindows> gdi_;
};

}  // namespace vexohw
