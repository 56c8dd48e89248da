// Buttons, pictures, figures and bevels: their class blocks read from hand-made bytes and written
// back byte for byte, the rendered faces and the views checked on pixels, the image button's
// layout and states, and a click handed to the page window's action runner.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include "autorun/drawing.h"
#include "autorun/figure_controls.h"
#include "autorun/globals.h"
#include "autorun/ui/faces.h"
#include "autorun/ui/figure_views.h"
#include "autorun/ui/object_views.h"
#include "autorun/ui/page_window.h"
#include "byte_builder.h"
#include "figure_page.h"
#include "recording_ui.h"
#include "ui_test_support.h"

namespace autorun {
namespace {

std::vector<uint8_t> Encode(const QImage &image, const char *format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return {bytes.begin(), bytes.end()};
}

// A picture of w x h: the left half opaque red, the right half fully transparent.
Picture HalfTransparentPng(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter(&image).fillRect(0, 0, w / 2, h, Qt::red);
  return {"TPNGObject", Encode(image, "PNG")};
}

Picture Jpeg(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::blue);
  return {"TJPEGImage", Encode(image, "JPEG")};
}

Bytes &Fade(Bytes &b, int32_t alpha, uint8_t mouse, int32_t over, uint8_t fade, int32_t in, int32_t down, int32_t out) {
  return b.i32(alpha).u8(mouse).i32(over).u8(fade).i32(in).i32(-1).i32(down).i32(out);
}

Bytes &Picture_(Bytes &b, const Picture &p) { return p.Empty() ? b.str("") : b.str(p.className).u32(uint32_t(p.bytes.size())).raw(p.bytes); }

// One action: ShowMessage with its texts, no picture, font or sub-lists.
Bytes &MessageAction(Bytes &b, const std::string &text) {
  return b.i32(0).u8(42).str(text).str("Title").str("").u8(0).i32(1).i32(0).i32(0).i32(0).i32(0);
}

class FigureObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    test::App();
    ResetGlobals();
  }
  void TearDown() override { ResetGlobals(); }
  RecordingUiScope ui;
};

