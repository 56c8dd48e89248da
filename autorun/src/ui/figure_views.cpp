/*
 * Builds and paints the views for page objects, choosing a widget in BuildFigureView by the
 * control's dynamic type. Each view hooks its control's onChanged to repaint or re-render, and
 * clears that hook in its destructor so the control never calls a destroyed view. Clicks reach the
 * object's onClick actions through RunObjectClick, but only outside design mode and only inside a
 * PageWindow. ImageButtonView draws a bevel, a picture and a caption placed by LayOutImageButton,
 * and gives grouped buttons radio behaviour. FaceView renders a face image for shapes, balloons,
 * notes and fade buttons, and fades it toward alpha targets set by mouse events. ImageView shows a
 * decoded picture, BevelView draws bevel lines, and DesignFrame outlines frameless views while
 * designing.
 */
#include "autorun/ui/figure_views.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

#include "autorun/drawing.h"
#include "autorun/globals.h"
#include "autorun/ui/faces.h"
#include "autorun/ui/object_views.h"
#include "autorun/ui/page_window.h"

namespace autorun {
namespace {

// The designer's dotted gray frame around controls that draw no frame of their own.
void DesignFrame(QWidget *view) {
  if (!Globals().DesignMode()) return;
  QPainter p(view);
  p.setPen(QPen(Qt::gray, 1, Qt::DotLine));
  // The rectangle is shrunk by one pixel so the right and bottom edges of the 1-pixel pen fall
  // inside the widget.
  p.drawRect(view->rect().adjusted(0, 0, -1, -1));
}

}  // namespace

void RunObjectClick(QWidget *view, AuObject &object) {
  if (Globals().DesignMode()) return;
  // Actions run only when the view's top-level window is a PageWindow; otherwise the cast yields
  // null and the click is ignored.
  auto *window = dynamic_cast<PageWindow *>(view->window());
  if (window) ExecuteActions(object.onClick, window);
}

// W and H are the widget size, M the margin, S the spacing and d the press slide. For kLayoutLeft
// with W=100, H=30, M=4, S=2, a 40x12 caption and a 16x16 picture, the picture lands at (4,7) and
// the caption at (26,9). With d=2, both points shift by (2,2).
ButtonContentLayout LayOutImageButton(int layout, int W, int H, int M, int S, QSize text, QSize picture, int d) {
  const int tw = text.width(), th = text.height(), iw = picture.width(), ih = picture.height();
  const bool hasPicture = iw > 0 && ih > 0;
  ButtonContentLayout r;
  switch (layout) {
    case kLayoutLeft:
      r.picture = {M, (H - ih) / 2};
      r.caption = {hasPicture ? M + iw + M + S : M + S, (H - th) / 2};
      // A caption too wide for the space right of the picture is pulled left so it ends at W - M,
      // even if it then overlaps the picture.
      if (r.caption.x() + tw > W - M) r.caption.setX(W - M - tw);
      break;
    case kLayoutTop:
      r.picture = {(W - iw) / 2, M};
      r.caption = {(W - tw) / 2, hasPicture ? M + ih + M + S : M + S};
      if (r.caption.y() + th > H - M) r.caption.setY(H - M - th);
      break;
    case kLayoutRight:
      r.picture = {W - M - iw, (H - ih) / 2};
      // std::max keeps a right-layout caption from starting left of the margin when it is wider
      // than the room beside the picture.
      r.caption = {std::max(M, hasPicture ? r.picture.x() - S - tw : W - M - S - tw), (H - th) / 2};
      break;
    case kLayoutBottom:
      r.picture = {(W - iw) / 2, H - M - ih};
      r.caption = {(W - tw) / 2, std::max(M, hasPicture ? r.picture.y() - S - th : H - M - S - th)};
      break;
    default:  // Center, Stretch
      r.picture = layout == kLayoutStretch ? QPoint(M, M) : QPoint((W - iw) / 2, (H - ih) / 2);
      // Centre and Stretch centre the caption and move it down by the spacing, so S acts as a
      // vertical offset here.
      r.caption = {(W - tw) / 2, (H - th) / 2 + S};
      break;
  }
  // The press slide moves picture and caption together, which makes the content appear to sink by
  // d pixels.
  r.picture += QPoint(d, d);
  r.caption += QPoint(d, d);
  return r;
}

ImageButtonView::ImageButtonView(AuObject &object, ImageButtonControl &control, QWidget *parent)
    : QWidget(parent), object_(object), control_(control) {
  setAttribute(Qt::WA_Hover);
  control_.onChanged = [this] { update(); };
}

ImageButtonView::~ImageButtonView() { control_.onChanged = nullptr; }

void ImageButtonView::Click() {
  // A groupIndex of 0 is an ordinary button: no latching, only the click actions below.
  if (control_.groupIndex != 0) {
    if (!control_.down) {
      // Buttons of one group on one parent work as radio buttons.
      for (QObject *sibling : parentWidget() ? parentWidget()->children() : QObjectList()) {
        auto *other = dynamic_cast<ImageButtonView *>(sibling);
        // Every other button with the same groupIndex under the same parent is released, so at
        // most one per group stays down.
        if (other && other != this && other->control_.groupIndex == control_.groupIndex) other->control_.Set(other->control_.down, false);
      }
      control_.Set(control_.down, true);
      auto *window = dynamic_cast<PageWindow *>(this->window());
      // onSelect runs only when a button latches down, not when allowAllUp releases it.
      if (window && !Globals().DesignMode()) ExecuteActions(control_.onSelect, window);
    } else if (control_.allowAllUp) {
      control_.Set(control_.down, false);
    }
  }
  // onClick runs on every click, whether or not the group state changed.
  RunObjectClick(this, object_);
}

void ImageButtonView::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) return;
  pressed_ = true;
  update();
}

