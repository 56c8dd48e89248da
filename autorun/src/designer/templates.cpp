// Object and page template files, their previews and the "Page Templates" dialog.
#include "autorun/designer/templates.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <iomanip>
#include <sstream>

#include "autorun/designer/main_window.h"
#include "autorun/folder_package.h"
#include "autorun/globals.h"
#include "autorun/messages.h"
#include "autorun/page.h"
#include "autorun/panel_control.h"
#include "autorun/stream.h"
#include "autorun/ui/page_window.h"

namespace autorun {
namespace {

enum TemplateErrors {
  kErrSaveObjectTemplate = 106,
  kErrLoadObjectTemplate = 107,
  kErrLoadObjectPreview = 108,
  kErrSavePageTemplate = 109,
  kErrLoadPageTemplate = 110,
  kErrLoadPagePreview = 111,
};

// Encodes the image as a BMP in memory after converting it to RGB32. If the image is null, the
// save fails and the result is empty. The preview offset then equals the file size, which
// LoadPreview rejects.
QByteArray BmpBytes(const QImage &image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.convertToFormat(QImage::Format_RGB32).save(&buffer, "BMP");
  return bytes;
}

// Writes magic, a zero preview offset, the body, the preview, then the real offset.
bool SaveTemplate(const std::string &file, uint32_t magic, const QImage &preview, int errorNumber,
                  const std::function<bool(Stream &)> &writeBody) {
  // Creating the FileStream can itself throw, so the catch below covers failing to open the file
  // as well as failing to write it.
  try {
    FileStream out(file, FileStream::Mode::Create);
    // The first 8 bytes are the header: the magic, then a zero placeholder for the preview offset.
    // The body always starts at byte 8.
    out.WriteU32(magic);
    out.WriteU32(0);
    // On a body failure the partly written file keeps a zero offset, and LoadPreview rejects it
    // because the offset is below 8. No message is shown here; any message comes from the writer.
    if (!writeBody(out)) return false;
    // The preview begins right after the body. For example, a 1200-byte body gives an offset of
    // 1208.
    const uint32_t offset = static_cast<uint32_t>(out.Position());
    const QByteArray bmp = BmpBytes(preview);
    out.Write(bmp.constData(), static_cast<size_t>(bmp.size()));
    // Both header words are written again in their original order, so the real offset lands at
    // byte 4, over the placeholder.
    out.Seek(0);
    out.WriteU32(magic);
    out.WriteU32(offset);
    out.Flush();
    return true;
  } catch (const StreamError &error) {
    // Records the stream error's code with SetLastSystemError, then reports the path with this
    // operation's own error number.
    SetLastSystemError(error.code());
    ShowPathError(errorNumber, file);
    return false;
  }
}

// Opens a template and checks its magic; false with "File format error." for another one.
bool OpenTemplate(FileStream &in, uint32_t magic) {
  // The size test comes first, so a file shorter than the header is rejected without reading from
  // it.
  if (in.Size() < 8 || in.ReadU32() != magic) {
    CurrentUi().MessageBox("File format error.", "Error", MessageIcon::Error);
    return false;
  }
  // Read only to move the stream to byte 8, where the body starts for the caller's reader.
  in.ReadU32();  // the preview's offset
  return true;
}

// Reads only the header and the trailing bitmap, skipping the body. A wrong magic, a bad offset or
// an undecodable bitmap return false quietly. Only a thrown stream error shows a message, so a
// listing can skip unusable files without messages.
bool LoadPreview(const std::string &file, uint32_t magic, QImage *preview, int errorNumber) {
  if (!preview) return false;
  try {
    FileStream in(file, FileStream::Mode::Read);
    if (in.Size() < 8 || in.ReadU32() != magic) return false;
    const uint32_t offset = in.ReadU32();
    // The offset must lie past the header and inside the file. For a 5000-byte file with offset
    // 4000, the 1000 bytes from 4000 to the end are read as the BMP.
    if (offset < 8 || offset >= in.Size()) return false;
    in.Seek(offset);
    std::vector<uint8_t> bytes(static_cast<size_t>(in.Size() - offset));
    in.Read(bytes.data(), bytes.size());
    QImage image;
    // On a decode failure *preview is left unchanged.
    if (!image.loadFromData(bytes.data(), static_cast<int>(bytes.size()), "BMP")) return false;
    *preview = image;
    return true;
  } catch (const StreamError &error) {
    SetLastSystemError(error.code());
    ShowPathError(errorNumber, file);
    return false;
  }
}

}  // namespace

// Both folders sit under the application folder. Each entry of the page folder is used as a group,
// with its own tab in the page template dialog.
std::string ObjectTemplatesDir() { return JoinPath(Globals().appDir, "Templates/Objects"); }
std::string PageTemplatesDir() { return JoinPath(Globals().appDir, "Templates/Pages"); }

bool SaveObjectTemplate(const std::string &file, AuObject &object, const QImage *preview) {
  // A preview is required. The body is whatever WriteAuObject writes for the object.
  if (!preview) return false;
  return SaveTemplate(file, kObjectTemplateMagic, *preview, kErrSaveObjectTemplate,
                      [&](Stream &out) { return WriteAuObject(&out, object); });
}

bool SavePageTemplate(const std::string &file, PageWindow *window, const QImage *preview) {
  // The body is the window's page as SavePageToStream writes it. Both the preview and the window
  // must be non-null.
  if (!preview || !window) return false;
  return SaveTemplate(file, kPageTemplateMagic, *preview, kErrSavePageTemplate,
                      [&](Stream &out) { return SavePageToStream(window->page(), &out); });
}

bool LoadObjectTemplate(const std::string &file, AuObject &object, ObjectControl *parent, PageForm *page) {
  // Reads one object, under parent, for the given page, from just after the header. A null page
  // returns false before the file is opened.
  if (!page) return false;
  try {
    FileStream in(file, FileStream::Mode::Read);
    if (!OpenTemplate(in, kObjectTemplateMagic)) return false;
    return ReadAuObject(&in, object, parent, false, page);
  } catch (const StreamError &error) {
    SetLastSystemError(error.code());
    ShowPathError(kErrLoadObjectTemplate, file);
    return false;
  }
}

bool LoadPageTemplate(const std::string &file, PageWindow *window) {
  // Replaces the window's page with the template's page but keeps the caption and title the window
  // had. The caption is captured before the load for that reason.
  if (!window) return false;
  const std::string caption = window->page().caption;
  try {
    FileStream in(file, FileStream::Mode::Read);
    if (!OpenTemplate(in, kPageTemplateMagic)) return false;
    if (!window->LoadPageStream(&in)) return false;
  } catch (const StreamError &error) {
    SetLastSystemError(error.code());
    ShowPathError(kErrLoadPageTemplate, file);
    return false;
  }
  // Reached only after a successful load. Both the page record and the window title get back the
  // earlier caption.
  window->page().caption = caption;
  window->setWindowTitle(QString::fromStdString(caption));
  return true;
}

bool LoadObjectTemplatePreview(const std::string &file, QImage *preview) {
  return LoadPreview(file, kObjectTemplateMagic, preview, kErrLoadObjectPreview);
}

bool LoadPageTemplatePreview(const std::string &file, QImage *preview) {
  return LoadPreview(file, kPageTemplateMagic, preview, kErrLoadPagePreview);
}

// Scales the picture down to fit the box, keeping its aspect ratio, and never enlarges it. Zero
// sizes count as 1. Example: box 100x80 and picture 400x200 is wider and taller, so fitting the
// height gives 160x80. 160 > 100, so the width is fitted instead: 100x50. A 60x160 picture in the
// same box is only taller: 30x80. A 50x30 picture stays 50x30.
QSize FitPreviewSize(QSize box, QSize picture) {
  const double bw = std::max(box.width(), 1), bh = std::max(box.height(), 1);
  const double iw = std::max(picture.width(), 1), ih = std::max(picture.height(), 1);
  double w = iw, h = ih;
  const bool wider = iw > bw, taller = ih > bh;
  if (wider && taller) {
    w = bh / ih * iw;
    h = bh;
    if (w > bw) {
      w = bw;
      h = bw / iw * ih;
    }
  } else if (taller) {
    w = bh / ih * iw;
    h = bh;
  } else if (wider) {
    w = bw;
    h = bw / iw * ih;
  }
  // Truncates toward zero, so a result can be one pixel smaller than the exact ratio.
  return QSize(static_cast<int>(w), static_cast<int>(h));
}

// Produces a white width by height image with a one-pixel frame. The picture is fitted inside a
// box margin pixels smaller and centred on it. Example: 200x150 with margin 5 fits the picture
// into 195x145; a 97x72 fit is drawn at (51, 39). A null picture leaves only the frame.
QImage MakePreview(const QImage &picture, int width, int height, int margin, QColor frameColor) {
  QImage preview(width, height, QImage::Format_RGB32);
  preview.fill(Qt::white);
  QPainter painter(&preview);
  painter.setPen(frameColor);
  painter.setBrush(Qt::white);
  // The frame ends at width-1 and height-1, so its right and bottom lines fall on the last pixel
  // column and row.
  painter.drawRect(0, 0, width - 1, height - 1);
  const QSize size = FitPreviewSize(QSize(std::max(width - margin, 1), std::max(height - margin, 1)), picture.size());
  const QRect target((width - size.width()) / 2, (height - size.height()) / 2, size.width(), size.height());
  if (!picture.isNull()) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, picture);
  }
  return preview;
}

