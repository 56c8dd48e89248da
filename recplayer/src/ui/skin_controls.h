// The skinned controls of the record player's main window: the bitmap button whose four state
// pictures the skin draws (SkinButton), the panel and caption with a tiled background picture
// (SkinLabel), the position slider (CVideoSliderBar), and PlayerArt, the player's own pictures by
// resource id. The player draws its pictures itself rather than reading the suite's resource
// folder, whose ids belong to the station's skins.
//
// Threads: UI thread only.
#pragma once

#include <QLabel>
#include <QPainter>
#include <QPixmap>

#include <array>
#include <functional>

#include "platform/controls/bitmap_button.h"
#include "platform/window_handles.h"

namespace recplayer::ui {

// The picture of resource id (184..364) in the player's style; a null pixmap for an unknown id.
QPixmap PlayerArt(int id);

class SkinButton final : public vexo::controls::CJButton {
 public:
  SkinButton(QWidget *parent, int controlId) : CJButton(parent, controlId) {}
  // The four pictures (normal, hover, pressed, disabled) and the top-left corner: the button takes
  // the normal picture's size, goes to the bottom of its siblings and is shown.
  void SetArtAt(int normal, int hover, int pressed, int disabled, int x, int y);
  int NormalArt() const { return art_[0]; }

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  std::array<int, 4> art_{};
  std::array<QPixmap, 4> pictures_;
};

class SkinLabel final : public QLabel {
 public:
  using QLabel::QLabel;
  // The picture tiled under the text (a null one: none).
  void SetBackgroundArt(int id);
  int BackgroundArt() const { return backgroundId_; }
  // Painted over the text (a null one: nothing).
  void SetOverlay(std::function<void(QPainter &)> overlay) { overlay_ = std::move(overlay); }
  // With word wrap on, the label draws its text as a static text control of its fixed size does:
  // broken into lines at word boundaries, and only the lines that fit whole (a word wider than the
  // label ends the text there), so no word is ever cut. The lines it shows; when some of the text
  // is left out, the label's tooltip is the full text (else it has none).
  QStringList ShownLines();

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  int backgroundId_ = 0;
  QPixmap background_;
  std::function<void(QPainter &)> overlay_;
};

// The position slider: a groove with the played part filled up to a round knob. A drag ends with
// WM_PLAYER_SEEK_PERCENT (1234, wParam the position) posted to the owner; SetSliderPos is ignored
// while a drag is under way.
class CVideoSliderBar final : public QWidget {
 public:
  explicit CVideoSliderBar(QWidget *parent);
  void SetOwner(plat::WindowHandle owner) { owner_ = owner; }
  void SetSliderPos(int position);
  // The pictures of the background (272), the played part (351) and the knob (352); white where
  // a picture is missing.
  void LoadBrushes();
  int Position() const { return position_; }
  bool Dragging() const { return dragging_; }

 protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;

 private:
  int PositionAt(int x) const;
  QBrush background_, played_, knob_;
  plat::WindowHandle owner_ = nullptr;
  int minimum_ = 0, maximum_ = 100;
  bool dragging_ = false;
  int position_ = 0;
  int knobX_ = 0, drawnKnobX_ = 0;
};

}  // namespace recplayer::ui
