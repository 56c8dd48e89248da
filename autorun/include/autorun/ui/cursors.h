// The mouse cursors an object may name: the platform's cursor numbers (0 and below) and the
// program's own cursors 1 to 15 (ACHand1 ... ACUp2), which are drawn here at 32 x 32.
// User-interface thread only.
#pragma once

#include <QCursor>

#include <cstdint>
#include <optional>

namespace autorun {

// The cursor of a stored Cursor value; nullopt for 0 (the view keeps its own default cursor) and
// for a number that names no cursor.
std::optional<QCursor> CursorOfNumber(int16_t number);

}  // namespace autorun