void ImageButtonView::mouseReleaseEvent(QMouseEvent *event) {
  // A release counts only if the press began on this button.
  if (event->button() != Qt::LeftButton || !pressed_) return;
  pressed_ = false;
  update();
  // Releasing outside the button cancels the click, like a standard push button.
  if (rect().contains(event->position().toPoint())) Click();
}

void ImageButtonView::enterEvent(QEnterEvent *) {
  mouseOver_ = true;
  update();
}

void ImageButtonView::leaveEvent(QEvent *) {
  mouseOver_ = false;
  update();
}

void ImageButtonView::paintEvent(QPaintEvent *) {
  QPainter p(this);
  const bool on = isEnabled();
  // The pressed look shows while the button is held with the pointer over it, or while it is
  // latched down.
  const bool pressedState = (pressed_ && mouseOver_) || control_.down;
  // With buttonStyle 4 no bevel or background is drawn, only the picture and the caption.
  if (control_.buttonStyle != 4) {
    const bool flat = control_.FlatStyle() || control_.flat;
    // A flat button gets a bevel only while hovered or pressed; at rest it is just filled with the
    // button colour.
    if (!flat || pressedState || mouseOver_) {
      QStyleOptionButton option;
      option.initFrom(this);
      option.rect = rect();
      if (pressedState) option.state |= QStyle::State_Sunken;
      else option.state |= QStyle::State_Raised;
      if (flat) option.features |= QStyleOptionButton::Flat;
      style()->drawControl(QStyle::CE_PushButtonBevel, &option, &p, this);
    } else {
      p.fillRect(rect(), palette().button());
    }
    // A dense highlight pattern marks the latched-down state, except on a flat button under the
    // pointer.
    if (control_.down && !(flat && mouseOver_)) p.fillRect(rect().adjusted(2, 2, -2, -2), QBrush(palette().highlight().color(), Qt::Dense4Pattern));
  }
  const QImage picture = DecodePicture(control_.ImageFor(on, pressedState, mouseOver_));
  const Font &font = control_.FontFor(on, pressedState, mouseOver_);
  const QFont qfont = ToQFont(font);
  const QFontMetrics metrics(qfont);
  const QString caption = QString::fromStdString(control_.caption);
  const QSize text(metrics.horizontalAdvance(caption), metrics.height());
  const int slide = pressedState && control_.downSlide ? 2 : 0;
  const int M = control_.margin;
  const ButtonContentLayout at =
      LayOutImageButton(control_.imageLayout, width(), height(), M, control_.spacing, text, picture.size(), slide);
  if (!picture.isNull()) {
    // Stretch scales the picture to the area inside the margins instead of drawing it at its own
    // size.
    if (control_.imageLayout == kLayoutStretch) p.drawImage(QRect(at.picture, QSize(width() - 2 * M, height() - 2 * M)), picture);
    else p.drawImage(at.picture, picture);
  }
  // The caption is clipped to the margin box, so a long caption never paints over the border.
  p.setClipRect(QRect(QPoint(M, M), QPoint(width() - M - 1, height() - M - 1)));
  p.setFont(qfont);
  p.setPen(ToQColor(font.color));
  p.drawText(QRect(at.caption, text), Qt::AlignLeft | Qt::AlignTop, caption);
  // The painter is ended before DesignFrame, which opens its own QPainter on the same widget.
  p.end();
  if (control_.FlatStyle()) DesignFrame(this);
}

