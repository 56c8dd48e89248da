/*
 * Puts the menu program's Ui interface on Qt dialogs: message and question boxes, a text input,
 * folder and file choosers, and a modeless progress window. Each dialog method builds its widget,
 * runs it modally with exec or a static getter, and turns the Qt result back into a std::string,
 * bool, optional or Answer. The progress window is state shared by three calls: ShowProgress
 * creates progress_ and bar_, SetProgress does nothing until then, and CloseProgress drops both.
 * OpenFile and SaveFile share QtFilter, which turns a bar-separated filter string into Qt's form.
 */
#include "qt_ui.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QScreen>

#include "platform/debug_output.h"

namespace autorun {

QtUi::QtUi() = default;
QtUi::~QtUi() = default;

void QtUi::MessageBox(const std::string &text, const std::string &title, MessageIcon icon) {
  // Error maps to Critical, Warning to Warning, Question to Question and None to NoIcon;
  // Information and any other value get Information.
  QMessageBox::Icon qicon = icon == MessageIcon::Error         ? QMessageBox::Critical
                            : icon == MessageIcon::Warning     ? QMessageBox::Warning
                            : icon == MessageIcon::Question    ? QMessageBox::Question
                            : icon == MessageIcon::None        ? QMessageBox::NoIcon
                                                               : QMessageBox::Information;
  // The debug output has every message too: a run without anybody at the screen shows why it stopped.
  plat::DebugOutput("autorun: message box " + title + ": " + text);
  // The box has only an Ok button, and exec blocks until the user closes it.
  QMessageBox box(qicon, QString::fromStdString(title), QString::fromStdString(text), QMessageBox::Ok);
  box.exec();
}

std::optional<std::string> QtUi::InputBox(const std::string &title, const std::string &prompt,
                                          const std::string &value) {
  bool ok = false;
  QString answer = QInputDialog::getText(nullptr, QString::fromStdString(title), QString::fromStdString(prompt),
                                         QLineEdit::Normal, QString::fromStdString(value), &ok);
  // Cancel gives nullopt, so the caller can tell it apart from accepted empty text, which comes
  // back as "".
  if (!ok) return std::nullopt;
  return answer.toStdString();
}

bool QtUi::BrowseFolder(const std::string &title, std::string &folder, const std::string &root) {
  QFileDialog dialog(nullptr, QString::fromStdString(title));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  // The root is made absolute because the lambda below compares it with absolute paths.
  const QString top = root.empty() ? QString() : QDir(QString::fromStdString(root)).absolutePath();
  const QString start = QString::fromStdString(folder);
  // The given folder is the start only if it exists; otherwise the root is used, and with neither
  // the dialog keeps Qt's own start.
  if (QDir(start).exists()) dialog.setDirectory(start);
  else if (!top.isEmpty()) dialog.setDirectory(top);
  if (!top.isEmpty()) {
    // Rooted: our own dialog, whose side bar names only the root and which returns to it when
    // the user goes above it.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setSidebarUrls({QUrl::fromLocalFile(top)});
    // The connection's context object is the dialog itself, so it ends with the dialog. With top
    // "/media/cd", entering "/media" fails both tests and jumps back, and so does "/media/cdrom",
    // because the prefix test needs the separator.
    QObject::connect(&dialog, &QFileDialog::directoryEntered, &dialog, [&dialog, top](const QString &entered) {
      const QString path = QDir(entered).absolutePath();
      if (path != top && !path.startsWith(top + '/')) dialog.setDirectory(top);
    });
  }
  // On rejection or an empty selection, folder keeps its old value.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  folder = dialog.selectedFiles().first().toStdString();
  return true;
}

void QtUi::ShowProgress(const std::string &caption, int max) {
  // Assigning progress_ destroys any earlier progress dialog. CustomizeWindowHint with
  // WindowTitleHint gives a title bar without the default window buttons.
  progress_ = std::make_unique<QDialog>(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  progress_->setWindowTitle(QString::fromStdString(caption));
  progress_->setFixedSize(351, 85);
  // The layout, label and bar become children of progress_ and are deleted with it, so bar_ is a
  // non-owning pointer into that tree.
  auto *layout = new QHBoxLayout(progress_.get());
  layout->addWidget(new QLabel("Progress:"));
  bar_ = new QProgressBar;
  bar_->setRange(0, max);
  bar_->setValue(0);
  layout->addWidget(bar_);
  // The window is centred on the primary screen; with no screen it stays where Qt puts it.
  if (QScreen *screen = QApplication::primaryScreen())
    progress_->move(screen->geometry().center() - progress_->rect().center());
  progress_->show();
  // repaint draws at once instead of on the next event-loop pass, so the window shows while the
  // caller keeps this thread busy.
  progress_->repaint();
}

void QtUi::SetProgress(int position) {
  // Before ShowProgress or after CloseProgress, bar_ is null and the call is ignored.
  if (!bar_) return;
  bar_->setValue(position);
  progress_->repaint();
}

void QtUi::CloseProgress() {
  // bar_ is only cleared here; the bar itself goes with progress_, which owns it.
  bar_ = nullptr;
  progress_.reset();
}

Answer QtUi::Ask(const std::string &text, const std::string &title, bool withCancel, MessageIcon icon) {
  QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
  if (withCancel) buttons |= QMessageBox::Cancel;
  // Only Question keeps its icon; every other MessageIcon shows Information.
  QMessageBox box(icon == MessageIcon::Question ? QMessageBox::Question : QMessageBox::Information,
                  QString::fromStdString(title), QString::fromStdString(text), buttons);
  switch (box.exec()) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    // Closing the box any other way gives Cancel when a Cancel button was offered, else No.
    default: return withCancel ? Answer::Cancel : Answer::No;
  }
}

namespace {
// "Name (*.x)|*.x|..." keeps its names, which carry their patterns, as Qt's filter list.
QString QtFilter(const std::string &filter) {
  // "Text (*.txt)|*.txt|All (*.*)|*.*" splits into four parts; the even-index ones give "Text
  // (*.txt);;All (*.*)". An empty filter yields one empty name.
  QStringList parts = QString::fromStdString(filter).split('|');
  QStringList names;
  for (qsizetype i = 0; i < parts.size(); i += 2) names << parts[i];
  return names.join(";;");
}
}  // namespace

bool QtUi::OpenFile(const std::string &title, const std::string &filter, std::string &file) {
  // file is both the starting path and the result; an empty answer means the user cancelled, and
  // file is left unchanged.
  QString chosen = QFileDialog::getOpenFileName(nullptr, QString::fromStdString(title), QString::fromStdString(file),
                                                QtFilter(filter));
  if (chosen.isEmpty()) return false;
  file = chosen.toStdString();
  return true;
}

bool QtUi::SaveFile(const std::string &title, const std::string &filter, std::string &file) {
  // Same contract as OpenFile, through Qt's save dialog.
  QString chosen = QFileDialog::getSaveFileName(nullptr, QString::fromStdString(title), QString::fromStdString(file),
                                                QtFilter(filter));
  if (chosen.isEmpty()) return false;
  file = chosen.toStdString();
  return true;
}

}  // namespace autorun