// Counts up from 1 until prefix plus a zero-padded number names nothing in the folder. With 001
// and 002 present and an empty prefix, the result is "003". setw only sets a minimum width, so
// 1000 comes out as "1000".
std::string NextNumberedName(const std::string &folder, const std::string &prefix) {
  for (int n = 1;; ++n) {
    std::ostringstream name;
    name << prefix << std::setw(3) << std::setfill('0') << n;
    if (!std::filesystem::exists(JoinPath(folder, name.str()))) return name.str();
  }
}

std::vector<std::string> TemplateGroups(const std::string &folder) {
  std::vector<std::string> groups;
  // Both ListFolder flags are set here. FillPageTemplateList calls it with the first flag cleared
  // to get a group's files.
  ListFolder(folder, true, true, groups);
  return groups;
}

PageTemplateDialog::PageTemplateDialog(DesignerMainWindow &main, bool manageMode, int initialGroup)
    : QDialog(&main), main_(main), manage_(manageMode) {
  setWindowTitle("Page Templates");
  auto *layout = new QVBoxLayout(this);
  tabs_ = new QTabWidget;
  list_ = new QListWidget;
  list_->setViewMode(QListView::IconMode);
  list_->setIconSize(QSize(kPagePreviewWidth, kPagePreviewHeight));
  list_->setMovement(QListView::Static);
  list_->setResizeMode(QListView::Adjust);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  for (const std::string &group : TemplateGroups(PageTemplatesDir())) tabs_->addTab(new QWidget, QString::fromStdString(group));
  layout->addWidget(tabs_);
  layout->addWidget(list_, 1);
  auto *buttons = new QHBoxLayout;
  add_ = new QPushButton("&Add");
  preview_ = new QPushButton("&Preview");
  ok_ = new QPushButton("&OK");
  cancel_ = new QPushButton("&Cancel");
  buttons->addWidget(add_);
  buttons->addWidget(preview_);
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  layout->addLayout(buttons);
  ok_->setDefault(true);
  if (manage_) {
    cancel_->hide();
    ok_->setText("&Close");
  } else {
    add_->hide();
  }
  QTreeWidgetItem *node = main_.Tree()->currentItem();
  // Add is enabled only when the main window's tree has a current item that has a parent item.
  add_->setEnabled(node && node->parent());
  preview_->setEnabled(false);
  if (!manage_) ok_->setEnabled(false);
  // Switching tabs reloads the shared list from that group's folder.
  QObject::connect(tabs_, &QTabWidget::currentChanged, this, [this] { FillPageTemplateList(); });
  QObject::connect(list_, &QListWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });
  QObject::connect(list_, &QListWidget::itemDoubleClicked, this, [this] {
    // A double click accepts only in choose mode; in manage mode it does nothing.
    if (!manage_) Ok();
  });
  QObject::connect(ok_, &QPushButton::clicked, this, [this] { Ok(); });
  QObject::connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  QObject::connect(preview_, &QPushButton::clicked, this, [this] { PreviewTemplate(); });
  QObject::connect(add_, &QPushButton::clicked, this, [this] { AddCurrentPage(); });
  // setCurrentIndex emits currentChanged only when the index changes. The explicit fill therefore
  // covers group 0, and for other groups the list is filled twice. An out-of-range group, such as
  // -1, leaves the list empty until a tab is clicked.
  if (initialGroup >= 0 && initialGroup < tabs_->count()) {
    tabs_->setCurrentIndex(initialGroup);
    FillPageTemplateList();
  }
  resize(640, 480);
}