FaceView::FaceView(AuObject &object, NotifyingControl &control, QWidget *parent)
    : FadePngImage(parent), object_(object), control_(control) {
  fade().params = Params();
  // Resting at the stored alpha shows it at once, without a fade-in from another value.
  fade().Rest(Params().alpha);  // a loaded object shows its stored alpha at once
  // Pending content is applied only once a fade-out completes, so the face changes while it is
  // invisible.
  fade().onFadeOutDone = [this] { ApplyPending(); };
  // Copies the parameters again and re-renders on every control change, since both the face and
  // the fade settings may have changed.
  control_.onChanged = [this] {
    fade().params = Params();
    UpdateFace();
  };
}

FaceView::~FaceView() { control_.onChanged = nullptr; }

// Falls back to FadeButtonControl, the fourth of the control types for which BuildFigureView
// creates a FaceView.
FadeParams &FaceView::Params() {
  if (auto *s = dynamic_cast<ShapeControl *>(&control_)) return s->fade;
  if (auto *b = dynamic_cast<BalloonControl *>(&control_)) return b->fade;
  if (auto *n = dynamic_cast<NoteControl *>(&control_)) return n->fade;
  return static_cast<FadeButtonControl &>(control_).fade;
}

void FaceView::UpdateFace() {
  const int w = width(), h = height();
  // The rendered size is remembered so that resizeEvent re-renders only when the size really
  // changes.
  rendered_ = size();
  QImage face;
  if (auto *s = dynamic_cast<ShapeControl *>(&control_)) face = RenderShapeFace(*s, w, h);
  else if (auto *b = dynamic_cast<BalloonControl *>(&control_)) face = RenderBalloonFace(*b, w, h);
  else if (auto *n = dynamic_cast<NoteControl *>(&control_)) face = RenderNoteFace(*n, w, h);
  else face = RenderFadeButtonFace(static_cast<FadeButtonControl &>(control_), w, h);
  SetPng(face);
  ResetFromSource();
  // Re-applies the fade's current alpha to the new face, which SetPng left fully opaque.
  SetAlpha(fade().current());
}

void FaceView::ApplyPending() {
  PendingContent *pending = nullptr;
  if (auto *s = dynamic_cast<ShapeControl *>(&control_)) {
    pending = &s->pending;
    // A pending picture that is null clears the shape's image.
    if (s->pending.hasPicture) s->image = s->pending.picture ? *s->pending.picture : Picture();
    // The file is loaded after the picture, so when both are pending the file's image wins.
    if (s->pending.hasFile) LoadProjectPicture(s->image, s->pending.file);
    if (s->pending.hasText) s->text = s->pending.text;
  } else if (auto *b = dynamic_cast<BalloonControl *>(&control_)) {
    pending = &b->pending;
    if (b->pending.hasText) b->text = b->pending.text;
  } else if (auto *n = dynamic_cast<NoteControl *>(&control_)) {
    pending = &n->pending;
    if (n->pending.hasText) n->text = n->pending.text;
  }
  // With nothing pending the face is not re-rendered, so a finished fade-out alone costs nothing.
  if (!pending || !pending->Any()) return;
  pending->Clear();
  UpdateFace();
}

