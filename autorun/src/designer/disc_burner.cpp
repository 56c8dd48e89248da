// The disc burner over libburn (drives, writing, erasing) and libisofs (the ISO 9660 image).
#include "autorun/designer/disc_burner.h"

#include <libburn/libburn.h>
#include <libisofs/libisofs.h>

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "autorun/folder_package.h"
#include "autorun/globals.h"
#include "autorun/messages.h"
#include "autorun/ui/object_views.h"
#include "platform/debug_output.h"

namespace autorun {

using namespace burn;

namespace {

// The libraries are started once for the process; their state lives until it ends.
bool StartLibraries() {
  // A function-local static runs this setup once. A failure is cached as well, so a later call
  // does not retry it. The severity buffers are writable arrays because the library calls take
  // non-const char pointers.
  static const bool started = [] {
    if (burn_initialize() != 1) return false;
    char all[] = "ALL", never[] = "NEVER", prefix[] = "autorun: ";
    // Every libburn message is queued and none is printed, so LastBurnMessage can drain the queue
    // after a failure.
    burn_msgs_set_severities(all, never, prefix);
    if (iso_init() < 0) return false;
    // libisofs neither queues nor prints its messages.
    iso_set_msgs_severities(never, never, prefix);
    return true;
  }();
  return started;
}

// Maps a log kind to a standard style icon; kLogNone and any unknown kind get an empty icon.
QIcon LogIcon(int image) {
  QStyle *style = QApplication::style();
  switch (image) {
    case BurnerDialog::kLogFolder: return style->standardIcon(QStyle::SP_DirIcon);
    case BurnerDialog::kLogFile: return style->standardIcon(QStyle::SP_FileIcon);
    case BurnerDialog::kLogStep: return style->standardIcon(QStyle::SP_ArrowRight);
    case BurnerDialog::kLogError: return style->standardIcon(QStyle::SP_MessageBoxCritical);
    case BurnerDialog::kLogSuccess: return style->standardIcon(QStyle::SP_DialogApplyButton);
    default: return QIcon();
  }
}

// Formats one integer and one string into a 1024-byte buffer; snprintf cuts off longer results.
// Each format given must take %d and then %s, in that order.
std::string Printf(const char *format, int code, const std::string &text) {
  char buffer[1024];
  std::snprintf(buffer, sizeof buffer, format, code, text.c_str());
  return buffer;
}

// The newest message of libburn's queue at FAILURE or SORRY, as code and text; false when none.
bool LastBurnMessage(int &code, std::string &text) {
  // Each burn_msgs_obtain call takes one message off the queue, so the loop empties it and keeps
  // the last one taken. The OS errno is preferred over the library's code. When the queue is
  // empty, code and text keep the caller's defaults.
  bool found = false;
  char minimum[] = "SORRY";
  for (;;) {
    int errorCode = 0, osErrno = 0;
    char message[BURN_MSGS_MESSAGE_LEN] = {}, severity[80] = {};
    if (burn_msgs_obtain(minimum, &errorCode, message, &osErrno, severity) <= 0) break;
    code = osErrno ? osErrno : errorCode;
    text = message;
    found = true;
  }
  return found;
}

// Menu captions carry '&' mnemonics; removing it lets "&Save ISO File..." be looked up as "Save
// ISO File...".
std::string WithoutAmpersand(QString caption) { return caption.remove('&').toStdString(); }

}  // namespace

// The device variant adds a second line with the drive address in parentheses and then third. The
// default variant shows kind, not code, in the parentheses.
std::string FormatBurnError(int kind, int code, const std::string &text, const std::string &second,
                            const std::string &third) {
  switch (kind) {
    case kBurnDeviceError: return Printf("Device Error: (%d)  %s", code, text) + "\n(" + second + ") " + third;
    case kBurnOutputFileError: return Printf("Output File Error: (%d) - %s", code, text);
    case kBurnSourceFileError: return Printf("Source File Error: (%d) - %s", code, text);
    case kBurnSystemError: return Printf("System Error: (%d) %s", code, text);
    default: return Printf("Write Error: (%d) %s", kind, text);
  }
}

// Divides by 2^20, so 734003200 bytes gives "700.00 MB".
std::string FormatMegabytes(double bytes) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f MB", bytes / 1048576.0);
  return buffer;
}