void PageTemplateDialog::FillPageTemplateList() {
  list_->clear();
  if (tabs_->count() == 0) return;
  // The group folder is the templates folder joined with the current tab's text.
  const std::string folder = JoinPath(PageTemplatesDir(), tabs_->tabText(tabs_->currentIndex()).toStdString());
  std::vector<std::string> files;
  // The first flag is cleared here, where TemplateGroups sets it for the group folders.
  ListFolder(folder, false, true, files);
  for (const std::string &name : files) {
    QImage preview;
    // Files whose preview cannot be read (wrong magic, bad offset, bad bitmap) are left out of the
    // list.
    if (!LoadPageTemplatePreview(JoinPath(folder, name), &preview)) continue;
    // The item's text is the bare file name. Chosen and PreviewTemplate join it back onto the
    // group folder.
    list_->addItem(new QListWidgetItem(QIcon(QPixmap::fromImage(preview)), QString::fromStdString(name)));
  }
  // Clearing drops the selection, so the buttons are brought back in line with the refilled list.
  SelectionChanged();
}

void PageTemplateDialog::SelectionChanged() {
  const bool selected = !list_->selectedItems().isEmpty();
  preview_->setEnabled(selected);
  if (!manage_) ok_->setEnabled(selected);
}

std::string PageTemplateDialog::Chosen() const {
  // Empty unless OK accepted the dialog in choose mode with an item selected. Cancel, closing the
  // window and manage mode all give an empty path.
  if (!accepted_ || manage_ || list_->selectedItems().isEmpty() || tabs_->count() == 0) return {};
  return JoinPath(JoinPath(PageTemplatesDir(), tabs_->tabText(tabs_->currentIndex()).toStdString()),
                  list_->selectedItems().front()->text().toStdString());
}