void FaceView::paintEvent(QPaintEvent *event) {
  FadePngImage::paintEvent(event);
  // A fade button draws its picture and caption after the faded face, so they are painted without
  // the fade's alpha.
  if (auto *button = dynamic_cast<FadeButtonControl *>(&control_)) {
    QPainter p(this);
    const int W = width(), H = height(), M = button->margin, S = button->spacing;
    const QImage picture = DecodePicture(button->image);
    const int iw = picture.isNull() ? 0 : picture.width(), ih = picture.isNull() ? 0 : picture.height();
    QRect text(QPoint(M, M), QPoint(W - M - 1, H - M - 1));
    int layout = 1, alignment = 2;  // label layout and alignment of the caption
    QPoint at((W - iw) / 2, (H - ih) / 2);
    switch (button->imageLayout) {
      case kLayoutLeft:
        at = {M, (H - ih) / 2};
        // The text area starts after the picture and the spacing; with no picture it starts at the
        // margin.
        text.setLeft(iw ? M + iw + S : M);
        alignment = 0;
        break;
      case kLayoutTop:
        at = {(W - iw) / 2, M};
        text.setTop(ih ? M + ih + S : M);
        layout = 0;
        break;
      case kLayoutRight:
        at = {W - M - iw, (H - ih) / 2};
        // One is subtracted because a QRect's right edge is inclusive.
        text.setRight((iw ? at.x() - S : W - M) - 1);
        alignment = 1;
        break;
      case kLayoutBottom:
        at = {(W - iw) / 2, H - M - ih};
        text.setBottom((ih ? at.y() - S : H - M) - 1);
        layout = 2;
        break;
      default: break;
    }
    if (!picture.isNull()) {
      if (button->imageLayout == kLayoutStretch) p.drawImage(QRect(QPoint(M, M), QPoint(W - M - 1, H - M - 1)), picture);
      else p.drawImage(at, picture);
    }
    DrawLabelText(p, QString::fromStdString(button->caption), text, true, layout, alignment, ToQFont(button->font),
                  ToQColor(button->font.color));
  }
  DesignFrame(this);
}

void FaceView::resizeEvent(QResizeEvent *event) {
  FadePngImage::resizeEvent(event);
  if (size() != rendered_) UpdateFace();
}

void FaceView::enterEvent(QEnterEvent *) {
  mouseInside_ = true;
  if (Params().mouseAlphaEnabled && !Globals().DesignMode()) fade().SetTargetAlpha(Params().mouseOverAlpha);
}

void FaceView::leaveEvent(QEvent *) {
  mouseInside_ = false;
  if (Params().mouseAlphaEnabled && !Globals().DesignMode()) fade().SetTargetAlpha(Params().alpha);
}

void FaceView::mousePressEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton && Params().mouseAlphaEnabled && !Globals().DesignMode()) {
    fade().SetTargetAlpha(Params().mouseDownAlpha);
  }
}

void FaceView::mouseReleaseEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) return;
  if (Params().mouseAlphaEnabled && !Globals().DesignMode()) fade().SetTargetAlpha(mouseInside_ ? Params().mouseOverAlpha : Params().alpha);
  // Only fade buttons run click actions; the shape, balloon and note faces only react with their
  // alpha.
  if (dynamic_cast<FadeButtonControl *>(&control_) && rect().contains(event->position().toPoint())) RunObjectClick(this, object_);
}

ImageView::ImageView(ImageControl &control, QWidget *parent) : QWidget(parent), control_(control) {
  Reload();
  control_.onChanged = [this] {
    Reload();
    // After a change the view takes the control's stored size as well as its picture.
    resize(control_.width, control_.height);
    update();
  };
}

ImageView::~ImageView() { control_.onChanged = nullptr; }

namespace {

// A transparent bitmap leaves out every pixel of the colour of its bottom-left pixel. The other
// formats bring their own transparency (a PNG's alpha, a GIF's transparent index; a JPEG has
// none), which the Transparent flag neither adds nor takes away.
QImage WithoutColourKey(const QImage &bitmap) {
  if (bitmap.isNull()) return {};
  QImage image = bitmap.convertToFormat(QImage::Format_ARGB32);
  // The key colour is the bottom-left pixel with alpha forced to opaque, and pixels are compared
  // the same way, so only their RGB values decide a match.
  const QRgb key = image.pixel(0, image.height() - 1) | 0xFF000000u;
  for (int y = 0; y < image.height(); ++y) {
    auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      // A matching pixel becomes fully transparent black.
      if ((line[x] | 0xFF000000u) == key) line[x] = 0;
    }
  }
  return image;
}

}  // namespace

void ImageView::Reload() {
  decoded_ = DecodePicture(control_.picture);
  // Only bitmaps get a keyed copy; for other formats keyed_ stays null, and paintEvent then shows
  // decoded_ even when the control is transparent.
  keyed_ = control_.picture.className == "TBitmap" ? WithoutColourKey(decoded_) : QImage();
}