// Lays out the device and speed combos, the log list, the button column, the status panel and the
// progress bar. Button captions are matched by Button, so the captions in the loop and the lookups
// below must agree.
BurnerDialog::BurnerDialog(const std::string &folder, const std::string &label, QWidget *parent)
    : QDialog(parent), folder_(folder), label_(label) {
  setWindowTitle("Burn CD/DVD");
  setFont(ToQFont(Globals().defaultFont));
  auto *layout = new QVBoxLayout(this);
  auto *top = new QGridLayout;
  comboBox1_ = new QComboBox;
  comboBox1_->setIconSize(QSize(16, 16));
  comboBox2_ = new QComboBox;
  top->addWidget(new QLabel("Device:"), 0, 0);
  top->addWidget(comboBox1_, 0, 1);
  top->addWidget(new QLabel("Write Speed:"), 1, 0);
  top->addWidget(comboBox2_, 1, 1);
  top->setColumnStretch(1, 1);
  layout->addLayout(top);
  auto *middle = new QHBoxLayout;
  listView1_ = new QListWidget;
  listView1_->setIconSize(QSize(16, 16));
  listView1_->setSelectionBehavior(QAbstractItemView::SelectRows);
  listView1_->setMinimumWidth(400);
  middle->addWidget(listView1_, 1);
  auto *column = new QVBoxLayout;
  // buttons_ keeps these in order; SetBurnerIdle and the connects find each one by caption, never
  // by position.
  for (const char *caption : {"&Write", "&Abort", "&Save ISO File...", "&Quick Erase", "&Eject", "Close &Tray", "&Close"}) {
    auto *button = new QPushButton(caption);
    buttons_.push_back(button);
    column->addWidget(button);
  }
  column->addStretch(1);
  middle->addLayout(column);
  layout->addLayout(middle, 1);
  panel1_ = new QLabel;
  panel1_->setFrameShape(QFrame::StyledPanel);
  layout->addWidget(panel1_);
  progressBar1_ = new QProgressBar;
  progressBar1_->setRange(0, 100);
  progressBar1_->setValue(0);
  layout->addWidget(progressBar1_);
  Button("Write")->setDefault(true);
  QObject::connect(Button("Write"), &QPushButton::clicked, this, [this] { Write(); });
  QObject::connect(Button("Abort"), &QPushButton::clicked, this, [this] { Abort(); });
  QObject::connect(Button("Save ISO File..."), &QPushButton::clicked, this, [this] {
    std::string file = Globals().projectDir + "/";
    if (CurrentUi().SaveFile("Save ISO File", "ISO File (*.iso)|*.iso", file)) SaveIso(file);
  });
  QObject::connect(Button("Quick Erase"), &QPushButton::clicked, this, [this] { QuickErase(); });
  QObject::connect(Button("Eject"), &QPushButton::clicked, this, [this] { Eject(); });
  QObject::connect(Button("Close Tray"), &QPushButton::clicked, this, [this] { CloseTray(); });
  QObject::connect(Button("Close"), &QPushButton::clicked, this, [this] { reject(); });
  // Picking another device releases the grabbed drive and grabs the new one to list its speeds.
  QObject::connect(comboBox1_, &QComboBox::currentIndexChanged, this, [this](int index) { SelectDevice(index); });
  resize(620, 420);
}

// A still-grabbed drive is released without ejecting, and the image built by BuildDiscLayout is
// released.
BurnerDialog::~BurnerDialog() {
  ReleaseCurrent(false);
  if (image_) iso_image_unref(image_);
}

// Returns null when no caption matches; every caller here passes a caption from the constructor's
// list.
QPushButton *BurnerDialog::Button(const std::string &caption) const {
  for (QPushButton *button : buttons_)
    if (WithoutAmpersand(button->text()) == caption) return button;
  return nullptr;
}