void PageTemplateDialog::Ok() {
  // accepted_ is what lets Chosen tell OK apart from Cancel or closing the window.
  if (manage_ || !list_->selectedItems().isEmpty()) {
    accepted_ = true;
    accept();
  }
}

void PageTemplateDialog::PreviewTemplate() {
  if (list_->selectedItems().isEmpty()) return;
  const std::string file = JoinPath(JoinPath(PageTemplatesDir(), tabs_->tabText(tabs_->currentIndex()).toStdString()),
                                    list_->selectedItems().front()->text().toStdString());
  // The preview window is owned here and destroyed when the function returns, after its modal run.
  auto window = std::make_unique<PageWindow>();
  // previewMode stays set for the load and the modal display. It is cleared at the end even when
  // the load fails.
  Globals().previewMode = true;
  window->isPreview = true;
  if (LoadPageTemplate(file, window.get())) {
    window->page().caption = "Page Template";
    window->setWindowTitle("Page Template");
    window->ShowModal();
  }
  Globals().previewMode = false;
}

void PageTemplateDialog::AddCurrentPage() {
  // Requires a Yes answer. Anything else leaves the folder and the list as they are.
  if (CurrentUi().Ask("Add current page as a template, continue?", "Confirm", false, MessageIcon::Question) !=
      Answer::Yes)
    return;
  // Without any group the page goes into a first group of its own, so that it can be added at all.
  if (tabs_->count() == 0) {
    std::error_code ec;
    std::filesystem::create_directories(JoinPath(PageTemplatesDir(), "General"), ec);
    tabs_->addTab(new QWidget, "General");
  }
  PageWindow &live = main_.LivePage();
  QImage picture;
  // Grid display is switched off while the page is grabbed, so the preview shows no grid. The
  // previous setting is restored afterwards, with a repaint each time.
  if (QWidget *root = live.RootView()) {
    // The grid flag is reachable only when the page's root control is a PanelControl; otherwise
    // the grab happens as is.
    auto *panel = dynamic_cast<PanelControl *>(live.page().rootObject.control.get());
    const bool grid = panel && panel->back.showGrid;
    if (panel) panel->back.showGrid = false;
    root->update();
    picture = root->grab().toImage();
    if (panel) panel->back.showGrid = grid;
    root->update();
  }
  // A margin of 5 and a light grey frame; an empty picture gives a frame only.
  const QImage preview = MakePreview(picture, kPagePreviewWidth, kPagePreviewHeight, 5, QColor(230, 230, 230));
  const std::string folder = JoinPath(PageTemplatesDir(), tabs_->tabText(tabs_->currentIndex()).toStdString());
  // The empty prefix names page templates "001", "002" and so on, within the current group.
  SavePageTemplate(JoinPath(folder, NextNumberedName(folder, "")), &live, &preview);
  // The list is reloaded from disk, so the new file shows up when its preview can be read.
  FillPageTemplateList();
}

std::string ShowPageTemplates(DesignerMainWindow &main, bool manageMode, int initialGroup) {
  // Runs modally and returns Chosen: the chosen file's path, or empty.
  PageTemplateDialog dialog(main, manageMode, initialGroup);
  dialog.exec();
  return dialog.Chosen();
}

}  // namespace autorun
