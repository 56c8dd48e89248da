// Stand-ins for the stages not built yet: each says once that it is missing and fails, so a host
// sees the failure its call would give rather than a silent success.
#include "debug_log.h"
#include "player_stages.h"

namespace vexoplay {

}  // namespace vexoplay