std::string BurnerDialog::LogText() const {
  std::string text;
  for (int i = 0; i < listView1_->count(); ++i) text += listView1_->item(i)->text().toStdString() + "\n";
  return text;
}

// Escape, the window's close box and the Close button all come here; while a write, erase or ISO
// save runs, closing is refused.
void BurnerDialog::reject() {
  if (idle_) QDialog::reject();
}

// engine_ gates the drive scan and GrabCurrent, so without a successful start no drive is ever
// touched.
bool BurnerDialog::InitBurnEngine() {
  if (!StartLibraries()) {
    CurrentUi().MessageBox("Devices cannot be initialized!", "Error", MessageIcon::Error);
    return false;
  }
  engine_ = true;
  return true;
}

// Each entry is also echoed in the status panel, so the panel always shows the newest step.
void BurnerDialog::AddBurnLog(const std::string &text, int image) {
  auto *item = new QListWidgetItem(LogIcon(image), QString::fromStdString(text));
  listView1_->addItem(item);
  listView1_->scrollToBottom();
  panel1_->setText(QString::fromStdString(text));
}

// Rebuilds the in-memory ISO tree from folder_: each listed folder becomes a directory under the
// root, filled recursively from disk, and each listed file is added at the root. If iso_image_new
// fails, image_ stays null and MakeImageSource then returns null.
void BurnerDialog::BuildDiscLayout() {
  AddBurnLog("========== ADD FILES TO CD/DVD LAYOUT ... ", kLogNone);
  if (image_) iso_image_unref(image_);
  image_ = nullptr;
  if (iso_image_new(label_.c_str(), &image_) < 0) return;
  iso_image_set_volume_id(image_, label_.c_str());
  IsoDir *root = iso_image_get_root(image_);
  std::vector<std::string> folders, files;
  ListFolder(folder_, true, true, folders);
  for (const std::string &name : folders) {
    const std::string path = JoinPath(folder_, name);
    IsoDir *dir = nullptr;
    if (iso_tree_add_new_dir(root, name.c_str(), &dir) < 0 || iso_tree_add_dir_rec(image_, dir, path.c_str()) < 0)
      CurrentUi().MessageBox("\"" + path + "\" can not be added to the CD/DVD image!", "Error", MessageIcon::Error);
    // The name is logged even when adding it failed; the message box is what reports the failure.
    AddBurnLog(name, kLogFolder);
  }
  ListFolder(folder_, false, true, files);
  for (const std::string &name : files) {
    const std::string path = JoinPath(folder_, name);
    if (iso_tree_add_node(image_, root, path.c_str(), nullptr) < 0)
      CurrentUi().MessageBox("Can not add \"" + path + "\" to the image!", "Error", MessageIcon::Error);
    AddBurnLog(name, kLogFile);
  }
}

namespace {

// Plain permissions for a disc anyone may read: 0555 for a file the folder has as a program (any
// execute bit, as the player has), 0444 for the rest. The profile's own file mode is 0444 for every
// file, which left the player unable to run from the mounted disc.
void SetDiscFileModes(IsoDir *dir) {
  // Walks the tree depth first. A directory whose children cannot be listed is skipped without
  // changing its files.
  IsoDirIter *iter = nullptr;
  if (iso_dir_get_children(dir, &iter) != 1) return;
  IsoNode *node = nullptr;
  while (iso_dir_iter_next(iter, &node) == 1) {
    if (ISO_NODE_IS_DIR(node)) {
      SetDiscFileModes(reinterpret_cast<IsoDir *>(node));
    } else if (ISO_NODE_IS_FILE(node)) {
      iso_node_set_permissions(node, (iso_node_get_permissions(node) & 0111) != 0 ? 0555 : 0444);
    }
  }
  iso_dir_iter_free(iter);
}

}  // namespace