TEST_F(FigureObjects, ClassBlocksRoundTripByteForByte) {
  const Picture png = HalfTransparentPng(4, 4);
  struct Case {
    uint8_t kind;
    Bytes block;
  };
  Bytes imageButton = Bytes().i32(0).str("Go").font("Arial", 0, 9, 1, 0).font("Tahoma", 0, 8, 1, 1).font("Arial", 0x00FF0000, 8, 1, 4)
                          .font("Arial", 0x00808080, 8, 1, 0);
  Picture_(imageButton, png).str("").str("");
  Picture_(imageButton, png).u8(4).i32(6).u8(3).i32(2).u8(0).i32(3).u8(1).u8(1).u8(0).i32(1);
  MessageAction(imageButton, "selected").i32(2);
  MessageAction(imageButton, "one");
  MessageAction(imageButton, "two");
  Bytes fadeButton = Bytes().i32(0).str("Fade").font("Arial", 0x00FFFFFF, 10, 1, 1);
  Picture_(fadeButton, png).i32(5).u8(1).i32(7).i32(0x00FFC080).i32(0x00FFEEDD);
  Fade(fadeButton, 10, 1, 50, 1, 10, 30, 12);
  Bytes shape = Bytes().i32(0).i32(0x0000FFFF).i32(1001).i32(0).i32(30).i32(-1).i32(4).i32(0x0002C5FD).str("Hi")
                    .font("Arial", 0, 10, 1, 1).u8(2).u8(1).i32(10);
  Picture_(Fade(shape, 80, 0, 100, 1, 10, 50, 10), png);
  Bytes balloon = Bytes().i32(0).font("Arial", 0, 10, 1, 1).str("New Balloon").u8(0).u8(2).i32(12).i32(5).i32(0).i32(0x0002C5FD);
  Fade(balloon, 100, 1, 60, 0, 5, 40, 5);
  Bytes note = Bytes().i32(0).font("Arial", 0x00FFFFFF, 10, 1, 1).str("line one\r\nline two").u8(1).i32(-100).i32(20).i32(4).i32(3)
                   .i32(0x00FF3E00).u8(0).u8(1);
  // effect: alpha, angle, blur, mirror, noise, outline, spray, mirror, gradual (on, end, start,
  // style), shadow (alpha, blur, colour, on, x, y), texture (on, mode, picture)
  note.i32(90).i32(0).i32(1).u8(0).i32(0).u8(1).i32(0).u8(0).u8(1).i32(0x00FFFFFF).i32(0x00FFFFFF).u8(2)
      .i32(70).i32(1).i32(0x00808080).u8(1).i32(2).i32(2).u8(1).u8(0).str("");
  Fade(note, 100, 0, 100, 1, 10, 50, 10);
  const Case cases[] = {
      {kButton, Bytes().i32(0).str("OK").font("Tahoma", 0, 8, 1, 0).u8(0).u8(1).u8(1).u8(0)},
      {kImageButton, imageButton},
      {kFadeButton, fadeButton},
      {kImage, Picture_(Bytes().i32(1).u8(1), png).u8(1).u8(1).u8(0).u8(1)},
      {kImage, Bytes().i32(1).u8(0).str("").u8(0).u8(0).u8(1).u8(0)},
      {kShape, shape},
      {kBalloon, balloon},
      {kNote, note},
      {kBevel, Bytes().i32(0).u8(1).u8(6).i32(int32_t(kClBtnHighlight)).i32(0x00102030)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(ObjectTypeName(c.kind));
    auto object = NewAuObject();
    object->objectType = c.kind;
    MemoryStream in(c.block.b);
    ASSERT_TRUE(CreateObjectControl(*object, nullptr, nullptr, &in)) << ui.Texts();
    EXPECT_EQ(in.Position(), in.Size());
    MemoryStream out;
    ASSERT_TRUE(object->control->SaveToStream(&out));
    EXPECT_EQ(out.Bytes(), c.block.b);
  }
  // What the blocks hold, where the fixtures encode it: the pressed state first, the row pitch signed.
  auto object = NewAuObject();
  object->objectType = kImageButton;
  MemoryStream in(imageButton.b);
  ASSERT_TRUE(CreateObjectControl(*object, nullptr, nullptr, &in));
  auto &button = static_cast<ImageButtonControl &>(*object->control);
  EXPECT_EQ(button.mouseDownFont.size, 9);
  EXPECT_EQ(button.normalFont.name, "Tahoma");
  EXPECT_EQ(button.mouseDownImage, png);
  EXPECT_TRUE(button.normalImage.Empty());
  EXPECT_EQ(button.groupIndex, 3);
  ASSERT_EQ(button.onSelect.size(), 1u);
  EXPECT_EQ(button.selectActions.size(), 2u);
  object = NewAuObject();
  object->objectType = kNote;
  MemoryStream noteIn(note.b);
  ASSERT_TRUE(CreateObjectControl(*object, nullptr, nullptr, &noteIn));
  EXPECT_EQ(static_cast<NoteControl &>(*object->control).rowPitch, -100);
}

TEST_F(FigureObjects, OlderImageBlockAndFailuresCarryTheKindsNumbers) {
  // A version 0 Image block has no Proportional byte; it is written back as version 1.
  auto image = NewAuObject();
  image->objectType = kImage;
  MemoryStream older(Bytes().i32(0).str("").u8(1).u8(0).u8(1).u8(0).b);
  ASSERT_TRUE(CreateObjectControl(*image, nullptr, nullptr, &older)) << ui.Texts();
  auto &control = static_cast<ImageControl &>(*image->control);
  EXPECT_FALSE(control.proportional);
  EXPECT_TRUE(control.autoSize);
  EXPECT_TRUE(control.stretch);
  MemoryStream out;
  ASSERT_TRUE(control.SaveToStream(&out));
  EXPECT_EQ(out.Bytes(), Bytes().i32(1).u8(0).str("").u8(1).u8(0).u8(1).u8(0).b);

  const std::pair<uint8_t, const char *> cases[] = {
      {kButton, "(Error Code: 61/5210)."}, {kImageButton, "(Error Code: 61/5210)."},
      {kFadeButton, "(Error Code: 61/5210)."}, {kImage, "(Error Code: 61/5210)."},
      {kShape, "(Error Code: 61/5412)."}, {kBalloon, "(Error Code: 61/5210)."},
      {kNote, "(Error Code: 61/5210)."}, {kBevel, "(Error Code: 61/5480)."},
  };
  for (const auto &[kind, number] : cases) {
    SCOPED_TRACE(ObjectTypeName(kind));
    ui.messages.clear();
    auto object = NewAuObject();
    object->objectType = kind;
    MemoryStream cut(Bytes().i32(0).u8(1).b);
    EXPECT_FALSE(CreateObjectControl(*object, nullptr, nullptr, &cut));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].text.find(number), std::string::npos) << ui.Texts();
  }
}

