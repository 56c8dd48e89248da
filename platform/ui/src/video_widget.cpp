#include "platform/ui/video_widget.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QResizeEvent>
#include <QTimer>

#include <algorithm>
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

// The views with a new picture are repainted together, on the user-interface thread, on a tick of
// at most kPeriodMs while pictures come: one wake of that thread per tick for every view, not one
// per presented picture (16 views at 25 pictures a second woke it 400 times a second, and each
// wake cost the presenting thread a write and the user-interface thread a poll and a switch). The
// first picture after a pause is repainted at once; the tick stops after kIdleTicks ticks without
// a picture. A tick of 20 ms repaints every picture of a 25 or 30 a second source.
class RepaintTicker : public QObject {
 public:
  // The ticker of the application, made on the user-interface thread with its first view; the
  // application deletes it after the views (a later application makes its own).
  static RepaintTicker &Of() {
    static QPointer<RepaintTicker> ticker;
    if (!ticker) ticker = new RepaintTicker(QCoreApplication::instance());
    return *ticker;
  }

  // Any thread: the view has a new picture to paint.
  void Request(VideoWidget *view) {
    bool arm = false;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      if (std::find(dirty_.begin(), dirty_.end(), view) != dirty_.end()) return;
      dirty_.push_back(view);
      if (!armed_) arm = armed_ = true;
    }
    if (arm)
      QMetaObject::invokeMethod(this, [this] {
        idleTicks_ = 0;
        Tick();
        timer_.start();
      }, Qt::QueuedConnection);
  }

  // User-interface thread, from the view's destructor: it is not repainted any more.
  void Forget(VideoWidget *view) {
    std::lock_guard<std::mutex> hold(mutex_);
    dirty_.erase(std::remove(dirty_.begin(), dirty_.end(), view), dirty_.end());
  }

 private:
  static constexpr int kPeriodMs = 20;
  static constexpr int kIdleTicks = 5;

  explicit RepaintTicker(QObject *parent) : QObject(parent) {
    timer_.setInterval(kPeriodMs);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
  }

  void Tick() {
    std::vector<VideoWidget *> now;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      now.swap(dirty_);
      if (now.empty() && ++idleTicks_ >= kIdleTicks) {
        armed_ = false;
        timer_.stop();
        return;
      }
    }
    if (!now.empty()) idleTicks_ = 0;
    for (VideoWidget *view : now) view->update();
  }

  std::mutex mutex_;
  std::vector<VideoWidget *> dirty_;
  bool armed_ = false;
  int idleTicks_ = 0;  // user-interface thread
  QTimer timer_;
};

VideoWidget::VideoWidget(QWidget *parent) : QWidget(parent), ticker_(&RepaintTicker::Of()) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  width_ = width();
  height_ = height();
  handle_ = plat::RegisterWindow(*this);
}

VideoWidget::~VideoWidget() {
  plat::UnregisterWindow(handle_);
  ticker_->Forget(this);
}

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
  ticker_->Request(this);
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