// Builds a fresh burn source from image_ on each call; the caller owns it and must free it with
// burn_source_free. The options are freed here once the source exists.
burn::burn_source *BurnerDialog::MakeImageSource() {
  if (!image_) return nullptr;
  iso_image_set_volume_id(image_, label_.c_str());
  IsoWriteOpts *opts = nullptr;
  // The distribution profile (Rock Ridge and Joliet, owners and folder modes made plain), with the
  // file modes set per file above instead of one mode for all.
  if (iso_write_opts_new(&opts, 2) < 0) return nullptr;
  iso_write_opts_set_joliet(opts, 1);
  SetDiscFileModes(iso_image_get_root(image_));
  iso_write_opts_set_replace_mode(opts, 1, 0, 1, 1);
  burn::burn_source *source = nullptr;
  // libisofs names libburn's struct outside libburn's C++ namespace: the same C struct.
  if (iso_image_create_burn_source(image_, opts, reinterpret_cast<::burn_source **>(&source)) < 0) source = nullptr;
  iso_write_opts_free(opts);
  return source;
}

// A throwaway source is built only to read its size, then cancelled and freed. -1 means no image
// could be made.
int64_t BurnerDialog::ImageSize() {
  burn::burn_source *source = MakeImageSource();
  if (!source) return -1;
  const int64_t size = source->get_size(source);
  if (source->cancel) source->cancel(source);
  burn_source_free(source);
  return size;
}

// Fills the device combo with writable drives found by the scan, then with the extra addresses.
// addresses_ runs parallel to the combo's indexes. Signals are blocked while the combo is
// refilled, so SelectDevice runs once, explicitly, for the first entry.
void BurnerDialog::ListBurnDevices(const std::vector<std::string> &extra) {
  ReleaseCurrent(false);
  const QSignalBlocker block(comboBox1_);
  comboBox1_->clear();
  addresses_.clear();
  struct burn_drive_info *list = nullptr;
  unsigned int count = 0;
  // The scan runs on the library's own thread and fills list and count when it ends: it must be
  // asked again until it says so, or that thread writes into this frame after it has gone.
  int scanned = 0;
  while (engine_ && (scanned = burn_drive_scan(&list, &count)) == 0) {
    QEventLoop wait;
    QTimer::singleShot(10, &wait, &QEventLoop::quit);
    // A 10 ms local event loop keeps the dialog painting while the scan thread works.
    wait.exec();
  }
  // A scan that never ran, because engine_ is false, or that failed lists no drives; only the
  // extra addresses remain.
  if (scanned == 1) {
    for (unsigned int i = 0; i < count; ++i) {
      const burn_drive_info &info = list[i];
      // Drives that can write none of CD-R, CD-RW, DVD-R or DVD-RAM are left out.
      if (!(info.write_cdr || info.write_cdrw || info.write_dvdr || info.write_dvdram)) continue;
      char address[BURN_DRIVE_ADR_LEN] = {};
      if (burn_drive_get_adr(&list[i], address) <= 0) continue;
      addresses_.push_back(address);
      comboBox1_->addItem(LogIcon(kLogFolder), QString("%1 %2 (%3)").arg(info.vendor, info.product, address));
    }
    burn_drive_info_free(list);
  }
  for (const std::string &address : extra) {
    addresses_.push_back(address);
    comboBox1_->addItem(LogIcon(kLogFolder), QString::fromStdString(address));
  }
  if (addresses_.empty()) {
    CurrentUi().MessageBox("There is no compatible device!", "Information", MessageIcon::Information);
  } else {
    comboBox1_->setCurrentIndex(0);
    SelectDevice(0);
  }
  SetBurnerIdle(true);
}

// Grabs the selected drive once; while drive_ is set, later calls return at once. info_ owns the
// info record that drive_ points into, and both are cleared on failure.
bool BurnerDialog::GrabCurrent() {
  if (drive_) return true;
  const int index = comboBox1_->currentIndex();
  if (!engine_ || index < 0 || index >= static_cast<int>(addresses_.size())) return false;
  // Copied because the grab call takes a writable char pointer. The 1 asks the library to load the
  // tray.
  std::string address = addresses_[static_cast<size_t>(index)];
  if (burn_drive_scan_and_grab(&info_, address.data(), 1) != 1 || !info_) {
    info_ = nullptr;
    return false;
  }
  drive_ = info_->drive;
  return true;
}

