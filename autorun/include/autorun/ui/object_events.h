// The page window's handlers of its objects' mouse events: a click runs the object's OnClick
// (kinds whose views run their own click, the buttons and boxes, are left to them), a double
// click OnDoubleClick, entering and leaving OnMouseEnter and OnMouseLeave, the left button's
// press and release OnMouseDown and OnMouseUp, and a move with the left button held drags the
// window when the object serves as its title bar. Label and Text objects with mouse alpha fade
// to their mouse-over and mouse-down alphas here. Nothing runs in the designer's design mode.
//
// User-interface thread only. The handlers keep the view pressed last (a guarded pointer) and
// the last event handled, so that a mouse event passed on from a child view to its parent's view
// counts once.
#pragma once

class QEvent;
class QWidget;

namespace autorun {

class PageWindow;

// Handles event delivered to watched (an object view of window or a widget inside one). Never
// consumes the event: the view's own handling goes on.
void HandleObjectEvent(PageWindow &window, QWidget *watched, QEvent *event);

}  // namespace autorun
