// The views of the button, picture, figure and bevel kinds: a standard push button, the image
// button with its per-state pictures and fonts and its button groups, the fading faces of Shape,
// Balloon, Note and FadeButton (rendered again whenever the control says its settings changed or
// the view's size changes), the Image picture and the Bevel lines. A click on a button runs the
// object's OnClick list through the page window's action runner. User-interface thread; a view
// never outlives its object record and unhooks itself from the control when destroyed.
#pragma once

#include <QImage>
#include <QPushButton>
#include <QWidget>

#include "autorun/figure_controls.h"
#include "autorun/ui/fade_controls.h"

namespace autorun {

// The view of an object of these kinds inside parent; null for other kinds.
QWidget *BuildFigureView(AuObject &object, QWidget *parent);

// Runs the object's OnClick list through the page window that holds view (not in design mode).
void RunObjectClick(QWidget *view, AuObject &object);

// Where an image button draws its picture and caption (before the clip to the margins).
struct ButtonContentLayout {
  QPoint picture, caption;
};
ButtonContentLayout LayOutImageButton(int layout, int W, int H, int M, int S, QSize text, QSize picture, int slide);

class ImageButtonView : public QWidget {
 public:
  ImageButtonView(AuObject &object, ImageButtonControl &control, QWidget *parent);
  ~ImageButtonView() override;
  bool Pressed() const { return pressed_; }
  bool MouseOver() const { return mouseOver_; }
  // A click as the mouse makes it: the group's down state, OnSelect, then OnClick.
  void Click();

 protected:
  void paintEvent(QPaintEvent *) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;

 private:
  AuObject &object_;
  ImageButtonControl &control_;
  bool pressed_ = false, mouseOver_ = false;
};

// Shape, Balloon, Note and FadeButton: the fading picture control showing the rendered face.
class FaceView : public FadePngImage {
 public:
  FaceView(AuObject &object, NotifyingControl &control, QWidget *parent);
  ~FaceView() override;
  // Renders the face for the current size and settings and shows it at the current alpha.
  void UpdateFace();
  // Applies the content changes held back while the view faded out, and clears them.
  void ApplyPending();
  NotifyingControl &control() { return control_; }

 protected:
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

 private:
  FadeParams &Params();
  AuObject &object_;
  NotifyingControl &control_;
  QSize rendered_;
  bool mouseInside_ = false;
};

class ImageView : public QWidget {
 public:
  ImageView(ImageControl &control, QWidget *parent);
  ~ImageView() override;
  // The decoded picture; null when the control has none.
  const QImage &Decoded() const { return decoded_; }

 protected:
  void paintEvent(QPaintEvent *) override;

 private:
  void Reload();
  ImageControl &control_;
  QImage decoded_;
  QImage keyed_;  // a bitmap with its colour key left out, drawn while Transparent is on
};

class BevelView : public QWidget {
 public:
  BevelView(BevelControl &control, QWidget *parent);
  ~BevelView() override;

 protected:
  void paintEvent(QPaintEvent *) override;

 private:
  BevelControl &control_;
};

}  // namespace autorun