QRgb At(const QImage &face, int x, int y) { return face.pixel(x, y); }
int AlphaAt(const QImage &face, int x, int y) { return qAlpha(face.pixel(x, y)); }
QRgb Opaque(Color c) { return ToQColor(c).rgb(); }

TEST_F(FigureObjects, ShapeFacesOnPixels) {
  ShapeControl s;
  s.brushColor = 0x0000FF00;  // green
  s.penColor = 0x000000FF;    // red
  struct Case {
    const char *what;
    int shape, brushStyle, penWidth;
    Picture image;
    std::vector<std::tuple<int, int, int, QRgb>> pixels;  // x, y, alpha, colour (0: any)
  };
  const Case cases[] = {
      {"rectangle, pen 4: outline centred on (3,3)-(97,57)", 0, 0, 4, {},
       {{0, 30, 0, 0}, {3, 30, 255, Opaque(0x000000FF)}, {50, 3, 255, Opaque(0x000000FF)}, {96, 56, 255, Opaque(0x000000FF)},
        {50, 30, 255, Opaque(0x0000FF00)}, {99, 59, 0, 0}}},
      {"rectangle, no pen: fill from (1,1) to (99,59)", 0, 0, 0, {},
       {{0, 0, 0, 0}, {1, 1, 255, Opaque(0x0000FF00)}, {98, 58, 255, Opaque(0x0000FF00)}, {99, 59, 0, 0}}},
      {"clear brush: transparent inside the outline", 2, 1001, 4, {}, {{50, 30, 0, 0}, {50, 3, 255, Opaque(0x000000FF)}, {2, 2, 0, 0}}},
      {"gradient only inside the figure", 2, 3, 0, {}, {{2, 2, 0, 0}, {50, 30, 255, 0}, {97, 57, 0, 0}}},
      {"figure 23 shows nothing", 23, 0, 4, {}, {{50, 30, 0, 0}, {3, 3, 0, 0}}},
      {"no figure, PNG picture: its transparency", -1, 0, 4, HalfTransparentPng(100, 60),
       {{10, 30, 255, qRgb(255, 0, 0)}, {90, 30, 0, 0}}},
      {"no figure, JPEG picture: opaque face", -1, 0, 4, Jpeg(100, 60), {{0, 0, 255, 0}, {99, 59, 255, 0}}},
      {"diamond: corners outside", 3, 0, 0, {}, {{1, 1, 0, 0}, {50, 30, 255, Opaque(0x0000FF00)}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    s.shape = c.shape;
    s.brushStyle = c.brushStyle;
    s.penWidth = c.penWidth;
    s.image = c.image;
    const QImage face = RenderShapeFace(s, 100, 60);
    for (const auto &[x, y, alpha, colour] : c.pixels) {
      SCOPED_TRACE(testing::Message() << x << "," << y);
      EXPECT_EQ(AlphaAt(face, x, y), alpha);
      if (colour) {
        EXPECT_EQ(At(face, x, y) | 0xFF000000u, colour);
      }
    }
  }
  // The gradient runs from BrushColor (left) to GradientColor (right) inside the ellipse.
  s.shape = 2;
  s.brushStyle = 3;
  s.gradientColor = 0x00FF0000;
  const QImage face = RenderShapeFace(s, 100, 60);
  EXPECT_GT(qGreen(At(face, 5, 30)), qBlue(At(face, 5, 30)));
  EXPECT_GT(qBlue(At(face, 94, 30)), qGreen(At(face, 94, 30)));
  // Text is drawn over the figure, in the font's colour, where the figure is opaque.
  s.text = "Text";
  s.font.color = 0x00FFFFFF;
  const QImage withText = RenderShapeFace(s, 100, 60);
  int white = 0;
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 100; ++x) white += (withText.pixel(x, y) | 0xFF000000u) == 0xFFFFFFFFu && qAlpha(withText.pixel(x, y)) == 255;
  }
  EXPECT_GT(white, 10);
}

