// The record player runs once per user: a second start shows "The application is already running"
// (string 223) and ends without a window.
//
// Threads: the UI thread, before the main window exists.
#pragma once

#include <memory>

#include "platform/instance_lock.h"

namespace recplayer::ui {

inline constexpr const char *kPlayerInstanceLockName = "nivoplayer.lock";

// The instance lock of this start, held while the object lives; null when another instance holds
// it (the message was shown). A lock that cannot be made at all is logged and the start goes on.
std::unique_ptr<plat::InstanceLock> AcquirePlayerInstance();

}  // namespace recplayer::ui
