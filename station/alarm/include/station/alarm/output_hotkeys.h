// The stream output's global hot keys on the X display: Up (2024), Down (2025), F11 (2026) and
// F10 (2027), each alone or with Ctrl as the hot-key options say ([0] Up, [1] Down, [2] F11,
// [4] F10: 1 = the key alone). They are grabbed on the root window, so they work whatever window
// has the focus.
//
// Threads: Register and Unregister on the UI thread; a thread of its own reads the display and
// calls onHotkey(id) for each press (the station posts it to the main thread). Without a display
// (no DISPLAY, or it cannot be opened) Register logs it and fails. When the X server ends, the
// thread stops reading and the process goes on; Unregister logs the loss.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "station/core/station_config.h"

namespace station {

inline constexpr int kHotkeyNext = 2024;
inline constexpr int kHotkeyPrevious = 2025;
inline constexpr int kHotkeyPause = 2026;
inline constexpr int kHotkeyHoldAudio = 2027;

class OutputHotkeys {
 public:
  explicit OutputHotkeys(std::function<void(int id)> onHotkey) : onHotkey_(std::move(onHotkey)) {}
  ~OutputHotkeys() { UnregisterOutputHotkeys(); }
  OutputHotkeys(const OutputHotkeys &) = delete;
  OutputHotkeys &operator=(const OutputHotkeys &) = delete;

  // When not registered: grabs the four keys (a key another program holds is skipped) and starts
  // the reading thread. True when registered.
  bool RegisterOutputHotkeys(const GlobalConfig &config);
  void UnregisterOutputHotkeys();
  bool Registered() const { return registered_; }

 private:
  void Run();

  std::function<void(int id)> onHotkey_;
  bool registered_ = false;
  void *display_ = nullptr;
  std::atomic<bool> broken_{false};  // set by the connection's exit handler
  int wake_[2] = {-1, -1};
  std::thread thread_;
  struct Grab {
    int id;
    unsigned keycode;
    unsigned modifiers;
  };
  Grab grabs_[4] = {};
};

}  // namespace station