TEST_F(FigureObjects, FadeButtonBalloonAndNoteFaces) {
  FadeButtonControl button;
  const QImage small = RenderFadeButtonFace(button, 4, 4);
  // A 4 x 4 face keeps its corner colours (no blend); the alpha follows the corner table from the
  // nearest corner.
  EXPECT_EQ(At(small, 2, 2) | 0xFF000000u, Opaque(button.borderColor));
  const int expected[4][4] = {{0, 45, 45, 0}, {45, 150, 150, 45}, {45, 150, 150, 45}, {0, 45, 45, 0}};
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(AlphaAt(small, x, y), expected[y][x]) << x << "," << y;
  }
  const QImage face = RenderFadeButtonFace(button, 40, 20);
  EXPECT_EQ(AlphaAt(face, 20, 0), 100);
  EXPECT_EQ(AlphaAt(face, 20, 10), 255);
  EXPECT_EQ(At(face, 20, 1) | 0xFF000000u, Opaque(button.borderColor));
  EXPECT_EQ(At(face, 20, 10) | 0xFF000000u, Opaque(button.backColor));
  const Color mean = MakeColor((128 + 221) / 2, (192 + 238) / 2, (255 + 255) / 2);
  EXPECT_EQ(At(face, 2, 2) | 0xFF000000u, Opaque(mean));

  BalloonControl balloon;
  balloon.text.clear();
  balloon.arrow = 0;  // no tail: the box is the whole control
  QImage b = RenderBalloonFace(balloon, 100, 60);
  EXPECT_EQ(AlphaAt(b, 50, 30), 255);
  EXPECT_EQ(At(b, 50, 30) | 0xFF000000u, Opaque(balloon.backColor));
  EXPECT_EQ(AlphaAt(b, 50, 57), 255);  // the bottom edge is near the control's bottom
  EXPECT_EQ(AlphaAt(b, 0, 0), 0);      // a rounded corner
  balloon.arrow = 8;                   // bottom-left tail below a shorter box
  b = RenderBalloonFace(balloon, 100, 60);
  EXPECT_EQ(AlphaAt(b, 50, 45), 0);
  EXPECT_EQ(AlphaAt(b, 18, 45), 255);
  EXPECT_EQ(AlphaAt(b, 50, 20), 255);

  NoteControl note;
  note.text.clear();
  note.graphic = 12;
  note.shadow = false;
  QImage n = RenderNoteFace(note, 100, 80);
  EXPECT_EQ(AlphaAt(n, 50, 40), 255);
  EXPECT_EQ(AlphaAt(n, 2, 40), 0);
  EXPECT_EQ(AlphaAt(n, 97, 40), 0);
  note.shadow = true;  // a soft shadow 4 pixels to the right and below
  n = RenderNoteFace(note, 100, 80);
  EXPECT_GT(AlphaAt(n, 97, 40), 0);
  EXPECT_LT(AlphaAt(n, 97, 40), 255);
  EXPECT_EQ(AlphaAt(n, 2, 40), 0);
  note.graphic = 14;  // the pin raises the alpha above the box
  n = RenderNoteFace(note, 100, 80);
  EXPECT_EQ(AlphaAt(n, 50, 10), 255);
  // The note's text is drawn with its text effect: a gradient from red to blue over the glyphs.
  note.graphic = 12;
  note.shadow = false;
  note.margin = 10;
  note.backColor = 0x00FFFFFF;
  note.text = "HHHH";
  note.font.size = 30;
  note.font.color = MakeColor(255, 0, 0);
  note.effect = TextEffect{};
  note.effect.gradual.enabled = true;
  note.effect.gradual.startColor = MakeColor(255, 0, 0);
  note.effect.gradual.endColor = MakeColor(0, 0, 255);
  n = RenderNoteFace(note, 200, 80);
  int reds = 0, blues = 0;
  for (int y = 0; y < 80; ++y) {
    for (int x = 0; x < 200; ++x) {
      const QColor c = QColor::fromRgba(At(n, x, y));
      if (c.alpha() == 255 && c.red() > 200 && c.blue() < 60 && c.green() < 60) ++reds;
      if (c.alpha() == 255 && c.blue() > 200 && c.red() < 60 && c.green() < 60) ++blues;
    }
  }
  EXPECT_GT(reds, 10);
  EXPECT_GT(blues, 10);
}

