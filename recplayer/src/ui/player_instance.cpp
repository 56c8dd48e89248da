/*
 * Takes the per-user instance lock at start. When another instance holds it, the already-running
 * message is shown and null is returned. Any other failure is only logged, and the unheld lock is
 * returned.
 */
#include "player_instance.h"

#include "platform/ui/message_box.h"
#include "player_parts.h"
#include "recplayer/widgets/player_strings.h"

namespace recplayer::ui {

std::unique_ptr<plat::InstanceLock> AcquirePlayerInstance() {
  auto lock = std::make_unique<plat::InstanceLock>(plat::InstanceLockFolder(), kPlayerInstanceLockName);
  if (lock->result() == plat::InstanceLock::Result::HeldElsewhere) {
    plat::ui::MessageBox(nullptr, LoadPlayerString(IDS_ALREADY_RUNNING).toStdString(), "nivoplayer", plat::ui::MB_OK);
    return nullptr;
  }
  if (!lock->Acquired())
    LogPlayer("nivoplayer: the instance lock %s cannot be made; going on \n", lock->path().c_str());
  return lock;
}

}  // namespace recplayer::ui