// eject is passed to burn_drive_release as its eject flag. Both pointers are nulled, so a second
// call does nothing.
void BurnerDialog::ReleaseCurrent(bool eject) {
  if (!drive_) return;
  burn_drive_release(drive_, eject ? 1 : 0);
  burn_drive_info_free(info_);
  drive_ = nullptr;
  info_ = nullptr;
}

// Speeds are listed per drive, so the drive is released and the new one grabbed first. A failed
// grab leaves the speed combo empty.
void BurnerDialog::SelectDevice(int index) {
  ReleaseCurrent(false);
  comboBox2_->clear();
  if (index < 0 || !GrabCurrent()) return;
  struct burn_speed_descriptor *speeds = nullptr;
  if (burn_drive_get_speedlist(drive_, &speeds) == 1) {
    for (struct burn_speed_descriptor *s = speeds; s; s = s->next) {
      // The factor of the loaded profile's unit: CD 176.4 kB/s, DVD 1385 kB/s, BD 4496 kB/s.
      const double unit = s->profile_loaded >= 0x40 ? 4496.0 : s->profile_loaded >= 0x10 ? 1385.0 : 176.4;
      char text[32];
      // For example, a CD speed of 7056 kB/s shows as 7056 / 176.4 = "40.00x". The raw kB/s value
      // is kept as the item's data for Write.
      std::snprintf(text, sizeof text, "%.2fx", s->write_speed / unit);
      comboBox2_->addItem(text, s->write_speed);
    }
    burn_drive_free_speedlist(&speeds);
  }
  // A drive with no speed list gets one "MAX" item whose speed value is 0.
  if (comboBox2_->count() == 0) comboBox2_->addItem("MAX", 0);
  comboBox2_->setCurrentIndex(0);
}

// Drive buttons need a selected device as well as idleness. Abort is enabled only while busy.
// idle_ is what reject and Abort check.
void BurnerDialog::SetBurnerIdle(bool idle) {
  const bool device = comboBox1_->currentIndex() >= 0;
  for (const char *caption : {"Write", "Quick Erase", "Eject", "Close Tray"}) Button(caption)->setEnabled(idle && device);
  Button("Save ISO File...")->setEnabled(idle);
  Button("Close")->setEnabled(idle);
  comboBox1_->setEnabled(idle && comboBox1_->count() > 0);
  comboBox2_->setEnabled(idle && comboBox1_->count() > 0);
  Button("Abort")->setEnabled(!idle);
  idle_ = idle;
}

// Only a blank or appendable disc is accepted, and only if the image size (not -1) fits in the
// available space, for example 650 MB into a 700 MB disc.
bool BurnerDialog::CheckDiscSpace() {
  if (!GrabCurrent()) return false;
  const enum burn_disc_status status = burn_disc_get_status(drive_);
  if (status == BURN_DISC_BLANK || status == BURN_DISC_APPENDABLE) {
    const double free = static_cast<double>(burn_disc_available_space(drive_, nullptr));
    const double required = static_cast<double>(ImageSize());
    if (required >= 0 && required <= free) return true;
    CurrentUi().MessageBox("Free space on the loaded disc is " + FormatMegabytes(free) + ".\nThis data image requires " +
                               FormatMegabytes(required) + " of free space!",
                           "Information", MessageIcon::Information);
    return false;
  }
  CurrentUi().MessageBox("Please insert writable media before continuing!", "Information", MessageIcon::Information);
  return false;
}

