// Publishing: Save As and the folder target (the project folder copied into another folder), the
// single-file player and the publish dialog.
#include "autorun/designer/publishing.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <vector>

#include "autorun/designer/disc_burner.h"
#include "autorun/designer/main_window.h"
#include "autorun/exe_resources.h"
#include "autorun/folder_package.h"
#include "autorun/globals.h"
#include "autorun/inspector/inspector.h"
#include "autorun/messages.h"
#include "autorun/project.h"
#include "autorun/stream.h"
#include "autorun/ui/object_views.h"
#include "autorun/version_info.h"
#include "platform/debug_output.h"
#include "platform/process.h"

namespace autorun {
namespace {

namespace fs = std::filesystem;

// The suffix of the file that a copy or package is written to before it is renamed onto its final
// name.
constexpr const char *kPartSuffix = ".part~";

std::string PublishFolderWithoutSeparator(std::string folder) {
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  return folder;
}

// Copies one file to "<to>.part~" in blocks, then renames it over to; false with the last system
// error set (ECANCELED when cancelled), the part file removed.
bool CopyOneFile(const std::string &from, const std::string &to, WorkProgress *progress) {
  // The part file sits beside its target, so the final rename stays within one folder.
  const std::string part = to + kPartSuffix;
  std::ifstream in(from, std::ios::binary);
  if (!in) {
    // A failed stream open does not always set errno, so EIO stands in when it is 0.
    SetLastSystemError(errno ? errno : EIO);
    return false;
  }
  std::ofstream out(part, std::ios::binary | std::ios::trunc);
  if (!out) {
    SetLastSystemError(errno ? errno : EIO);
    return false;
  }
  // Blocks of 1 MiB; progress is advanced by the bytes each block actually read.
  std::vector<char> block(1 << 20);
  int error = 0;
  while (in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    const std::streamsize got = in.gcount();
    if (got <= 0) break;
    if (!out.write(block.data(), got)) {
      error = errno ? errno : EIO;
      break;
    }
    // Cancel is checked after each block is written; the part file is then removed below, so a
    // cancel leaves no partial target.
    if (progress && !progress->Advance(got)) {
      error = ECANCELED;
      break;
    }
  }
  // At end of file the stream sets only eof and fail; bad() marks a real read error.
  if (!error && in.bad()) error = EIO;
  out.close();
  // A failure while flushing on close shows up here, after the stream is closed.
  if (!error && !out) error = EIO;
  std::error_code ec;
  if (!error) {
    // Errors from status or permissions land in ec and are overwritten by the rename, so only a
    // failed rename fails the copy.
    fs::permissions(part, fs::status(from, ec).permissions(), ec);
    fs::rename(part, to, ec);
    if (ec) error = ec.value();
  }
  if (error) {
    fs::remove(part, ec);
    SetLastSystemError(error);
    return false;
  }
  return true;
}

// Copies the contents of source into target recursively. Directories that already exist are
// reused. made collects, in creation order, each directory and file that did not exist before, so
// a cancel can undo them. symlink_status keeps links to directories from being entered, while
// status follows links to files, which are copied as regular files. Other entries are skipped.
bool CopyTree(const fs::path &source, const fs::path &target, WorkProgress *progress, std::vector<fs::path> &made) {
  std::error_code ec;
  for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path from = it->path();
    const fs::path to = target / from.filename();
    const fs::file_status own = fs::symlink_status(from, ec);
    if (fs::is_directory(own)) {
      if (!fs::is_directory(to)) {
        if (!fs::create_directory(to, ec)) {
          // When create_directory fails without setting ec, EEXIST stands in as the error.
          SetLastSystemError(ec ? ec.value() : EEXIST);
          return false;
        }
        made.push_back(to);
      }
      if (!CopyTree(from, to, progress, made)) return false;
    } else if (fs::is_regular_file(fs::status(from, ec))) {
      // This is checked before the copy, so that a file overwritten here is not deleted if the job
      // is cancelled.
      const bool existed = fs::exists(fs::symlink_status(to, ec));
      if (!CopyOneFile(from.string(), to.string(), progress)) return false;
      if (!existed) made.push_back(to);
    }
  }
  // Any error left in ec, whether from iterating or from a status query, ends the loop and fails
  // the whole copy.
  if (ec) {
    SetLastSystemError(ec.value());
    return false;
  }
  return true;
}

}  // namespace

