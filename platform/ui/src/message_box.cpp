/*
 * Shows a modal Qt dialog built from message-box style flags, unless a hook set through
 * SetMessageBoxHook answers instead. The hook lives in a function-local static guarded by
 * hookMutex. MessageBox copies it under the lock and calls it after the lock is released, so a
 * hook may itself call SetMessageBoxHook. The bits under 0xF0 choose the icon and those under 0xF
 * choose the buttons, and the button clicked maps back to an ID value.
 */
#include "platform/ui/message_box.h"

#include <QMessageBox>
#include <QPushButton>

#include <mutex>

namespace plat::ui {

namespace {

std::mutex hookMutex;
MessageBoxHook &Hook() {
  static MessageBoxHook hook;
  return hook;
}

}  // namespace

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) {
  std::lock_guard<std::mutex> hold(hookMutex);
  // The swap hands back the previous hook, so a caller can put it back later.
  std::swap(Hook(), hook);
  return hook;
}

int MessageBox(QWidget *parent, const std::string &text, const std::string &caption, unsigned type) {
  MessageBoxHook hook;
  {
    std::lock_guard<std::mutex> hold(hookMutex);
    hook = Hook();
  }
  if (hook) return hook(text, caption, type);

  QMessageBox box(parent);
  box.setWindowTitle(QString::fromStdString(caption));
  box.setText(QString::fromStdString(text));
  switch (type & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
  }
  // Used when the box reports no standard button: Cancel for OK/Cancel, No for Yes/No, and OK
  // otherwise.
  int escapeAnswer = IDOK;
  switch (type & 0xF) {
    case MB_OKCANCEL:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      escapeAnswer = IDCANCEL;
      break;
    case MB_YESNO:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      escapeAnswer = IDNO;
      break;
    default: box.setStandardButtons(QMessageBox::Ok); break;
  }
  // System-modal becomes application-wide modality plus staying on top.
  if (type & MB_SYSTEMMODAL) {
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
  }
  box.exec();
  switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Cancel: return IDCANCEL;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return escapeAnswer;
  }
}

}  // namespace plat::ui