// Polls the drive every 100 ms in a local event loop until it is idle, so Abort stays clickable.
// Percent is worked in 64 bits: a sector count in the tens of millions times 100 overflows 32
// bits. For example, sector 1500 of 3000 gives 50.
void BurnerDialog::WaitForDrive(bool erase) {
  int last = -1;
  for (;;) {
    struct burn_progress progress {};
    const enum burn_drive_status status = burn_drive_get_status(drive_, &progress);
    if (status == BURN_DRIVE_IDLE) break;
    const int percent = progress.sectors > 0 ? static_cast<int>(int64_t{progress.sector} * 100 / progress.sectors) : 0;
    int stage = 1;
    switch (status) {
      case BURN_DRIVE_SPAWNING: stage = 0; break;
      case BURN_DRIVE_WRITING_LEADIN:
      case BURN_DRIVE_WRITING_PREGAP: stage = 5; break;
      case BURN_DRIVE_WRITING_LEADOUT: stage = 6; break;
      case BURN_DRIVE_CLOSING_TRACK:
      case BURN_DRIVE_CLOSING_SESSION: stage = 4; break;
      default: break;
    }
    // An erase only moves the progress bar. A write logs each stage once when it changes, but
    // stage 1 goes through every poll so the bar keeps moving.
    if (erase) {
      progressBar1_->setValue(percent);
    } else if (stage != last || stage == 1) {
      HandleWriteStatus(stage, percent);
    }
    last = stage;
    QEventLoop wait;
    QTimer::singleShot(100, &wait, &QEventLoop::quit);
    wait.exec();
  }
}

// Builds a one-session, one-track MODE1 data disc fed from the image through a fifo, and blocks in
// WaitForDrive while it is written. The outcome is reported as status 9 (success, with eject), 10
// (aborted) or 11 (error).
void BurnerDialog::Write() {
  if (!CheckDiscSpace()) return;
  burn::burn_source *image = MakeImageSource();
  // libburn's fifo arguments: chunks of 2048 bytes, 1024 of them.
  burn::burn_source *fifo = image ? burn_fifo_source_new(image, 2048, 1024, 0) : nullptr;
  struct burn_disc *disc = burn_disc_create();
  struct burn_session *session = burn_session_create();
  struct burn_track *track = burn_track_create();
  burn_disc_add_session(disc, session, BURN_POS_END);
  burn_track_define_data(track, 0, 0, 1, BURN_MODE1);
  bool ready = fifo && burn_track_set_source(track, fifo) == BURN_SOURCE_OK;
  burn_session_add_track(session, track, BURN_POS_END);
  struct burn_write_opts *opts = burn_write_opts_new(drive_);
  // No power calibration, a single closed session and buffer-underrun protection.
  burn_write_opts_set_perform_opc(opts, 0);
  burn_write_opts_set_multi(opts, 0);
  burn_write_opts_set_underrun_proof(opts, 1);
  char reasons[BURN_REASONS_LEN] = {};
  // reasons receives the library's explanation when no write type suits the disc and drive; it is
  // logged below.
  ready = ready && burn_write_opts_auto_write_type(opts, disc, reasons, 0) != BURN_WRITE_NONE;
  if (ready) {
    burn_drive_set_speed(drive_, 0, comboBox2_->currentData().toInt());
    AddBurnLog("========== WRITE DATA TO CD/DVD ... ", kLogNone);
    aborted_ = false;
    writingDisc_ = true;
    SetBurnerIdle(false);
    HandleWriteStatus(0, 0);
    burn_disc_write(opts, disc);
    WaitForDrive(false);
    if (burn_drive_wrote_well(drive_)) {
      HandleWriteStatus(9, 100);
    } else if (aborted_) {
      HandleWriteStatus(10, 0);
    } else {
      ReportLibraryMessages(kBurnDeviceError);
      HandleWriteStatus(11, 0);
    }
  } else {
    if (*reasons) plat::DebugOutput(std::string("autorun: no write type for this disc: ") + reasons);
    CurrentUi().MessageBox("Disc write can not be started!", "Error", MessageIcon::Error);
  }
  // Every path, started or not, frees this function's own references to the options, track,
  // session, disc and sources.
  burn_write_opts_free(opts);
  burn_track_free(track);
  burn_session_free(session);
  burn_disc_free(disc);
  if (fifo) burn_source_free(fifo);
  if (image) burn_source_free(image);
}

