// Window handles: the opaque handles (HWND) through which the libraries reach the host's windows.
// One table per process hands them out. A user-interface widget, a video target or a test double
// registers behind a handle; a lookup of a handle that was never handed out, or whose window has
// gone, simply finds no window.
//
// Threads: every function may be called from any thread. A WindowRef keeps its window registered
// (and so alive, see UnregisterWindow) while it exists; keep it only for the length of a call.
#pragma once

#include <cstdint>

namespace plat {

// 0 (nullptr) is never a window.
using WindowHandle = void *;

class VideoTarget;

// Anything that registers behind a handle.
class Window {
 public:
  virtual ~Window() = default;
  // The window's video target; null when it cannot show pictures.
  virtual VideoTarget *AsVideoTarget() { return nullptr; }
  // Queues a message to the window's own thread (the non-user-interface libraries post their
  // notifications through this). False when the window takes no posted messages.
  virtual bool PostWindowMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    (void)msg, (void)wParam, (void)lParam;
    return false;
  }
};

// Registers window and returns its new handle: never null and never handed out again in this
// process. The window must stay alive until UnregisterWindow(handle) has returned.
WindowHandle RegisterWindow(Window &window);

// From now on lookups of handle find no window. Waits until every WindowRef to it has gone, so
// the window may be destroyed as soon as this returns. An unknown handle is ignored. Must not be
// called by a thread that holds a WindowRef to the same handle.
void UnregisterWindow(WindowHandle handle);

// A found window, kept registered while this object lives.
class WindowRef {
 public:
  WindowRef() = default;
  ~WindowRef() { Reset(); }
  WindowRef(WindowRef &&other) noexcept;
  WindowRef &operator=(WindowRef &&other) noexcept;
  WindowRef(const WindowRef &) = delete;
  WindowRef &operator=(const WindowRef &) = delete;

  Window *get() const { return window_; }
  explicit operator bool() const { return window_ != nullptr; }
  // The window's video target; null when there is no window or it shows no pictures.
  VideoTarget *Video() const { return window_ ? window_->AsVideoTarget() : nullptr; }
  void Reset();

 private:
  friend WindowRef FindWindow(WindowHandle handle);
  uintptr_t id_ = 0;
  Window *window_ = nullptr;
};

// The window registered behind handle; an empty WindowRef for 0, an unknown handle or one that
// was unregistered.
WindowRef FindWindow(WindowHandle handle);

// PostMessage without the user-interface layer: queues the message to the window behind handle.
// False for 0, an unknown or gone handle, or a window that takes no posted messages.
bool PostWindowMessage(WindowHandle handle, uint32_t msg, uintptr_t wParam, intptr_t lParam);

}  // namespace plat