void ImageView::paintEvent(QPaintEvent *) {
  const QImage &shown = control_.transparent && !keyed_.isNull() ? keyed_ : decoded_;
  if (!shown.isNull()) {
    QPainter p(this);
    // ImageDestRect decides where the picture goes and at what size within the view.
    const DestRect r = ImageDestRect(control_, shown.width(), shown.height(), width(), height());
    p.drawImage(QRect(r.x, r.y, r.w, r.h), shown);
  }
  DesignFrame(this);
}

BevelView::BevelView(BevelControl &control, QWidget *parent) : QWidget(parent), control_(control) {
  control_.onChanged = [this] { update(); };
}

BevelView::~BevelView() { control_.onChanged = nullptr; }

void BevelView::paintEvent(QPaintEvent *) {
  QPainter p(this);
  const int W = width(), H = height();
  QColor first = ToQColor(control_.shadowColor), second = ToQColor(control_.highlightColor);
  // Style 1 swaps the two colours, so every shape draws with shadow and highlight exchanged.
  if (control_.style == 1) std::swap(first, second);
  // c1 draws the left and top edges and c2 the right and bottom edges.
  auto bevelRect = [&](int l, int t, int r, int b, const QColor &c1, const QColor &c2) {
    p.setPen(c1);
    p.drawLine(l, b, l, t);
    p.drawLine(l, t, r, t);
    p.setPen(c2);
    p.drawLine(r, t, r, b);
    p.drawLine(r, b, l, b);
  };
  auto line = [&](const QColor &c, int x1, int y1, int x2, int y2) {
    p.setPen(c);
    p.drawLine(x1, y1, x2, y2);
  };
  switch (control_.shape) {
    case 0: bevelRect(0, 0, W - 1, H - 1, first, second); break;
    case 1:
      // Two rectangles offset by one pixel: the second colour down-right, then the first colour
      // up-left on top of it.
      bevelRect(1, 1, W - 1, H - 1, second, second);
      bevelRect(0, 0, W - 2, H - 2, first, first);
      break;
    case 2: line(first, 0, 0, W - 1, 0); line(second, 0, 1, W - 1, 1); break;
    case 3: line(first, 0, H - 2, W - 1, H - 2); line(second, 0, H - 1, W - 1, H - 1); break;
    case 4: line(first, 0, 0, 0, H - 1); line(second, 1, 0, 1, H - 1); break;
    case 5: line(first, W - 2, 0, W - 2, H - 1); line(second, W - 1, 0, W - 1, H - 1); break;
    default: break;  // the spacer shows nothing
  }
  p.end();
  // Shape 6 draws nothing, so it gets the dotted frame to stay visible while designing.
  if (control_.shape == 6) DesignFrame(this);
}

QWidget *BuildFigureView(AuObject &object, QWidget *parent) {
  ObjectControl *control = object.control.get();
  if (auto *button = dynamic_cast<StandardButtonControl *>(control)) {
    auto *view = new QPushButton(QString::fromStdString(button->caption), parent);
    view->setFont(ToQFont(button->font));
    view->setDefault(button->isDefault);
    view->setFocusPolicy(button->tabStop ? Qt::StrongFocus : Qt::ClickFocus);
    QObject::connect(view, &QPushButton::clicked, view, [view, &object] { RunObjectClick(view, object); });
    button->onChanged = [view, button] {
      view->setText(QString::fromStdString(button->caption));
      view->setFont(ToQFont(button->font));
    };
    // The QPushButton has no destructor of this code's own, so its destroyed signal clears
    // onChanged instead.
    QObject::connect(view, &QObject::destroyed, [button] { button->onChanged = nullptr; });
    return view;
  }
  if (auto *image = dynamic_cast<ImageButtonControl *>(control)) return new ImageButtonView(object, *image, parent);
  if (auto *picture = dynamic_cast<ImageControl *>(control)) return new ImageView(*picture, parent);
  if (auto *bevel = dynamic_cast<BevelControl *>(control)) return new BevelView(*bevel, parent);
  if (dynamic_cast<ShapeControl *>(control) || dynamic_cast<BalloonControl *>(control) || dynamic_cast<NoteControl *>(control) ||
      dynamic_cast<FadeButtonControl *>(control)) {
    return new FaceView(object, *static_cast<NotifyingControl *>(control), parent);
  }
  // A control of any other type gets no view.
  return nullptr;
}

}  // namespace autorun
