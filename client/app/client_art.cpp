/*
 * Draws every picture the client shows with QPainter at run time instead of loading bitmaps.
 * ButtonFace looks a control id up in kFaces for the face's size and label, then paints a rounded
 * gradient body whose colours follow the FaceState. FaceButton asks for all four faces once when
 * it is made and afterwards only chooses which cached pixmap to paint from its enabled, pressed
 * and hover state. LogoPicture and ClientIcon share DrawLens, and SplashPicture draws the logo
 * into itself.
 */
#include "client_art.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "platform/ui/resources.h"

namespace client::app {

namespace {

const QColor kPanel(34, 40, 36);
const QColor kAccent(64, 140, 220);
const QColor kGlyph(220, 226, 222);

// One tool-button face: its width and height in pixels give the pixmap's size and so the button's
// size.
struct Face {
  int id;
  int width, height;
  // UTF-8 label drawn centred; the two empty entries get a body with no text.
  const char *glyph;
};

// Control ids of the main window and the faces drawn for them.
constexpr Face kFaces[] = {
    {1002, 90, 44, "Exit"},  {1003, 22, 20, "_"},     {1014, 22, 20, "x"},     {1015, 22, 20, "?"},
    {1013, 54, 44, "Wiz"},   {1011, 54, 44, "Log"},   {1007, 54, 44, "Snap"},  {1005, 54, 44, "Rec"},
    {1006, 54, 44, "Stop"},  {1008, 54, 44, "Audio"}, {1028, 54, 44, "Mute"},  {1010, 54, 44, "Play"},
    {1001, 54, 44, "Setup"}, {1012, 54, 44, "Lock"},  {1017, 50, 36, "1"},     {1018, 50, 36, "4"},
    {1019, 50, 36, "9"},     {1020, 50, 36, "16"},    {1021, 50, 36, "25"},    {1022, 50, 36, "36"},
    {1023, 50, 36, "Loop"},  {1025, 50, 36, "Full"},  {1026, 50, 36, ""},      {1027, 50, 36, ""},
};

// The lens mark of the logo and the icon: a ring around a dot.
void DrawLens(QPainter &p, QPointF centre, qreal radius) {
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(kAccent, 3));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(centre, radius, radius);
  p.setBrush(kAccent);
  p.drawEllipse(centre, radius / 3, radius / 3);
}

// Linear search; an id not in kFaces gives nullptr.
const Face *FindFace(int id) {
  for (const Face &f : kFaces)
    if (f.id == id) return &f;
  return nullptr;
}

}  // namespace

QPixmap ButtonFace(int controlId, FaceState state) {
  const Face *face = FindFace(controlId);
  // An unknown id yields a null pixmap, so a FaceButton made for it has width and height 0 and
  // PlaceAt gives it no area.
  if (!face) return {};
  QPixmap pixmap(face->width, face->height);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QColor top(70, 78, 74), bottom(40, 46, 42), text = kGlyph;
  // lighter(125) makes the top 25% brighter only while hovered.
  if (state == FaceState::kHover) top = top.lighter(125);
  // Swapping runs the gradient dark to light, so the button looks pressed in.
  if (state == FaceState::kPressed) std::swap(top, bottom);
  if (state == FaceState::kDisabled) text = QColor(110, 116, 112);
  QLinearGradient fill(0, 0, 0, face->height);
  fill.setColorAt(0, top);
  fill.setColorAt(1, bottom);
  QPainterPath shape;
  // The 0.5 offset and the width and height less 1 put the 1-pixel outline on pixel centres inside
  // the pixmap: a 54 × 44 face gets the rectangle from 0.5 to 53.5 across and 0.5 to 43.5 down.
  shape.addRoundedRect(QRectF(0.5, 0.5, face->width - 1, face->height - 1), 4, 4);
  p.fillPath(shape, fill);
  p.setPen(state == FaceState::kHover ? kAccent : QColor(20, 24, 22));
  p.drawPath(shape);
  p.setPen(text);
  // Faces 36 or more high (the 90 × 44, 54 × 44 and 50 × 36 ones) get size -13, the 22 × 20 ones
  // -12.
  p.setFont(plat::ui::MakeFont("Arial", face->height >= 36 ? -13 : -12, 600));
  p.drawText(QRect(0, 0, face->width, face->height), Qt::AlignCenter, QString::fromUtf8(face->glyph));
  return pixmap;
}

