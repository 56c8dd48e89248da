/*
 * Builds the Qt views for the media player and slide show controls. Each view puts a picture area
 * over a fixed-height control bar and wires the bar's buttons to the control. It sets the
 * control's onChanged to its own Sync, which copies the control's state back into the widgets. A
 * MessageTimer with a 10 ms interval keeps calling the control's Poll while the view lives, and
 * the destructors clear the callbacks so the control cannot call into a destroyed view. The slide
 * show keeps the previous and the new picture laid out at the area's size and asks TransitionFrame
 * for the frame to paint. BuildMediaView chooses the view from the control's dynamic type.
 */
#include "autorun/ui/media_views.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <set>

#include "autorun/ui/media_playback.h"
#include "autorun/ui/message_timer.h"
#include "autorun/ui/object_views.h"
#include "platform/debug_output.h"

namespace autorun {
namespace {

// An area that paints one picture at its top left, on black.
class PictureArea : public QWidget {
 public:
  using QWidget::QWidget;
  // Drawn unscaled at 0,0, so callers must size it to the area first: the player scales each frame
  // to the display, and the slide show lays slides out at the area's size.
  QImage picture;
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    // The fill uses the Window palette colour, which SetBlack sets for the player and Sync sets to
    // the slide background colour for the slide area.
    p.fillRect(rect(), palette().color(QPalette::Window));
    if (!picture.isNull()) p.drawImage(0, 0, picture);
  }
};

// The bar has no layout; its children are placed by absolute geometry, so its fixed height must
// fit their 1 px top plus their heights.
QWidget *MakeControlBar(QWidget *parent, int height) {
  auto *bar = new QWidget(parent);
  bar->setAutoFillBackground(true);
  QPalette pal = bar->palette();
  pal.setColor(QPalette::Window, ToQColor(kClBtnFace));
  bar->setPalette(pal);
  bar->setFixedHeight(height);
  return bar;
}

// Without autoFillBackground the palette's Window colour would not be painted behind the widget.
void SetBlack(QWidget *w) {
  w->setAutoFillBackground(true);
  QPalette pal = w->palette();
  pal.setColor(QPalette::Window, Qt::black);
  w->setPalette(pal);
}

class MediaPlayerView : public QFrame {
 public:
  MediaPlayerView(MediaPlayerControl &control, QWidget *parent) : QFrame(parent), control_(control) {
    setObjectName("autorun_media_player");
    SetBlack(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    display_ = new PictureArea(this);
    display_->setObjectName("autorun_media_display");
    SetBlack(display_);
    layout->addWidget(display_, 1);
    bar_ = MakeControlBar(this, 22);
    layout->addWidget(bar_);
    // The loop index is both the value passed to ButtonClick and the index into buttonEnabled in
    // Sync, so this order must match the control's.
    const char *names[] = {"Play", "Pause", "Stop"};
    for (int i = 0; i < 3; ++i) {
      buttons_[i] = new QToolButton(bar_);
      buttons_[i]->setText(names[i]);
      buttons_[i]->setObjectName(QString("autorun_media_") + names[i]);
      // Three 28 px buttons span x 0 to 84, which is why resizeEvent starts the slider at 86.
      buttons_[i]->setGeometry(i * 28, 1, 28, 20);
      buttons_[i]->setFocusPolicy(Qt::NoFocus);
      connect(buttons_[i], &QToolButton::clicked, this, [this, i] { control_.ButtonClick(i); });
    }
    position_ = new QSlider(Qt::Horizontal, bar_);
    position_->setObjectName("autorun_media_position");
    position_->setFocusPolicy(Qt::NoFocus);
    position_->setTickPosition(QSlider::NoTicks);
    // Seeks only when the drag is released, with the slider's value at that moment.
    connect(position_, &QSlider::sliderReleased, this, [this] { control_.UserSeek(position_->value()); });
    // The lambda holds this, so the destructor must reset onChanged before the view is freed.
    control_.onChanged = [this] { Sync(); };
    // Only a GstMediaBackend delivers frames here; with any other backend the display stays black.
    if (auto *gst = dynamic_cast<GstMediaBackend *>(control_.backend())) {
      gst->onFrame = [this, gst] {
        // QImage::scaled with a size ignores the aspect ratio by default, so the frame is
        // stretched to fill the display.
        display_->picture = gst->LatestFrame().scaled(display_->size());
        display_->update();
      };
    }
    timer_.SetOnTimer([this] { control_.Poll(); });
    timer_.SetEnabled(true);
    // First sync, so the widgets show the control's state before any change is reported.
    Sync();
  }
  ~MediaPlayerView() override {
    control_.onChanged = nullptr;
    if (auto *gst = dynamic_cast<GstMediaBackend *>(control_.backend())) gst->onFrame = nullptr;
  }

  void resizeEvent(QResizeEvent *event) override {
    QFrame::resizeEvent(event);
    // The slider runs from x 86 to 1 px short of the bar's end, at least 1 px wide: a 300 px bar
    // gives a 213 px slider.
    position_->setGeometry(86, 1, std::max(1, bar_->width() - 86 - 1), 20);
  }

 private:
  void Sync() {
    setFrameShape(control_.border ? QFrame::Box : QFrame::NoFrame);
    bar_->setVisible(control_.controlBar);
    for (int i = 0; i < 3; ++i) buttons_[i]->setEnabled(control_.buttonEnabled[i]);
    position_->setEnabled(control_.positionEnabled);
    // The program moves the bar: no seek.
    QSignalBlocker guard(position_);
    // QSlider takes int, so values above INT32_MAX are cut to it: a positionMax of 5000000000
    // becomes 2147483647.
    position_->setRange(0, static_cast<int>(std::min<int64_t>(control_.positionMax, INT32_MAX)));
    position_->setPageStep(static_cast<int>(std::min<int64_t>(control_.positionPage, INT32_MAX)));
    position_->setValue(static_cast<int>(std::min<int64_t>(control_.position, INT32_MAX)));
  }
  MediaPlayerControl &control_;
  PictureArea *display_;
  QWidget *bar_;
  QToolButton *buttons_[3];
  QSlider *position_;
  MessageTimer timer_{10};
};

// The slide show view: tags 1 to 5 name its bar buttons, and Sync lays out each new picture and
// paints transition frames from the control's state.
class SlideShowView : public QFrame {
 public:
  SlideShowView(SlideShowControl &control, QWidget *parent) : QFrame(parent), control_(control) {
    setObjectName("autorun_slide_show");
    SetBlack(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    area_ = new PictureArea(this);
    area_->setObjectName("autorun_slide_area");
    layout->addWidget(area_, 1);
    bar_ = MakeControlBar(this, 21);
    layout->addWidget(bar_);
    const char *hints[] = {"Slide Show", "First", "Previous", "Next", "Last"};
    const char *glyphs[] = {"\u25B6", "|\u25C0", "\u25C0", "\u25B6", "\u25B6|"};
    // The tag is the value given to ButtonClick and the index into buttons_ and buttonEnabled, so
    // slot 0 of buttons_ stays null.
    for (int tag = 1; tag <= 5; ++tag) {
      auto *button = new QToolButton(bar_);
      button->setText(QString::fromUtf8(glyphs[tag - 1]));
      button->setToolTip(hints[tag - 1]);
      button->setObjectName(QString("autorun_slide_") + hints[tag - 1]);
      // Buttons at x = 2 + (tag - 1) * 22 end at 112 for tag 5, just left of the counter at 115.
      button->setGeometry(2 + (tag - 1) * 22, 1, 22, 19);
      button->setFocusPolicy(Qt::NoFocus);
      // Only the slide show button toggles; Sync sets its checked state from slideShowDown.
      if (tag == 1) button->setCheckable(true);
      // isChecked is read after the click has toggled the button; for the four non-checkable
      // buttons it is false.
      connect(button, &QToolButton::clicked, this, [this, tag, button] { control_.ButtonClick(tag, button->isChecked()); });
      buttons_[tag] = button;
    }
    counter_ = new QLabel(bar_);
    counter_->setObjectName("autorun_slide_counter");
    counter_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    counter_->setAlignment(Qt::AlignCenter);
    counter_->setGeometry(115, 1, 50, 19);
    name_ = new QLabel(bar_);
    name_->setObjectName("autorun_slide_name");
    name_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    control_.onChanged = [this] { Sync(); };
    timer_.SetOnTimer([this] { control_.Poll(); });
    timer_.SetEnabled(true);
    Sync();
  }
  ~SlideShowView() override { control_.onChanged = nullptr; }

  void resizeEvent(QResizeEvent *event) override {
    QFrame::resizeEvent(event);
    // The name label fills the bar from x 170 to 1 px short of its end.
    name_->setGeometry(170, 1, std::max(1, bar_->width() - 170 - 1), 19);
  }

  // The frame painted last, which SlideViewFrame hands out.
  QImage Frame() const { return area_->picture; }

 private:
  void Sync() {
    setFrameShape(control_.border ? QFrame::Box : QFrame::NoFrame);
    bar_->setVisible(control_.controlBar);
    for (int tag = 1; tag <= 5; ++tag) buttons_[tag]->setEnabled(control_.buttonEnabled[tag]);
    buttons_[1]->setChecked(control_.slideShowDown);
    counter_->setText(QString::fromStdString(control_.counterText));
    name_->setText(QString::fromStdString(control_.nameText));
    const QColor back = ToQColor(control_.settings.backColor);
    QPalette pal = area_->palette();
    pal.setColor(QPalette::Window, back);
    area_->setPalette(pal);
    // A new path is taken up only while transitionPercent is 0, so a path that changes
    // mid-transition waits until the next Sync at 0 percent.
    if (control_.picturePath != shownPath_ && control_.transitionPercent == 0) {
      // A new picture: the one shown so far becomes the transition's start.
      shownPath_ = control_.picturePath;
      // Before any slide, the start image is a blank area-size image; QImage does not clear its
      // pixels, hence the fill with the background colour.
      from_ = to_.isNull() ? QImage(area_->size(), QImage::Format_RGB32) : to_;
      if (to_.isNull()) from_.fill(back);
      // If the file cannot be read, the QImage is null and LayOutSlide returns a plain
      // background-colour bitmap.
      to_ = LayOutSlide(QImage(QString::fromStdString(shownPath_)), control_.settings.imageStyle, back, area_->size());
      // If the area was resized between slides, the old image is rescaled so both transition ends
      // have the same size.
      if (from_.size() != to_.size()) from_ = from_.scaled(to_.size());
    }
    // to_ stays null until a first new picture has been laid out; until then the area keeps its
    // previous picture.
    if (!to_.isNull()) {
      area_->picture = control_.transitionRunning
                           ? TransitionFrame(control_.transitionStyle, from_, to_, control_.transitionPercent)
                           : to_;
    }
    area_->update();
  }
  SlideShowControl &control_;
  PictureArea *area_;
  QWidget *bar_;
  QToolButton *buttons_[6] = {};
  QLabel *counter_, *name_;
  std::string shownPath_;
  QImage from_, to_;
  MessageTimer timer_{10};
};

}  // namespace

// Returns an area-size bitmap, at least 1x1, filled with backColor; PlacePicture chooses the
// target rectangle from imageStyle, and the picture is drawn scaled into it with smooth sampling.
QImage LayOutSlide(const QImage &picture, int32_t imageStyle, QColor backColor, QSize area) {
  QImage bitmap(area.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  bitmap.fill(backColor);
  if (picture.isNull()) return bitmap;
  const PictureRect r = PlacePicture(imageStyle, bitmap.width(), bitmap.height(), picture.width(), picture.height());
  QPainter p(&bitmap);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(QRect(r.left, r.top, r.width, r.height), picture);
  return bitmap;
}

// Ignores from and percent and returns the target picture. The static set makes each distinct
// style log only once per process.
QImage TransitionFrame(int32_t style, const QImage &from, const QImage &to, int32_t percent) {
  (void)from;
  (void)percent;
  static std::set<int32_t> logged;
  if (logged.insert(style).second) {
    plat::DebugOutput("autorun: slide show transition " + std::to_string(style) + " is shown as a plain cut");
  }
  return to;
}

// Gives a null QImage for any widget that is not a slide show view.
QImage SlideViewFrame(QWidget *view) {
  auto *slides = dynamic_cast<SlideShowView *>(view);
  return slides ? slides->Frame() : QImage();
}

// Builds a player view straight from a control, without an AuObject.
QWidget *MakeMediaPlayerView(MediaPlayerControl &control, QWidget *parent) { return new MediaPlayerView(control, parent); }

// Returns nullptr when the object's control is neither a media player nor a slide show, so callers
// must handle null.
QWidget *BuildMediaView(AuObject &object, QWidget *parent) {
  if (auto *media = dynamic_cast<MediaPlayerControl *>(object.control.get())) return new MediaPlayerView(*media, parent);
  if (auto *slides = dynamic_cast<SlideShowControl *>(object.control.get())) return new SlideShowView(*slides, parent);
  return nullptr;
}

}  // namespace autorun
