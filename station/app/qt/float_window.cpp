#include "float_window.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

#include "platform/controls/bitmap_button.h"
#include "platform/controls/captions.h"
#include "platform/ui/messages.h"

namespace station::app {

CShowFrameVideo::CShowFrameVideo(QWidget *mainWindow, Hook onResize, Hook onClose)
    : DraggedWindow(mainWindow, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_wndView(new CVideoView(this)),
      m_capTitle(new vexo::controls::CStaticCaption(this, 1115)),
      m_btnClose(new vexo::controls::CJButton(this, 1)),
      onResize_(std::move(onResize)),
      onClose_(std::move(onClose)) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  m_capTitle->SetBackgroundBitmap(588);
  m_capTitle->SetText(QString());
  // The button lies over the title bar (the caption lets the mouse through, so a press on the
  // bar drags the window) rather than inside it, where it could not be clicked.
  m_btnClose->SetBitmaps(333, 335, 334, 336);
  m_btnClose->setText(QStringLiteral("x"));
  m_btnClose->raise();
  // The window answers its own commands, so its close button (id 1) does not reach the main
  // window as the main window's command 1.
  new plat::ui::MessagePort(this, [this](const plat::ui::Message &m) -> intptr_t {
    if (m.msg != plat::ui::WM_COMMAND || plat::ui::LowWord(m.wParam) != 1 || plat::ui::HighWord(m.wParam) != plat::ui::BN_CLICKED)
      return 0;
    OnClose();
    return 1;
  });
  // The view in a floating window posts no click, double-click or menu and starts no drag.
  m_wndView->m_pOwner = this;
  m_wndView->m_bSilent = 1;
  m_wndView->m_bActive = 0;
  m_wndView->setAttribute(Qt::WA_TransparentForMouseEvents);  // presses drag the window
}

void CShowFrameVideo::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  const int w = width(), h = height();
  m_capTitle->setGeometry(0, 0, w, kFloatTitleHeight);
  m_btnClose->setGeometry(w - 20, -2, 20, 20);
  m_wndView->setGeometry(0, kFloatTitleHeight, w, std::max(0, h - kFloatTitleHeight));
  if (onResize_) onResize_(*this);
}

void CShowFrameVideo::keyPressEvent(QKeyEvent *event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape: event->accept(); return;  // neither closes the window
    default: QWidget::keyPressEvent(event);
  }
}

void CShowFrameVideo::closeEvent(QCloseEvent *event) {
  // A close from the window manager is the close button: hide and give the picture back.
  event->ignore();
  OnClose();
}

void CShowFrameVideo::changeEvent(QEvent *event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::ActivationChange) return;
  // Topmost again on every activation change, whatever another window did to the order meanwhile.
  if (QWindow *handle = windowHandle()) handle->setFlag(Qt::WindowStaysOnTopHint, true);
  if (isVisible()) raise();
}

void CShowFrameVideo::OnClose() {
  if (onClose_) onClose_(*this);
  hide();
}

}  // namespace station::app
