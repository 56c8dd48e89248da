#include "autorun/ui/object_events.h"

#include <QMouseEvent>
#include <QPointer>

#include "autorun/globals.h"
#include "autorun/text_controls.h"
#include "autorun/ui/fade_controls.h"
#include "autorun/ui/object_views.h"
#include "autorun/ui/page_window.h"

namespace autorun {
namespace {

// The view pressed last with the left button; a release over the same view is a click.
QPointer<QWidget> gPressedView;

// A mouse event passed on to the parent's view is a new event with the same type, time stamp and
// button, seen next by a widget above the first: the first view that saw it handles it.
struct EventKey {
  int type = 0;
  quint64 stamp = 0;
  int button = 0;
  QPointF global;
  bool operator==(const EventKey &) const = default;
};
EventKey gLastMouse;
QPointer<QWidget> gLastWatched;

// The object view that holds widget (the widget itself or the outermost one above it that still
// shows the same object, as a list's viewport belongs to the list).
QWidget *ObjectViewAbove(QWidget *widget, AuObject *&object) {
  object = ObjectOfView(widget);
  if (!object) return nullptr;
  while (widget->parentWidget() && ObjectOfView(widget->parentWidget()) == object) widget = widget->parentWidget();
  return widget;
}

// The fade parameters of the kinds whose mouse alpha the window drives (Label, Text); the
// figures and the fade button fade in their own views.
const FadeParams *WindowDrivenFade(AuObject &object) {
  if (auto *label = dynamic_cast<LabelControl *>(object.control.get())) return &label->fade;
  if (auto *text = dynamic_cast<TextControl *>(object.control.get())) return &text->fade;
  return nullptr;
}

void FadeTo(QWidget *view, AuObject &object, int32_t FadeParams::*which) {
  const FadeParams *params = WindowDrivenFade(object);
  auto *faded = dynamic_cast<FadeTextBase *>(view);
  if (params && faded && params->mouseAlphaEnabled) faded->fade().SetTargetAlpha(params->*which);
}

// Kinds whose views run OnClick themselves, after their own step (a button's group, a box's tick).
bool RunsOwnClick(const AuObject &object) {
  switch (object.objectType) {
    case kButton:
    case kImageButton:
    case kFadeButton:
    case kCheckBox:
    case kRadioButton:
      return true;
    default:
      return false;
  }
}

}  // namespace

void HandleObjectEvent(PageWindow &window, QWidget *watched, QEvent *event) {
  if (Globals().DesignMode() && !window.isPreview) return;
  const QEvent::Type type = event->type();
  if (type == QEvent::Enter || type == QEvent::Leave) {
    // Enter and leave come to every view the pointer crosses: each object has its own.
    AuObject *object = nullptr;
    if (ObjectViewAbove(watched, object) != watched) return;
    const bool enabled = watched->isEnabled();
    if (type == QEvent::Enter) {
      if (!enabled) return;
      FadeTo(watched, *object, &FadeParams::mouseOverAlpha);
      ExecuteActions(object->onMouseEnter, &window);
    } else {
      FadeTo(watched, *object, &FadeParams::alpha);
      if (enabled) ExecuteActions(object->onMouseLeave, &window);
    }
    return;
  }
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick &&
      type != QEvent::MouseMove) {
    return;
  }
  auto *mouse = static_cast<QMouseEvent *>(event);
  const EventKey key{type, mouse->timestamp(), static_cast<int>(mouse->button()), mouse->globalPosition()};
  if (key == gLastMouse && gLastWatched && watched->isAncestorOf(gLastWatched)) return;
  AuObject *object = nullptr;
  QWidget *view = ObjectViewAbove(watched, object);
  if (!view) return;
  gLastMouse = key;
  gLastWatched = watched;
  const QPoint at = watched->mapTo(view, mouse->position().toPoint());
  QPointer<PageWindow> alive(&window);
  QPointer<QWidget> viewAlive(view);
  switch (type) {
    case QEvent::MouseButtonPress:
      if (mouse->button() != Qt::LeftButton) return;
      window.dragOriginX = at.x();
      window.dragOriginY = at.y();
      gPressedView = view;
      if (view->isEnabled()) ExecuteActions(object->onMouseDown, &window);
      if (alive && viewAlive) FadeTo(view, *object, &FadeParams::mouseDownAlpha);
      return;
    case QEvent::MouseMove:
      if (mouse->buttons() != Qt::LeftButton || !object->windowTitleBar) return;
      window.move(window.x() + at.x() - window.dragOriginX, window.y() + at.y() - window.dragOriginY);
      return;
    case QEvent::MouseButtonDblClick:
      ExecuteActions(object->onDoubleClick, &window);
      return;
    default:
      break;
  }
  // The release of the left button: OnMouseUp, the fade back, then the click when the press was
  // on this view and the pointer is still over it.
  if (mouse->button() != Qt::LeftButton) return;
  const bool inside = view->rect().contains(at);
  const bool click = gPressedView == view && inside;
  gPressedView = nullptr;
  ExecuteActions(object->onMouseUp, &window);
  // A list may have closed the window or loaded another page: the view and object are gone then.
  if (!alive || !viewAlive) return;
  if (inside) FadeTo(view, *object, &FadeParams::mouseOverAlpha);
  if (click && !RunsOwnClick(*object)) ExecuteActions(object->onClick, &window);
}

}  // namespace autorun