// Writes the image to file + ".part~" and renames it over file only on full success; an abort or
// any error removes the partial file. writingDisc_ false makes status 9 report an ISO save rather
// than a disc write.
void BurnerDialog::SaveIso(const std::string &file) {
  AddBurnLog("========== SAVE IMAGE AS ISO FILE ... ", kLogNone);
  AddBurnLog("File name: " + file, kLogFile);
  burn::burn_source *source = MakeImageSource();
  const std::string part = file + ".part~";
  std::FILE *out = source ? std::fopen(part.c_str(), "wb") : nullptr;
  if (!out) {
    if (source) burn_source_free(source);
    CurrentUi().MessageBox("Error creating ISO File.", "Error", MessageIcon::Error);
    return;
  }
  writingDisc_ = false;
  aborted_ = false;
  SetBurnerIdle(false);
  HandleWriteStatus(0, 0);
  // Clamped to at least 1 so the percentage below never divides by zero.
  const int64_t size = std::max<int64_t>(source->get_size(source), 1);
  // The image source hands out whole 2048-byte blocks; a larger read at its end would lose the
  // last partial request.
  std::vector<unsigned char> block(2048);
  int64_t done = 0;
  int error = 0;
  for (int64_t blocks = 0;; ++blocks) {
    // Every 256 blocks (512 KiB) events are processed, so a click on Abort sets aborted_ before
    // the next read, and the progress bar is updated.
    if (blocks % 256 == 0) QApplication::processEvents();
    if (aborted_) break;
    const int n = source->read_xt ? source->read_xt(source, block.data(), static_cast<int>(block.size()))
                                  : source->read(source, block.data(), static_cast<int>(block.size()));
    if (n < 0) {
      error = EIO;
      break;
    }
    // A read of 0 bytes is the end of the image.
    if (n == 0) break;
    if (std::fwrite(block.data(), 1, static_cast<size_t>(n), out) != static_cast<size_t>(n)) {
      error = errno ? errno : EIO;
      break;
    }
    done += n;
    if (blocks % 256 == 0) HandleWriteStatus(1, static_cast<int>(done * 100 / size));
  }
  // A failed close still counts as an error, since buffered data may not have reached the file.
  if (std::fclose(out) != 0 && !error) error = errno ? errno : EIO;
  if (aborted_ && source->cancel) source->cancel(source);
  burn_source_free(source);
  std::error_code ec;
  if (!aborted_ && !error) {
    std::filesystem::rename(part, file, ec);
    if (ec) error = ec.value();
  }
  if (aborted_ || error) std::filesystem::remove(part, ec);
  if (aborted_) {
    HandleWriteStatus(10, 0);
  } else if (error) {
    HandleWriteError(kBurnOutputFileError, error, SystemErrorText(error), "", "");
    HandleWriteStatus(11, 0);
  } else {
    HandleWriteStatus(9, 100);
  }
}

// A disc write is cancelled in the drive; an ISO save sees aborted_ at its next event check.
void BurnerDialog::Abort() {
  aborted_ = true;
  if (drive_ && !idle_) burn_drive_cancel(drive_);
  AddBurnLog("Aborting write...", kLogStep);
}

