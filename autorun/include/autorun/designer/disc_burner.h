// The disc burner ("Burn CD/DVD"): lays the project folder out as an ISO 9660 image with Joliet
// names (and Rock Ridge, so that the player keeps its execute permission on a Linux desktop),
// writes it to a recordable CD or DVD, saves it as an ISO file, quick-erases a rewritable disc,
// ejects it or closes the tray. The image is made by libisofs and written by libburn (both come
// with libisoburn); a drive is named by libburn's address ("/dev/sr0", or "stdio:<file>" for a
// file that stands in for a blank disc).
//
// User-interface thread only. libburn writes and erases on a thread of its own; the dialog polls
// its state every 100 ms from a timer and keeps its own loop turning while a job runs. An ISO file
// is written as "<file>.part~" and renamed when whole; a cancelled or failed save removes it.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
// libburn declares its C interface inside namespace burn when compiled as C++.
namespace burn {
struct burn_drive;
struct burn_drive_info;
struct burn_source;
}  // namespace burn
struct Iso_Image;

namespace autorun {

// The error kinds of a failed write and their message.
enum BurnErrorKind { kBurnDeviceError = 1, kBurnOutputFileError = 2, kBurnSourceFileError = 3, kBurnSystemError = 5 };
std::string FormatBurnError(int kind, int code, const std::string &text, const std::string &second = "",
                            const std::string &third = "");
// bytes as megabytes with two decimals ("12.50 MB").
std::string FormatMegabytes(double bytes);

class BurnerDialog : public QDialog {
 public:
  // The log's image indexes.
  enum LogImage { kLogNone = -1, kLogFolder = 1, kLogFile = 2, kLogStep = 3, kLogError = 4, kLogSuccess = 5 };

  BurnerDialog(const std::string &folder, const std::string &label, QWidget *parent);
  ~BurnerDialog() override;

  // False (with "Devices cannot be initialized!") when the burning libraries cannot start.
  bool InitBurnEngine();
  void BuildDiscLayout();
  // Lists the drives that can write; extra addresses (libburn's, "stdio:<file>") join the list.
  void ListBurnDevices(const std::vector<std::string> &extra = {});
  void SelectDevice(int index);  // ComboBox1Change
  void SetBurnerIdle(bool idle);
  void AddBurnLog(const std::string &text, int image);

  bool CheckDiscSpace();
  void Write();                             // "&Write"
  void SaveIso(const std::string &file);    // "&Save ISO File..." after its file chooser
  void Abort();                             // "&Abort"
  void QuickErase();                        // "&Quick Erase"
  void Eject();                             // "&Eject"
  void CloseTray();                         // "Close &Tray"

  bool Idle() const { return idle_; }
  QComboBox *Devices() const { return comboBox1_; }
  QComboBox *Speeds() const { return comboBox2_; }
  QListWidget *Log() const { return listView1_; }
  QProgressBar *Progress() const { return progressBar1_; }
  QPushButton *Button(const std::string &caption) const;  // by caption without "&"
  std::string LogText() const;  // the log rows, one per line
  int64_t ImageSize();          // the image's bytes; -1 when it cannot be made

 protected:
  void reject() override;  // no closing while a job runs

 private:
  burn::burn_source *MakeImageSource();
  void HandleWriteStatus(int status, int progress);
  void HandleWriteError(int kind, int code, const std::string &text, const std::string &second,
                        const std::string &third);
  void ReportLibraryMessages(int kind);
  bool GrabCurrent();
  void ReleaseCurrent(bool eject);
  // Polls the current drive until it is idle, reporting its stages; false when cancelled.
  void WaitForDrive(bool erase);

  std::string folder_, label_;
  std::vector<std::string> addresses_;  // the device list's drives
  burn::burn_drive_info *info_ = nullptr;  // the grabbed drive
  burn::burn_drive *drive_ = nullptr;
  struct Iso_Image *image_ = nullptr;  // the disc layout
  bool engine_ = false;
  bool idle_ = true;
  bool writingDisc_ = false;
  bool aborted_ = false;
  QComboBox *comboBox1_, *comboBox2_;
  QListWidget *listView1_;
  QLabel *panel1_;
  QProgressBar *progressBar1_;
  std::vector<QPushButton *> buttons_;
};

// Shows the burner for folder with the disc label, modally; false (nothing shown) when the
// burning engine cannot start.
bool BurnDisc(const std::string &folder, const std::string &label, QWidget *parent);

}  // namespace autorun
