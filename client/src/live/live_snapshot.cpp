/*
 * Hands one decoded picture per port from the decoder's callback thread to a window that asked for
 * it. RequestLiveSnapshot arms a port's slot with the window and message to notify.
 * GrabDecodedPicture, called for every decoded picture, copies the next whole picture into the
 * slot, disarms it and posts that message. The window then collects the copy with
 * TakeLiveSnapshot. All slot fields sit under one mutex, except the request flag, which the
 * callback also reads without the lock to skip unrequested pictures cheaply.
 */
#include "client/live_snapshot.h"

#include <array>
#include <atomic>
#include <mutex>
#include <new>

#include "platform/debug_output.h"

namespace client {

namespace {

struct Slot {
  std::atomic<bool> requested{false};  // read without the lock by every decoded picture
  plat::WindowHandle notify = nullptr;
  uint32_t message = 0;
  bool grabbed = false;
  GrabbedPicture picture;
};

struct Snapshots {
  std::mutex lock;
  std::array<Slot, kSnapshotPortCount> slots;
};

Snapshots &All() {
  static Snapshots snapshots;
  return snapshots;
}

// Only ports 0 to kSnapshotPortCount - 1 have a slot; every entry point ignores or refuses any
// other port.
bool ValidPort(int port) { return port >= 0 && port < kSnapshotPortCount; }

}  // namespace

bool RequestLiveSnapshot(int port, plat::WindowHandle notify, uint32_t message) {
  if (!ValidPort(port)) return false;
  Snapshots &all = All();
  std::lock_guard<std::mutex> hold(all.lock);
  Slot &slot = all.slots[static_cast<size_t>(port)];
  slot.notify = notify;
  slot.message = message;
  slot.grabbed = false;
  // A new request drops any picture an earlier request grabbed that nobody took.
  slot.picture = GrabbedPicture{};
  slot.requested = true;
  return true;
}

void CancelLiveSnapshot(int port) {
  if (!ValidPort(port)) return;
  Snapshots &all = All();
  std::lock_guard<std::mutex> hold(all.lock);
  Slot &slot = all.slots[static_cast<size_t>(port)];
  slot.requested = false;
  slot.grabbed = false;
  slot.picture = GrabbedPicture{};
}

bool LiveSnapshotPending(int port) { return ValidPort(port) && All().slots[static_cast<size_t>(port)].requested.load(); }

bool TakeLiveSnapshot(int port, GrabbedPicture &picture) {
  if (!ValidPort(port)) return false;
  Snapshots &all = All();
  std::lock_guard<std::mutex> hold(all.lock);
  Slot &slot = all.slots[static_cast<size_t>(port)];
  if (!slot.grabbed) return false;
  // The picture is moved out, so each grab can be taken once; a second call returns false.
  picture = std::move(slot.picture);
  slot.picture = GrabbedPicture{};
  slot.grabbed = false;
  return true;
}

void GrabDecodedPicture(int port, const uint8_t *picture, int size, const PlayDecodedFrameInfo *info) {
  if (!ValidPort(port) || !All().slots[static_cast<size_t>(port)].requested.load()) return;
  if (!picture || !info || info->width <= 0 || info->height <= 0 || size <= 0) return;
  // Two bytes per pixel: a 704 by 576 picture needs 811,008 bytes, and a shorter buffer is skipped
  // with the request left armed for the next picture.
  const size_t bytes = static_cast<size_t>(info->width) * static_cast<size_t>(info->height) * 2;
  if (static_cast<size_t>(size) < bytes) return;  // wait for a whole picture
  plat::WindowHandle notify = nullptr;
  uint32_t message = 0;
  {
    Snapshots &all = All();
    std::lock_guard<std::mutex> hold(all.lock);
    Slot &slot = all.slots[static_cast<size_t>(port)];
    if (!slot.requested) return;  // cancelled meanwhile
    try {
      slot.picture.yuy2.assign(picture, picture + bytes);
      slot.picture.width = info->width;
      slot.picture.height = info->height;
      slot.grabbed = true;
    } catch (const std::bad_alloc &) {
      // The window is told all the same, so it stops waiting; it finds no picture to take.
      plat::DebugOutput("farview: no memory for a snapshot picture\n");
      slot.picture = GrabbedPicture{};
    }
    // Cleared after a copy and after a failed one alike, so each request yields exactly one
    // message.
    slot.requested = false;
    notify = slot.notify;
    message = slot.message;
  }
  plat::PostWindowMessage(notify, message, static_cast<uintptr_t>(port), 0);
}

}  // namespace client