// A hook that every Advance call invokes with the progress object, whether or not a dialog exists.
std::function<void(WorkProgress &)> WorkProgress::onAdvance;

// total_ is at least 1 so that Advance never divides by zero; for example, an empty folder gives
// total 0, which becomes 1.
WorkProgress::WorkProgress(const std::string &caption, int64_t total) : total_(std::max<int64_t>(total, 1)) {
  // Without a QApplication no dialog is made: bytes are still counted and cancelled_ never becomes
  // true.
  if (!qobject_cast<QApplication *>(QCoreApplication::instance())) return;
  dialog_ = new QProgressDialog(QString::fromStdString(caption), "&Cancel", 0, 1000);
  dialog_->setWindowTitle(QString::fromStdString(caption));
  dialog_->setWindowModality(Qt::ApplicationModal);
  dialog_->setMinimumDuration(0);
  // Without these two settings, reaching the maximum would hide or reset the dialog while the work
  // is still running.
  dialog_->setAutoClose(false);
  dialog_->setAutoReset(false);
  QObject::connect(dialog_, &QProgressDialog::canceled, [this] { cancelled_ = true; });
  dialog_->show();
  QApplication::processEvents();
}

WorkProgress::~WorkProgress() { delete dialog_; }

bool WorkProgress::Advance(int64_t done) {
  done_ += done;
  if (dialog_) {
    // The value is in thousandths of the total, with done_ clamped to total_. For example, 250 of
    // 1000 bytes shows 250, and an overshoot to 1200 still shows 1000.
    dialog_->setValue(static_cast<int>(std::min<int64_t>(done_, total_) * 1000 / total_));
    QApplication::processEvents();
  }
  if (onAdvance) onAdvance(*this);
  return !cancelled_;
}

// Sums the sizes of regular files under folder; the first error ends the walk and returns the sum
// reached so far.
int64_t FolderTreeSize(const std::string &folder) {
  int64_t total = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec)) total += static_cast<int64_t>(it->file_size(ec));
  }
  return total;
}

// Only a cancel removes what the copy made, in reverse order. After any other failure, the files
// and folders already copied stay, and files that were overwritten are not restored.
bool CopyFolderTree(const std::string &source, const std::string &target, WorkProgress *progress) {
  std::vector<fs::path> made;
  if (CopyTree(source, target, progress, made)) return true;
  if (LastSystemError() == ECANCELED) {
    std::error_code ec;
    for (auto it = made.rbegin(); it != made.rend(); ++it) fs::remove_all(*it, ec);
  }
  return false;
}

bool WriteSingleFilePlayerWithProgress(const std::string &player, const std::string &projectDir,
                                       const std::string &target) {
  // The package is written into a file beside the target and renamed when whole, so that a
  // cancelled or failed job leaves neither a half player nor the old target damaged.
  const std::string part = target + kPartSuffix;
  // The total is the project folder's byte count; the writer's callback reports bytes as it goes,
  // and its false return carries a cancel.
  WorkProgress progress("Single File Executable", FolderTreeSize(projectDir));
  bool ok = false;
  try {
    ok = WriteSingleFilePlayer(player, projectDir, part,
                               [&progress](uint64_t bytes) { return progress.Advance(static_cast<int64_t>(bytes)); });
  } catch (const ExeError &error) {
    ShowError(error.what());
  }
  std::error_code ec;
  if (ok) {
    fs::rename(part, target, ec);
    if (ec) {
      SetLastSystemError(ec.value());
      ShowLastError(kErrWriteSingleFilePlayer);
      ok = false;
    }
  }
  // The part file is removed after every failure, including a failed rename, so only a complete
  // package ever reaches target.
  if (!ok) fs::remove(part, ec);
  return ok;
}

