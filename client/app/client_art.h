// The client's artwork, drawn at run time in one calm dark style: the four state faces of each
// tool button (normal, pressed, hover, disabled) at the size the main window places it, the
// window's background tile, the built-in idle picture (320 x 240), the logo, the icon and the
// splash picture. We have no original artwork; these stand in for the bitmap resources.
//
// Threads: user-interface thread only (QPixmap, fonts).
#pragma once

#include <QAbstractButton>
#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <array>

namespace client::app {

enum class FaceState { kNormal, kPressed, kHover, kDisabled };

// The face of the tool button with control id in state.
QPixmap ButtonFace(int controlId, FaceState state);
QPixmap BackgroundTile();
QImage BuiltInIdlePicture();  // 320 x 240
QPixmap LogoPicture();        // 112 x 73
QPixmap SplashPicture();
QIcon ClientIcon();

// A push button painted from four state faces; it sends clicked() as any button does.
class FaceButton : public QAbstractButton {
 public:
  FaceButton(QWidget *parent, int controlId);
  int ControlId() const { return id_; }
  // Places the button at (x, y) with its normal face's size.
  void PlaceAt(int x, int y);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent *event) override;
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;

 private:
  int id_;
  std::array<QPixmap, 4> faces_;
  bool hover_ = false;
};

}  // namespace client::app
