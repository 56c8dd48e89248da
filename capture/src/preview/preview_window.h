// What every preview renderer checks before it draws, and the pieces they share: a channel's
// preview window is drawn into only when its handle names a registered video target that is
// visible, the picture has bytes and the stored rectangle is more than 1 pixel wide.
//
// Threads: the preview thread (and the host's thread for the DirectDraw set-up).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/video_target.h"
#include "platform/window_handles.h"
#include "vexohw.h"

namespace vexohw {

// The window of handle when a picture of pictureSize bytes may be drawn into it within rect; an
// empty reference (nothing is drawn) otherwise.
plat::WindowRef DrawableWindow(VexoWindowHandle handle, size_t pictureSize, const VexoRect &rect);

// The allocator of the renderers' buffers and surfaces (the process heap unless a test replaces
// it to make allocations fail).
struct PreviewMemory {
  plat::Surface::Allocator allocate = nullptr;      // null: the platform's aligned allocator
  plat::Surface::Deallocator deallocate = nullptr;
};

}  // namespace vexohw