// Returns the destination folder, or an empty string when the user declines, cancels or the copy
// fails.
std::string DesignerMainWindow::CopyProjectToFolder() {
  std::string folder;
  if (!CurrentUi().BrowseFolder("Select Folder", folder) || folder.empty()) return {};
  folder = PublishFolderWithoutSeparator(folder);
  const std::string projectDir = Globals().projectDir;
  // Compared as text: a sibling whose name extends the project folder's counts as inside too.
  if (!projectDir.empty() && folder.compare(0, projectDir.size(), projectDir) == 0) {
    CurrentUi().MessageBox("Selected folder can not be in the current project folder.", "Save As",
                           MessageIcon::Information);
    return {};
  }
  // A folder that holds a project file gets the overwrite question; any other non-empty folder
  // gets the continue question.
  if (ProjectFileExists(folder)) {
    if (CurrentUi().Ask("The selected folder is a project folder, the project files exist, overwrite it?", "Save As",
                        false, MessageIcon::Question) != Answer::Yes)
      return {};
  } else if (!IsFolderEmpty(folder)) {
    if (CurrentUi().Ask("The selected folder is not empty, continue?", "Save As", false, MessageIcon::Question) !=
        Answer::Yes)
      return {};
  }
  bool copied = false;
  // When either folder is missing, copied stays false and only the general failure message below
  // appears.
  if (FolderExists(folder) && FolderExists(projectDir)) {
    WorkProgress progress("Copy Project Files", FolderTreeSize(projectDir));
    copied = CopyFolderTree(projectDir, folder, &progress);
    // A cancel is the user's own choice: nothing more to tell.
    if (progress.Cancelled()) return {};
    // A failed copy shows two messages: this one with the system error, then the general one
    // below.
    if (!copied) CurrentUi().MessageBox(SystemErrorText(LastSystemError()), "Error", MessageIcon::Error);
  }
  if (!copied) {
    CurrentUi().MessageBox("Copy files to the project folder \"" + folder + "\" failed!", "Error", MessageIcon::Error);
    return {};
  }
  return folder;
}

// The copy is taken before saving, so edits not yet saved are written only into the new folder;
// the old folder keeps its last saved state.
void DesignerMainWindow::SaveAsCommand() {
  const std::string folder = CopyProjectToFolder();
  if (folder.empty()) return;
  Globals().projectDir = folder;
  ShowProjectDir();
  SaveProject();
}

bool DesignerMainWindow::PublishSingleExe() {
  std::string file = Globals().projectDir + "/";
  // The save dialog starts in the project folder; the project is saved only after a file has been
  // chosen.
  if (!CurrentUi().SaveFile("Single File Executable", "EXE Files (*.exe)|*.exe", file)) return false;
  if (!SaveProject()) return false;
  const std::string player = JoinPath(Globals().projectDir, PlayerFileName());
  if (!WriteSingleFilePlayerWithProgress(player, Globals().projectDir, file)) return false;
  if (CurrentUi().Ask("Executable file created, launch it?", "Executable File", false, MessageIcon::Information) ==
      Answer::Yes) {
    LaunchPlayer(file);
  }
  return true;
}

void DesignerMainWindow::PublishCommand() {
  PublishDialog dialog(*this);
  dialog.exec();
}

