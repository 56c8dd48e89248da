// The capture library's message box. The library shows only two texts of its own ("usbflib.dll is
// no find!" and "Don't Find Video Chip"); both may come up on a device thread during link
// recovery, so the library never waits for a user here.
//
// A message goes to the debug output, to the in-process hook (tests) and to the host's message
// callback (RegisterMessageBoxCallback, vexohw.h). A message raised while the host has no callback
// registered (the bridge library's, raised while the library loads, before the host can run any
// code) is kept, up to kMaxPendingMessages, and passed to the next callback the host registers.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "vexohw.h"

namespace vexohw {

inline constexpr size_t kMaxPendingMessages = 4;

// Called on whichever thread raised the message, which may be a time-critical capture thread:
// the hook must return at once (a user-interface host posts the texts to its own thread and
// shows them there). The views are valid only during the call.
using MessageBoxHook = std::function<void(std::string_view text, std::string_view caption)>;

// Installs the in-process hook (empty: none) and returns the previous one. Thread-safe.
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);

// The host's callback (null: none). Messages kept while there was none are passed to the new
// callback before this returns, on the calling thread. Once it returns, the previous callback is
// not called again. Thread-safe; a callback may register again from inside.
void SetMessageBoxCallback(VexoMessageBoxCallback callback, void *user);

// Shows text with an OK button: debug output, hook, host callback. Returns without waiting for
// the user.
void ShowMessageBox(std::string_view text, std::string_view caption = {});

}  // namespace vexohw
