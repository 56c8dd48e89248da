// The capture library's message box. The library shows only two texts of its own ("usbflib.dll is
// no find!" and "Don't Find Video Chip"); both may come up on a device thread during link
// recovery, so the library never waits for a user here.
#pragma once

#include <functional>
#include <string_view>

namespace vexohw {

// Called on whichever thread raised the message, which may be a time-critical capture thread:
// the hook must return at once (a user-interface host posts the texts to its own thread and
// shows them there). The views are valid only during the call.
using MessageBoxHook = std::function<void(std::string_view text, std::string_view caption)>;

// Installs hook (empty: the default, which writes the text to the debug output) and returns the
// previous one. Thread-safe.
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);

// Shows text with an OK button through the current hook; returns without waiting for the user.
void ShowMessageBox(std::string_view text, std::string_view caption = {});

}  // namespace vexohw
