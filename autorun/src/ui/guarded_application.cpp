/*
 * Sends every Qt event through DeliverGuarded, so an exception escaping a handler is logged and
 * shown to the user instead of ending the application.
 */
#include "autorun/ui/guarded_application.h"

#include <string>

#include "autorun/messages.h"
#include "platform/debug_output.h"

namespace autorun {

bool ShowEscapedException(const char *what) {
  plat::DebugOutput(std::string("autorun: an event handler failed: ") + what);
  ShowError(std::string("The operation failed: ") + what + ".");
  return false;
}

bool GuardedApplication::notify(QObject *receiver, QEvent *event) {
  return DeliverGuarded([&] { return QApplication::notify(receiver, event); });
}

}  // namespace autorun
