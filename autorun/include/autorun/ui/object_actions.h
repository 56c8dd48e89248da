// The actions that act on the objects of the page that runs them: texts, pictures, files, fonts,
// colours, enabling, visibility and alpha; the players' commands; the selection lists; login
// submission; selecting items. The page window's action runner hands these kinds here. Text and
// picture changes of a fading object that is visible wait for it to fade out (the fade swap).
// User-interface thread only.
#pragma once

#include "autorun/records.h"

namespace autorun {

class PageWindow;

// True for the kinds performed here: 17-32, 34, 35 and 45-47.
bool IsObjectActionKind(int kind);

// Performs one of those kinds for window; a missing target, a kind that does not apply to the
// target or an empty required field does nothing. False for any other kind.
bool ExecuteObjectAction(PageWindow &window, const AuAction &action);

}  // namespace autorun
