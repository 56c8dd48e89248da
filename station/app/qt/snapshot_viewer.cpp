#include "snapshot_viewer.h"

#include <QFile>
#include <QFileDialog>
#include <QPainter>
#include <QPointer>

#include "platform/controls/bitmap_button.h"
#include "platform/controls/captions.h"
#include "station/core/station_helpers.h"
#include "platform/ui/resources.h"

namespace station::app {

namespace {

// The caption's height when its bitmap cannot be loaded.
constexpr int kFallbackCaptionHeight = 30;
constexpr int kButtonWidth = 22, kButtonHeight = 20;

// The picture area: the snapshot stretched into it, pixel for pixel without smoothing. Presses go
// through to the window, which drags.
class SnapshotPicture final : public QWidget {
 public:
  SnapshotPicture(QWidget *parent, const std::unique_ptr<SnapshotImage> &image) : QWidget(parent), image_(image) {
    plat::ui::SetControlId(this, kSnapshotPictureId);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    if (!image_ || !image_->Pixels()) return;
    const SnapshotImage &image = *image_;
    // The rows are stored bottom row first: drawn upside down into a flipped painter, without a copy.
    const QImage rows(image.Pixels(), image.Width(), image.Height(), image.Width() * 3, QImage::Format_BGR888);
    QPainter p(this);
    p.translate(0, height());
    p.scale(1, -1);
    p.drawImage(rect(), rows);
  }

 private:
  const std::unique_ptr<SnapshotImage> &image_;
};

}  // namespace

QString CDlgShowImage::AskBmpFileName(QWidget *owner) {
  // On the heap and watched: the owner may be destroyed while the dialog runs (the station ends).
  QPointer<QFileDialog> dialog = new QFileDialog(owner);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setDefaultSuffix(QStringLiteral("bmp"));
  dialog->setNameFilter(QStringLiteral("BMPFile (*.bmp)"));
  const bool chosen = dialog->exec() == QDialog::Accepted;
  if (!dialog) return {};
  const QString name = chosen ? dialog->selectedFiles().value(0) : QString();
  delete dialog;
  return name;
}

CDlgShowImage::CDlgShowImage(QWidget *owner, EndHook onEnd)
    : DraggedWindow(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      port_(new plat::ui::MessagePort(this, [this](const plat::ui::Message &m) { return OnMessage(m); })),
      onEnd_(std::move(onEnd)),
      m_capTitle(new vexo::controls::CStaticCaption(this, kSnapshotCaptionId)),
      m_btnSave(new vexo::controls::CJButton(this, kSnapshotSaveId)),
      m_btnClose(new vexo::controls::CJButton(this, kSnapshotCloseId)),
      m_stcPicture(new SnapshotPicture(this, image_)) {
  setAttribute(Qt::WA_DeleteOnClose, false);
  m_capTitle->SetBackgroundBitmap(kSnapshotCaptionBitmap);
  m_capTitle->SetText(QString());
  // The buttons lie over the caption rather than inside it: the caption lets the mouse through
  // (a press on it drags the window), and with it everything inside it.
  m_btnClose->SetBitmaps(333, 335, 334, 336);
  m_btnClose->setText(QStringLiteral("x"));
  m_btnSave->SetBitmaps(329, 331, 330, 332);
  m_btnSave->setText(QStringLiteral("Save"));
  m_btnSave->raise();
  m_btnClose->raise();
  resize(kSnapshotViewerWidth, kSnapshotViewerHeight);
}

CDlgShowImage::~CDlgShowImage() = default;

void CDlgShowImage::SetImage(std::unique_ptr<SnapshotImage> image) {
  image_ = std::move(image);
  m_stcPicture->update();
}

void CDlgShowImage::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  const int w = width(), h = height();
  const QPixmap background = plat::ui::LoadBitmap(kSnapshotCaptionBitmap);
  const int captionHeight = background.isNull() ? kFallbackCaptionHeight : background.height();
  m_capTitle->setGeometry(1, 1, w - 2, captionHeight);
  // Where they would lie as children of the caption at (w - 50, 5) and (w - 25, 5).
  const QPoint caption = m_capTitle->pos();
  m_btnSave->setGeometry(caption.x() + w - 50, caption.y() + 5, kButtonWidth, kButtonHeight);
  m_btnClose->setGeometry(caption.x() + w - 25, caption.y() + 5, kButtonWidth, kButtonHeight);
  m_stcPicture->setGeometry(QRect(QPoint(1, captionHeight), QPoint(w - 2, h - 2)));
}

void CDlgShowImage::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setPen(QColor::fromRgb(kSnapshotFrameColour));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

intptr_t CDlgShowImage::OnMessage(const plat::ui::Message &m) {
  if (m.msg != plat::ui::WM_COMMAND || plat::ui::HighWord(m.wParam) != plat::ui::BN_CLICKED) return 0;
  switch (plat::ui::LowWord(m.wParam)) {
    case kSnapshotSaveId: OnSave(); return 0;
    case kSnapshotCloseId: EndDialog(); return 0;
    default: return 0;
  }
}

void CDlgShowImage::OnSave() {
  QPointer<CDlgShowImage> self(this);
  const QString name = ask_ ? ask_(this) : QString();
  if (!self || ended_) return;  // ended or destroyed while the question was open
  if (image_ && !name.isEmpty()) {
    const std::string path = QFile::encodeName(name).toStdString();
    if (!image_->SaveAs(path)) LogDebug("snapshot: %s not written \n", path.c_str());
  }
  EndDialog();
}

void CDlgShowImage::EndDialog() {
  if (ended_) return;
  ended_ = true;
  hide();
  if (image_) image_->Free();
  m_stcPicture->update();
  if (onEnd_) onEnd_(*this);
}

}  // namespace station::app
