/*
 * Builds the updater's hidden dialog and links it with the thread that runs one update phase. The
 * constructor lays out the page link, progress bar, status, speed and upgrade button. It also
 * creates a message port whose handle replaces settings.owner, so the download jobs' messages
 * reach OnMessage on the user-interface thread. Start runs UpdateThread on thread_, guarded by
 * running_; UpdateFlow gets the dialog as its UpdateUi. Status text and message boxes are passed
 * to the user-interface thread by queued calls, and finished is queued back there when the flow
 * ends.
 */
#include "netfresh_dialog.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QWindowStateChangeEvent>

#include "netfresh/download_job.h"
#include "platform/ui/message_box.h"
#include "platform/ui/messages.h"

namespace netfresh {

// Qt::Tool keeps the hidden dialog off the task bar.
CNetfreshDlg::CNetfreshDlg(UpdateSettings settings, QWidget *parent)
    : QDialog(parent, Qt::Tool), settings_(std::move(settings)) {
  setWindowTitle("Update");
  progress_ = new QProgressBar(this);
  progress_->setRange(0, 100);
  progress_->setValue(0);
  speed_ = new QLabel("0.0KB/S", this);
  status_ = new QLabel(this);
  // The update page opens in the desktop's browser; the dialog itself shows only its address.
  page_ = new QLabel(this);
  const QString pageUrl = QString::fromStdString(settings_.server) + (settings_.server.ends_with('/') ? "" : "/") +
                          "update/update.html";
  // The escaped address serves as both the link target and its text.
  page_->setText(QString("<a href=\"%1\">%1</a>").arg(pageUrl.toHtmlEscaped()));
  page_->setTextFormat(Qt::RichText);
  page_->setOpenExternalLinks(true);
  upgrade_ = new QPushButton(QString::fromUtf8("升级"), this);
  plat::ui::SetControlId(progress_, kIdProgress);
  plat::ui::SetControlId(speed_, kIdSpeed);
  plat::ui::SetControlId(status_, kIdStatus);
  plat::ui::SetControlId(page_, kIdPage);
  plat::ui::SetControlId(upgrade_, kIdUpgrade);

  auto *layout = new QGridLayout(this);
  layout->addWidget(page_, 0, 0, 1, 2);
  layout->addWidget(progress_, 1, 0, 1, 2);
  layout->addWidget(status_, 2, 0);
  layout->addWidget(speed_, 2, 1);
  layout->addWidget(upgrade_, 3, 1);
  // The button is disabled first; Start returns at once while a run is going.
  connect(upgrade_, &QPushButton::clicked, this, [this] {
    upgrade_->setEnabled(false);
    Start();
  });

  port_ = new plat::ui::MessagePort(
      this, [this](const plat::ui::Message &m) { return OnMessage(m.msg, m.wParam, m.lParam); });
  // Replaces the owner only after the port exists, so the flow posts its messages to this dialog.
  settings_.owner = port_->Handle();
  // Works out of sight: no window and no task-bar button until it is asked to show itself.
  setGeometry(0, 0, 0, 0);
  hide();
}

// Joins the thread so that it never outlives the dialog whose members it uses.
CNetfreshDlg::~CNetfreshDlg() { thread_.Join(); }

plat::WindowHandle CNetfreshDlg::Handle() const { return port_->Handle(); }

void CNetfreshDlg::Start() {
  // One run at a time: a second run over the same files while one works would race it.
  if (running_.exchange(true)) return;
  // Joins the previous, finished run before thread_ is started again.
  thread_.Join();
  thread_.Start("netfresh update", [this] { UpdateThread(); });
}

void CNetfreshDlg::UpdateThread() {
  UpdateFlow flow(settings_, *this);
  flow.Run();
  // Cleared before finished is queued, so a Start made in answer to it can run.
  running_ = false;
  QMetaObject::invokeMethod(this, [this] { emit finished(); }, Qt::QueuedConnection);
}

void CNetfreshDlg::SetStatusText(const std::string &text) {
  const QString value = QString::fromStdString(text);
  // Copies the text into the lambda, because the caller's string may be gone before the queued
  // call runs.
  QMetaObject::invokeMethod(this, [this, value] { status_->setText(value); }, Qt::QueuedConnection);
}

void CNetfreshDlg::ShowMessage(const std::string &text, const std::string &caption) {
  // BlockingQueuedConnection waits until the box closes, which keeps the captured text and caption
  // alive. It must be called from the update thread only, since on the user-interface thread it
  // would deadlock.
  QMetaObject::invokeMethod(
      this, [&] { plat::ui::MessageBox(nullptr, text, caption, plat::ui::MB_OK | plat::ui::MB_SYSTEMMODAL); },
      Qt::BlockingQueuedConnection);
}

intptr_t CNetfreshDlg::OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  switch (msg) {
    case kMsgShowWindow:
      // Only a double click in lParam brings the dialog up.
      if (lParam == kLButtonDblClk) {
        setWindowFlag(Qt::Tool, false);  // a task-bar button while shown
        setGeometry(0, 0, 320, 240);
        show();
        update();
      }
      break;
    // Clamped to INT32_MAX, because QProgressBar takes an int.
    case kMsgDownloadProgress: progress_->setValue(static_cast<int>(std::min<uintptr_t>(wParam, INT32_MAX))); break;
    case kMsgDownloadTotal: progress_->setRange(0, static_cast<int>(std::min<uintptr_t>(wParam, INT32_MAX))); break;
    case kMsgDownloadSpeed: speed_->setText(QString::fromStdString(FormatSize(wParam) + "/S")); break;
    case kMsgHideWindow: hide(); break;
    default: break;
  }
  return 0;
}

void CNetfreshDlg::changeEvent(QEvent *event) {
  QDialog::changeEvent(event);
  // Minimizing hides the dialog instead of leaving a minimized window.
  if (event->type() == QEvent::WindowStateChange && isMinimized()) hide();
}

}  // namespace netfresh