// Builds the dialog with the first option checked, then fills the player and CD details from the
// current project.
PublishDialog::PublishDialog(DesignerMainWindow &main) : QDialog(&main), main_(main) {
  setWindowTitle("Publish Project");
  setFont(ToQFont(Globals().defaultFont));
  auto *layout = new QVBoxLayout(this);
  radio1_ = new QRadioButton("Burn CD-R/CD-RW or Create ISO Image File");
  radio2_ = new QRadioButton("USB Flash Drive or Hard Drive Folder");
  radio3_ = new QRadioButton("Single File Executable");
  radio1_->setChecked(true);
  for (QRadioButton *r : {radio1_, radio2_, radio3_}) layout->addWidget(r);

  auto *exeGroup = new QGroupBox("Executable File Information");
  auto *exeGrid = new QGridLayout(exeGroup);
  image1_ = new QLabel;
  image1_->setAlignment(Qt::AlignCenter);
  image1_->setFixedSize(48, 48);
  label5_ = new QLabel;
  label6_ = new QLabel;
  label7_ = new QLabel;
  auto *button3 = new QPushButton("Change...");
  exeGrid->addWidget(image1_, 0, 0, 3, 1);
  exeGrid->addWidget(new QLabel("File Description:"), 0, 1);
  exeGrid->addWidget(label5_, 0, 2);
  exeGrid->addWidget(new QLabel("Company Name:"), 1, 1);
  exeGrid->addWidget(label6_, 1, 2);
  exeGrid->addWidget(new QLabel("Legal Copyright:"), 2, 1);
  exeGrid->addWidget(label7_, 2, 2);
  exeGrid->addWidget(button3, 3, 2, Qt::AlignRight);
  layout->addWidget(exeGroup);

  auto *cdGroup = new QGroupBox("CD Information");
  auto *cdGrid = new QGridLayout(cdGroup);
  image3_ = new QLabel;
  image3_->setAlignment(Qt::AlignCenter);
  image3_->setFixedSize(48, 48);
  label1_ = new QLabel;
  auto *button4 = new QPushButton("Change...");
  cdGrid->addWidget(new QLabel("CD Icon"), 0, 0);
  cdGrid->addWidget(image3_, 1, 0);
  cdGrid->addWidget(new QLabel("CD Label:"), 0, 1);
  cdGrid->addWidget(label1_, 1, 1);
  cdGrid->addWidget(button4, 2, 1, Qt::AlignRight);
  layout->addWidget(cdGroup);

  auto *buttons = new QDialogButtonBox;
  auto *ok = buttons->addButton("&OK", QDialogButtonBox::AcceptRole);
  buttons->addButton("&Cancel", QDialogButtonBox::RejectRole);
  ok->setDefault(true);
  layout->addWidget(buttons);
  QObject::connect(button3, &QPushButton::clicked, this, [this] { ChangePlayerInfo(); });
  QObject::connect(button4, &QPushButton::clicked, this, [this] { ChangeCdInfo(); });
  // OK calls Ok() rather than accept(), so the dialog stays open when the chosen publish fails.
  QObject::connect(buttons, &QDialogButtonBox::accepted, this, [this] { Ok(); });
  QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  FillPlayerInfo();
  FillCdInfo();
}

void PublishDialog::FillPlayerInfo() {
  std::string description, company, legal;
  Picture icon;
  GetPlayerInfo(description, company, legal, icon);
  label5_->setText(QString::fromStdString(description));
  label6_->setText(QString::fromStdString(company));
  label7_->setText(QString::fromStdString(legal));
  const QImage image = DecodePicture(icon);
  // When the icon cannot be decoded, the label keeps whatever pixmap it already had.
  if (!image.isNull()) image1_->setPixmap(QPixmap::fromImage(image));
}

void PublishDialog::FillCdInfo() {
  std::string icon = JoinPath(Globals().projectDir, "autorun.ico");
  // Falls back to the designer's default icon; the image is scaled to 32 pixels inside the
  // 48-pixel label.
  if (!FileExists(icon)) icon = JoinPath(Globals().appDir, "Default.ico");
  if (FileExists(icon)) {
    QImage image(QString::fromStdString(icon));
    if (!image.isNull()) image3_->setPixmap(QPixmap::fromImage(image.scaled(32, 32, Qt::KeepAspectRatio)));
  }
  label1_->setText(QString::fromStdString(Project().cdLabel));
}

std::string PublishDialog::PlayerTexts() const {
  return label5_->text().toStdString() + "\n" + label6_->text().toStdString() + "\n" + label7_->text().toStdString();
}

std::string PublishDialog::CdLabelText() const { return label1_->text().toStdString(); }

void PublishDialog::ChangePlayerInfo() {
  // The texts are refilled only when the edit reports a change.
  if (main_.InspectorHostOf().EditFileInfo()) FillPlayerInfo();
}

void PublishDialog::ChangeCdInfo() {
  const bool iconCopied = main_.SelectCdIcon();
  bool labelChanged = false;
  // Both the icon and the label are asked for each time. The label changes only when the answer
  // differs; the project is then marked modified, so the next save writes it into autorun.inf.
  if (auto answer = CurrentUi().InputBox("CD Label", "Input CD Label:", Project().cdLabel)) {
    if (*answer != Project().cdLabel) {
      Project().cdLabel = *answer;
      main_.SetProjectModified(true);
      labelChanged = true;
    }
  }
  if (labelChanged || iconCopied) FillCdInfo();
}

void PublishDialog::Ok() {
  if (radio1_->isChecked()) {
    if (main_.SaveProject() && BurnDisc(Globals().projectDir, Project().cdLabel, this)) accept();
  } else if (radio2_->isChecked()) {
    if (main_.SaveProject() && !main_.CopyProjectToFolder().empty()) accept();
  } else if (main_.SaveProject() && main_.PublishSingleExe()) {
    accept();
  }
}

}  // namespace autorun
