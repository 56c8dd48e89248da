/*
 * Turns Qt drag-and-drop events on one registered widget into WM_DROPTARGET_* messages sent to
 * that widget's platform handle, then turns each answer back into the event's accepted action.
 * Register installs the object as the widget's event filter. eventFilter fills a COleDropInfo for
 * each event, and the helpers translate between Qt drop actions and DROPEFFECT bits. A drop is
 * first offered as WM_DROPTARGET_DROPEX and falls back to WM_DROPTARGET_DROP when the receiver
 * answers -1.
 */
#include "station/ui/drop_target.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>

#include "platform/ui/messages.h"

namespace station::ui {

namespace {

// Packs the pressed mouse buttons and keyboard modifiers into one mask, one bit for each.
uint32_t KeyState(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods) {
  uint32_t k = 0;
  if (buttons & Qt::LeftButton) k |= 0x1;
  if (buttons & Qt::RightButton) k |= 0x2;
  if (mods & Qt::ShiftModifier) k |= 0x4;
  if (mods & Qt::ControlModifier) k |= 0x8;
  if (buttons & Qt::MiddleButton) k |= 0x10;
  if (mods & Qt::AltModifier) k |= 0x20;
  return k;
}

// Move wins when an answer holds both bits; an answer with neither bit ignores the event.
Qt::DropAction ActionOf(intptr_t effect) {
  if (effect & DROPEFFECT_MOVE) return Qt::MoveAction;
  if (effect & DROPEFFECT_COPY) return Qt::CopyAction;
  return Qt::IgnoreAction;
}

intptr_t EffectsOf(Qt::DropActions actions) {
  intptr_t e = 0;
  if (actions & Qt::CopyAction) e |= DROPEFFECT_COPY;
  if (actions & Qt::MoveAction) e |= DROPEFFECT_MOVE;
  return e;
}

// Answers a drag event with the receiver's effect.
void Answer(QDropEvent *event, intptr_t effect) {
  const Qt::DropAction action = ActionOf(effect);
  if (action == Qt::IgnoreAction) {
    event->ignore();
    return;
  }
  event->setDropAction(action);
  event->accept();
}

}  // namespace

bool COleDropTargetEx::Register(QWidget *window) {
  // One widget per target: a second call, or a null widget, changes nothing and returns false.
  if (window_ || !window) return false;
  window_ = window;
  window->setAcceptDrops(true);
  window->installEventFilter(this);
  return true;
}

bool COleDropTargetEx::eventFilter(QObject *watched, QEvent *event) {
  // Events for other objects pass through untouched; returning true in the cases below consumes
  // the event.
  if (watched != window_) return false;
  const plat::WindowHandle h = plat::ui::HandleOf(window_);
  auto send = [&](uint32_t msg, COleDropInfo *info) {
    return plat::ui::SendMessage(h, msg, reinterpret_cast<uintptr_t>(info), 0);
  };
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto *e = static_cast<QDragMoveEvent *>(event);
      // The info exists only inside this block, so a receiver must not keep the pointer after
      // answering.
      COleDropInfo info;
      info.m_pDataObject = e->mimeData();
      info.m_dwKeyState = KeyState(e->buttons(), e->modifiers());
      info.m_point = e->position().toPoint();
      if (event->type() == QEvent::DragMove) {
        Answer(e, send(WM_DROPTARGET_OVER, &info));
        return true;
      }
      // The enter answer sets the first effect, but the drag is always taken in so that the over
      // answers that follow decide (a window that ignores the enter would hear nothing more).
      const intptr_t effect = send(WM_DROPTARGET_ENTER, &info);
      // With a zero answer the drag is still accepted but keeps Qt's proposed action until the
      // next over answer.
      if (effect != DROPEFFECT_NONE) e->setDropAction(ActionOf(effect));
      e->accept();
      return true;
    }
    case QEvent::Drop: {
      auto *e = static_cast<QDropEvent *>(event);
      COleDropInfo ex;
      ex.m_pDataObject = e->mimeData();
      ex.m_dropEffect = EffectsOf(e->proposedAction());
      ex.m_dropEffectList = EffectsOf(e->possibleActions());
      ex.m_point = e->position().toPoint();
      // DROPEX gets the proposed effect plus the full list of possible effects.
      intptr_t effect = send(WM_DROPTARGET_DROPEX, &ex);
      if (effect == -1) {
        // The receiver wants the plain drop.
        COleDropInfo plain;
        plain.m_pDataObject = e->mimeData();
        plain.m_dropEffect = EffectsOf(e->proposedAction());
        plain.m_point = ex.m_point;
        // A nonzero answer to the plain drop accepts with the proposed effect; a copy offer
        // answered with 1 is accepted as a copy.
        effect = send(WM_DROPTARGET_DROP, &plain) ? plain.m_dropEffect : DROPEFFECT_NONE;
      }
      Answer(e, effect);
      return true;
    }
    case QEvent::DragLeave:
      // Leave carries no info, so its receiver gets a null pointer.
      send(WM_DROPTARGET_LEAVE, nullptr);
      return true;
    default:
      return false;
  }
}

}  // namespace station::ui
