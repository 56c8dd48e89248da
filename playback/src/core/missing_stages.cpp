// Stand-ins for the stages not built yet: each says once that it is missing and fails, so a host
// sees the failure its call would give rather than a silent success.
#include "debug_log.h"
#include "player_stages.h"

namespace vexoplay {

std::shared_ptr<CPlayer> OpenFilePlayer(int, const char *) {
  LogMissingOnce("The file player (record file opening)");
  return nullptr;
}

uint32_t MeasureFile(const char *) {
  LogMissingOnce("File measuring (time search)");
  return 0;
}

}  // namespace vexoplay
