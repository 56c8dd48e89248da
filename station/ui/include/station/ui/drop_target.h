// COleDropTargetEx: turns the drag-and-drop events over a widget into messages to that widget's
// message port, with the event's data in a COleDropInfo, and answers the drag with the message's
// result (a widget without a handler answers 0: no drop).
//
// Threads: user-interface thread; the record lives for one message: receivers must not keep it.
#pragma once

#include <QMimeData>
#include <QObject>
#include <QPoint>
#include <QWidget>

#include <cstdint>

namespace station::ui {

inline constexpr uint32_t WM_DROPTARGET_ENTER = 3000;
inline constexpr uint32_t WM_DROPTARGET_OVER = 3001;
inline constexpr uint32_t WM_DROPTARGET_DROP = 3002;
inline constexpr uint32_t WM_DROPTARGET_DROPEX = 3003;
inline constexpr uint32_t WM_DROPTARGET_LEAVE = 3004;

// Drop effects.
inline constexpr intptr_t DROPEFFECT_NONE = 0;
inline constexpr intptr_t DROPEFFECT_COPY = 1;
inline constexpr intptr_t DROPEFFECT_MOVE = 2;

struct COleDropInfo {
  const QMimeData *m_pDataObject = nullptr;
  uint32_t m_dwKeyState = 0;      // enter and over
  intptr_t m_dropEffect = 0;      // drop: the effect; extended drop: the default effect
  intptr_t m_dropEffectList = 0;  // extended drop: the allowed effects
  QPoint m_point;                 // in the target's client coordinates
};

class COleDropTargetEx : public QObject {
 public:
  explicit COleDropTargetEx(QObject *parent = nullptr) : QObject(parent) {}
  // Once the window exists: accepts drops on it and watches its drag events. The window must
  // have a message port. False when already registered.
  bool Register(QWidget *window);

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  QWidget *window_ = nullptr;
};

}  // namespace station::ui
