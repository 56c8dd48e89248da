#include "platform/ui/video_widget.h"

#include <QMetaObject>
#include <QPainter>
#include <QRegion>
#include <QResizeEvent>

#include <cstring>

namespace plat::ui {

namespace {

QRect ToQRect(const plat::Rect &r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

// Makes image width x height of Qt's 32-bit RGB (0xFFRRGGBB) unless it is so already. Opaque
// black when made: the conversions write blue, green and red only, so the fourth byte of every
// pixel keeps its 0xFF from then on.
void SizeImage(QImage &image, int width, int height) {
  if (image.width() == width && image.height() == height && image.format() == QImage::Format_RGB32) return;
  image = QImage(width, height, QImage::Format_RGB32);
  image.fill(Qt::black);
}

// The picture at its own size.
void StorePicture(const plat::Picture &picture, QImage &image) {
  SizeImage(image, picture.width, picture.height);
  const int bytes = plat::BytesPerPixel(picture.format);
  for (int y = 0; y < picture.height; ++y) {
    const uint8_t *in = picture.pixels + static_cast<ptrdiff_t>(y) * picture.pitch;
    uint8_t *out = image.scanLine(y);
    if (picture.format == plat::PixelFormat::kYuy2) {
      plat::ConvertYuy2(in, picture.pitch, picture.width, 1, out, static_cast<int>(image.bytesPerLine()),
                        plat::PixelFormat::kBgrx32);
      continue;
    }
    for (int x = 0; x < picture.width; ++x) std::memcpy(out + 4 * x, in + bytes * x, 3);
  }
}

}  // namespace

VideoWidget::VideoWidget(QWidget *parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  width_ = width();
  height_ = height();
  handle_ = plat::RegisterWindow(*this);
}

VideoWidget::~VideoWidget() { plat::UnregisterWindow(handle_); }

QImage VideoWidget::LastPicture() {
  std::lock_guard<std::mutex> hold(mutex_);
  ConvertPending();
  return image_.copy();
}

bool VideoWidget::IsVisible() { return visible_.load(); }

plat::Size VideoWidget::ClientSize() { return plat::Size{width_.load(), height_.load()}; }

plat::PresentResult VideoWidget::Present(const plat::Picture &picture, const plat::Rect &source,
                                         const plat::Rect &target) {
  if (!picture.pixels || picture.width <= 0 || picture.height <= 0) return plat::PresentResult::kDone;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    const QRect from = ToQRect(source).intersected(QRect(0, 0, picture.width, picture.height));
    target_ = ToQRect(target);
    if (painted_) {
      // The view keeps up: convert here, while the picture is still in this thread's cache.
      pendingNew_ = false;
      Convert(picture, from);
      painted_ = false;
    } else {
      // The view has not painted the last picture yet: this one replaces it, and only the one the
      // view paints is converted. Only the picture's rows are kept: the pitch may carry padding.
      const int rowBytes = picture.width * plat::BytesPerPixel(picture.format);
      pending_.resize(static_cast<size_t>(rowBytes) * static_cast<size_t>(picture.height));
      for (int y = 0; y < picture.height; ++y)
        std::memcpy(pending_.data() + static_cast<size_t>(y) * static_cast<size_t>(rowBytes),
                    picture.pixels + static_cast<ptrdiff_t>(y) * picture.pitch, static_cast<size_t>(rowBytes));
      pendingPicture_ = plat::Picture{pending_.data(), picture.format, picture.width, picture.height, rowBytes};
      pendingSource_ = from;
      pendingNew_ = true;
    }
  }
  // One repaint request at a time; it is dropped with the widget if that goes first.
  if (!repaintQueued_.exchange(true))
    QMetaObject::invokeMethod(this, [this] {
      repaintQueued_ = false;
      update();
    }, Qt::QueuedConnection);
  return plat::PresentResult::kDone;
}

void VideoWidget::ConvertPending() {
  if (!pendingNew_) return;
  pendingNew_ = false;
  Convert(pendingPicture_, pendingSource_);
}

void VideoWidget::Convert(const plat::Picture &picture, const QRect &from) {
  ++converted_;
  if (atViewSize_ && !from.isEmpty() && !target_.isEmpty() && target_.width() <= from.width() &&
      target_.height() <= from.height()) {
    SizeImage(image_, target_.width(), target_.height());
    plat::ScaleToBgrx32(picture, plat::Rect{from.left(), from.top(), from.right() + 1, from.bottom() + 1},
                        image_.bits(), static_cast<int>(image_.bytesPerLine()), image_.width(), image_.height());
    source_ = image_.rect();
  } else {
    StorePicture(picture, image_);
    source_ = from;
  }
}

void VideoWidget::paintEvent(QPaintEvent *event) {
  QPainter painter(this);
  {
    std::lock_guard<std::mutex> hold(mutex_);
    ConvertPending();
    painted_ = true;
    if (image_.isNull() || source_.isEmpty() || target_.isEmpty()) {
      painter.fillRect(rect(), Qt::black);
    } else {
      // Black only where the picture does not cover: a view is painted 25 times a second.
      for (const QRect &part : QRegion(rect()).subtracted(QRegion(target_))) painter.fillRect(part, Qt::black);
      if (source_.size() == target_.size()) {
        painter.drawImage(target_.topLeft(), image_, source_);
      } else {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(target_), image_, QRectF(source_));
      }
    }
  }
  PaintOver(painter, event->region());
}

void VideoWidget::PaintOver(QPainter &, const QRegion &) {}

void VideoWidget::showEvent(QShowEvent *event) {
  visible_ = true;
  QWidget::showEvent(event);
}

void VideoWidget::hideEvent(QHideEvent *event) {
  visible_ = false;
  QWidget::hideEvent(event);
}

void VideoWidget::resizeEvent(QResizeEvent *event) {
  width_ = event->size().width();
  height_ = event->size().height();
  QWidget::resizeEvent(event);
}

}  // namespace plat::ui
