#include "platform/ui/messages.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <QVariant>

namespace plat::ui {

namespace {

const char kHandleProperty[] = "vexo.hwnd";
const char kIdProperty[] = "vexo.ctlid";

const QEvent::Type kMessageEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class MessageEvent : public QEvent {
 public:
  explicit MessageEvent(const Message &m) : QEvent(kMessageEvent), message(m) {}
  Message message;
};

MessagePort *PortOf(const plat::WindowRef &ref) { return dynamic_cast<MessagePort *>(ref.get()); }

}  // namespace

MessagePort::MessagePort(QObject *owner, MessageHandler handler)
    : QObject(owner), handler_(std::move(handler)), owner_(owner) {
  handle_ = plat::RegisterWindow(*this);
  if (owner_) owner_->setProperty(kHandleProperty, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(handle_)));
}

MessagePort::~MessagePort() {
  plat::UnregisterWindow(handle_);
  // The owner is being destroyed when it destroys its children; its property no longer matters.
  if (owner_ && parent() == owner_) owner_->setProperty(kHandleProperty, QVariant());
}

intptr_t MessagePort::Deliver(const Message &message) { return handler_ ? handler_(message) : 0; }

bool MessagePort::event(QEvent *event) {
  if (event->type() == kMessageEvent) {
    Deliver(static_cast<MessageEvent *>(event)->message);
    return true;
  }
  return QObject::event(event);
}

bool MessagePort::PostWindowMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  // The caller's WindowRef keeps this port alive until the event is queued.
  QCoreApplication::postEvent(this, new MessageEvent(Message{msg, wParam, lParam}));
  return true;
}

bool PostMessage(plat::WindowHandle handle, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  plat::WindowRef ref = plat::FindWindow(handle);
  MessagePort *port = PortOf(ref);
  if (!port) return false;
  // postEvent is thread-safe; the ref keeps the port alive until the event is queued, and a port
  // destroyed later removes its queued events.
  QCoreApplication::postEvent(port, new MessageEvent(Message{msg, wParam, lParam}));
  return true;
}

intptr_t SendMessage(plat::WindowHandle handle, uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  plat::WindowRef ref = plat::FindWindow(handle);
  MessagePort *port = PortOf(ref);
  if (!port) return 0;
  const Message message{msg, wParam, lParam};
  if (port->thread() == QThread::currentThread()) return port->Deliver(message);
  intptr_t result = 0;
  // The ref keeps the port registered (its destructor waits), so the port outlives the call.
  QMetaObject::invokeMethod(port, [&] { result = port->Deliver(message); }, Qt::BlockingQueuedConnection);
  return result;
}

plat::WindowHandle HandleOf(const QObject *object) {
  if (!object) return nullptr;
  const QVariant v = object->property(kHandleProperty);
  return v.isValid() ? reinterpret_cast<plat::WindowHandle>(v.value<quintptr>()) : nullptr;
}

plat::WindowHandle ParentHandleOf(const QWidget *w) {
  for (const QWidget *p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
    if (plat::WindowHandle h = HandleOf(p)) return h;
  return nullptr;
}

void SetControlId(QWidget *control, int id) { control->setProperty(kIdProperty, id); }

int ControlId(const QWidget *control) {
  const QVariant v = control ? control->property(kIdProperty) : QVariant();
  return v.isValid() ? v.toInt() : 0;
}

QWidget *FindControl(const QWidget *parent, int id) {
  if (!parent) return nullptr;
  for (QWidget *child : parent->findChildren<QWidget *>())
    if (ControlId(child) == id) return child;
  return nullptr;
}

}  // namespace plat::ui
