// Message-number dispatch for the user interface: a QObject gets a window handle through a
// MessagePort and receives the messages posted or sent to that handle on its own thread, with the
// message numbers the windows of the suite have always used (WM_COMMAND, WM_HSCROLL, the controls'
// private numbers, ...).
//
// Threads: PostMessage may be called from any thread; the message is queued to the thread of the
// port's QObject and handled there, in posting order. SendMessage on the port's own thread calls
// the handler at once; from another thread it waits until the port's thread has handled it.
// A port that goes away takes its queued messages with it.
#pragma once

#include <QObject>
#include <QWidget>

#include <cstdint>
#include <functional>

#include "platform/window_handles.h"

namespace plat::ui {

// Message numbers of the system's own messages used by the suite.
inline constexpr uint32_t WM_CLOSE = 0x0010;
inline constexpr uint32_t WM_SETFONT = 0x0030;
inline constexpr uint32_t WM_NOTIFY = 0x004E;
inline constexpr uint32_t WM_COMMAND = 0x0111;
inline constexpr uint32_t WM_HSCROLL = 0x0114;
inline constexpr uint32_t WM_VSCROLL = 0x0115;
inline constexpr uint32_t WM_MOUSEMOVE = 0x0200;
inline constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
inline constexpr uint32_t WM_LBUTTONUP = 0x0202;
inline constexpr uint32_t WM_USER = 0x0400;
// Notification codes carried in the high word of WM_COMMAND's wParam.
inline constexpr uint32_t BN_CLICKED = 0;

inline constexpr uintptr_t MakeWParam(uint32_t low, uint32_t high) {
  return static_cast<uintptr_t>((low & 0xFFFF) | ((high & 0xFFFF) << 16));
}
inline constexpr uint32_t LowWord(uintptr_t value) { return static_cast<uint32_t>(value & 0xFFFF); }
inline constexpr uint32_t HighWord(uintptr_t value) { return static_cast<uint32_t>((value >> 16) & 0xFFFF); }

struct Message {
  uint32_t msg = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
};

// Answers a message; the result is SendMessage's return value (ignored for posted messages).
using MessageHandler = std::function<intptr_t(const Message &)>;

// Gives owner a window handle. The port is a child QObject of owner (destroyed with it, or
// earlier by its own owner) and lives on owner's thread; the handler runs there. A widget owner
// is marked so that HandleOf finds the handle.
class MessagePort : public QObject, public plat::Window {
 public:
  MessagePort(QObject *owner, MessageHandler handler);
  // Unregisters the handle first (waiting for lookups in progress), then drops queued messages.
  ~MessagePort() override;

  plat::WindowHandle Handle() const { return handle_; }
  intptr_t Deliver(const Message &message);
  // Posts to this port, as PostMessage does (the libraries without Qt post through this).
  bool PostWindowMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;

 protected:
  bool event(QEvent *event) override;

 private:
  MessageHandler handler_;
  QObject *owner_;
  plat::WindowHandle handle_ = nullptr;
};

// Queues the message to the handle's port. False when the handle has no port.
bool PostMessage(plat::WindowHandle handle, uint32_t msg, uintptr_t wParam, intptr_t lParam);
// Delivers the message to the handle's port and returns the handler's answer; 0 when the handle
// has no port (a window that does not handle a message answers 0).
intptr_t SendMessage(plat::WindowHandle handle, uint32_t msg, uintptr_t wParam, intptr_t lParam);

// The handle of object's own port; null when it has none.
plat::WindowHandle HandleOf(const QObject *object);
// The handle of the nearest ancestor widget of w (not w itself) that has a port; null when none.
plat::WindowHandle ParentHandleOf(const QWidget *w);

// Control ids: the number a control is known by in its parent (a dialog template's id).
void SetControlId(QWidget *control, int id);
// The control's id; 0 when none was set.
int ControlId(const QWidget *control);
// The direct or indirect child of parent with the id; null when none.
QWidget *FindControl(const QWidget *parent, int id);

}  // namespace plat::ui