TEST_F(FigureObjects, ImageDestinationAndButtonLayout) {
  ImageControl image;
  struct Case {
    bool proportional, stretch, center;
    int pw, ph;
    DestRect expected;
  };
  const Case cases[] = {
      {true, false, false, 50, 40, {0, 0, 50, 40}},
      {true, false, false, 400, 100, {0, 0, 200, 50}},
      {true, false, true, 400, 100, {0, 75, 200, 50}},
      {false, true, false, 400, 100, {0, 0, 200, 200}},
      {true, true, false, 100, 400, {0, 0, 50, 200}},
      {false, false, true, 50, 40, {75, 80, 50, 40}},
  };
  for (const Case &c : cases) {
    image.proportional = c.proportional;
    image.stretch = c.stretch;
    image.center = c.center;
    EXPECT_EQ(ImageDestRect(image, c.pw, c.ph, 200, 200), c.expected) << c.pw << "x" << c.ph;
  }
  // AutoSize takes a new picture's size, not an empty one's.
  image.autoSize = true;
  image.SetPicture(Jpeg(30, 20), 30, 20);
  EXPECT_EQ(image.width, 30);
  EXPECT_EQ(image.height, 20);
  image.SetPicture(Picture(), 0, 0);
  EXPECT_EQ(image.width, 30);

  const QSize text(40, 14), picture(32, 32);
  EXPECT_EQ(LayOutImageButton(kLayoutLeft, 200, 40, 10, 0, text, picture, 0).caption.x(), 52);
  EXPECT_EQ(LayOutImageButton(kLayoutLeft, 200, 40, 10, 0, text, picture, 2).caption.x(), 54);
  // Bottom without a picture: the caption's bottom lies Margin plus Spacing above the button's.
  const QPoint bottom = LayOutImageButton(kLayoutBottom, 200, 60, 10, 4, text, QSize(), 0).caption;
  EXPECT_EQ(bottom.y() + text.height(), 60 - 10 - 4);
  EXPECT_EQ(LayOutImageButton(kLayoutRight, 60, 40, 10, 0, QSize(100, 14), picture, 0).caption.x(), 10);
}

TEST_F(FigureObjects, ImageButtonStates) {
  ImageButtonControl button;
  button.normalImage = Jpeg(2, 2);
  button.mouseOverImage = HalfTransparentPng(2, 2);
  // Pressed without a MouseDownImage shows NormalImage, not MouseOverImage.
  EXPECT_EQ(&button.ImageFor(true, true, true), &button.normalImage);
  EXPECT_EQ(&button.ImageFor(true, false, true), &button.mouseOverImage);
  // Disabled without a DisabledImage: NormalImage in DisabledFont.
  EXPECT_EQ(&button.ImageFor(false, false, true), &button.normalImage);
  EXPECT_EQ(&button.FontFor(false, true, true), &button.disabledFont);
  EXPECT_EQ(button.disabledFont.color, 0x00808080);
  EXPECT_EQ(&button.FontFor(true, true, true), &button.mouseDownFont);
  EXPECT_EQ(&button.FontFor(true, false, true), &button.mouseOverFont);
}

TEST_F(FigureObjects, ViewsOnAPageWindow) {
  test::Page page({kShape, kBevel, kImage, kFadeButton});
  page.Control<BevelControl>(1).highlightColor = 0x00FFFFFF;
  page.Control<BevelControl>(1).shadowColor = 0x00000000;
  page.Control<ImageControl>(2).stretch = true;
  page.Control<ImageControl>(2).SetPicture(Jpeg(10, 10), 10, 10);
  const QImage shot = page.window->RootView()->grab().toImage();
  // The shape's yellow fill and its outline over the panel.
  EXPECT_EQ(shot.pixel(50, 30) | 0xFF000000u, Opaque(0x0000FFFF));
  // The lowered box: shadow on the left and top, highlight on the right and bottom.
  EXPECT_EQ(shot.pixel(110, 30) | 0xFF000000u, qRgb(0, 0, 0));
  EXPECT_EQ(shot.pixel(209, 30) | 0xFF000000u, qRgb(255, 255, 255));
  EXPECT_EQ(shot.pixel(150, 59) | 0xFF000000u, qRgb(255, 255, 255));
  // The stretched picture fills the image's view.
  EXPECT_GE(qBlue(shot.pixel(270, 50)), 250);
  // A fade button read from a file rests at its stored alpha (10) without fading in.
  auto *fade = static_cast<FaceView *>(page.View(3));
  EXPECT_EQ(fade->fade().current(), 10);
  EXPECT_EQ(qAlpha(fade->Shown().pixel(50, 30)), 255 * 10 / 100);
  // A setting change renders the face again; so does a size change.
  page.Control<ShapeControl>(0).Set(page.Control<ShapeControl>(0).brushColor, Color(0x00FF0000));
  auto *shape = static_cast<FaceView *>(page.View(0));
  EXPECT_EQ(shape->Shown().pixel(50, 30) | 0xFF000000u, Opaque(0x00FF0000));
  shape->resize(80, 40);
  EXPECT_EQ(shape->Shown().size(), QSize(80, 40));
}

