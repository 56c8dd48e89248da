// Publishing a project: the copy of the project folder into another folder (Save As and the
// folder target), the single-file player, and the publish dialog that offers them with the disc
// burner. Long work shows a progress window with a Cancel button; a cancelled or failed job leaves
// no half-written file behind (every file is written under a temporary name and renamed when
// whole, and a cancelled job removes what it made).
//
// User-interface thread only. The jobs keep the loop turning between files so that the progress
// window repaints and its Cancel button works.
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>

class QLabel;
class QProgressDialog;
class QRadioButton;

namespace autorun {

class DesignerMainWindow;

// The progress of one long job: a modal window with a bar and a Cancel button, shown at once.
class WorkProgress {
 public:
  WorkProgress(const std::string &caption, int64_t total);
  ~WorkProgress();
  WorkProgress(const WorkProgress &) = delete;
  WorkProgress &operator=(const WorkProgress &) = delete;

  // Adds done units, lets the window repaint and answer; false once the user cancelled.
  bool Advance(int64_t done);
  void Cancel() { cancelled_ = true; }
  bool Cancelled() const { return cancelled_; }
  int64_t Done() const { return done_; }

  // Called on every Advance with the job's progress (tests cancel from it).
  static std::function<void(WorkProgress &)> onAdvance;

 private:
  QProgressDialog *dialog_ = nullptr;
  int64_t total_ = 0, done_ = 0;
  bool cancelled_ = false;
};

// The bytes of the regular files below folder (the job's total).
int64_t FolderTreeSize(const std::string &folder);

// Copies every entry of source into target (made when missing), sub-folders by recursion, files
// over existing ones; links to folders, pipes and devices are passed over. Each file is written
// as "<name>.part~" and renamed when whole. Stops at the first failure (false with the thread's
// last system error set) or when progress was cancelled (false, ECANCELED); a cancelled copy
// removes the files and folders it made. progress may be null.
bool CopyFolderTree(const std::string &source, const std::string &target, WorkProgress *progress);

// Writes the single-file player into target by way of a temporary file beside it, with progress;
// false (nothing left at target) when cancelled or failed (shown as WriteSingleFilePlayer shows).
bool WriteSingleFilePlayerWithProgress(const std::string &player, const std::string &projectDir,
                                       const std::string &target);

// The publish dialog ("Publish Project").
class PublishDialog : public QDialog {
 public:
  explicit PublishDialog(DesignerMainWindow &main);

  QRadioButton *DiscTarget() const { return radio1_; }
  QRadioButton *FolderTarget() const { return radio2_; }
  QRadioButton *SingleFileTarget() const { return radio3_; }
  void FillPlayerInfo();
  void FillCdInfo();
  void ChangePlayerInfo();  // Button3
  void ChangeCdInfo();      // Button4
  void Ok();                // Button1
  std::string PlayerTexts() const;  // the three texts shown, one per line
  std::string CdLabelText() const;

 private:
  DesignerMainWindow &main_;
  QRadioButton *radio1_, *radio2_, *radio3_;
  QLabel *image1_, *label5_, *label6_, *label7_, *image3_, *label1_;
};

}  // namespace autorun
