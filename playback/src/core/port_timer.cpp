#include "port_timer.h"

#include "ports.h"

namespace vexoplay {

bool CTimer::Start() {
  period_ = 1;
  stopped_ = 0;
  // The process clock always times at 1 ms, so the resolution check of other systems has nothing
  // to refuse here.
  id_ = plat::TimeSetEvent(
      period_, true, [](plat::TimerId, uintptr_t self) { reinterpret_cast<CTimer *>(self)->Tick(); },
      reinterpret_cast<uintptr_t>(this));
  return id_ != 0;
}

void CTimer::Stop() {
  stopped_ = 1;
  if (id_ != 0) {
    plat::TimeKillEvent(id_);
    id_ = 0;
  }
}

void CTimer::Tick() {
  if (stopped_) return;
  for (int number = 0; number < kPortCount; ++number) {
    PlayPort &port = *Port(number);
    plat::CsLock hold(port.lock);
    if (std::shared_ptr<CPlayer> player = port.Hold()) player->OnTick();
  }
}

}  // namespace vexoplay
