#include "player_instance.h"

#include "platform/ui/message_box.h"
#include "player_parts.h"
#include "player_strings.h"

namespace recplayer::ui {

std::unique_ptr<plat::InstanceLock> AcquirePlayerInstance() {
  auto lock = std::make_unique<plat::InstanceLock>(plat::InstanceLockFolder(), kPlayerInstanceLockName);
  if (lock->result() == plat::InstanceLock::Result::HeldElsewhere) {
    plat::ui::MessageBox(nullptr, PlayerString(kStrAlreadyRunning), "nivoplayer", plat::ui::MB_OK);
    return nullptr;
  }
  if (!lock->Acquired())
    LogPlayer("nivoplayer: the instance lock %s cannot be made; going on \n", lock->path().c_str());
  return lock;
}

}  // namespace recplayer::ui