// The Transparent flag of an Image on the page's pixels: a bitmap leaves out the colour of its
// bottom-left pixel; the other formats keep their own transparency, flag or not.
TEST_F(FigureObjects, ImageTransparentFlagOnPixels) {
  const auto Near = [](QRgb a, QRgb b) {  // a JPEG's colours may be off by a step or two
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) <= 6;
  };
  const QRgb key = qRgb(255, 0, 255), other = qRgb(0, 160, 0);
  QImage keyed(4, 4, QImage::Format_RGB32);  // left half the key colour, right half green
  keyed.fill(other);
  QPainter(&keyed).fillRect(0, 0, 2, 4, QColor::fromRgb(key));
  const Picture bitmap{"TBitmap", Encode(keyed, "BMP")}, png{"TPNGObject", Encode(keyed, "PNG")};
  constexpr QRgb kPage = 1;  // the page shows through
  struct Case {
    const char *what;
    Picture picture;
    bool transparent;
    QRgb left, right;  // the colours of the two halves
  };
  const Case cases[] = {
      {"bitmap, flag off", bitmap, false, key, other},
      {"bitmap, flag on", bitmap, true, kPage, other},
      {"PNG without alpha, flag on", png, true, key, other},
      {"PNG with alpha, flag off", HalfTransparentPng(4, 4), false, qRgb(255, 0, 0), kPage},
      {"JPEG, flag on", Jpeg(4, 4), true, qRgb(0, 0, 255), qRgb(0, 0, 255)},
  };
  test::Page page({kImage, kImage, kImage, kImage, kImage});
  for (size_t i = 0; i < std::size(cases); ++i) {
    auto &image = page.Control<ImageControl>(static_cast<int>(i));
    image.stretch = true;
    image.SetPicture(cases[i].picture, 4, 4);
    image.transparent = cases[i].transparent;  // as the inspector sets it: no reload
  }
  const QImage shot = page.window->RootView()->grab().toImage();
  const QRgb pageColour = shot.pixel(700, 100) | 0xFF000000u;
  ASSERT_NE(pageColour, key);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    const int left = 110 * static_cast<int>(i);
    const QRgb leftPixel = shot.pixel(left + 25, 30) | 0xFF000000u, rightPixel = shot.pixel(left + 75, 30) | 0xFF000000u;
    EXPECT_TRUE(Near(leftPixel, cases[i].left == kPage ? pageColour : cases[i].left)) << std::hex << leftPixel;
    EXPECT_TRUE(Near(rightPixel, cases[i].right == kPage ? pageColour : cases[i].right)) << std::hex << rightPixel;
  }
}

TEST_F(FigureObjects, ButtonClicksRunTheirLists) {
  test::Page page({kButton, kImageButton, kImageButton, kFadeButton});
  for (AuObject *object : page.objects) {
    auto message = std::make_unique<AuAction>();  // ShowMessage, titled by the clicked object
    message->actionType = 42;
    message->param1 = "clicked";
    message->param2 = object->name;
    object->onClick.push_back(std::move(message));
  }
  page.Control<ImageButtonControl>(1).groupIndex = 1;
  page.Control<ImageButtonControl>(2).groupIndex = 1;
  page.Control<ImageButtonControl>(2).down = true;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(ObjectTypeName(page.objects[i]->objectType));
    ui.messages.clear();
    QTest::mouseClick(page.View(i), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(ui.Texts(), page.objects[i]->name + ": clicked\n");
    if (i == 1) {  // the clicked button of the group went down and took the other one up
      EXPECT_TRUE(page.Control<ImageButtonControl>(1).down);
      EXPECT_FALSE(page.Control<ImageButtonControl>(2).down);
    }
  }
  EXPECT_FALSE(page.Control<ImageButtonControl>(1).down);
  EXPECT_TRUE(page.Control<ImageButtonControl>(2).down);
  // In design mode a click runs nothing.
  Globals().isDesigner = true;
  ui.messages.clear();
  QTest::mouseClick(page.View(0), Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_TRUE(ui.messages.empty()) << ui.Texts();
}

}  // namespace
}  // namespace autorun
