// The updater's dialog ("Update"): hidden while it works, it shows the download's progress, speed
// and status once it is brought up, and runs the update thread that does one phase.
//
// Threads: the dialog lives on the user-interface thread. The update thread runs the flow and
// reaches the dialog only through queued calls (status text, message boxes, which it waits for)
// and the download jobs' posted messages. finished() is emitted on the user-interface thread
// once the phase is over; the program then ends.
#pragma once

#include <QDialog>

#include <atomic>
#include <memory>
#include <string>

#include "netfresh/update_flow.h"
#include "platform/sync.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace plat::ui {
class MessagePort;
}

namespace netfresh {

// Control ids of the dialog.
inline constexpr int kIdProgress = 1000;
inline constexpr int kIdSpeed = 1002;
inline constexpr int kIdStatus = 1003;
inline constexpr int kIdPage = 1004;
inline constexpr int kIdUpgrade = 1006;

// Messages the dialog takes besides the download jobs' (download_job.h).
inline constexpr uint32_t kMsgShowWindow = 0x464;  // with lParam WM_LBUTTONDBLCLK (0x203)
inline constexpr uint32_t kMsgHideWindow = 0x532;
inline constexpr intptr_t kLButtonDblClk = 0x203;

class CNetfreshDlg : public QDialog, private UpdateUi {
  Q_OBJECT
 public:
  // settings.owner is ignored: the dialog's own handle receives the jobs' messages.
  explicit CNetfreshDlg(UpdateSettings settings, QWidget *parent = nullptr);
  ~CNetfreshDlg() override;  // waits for the update thread

  // Starts the update thread (once; the upgrade button starts it again once it is over).
  void Start();
  plat::WindowHandle Handle() const;

 signals:
  void finished();

 protected:
  void changeEvent(QEvent *event) override;

 private:
  intptr_t OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam);
  void UpdateThread();
  void SetStatusText(const std::string &text) override;
  void ShowMessage(const std::string &text, const std::string &caption) override;

  UpdateSettings settings_;
  QProgressBar *progress_;
  QLabel *speed_;
  QLabel *status_;
  QLabel *page_;
  QPushButton *upgrade_;
  plat::ui::MessagePort *port_;
  plat::Thread thread_;
  std::atomic<bool> running_{false};
};

}  // namespace netfresh