// Quick-erases a rewritable disc (the 1 asks burn_disc_erase for a fast blank) and waits for it.
// Success is judged by the disc reading as blank afterwards.
void BurnerDialog::QuickErase() {
  if (!GrabCurrent()) return;
  const enum burn_disc_status status = burn_disc_get_status(drive_);
  if (status == BURN_DISC_EMPTY || status == BURN_DISC_UNREADY) {
    CurrentUi().MessageBox("No media loaded!", "Information", MessageIcon::Information);
    return;
  }
  if (!burn_disc_erasable(drive_)) {
    CurrentUi().MessageBox("The current media is not re-writable!", "Information", MessageIcon::Information);
    return;
  }
  AddBurnLog("========== ERASE DISC ... ", kLogNone);
  SetBurnerIdle(false);
  AddBurnLog("Erasing disc, please wait...", kLogStep);
  burn_disc_erase(drive_, 1);
  WaitForDrive(true);
  if (burn_disc_get_status(drive_) == BURN_DISC_BLANK) {
    AddBurnLog("Erase operation complete!", kLogSuccess);
    CurrentUi().MessageBox("Erase operation complete.", "Information", MessageIcon::Information);
  } else {
    int code = 0;
    std::string text = "erase failed";
    LastBurnMessage(code, text);
    // GrabCurrent succeeded, so addresses_ has an entry for the clamped index.
    const std::string message = Printf("Device Error: (%d) %s", code, text) + "\n(" + addresses_[static_cast<size_t>(
                                    std::max(comboBox1_->currentIndex(), 0))] + ") - " + text;
    AddBurnLog("Error erasing disc!", kLogError);
    CurrentUi().MessageBox(message, "Error", MessageIcon::Error);
  }
  SetBurnerIdle(true);
}

// The tray opens; a later GrabCurrent, from Close Tray or any drive command, loads it again.
void BurnerDialog::Eject() { ReleaseCurrent(true); }

void BurnerDialog::CloseTray() {
  // Grabbing a drive loads its tray.
  ReleaseCurrent(false);
  GrabCurrent();
}

// Status codes: 0 preparing, 1 to 3 progress only, 4 to 6 and 8 log a step, 9 success, 10
// cancelled, 11 error. 9 to 11 return the dialog to idle, and a successful disc write also ejects.
void BurnerDialog::HandleWriteStatus(int status, int progress) {
  switch (status) {
    case 0: AddBurnLog("Preparing image...", kLogStep); break;
    case 1:
    case 2:
    case 3: progressBar1_->setValue(progress); break;
    case 4: AddBurnLog("Closing track...", kLogStep); break;
    case 5: AddBurnLog("Writing lead-in...", kLogStep); break;
    case 6: AddBurnLog("Writing lead-out...", kLogStep); break;
    case 8: AddBurnLog("Updating volume...", kLogStep); break;
    case 9:
      progressBar1_->setValue(100);
      if (writingDisc_) {
        AddBurnLog("Write completed!", kLogSuccess);
        ReleaseCurrent(true);
        CurrentUi().MessageBox("Write complete!", "Information", MessageIcon::Information);
      } else {
        AddBurnLog("Save ISO image file completed!", kLogSuccess);
        CurrentUi().MessageBox("Save ISO image completed!", "Information", MessageIcon::Information);
      }
      SetBurnerIdle(true);
      break;
    case 10:
      AddBurnLog("Write cancelled!", kLogError);
      SetBurnerIdle(true);
      break;
    case 11:
      AddBurnLog("Write error!", kLogError);
      SetBurnerIdle(true);
      break;
    default: break;
  }
}

void BurnerDialog::HandleWriteError(int kind, int code, const std::string &text, const std::string &second,
                                    const std::string &third) {
  CurrentUi().MessageBox(FormatBurnError(kind, code, text, second, third), "Error", MessageIcon::Error);
}

// Reports the newest queued library failure with the selected drive's address; the same text fills
// both the first and third places of FormatBurnError.
void BurnerDialog::ReportLibraryMessages(int kind) {
  int code = 0;
  std::string text = "the drive reported no reason";
  LastBurnMessage(code, text);
  const int index = std::max(comboBox1_->currentIndex(), 0);
  const std::string address = index < static_cast<int>(addresses_.size()) ? addresses_[static_cast<size_t>(index)] : "";
  HandleWriteError(kind, code, text, address, text);
}

// Returns false only when the libraries cannot start. Otherwise the image tree is built before the
// devices are listed, and the modal dialog runs until closed.
bool BurnDisc(const std::string &folder, const std::string &label, QWidget *parent) {
  BurnerDialog dialog(folder, label, parent);
  if (!dialog.InitBurnEngine()) return false;
  dialog.BuildDiscLayout();
  dialog.ListBurnDevices();
  dialog.exec();
  return true;
}

}  // namespace autorun
