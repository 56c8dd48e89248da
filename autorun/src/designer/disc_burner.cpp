#include "autorun/designer/disc_burner.h"

#include "platform/debug_output.h"

namespace autorun {

bool BurnDisc(const std::string &, const std::string &, QWidget *) {
  plat::DebugOutput("autorun: the disc burner is not built yet");
  return false;
}

}  // namespace autorun