QPixmap BackgroundTile() {
  QPixmap tile(8, 8);
  tile.fill(QColor(19, 24, 20));
  QPainter p(&tile);
  p.setPen(QColor(24, 30, 26));
  // One diagonal per 8 × 8 tile; repeated tiles join into continuous stripes.
  p.drawLine(0, 7, 7, 0);
  return tile;
}

QImage BuiltInIdlePicture() {
  QImage image(320, 240, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient fill(0, 0, 0, 240);
  fill.setColorAt(0, QColor(28, 44, 66));
  fill.setColorAt(1, QColor(12, 18, 28));
  p.fillRect(image.rect(), fill);
  p.setPen(QColor(90, 120, 160));
  p.setFont(plat::ui::MakeFont("Arial", -22, 700));
  p.drawText(image.rect(), Qt::AlignCenter, "Farview");
  p.setFont(plat::ui::MakeFont("Arial", -12));
  // This band starts at y 134, below the centred name.
  p.drawText(QRect(0, 134, 320, 36), Qt::AlignCenter, "No video");
  return image;
}

QPixmap LogoPicture() {
  QPixmap pixmap(112, 73);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  DrawLens(p, QPointF(22, 36), 14);
  p.setPen(kGlyph);
  p.setFont(plat::ui::MakeFont("Arial", -17, 700));
  // The text box starts at x 40, right of the lens ring, which reaches x 22 + 14 = 36 plus half
  // its 3-pixel pen.
  p.drawText(QRect(40, 0, 72, 73), Qt::AlignVCenter | Qt::AlignLeft, "Farview");
  return pixmap;
}

QPixmap SplashPicture() {
  QPixmap pixmap(400, 240);
  pixmap.fill(kPanel);
  QPainter p(&pixmap);
  // (400 − 112) / 2 = 144 centres the 112-wide logo across.
  p.drawPixmap(144, 60, LogoPicture());
  p.setPen(kGlyph);
  p.setFont(plat::ui::MakeFont("Arial", -12));
  p.drawText(QRect(0, 170, 400, 30), Qt::AlignCenter, "Remote client");
  return pixmap;
}

QIcon ClientIcon() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  DrawLens(p, QPointF(16, 16), 12);
  return QIcon(pixmap);
}

FaceButton::FaceButton(QWidget *parent, int controlId) : QAbstractButton(parent), id_(controlId) {
  // faces_ is indexed by FaceState's value (kNormal 0, kPressed 1, kHover 2, kDisabled 3), and the
  // loop fills all four in that order.
  for (int s = 0; s < 4; ++s) faces_[static_cast<size_t>(s)] = ButtonFace(controlId, static_cast<FaceState>(s));
  // Clicking the button does not take keyboard focus.
  setFocusPolicy(Qt::NoFocus);
}

void FaceButton::PlaceAt(int x, int y) {
  // All four faces share one size, because ButtonFace takes it from the table entry whatever the
  // state.
  setGeometry(x, y, faces_[0].width(), faces_[0].height());
  show();
}

QSize FaceButton::sizeHint() const { return faces_[0].size(); }

void FaceButton::paintEvent(QPaintEvent *) {
  FaceState state = FaceState::kNormal;
  // Disabled wins over pressed, and pressed over hover.
  if (!isEnabled()) state = FaceState::kDisabled;
  else if (isDown()) state = FaceState::kPressed;
  else if (hover_) state = FaceState::kHover;
  QPainter p(this);
  p.drawPixmap(0, 0, faces_[static_cast<size_t>(state)]);
}

void FaceButton::enterEvent(QEnterEvent *) {
  hover_ = true;
  // update() schedules a repaint, so the hover face appears without waiting for other events.
  update();
}

void FaceButton::leaveEvent(QEvent *) {
  hover_ = false;
  update();
}

}  // namespace client::app
