// Container objects: their class blocks read from hand-made bytes and written back byte for
// byte, the painted panel background checked on pixels, and the tab notebook's sheets and images.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTabBar>

#include "autorun/container_controls.h"
#include "autorun/drawing.h"
#include "autorun/globals.h"
#include "autorun/lookup.h"
#include "autorun/ui/object_views.h"
#include "byte_builder.h"
#include "recording_ui.h"
#include "ui_test_support.h"

namespace autorun {
namespace {

// Encodes the image as PNG into an in-memory buffer and returns the bytes, the payload that
// follows the "TPNGObject" class name in stored pictures.
std::vector<uint8_t> PngOf(const QImage &image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return {bytes.begin(), bytes.end()};
}

// An unfilled RGB32 image would hold arbitrary pixels, so the fill gives each fixture one known
// colour to compare against.
QImage Solid(int w, int h, QColor colour) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

// Globals are reset before and after each test so that grid sizes set in one test cannot leak into
// another; ui collects the messages that error paths report.
class Containers : public ::testing::Test {
 protected:
  void SetUp() override {
    test::App();
    ResetGlobals();
  }
  void TearDown() override { ResetGlobals(); }
  RecordingUiScope ui;
};

// Each block starts with a version of 0 and then the kind's own fields; reading must consume the
// whole block, and saving the control must reproduce it exactly. The empty tab sheet stops after
// an empty caption and an empty picture class name, so no size or picture bytes follow an empty
// class name.
TEST_F(Containers, ClassBlocksRoundTripByteForByte) {
  const std::vector<uint8_t> png = PngOf(Solid(2, 2, Qt::red));
  struct Case {
    uint8_t kind;
    Bytes block;
  };
  const Case cases[] = {
      {kTabNotebook, Bytes().i32(0).font("Tahoma", 0x00FF0000, 9, 1, 3).i32(0x00112233).i32(24).i32(20).i32(2).u8(1)},
      {kTabSheet, Bytes().i32(0).str("Sheet one").str("TPNGObject").u32(uint32_t(png.size())).raw(png)},
      {kTabSheet, Bytes().i32(0).str("").str("")},
      {kGroupBox, Bytes().i32(0).str("Options").font("Arial", int32_t(kClWindowText), 8, 1, 0).i32(int32_t(kClBtnFace))},
      {kScrollBox, Bytes().i32(0).i32(0x00ABCDEF).u8(0).font("Arial", 0, 12, 0, 4)},
      {kSplitter, Bytes().i32(0).u8(0).u8(2).i32(0x00808080).i32(30).u8(1)},
      {kPanel, Bytes().i32(0).i32(0).str("TPNGObject").u32(uint32_t(png.size())).raw(png).str("Hello").u8(0).u8(2).u8(3).u8(6)
                   .i32(0x00FF00FF).u8(2).u8(0).i32(int32_t(kClBtnHighlight)).i32(int32_t(kClBtnShadow)).i32(0x00102030).u8(1)
                   .font("Arial", 0, 10, 1, 1)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(ObjectTypeName(c.kind));
    auto object = NewAuObject();
    object->objectType = c.kind;
    MemoryStream in(c.block.b);
    ASSERT_TRUE(CreateObjectControl(*object, nullptr, nullptr, &in)) << ui.Texts();
    // Position equal to Size means no trailing field was left unread.
    EXPECT_EQ(in.Position(), in.Size());
    MemoryStream out;
    ASSERT_TRUE(object->control->SaveToStream(&out));
    EXPECT_EQ(out.Bytes(), c.block.b);
  }
  // release hands ownership to the raw pointer, so it is deleted by hand below; these are the
  // defaults of a splitter built without a stream.
  auto *splitter = static_cast<SplitterControl *>(MakeControl(kSplitter).release());
  EXPECT_EQ(splitter->width, 5);
  EXPECT_EQ(splitter->minSize, 1);
  delete splitter;
}

// Each block is cut short after its version, so the read must fail and report exactly one message
// carrying the kind's number; tab notebook, tab sheet and group box share 5210.
TEST_F(Containers, ClassBlockFailuresCarryTheKindsNumbers) {
  const std::pair<uint8_t, const char *> cases[] = {
      {kTabNotebook, "(Error Code: 61/5210)."}, {kTabSheet, "(Error Code: 61/5210)."},
      {kGroupBox, "(Error Code: 61/5210)."},    {kScrollBox, "(Error Code: 61/5418)."},
      {kSplitter, "(Error Code: 61/5468)."},
  };
  for (const auto &[kind, number] : cases) {
    SCOPED_TRACE(ObjectTypeName(kind));
    ui.messages.clear();
    auto object = NewAuObject();
    object->objectType = kind;
    MemoryStream cut(Bytes().i32(0).u8(1).b);  // a block cut after its version and one byte
    EXPECT_FALSE(CreateObjectControl(*object, nullptr, nullptr, &cut));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].text.find(number), std::string::npos) << ui.Texts();
  }
  auto object = NewAuObject();
  object->objectType = kGroupBox;
  // A version of 1 is rejected before any field is read, with the generic data error text instead
  // of a kind number.
  MemoryStream newer(Bytes().i32(1).b);
  ui.messages.clear();
  EXPECT_FALSE(CreateObjectControl(*object, nullptr, nullptr, &newer));
  EXPECT_EQ(ui.Texts(), std::string("Data Error: ") + kDataErrorText + "\n");
}

// Pixels are compared as QRgb, so a Color goes through the same conversion that painting uses.
QRgb Rgb(Color c) { return ToQColor(c).rgb(); }

// The panel background, painted into an image of the given size.
QImage Paint(const PanelControl &panel, int w, int h) {
  // The checks rely on PaintPanelBack covering every pixel they read.
  QImage image(w, h, QImage::Format_RGB32);
  PaintPanelBack(image, panel);
  return image;
}

// With no caption and no border, only the fill colour or gradient reaches the image.
void MakePlain(PanelControl &panel, Color color) {
  panel.color = color;
  panel.back.caption.clear();
  panel.back.border = 0;
}

// The gradient runs from the panel colour (red) to gradientColor (blue). Styles 1 and 2 run top to
// bottom, 3 and 4 left to right, each in opposite directions; 5 and 7 put one colour in the middle
// row, 6 and 8 in the middle column.
TEST_F(Containers, BackgroundColoursAndGradientsOnPixels) {
  const Color red = MakeColor(255, 0, 0), blue = MakeColor(0, 0, 255);
  PanelControl panel;
  MakePlain(panel, red);
  EXPECT_EQ(Paint(panel, 10, 10).pixel(5, 5), Rgb(red));

  struct Case {
    uint8_t style;
    QPoint at;
    Color colour;
  };
  // 6 (MiddleLeftRight) runs across the columns with the panel colour in the middle column.
  const Case cases[] = {{1, {5, 0}, red},  {2, {5, 0}, blue},  {3, {0, 5}, red},   {4, {0, 5}, blue},
                        {5, {5, 10}, red}, {5, {5, 0}, blue},  {6, {10, 5}, red},  {6, {0, 5}, blue},
                        {7, {5, 10}, blue}, {7, {5, 0}, red},  {8, {10, 5}, blue}, {8, {0, 5}, red}};
  for (const Case &c : cases) {
    SCOPED_TRACE(int(c.style));
    panel.back.gradientStyle = c.style;
    panel.back.gradientColor = blue;
    QImage image = Paint(panel, 20, 20);
    EXPECT_EQ(image.pixel(c.at), Rgb(c.colour)) << c.at.x() << "," << c.at.y();
    // Each line is one colour along its length.
    const bool rows = c.style == 1 || c.style == 2 || c.style == 5 || c.style == 7;
    // For row styles the same row is checked at x = 19; for column styles the same column is
    // checked at y = 19.
    EXPECT_EQ(image.pixel(rows ? 19 : c.at.x(), rows ? c.at.y() : 19), image.pixel(c.at));
  }
  // Style 1 on 10 rows: steps 0 to 9 of 10, so the bottom row is not quite the second colour.
  panel.back.gradientStyle = 1;
  QImage image = Paint(panel, 4, 10);
  // Row 9 is step 9 of 10: red is 255 × 1/10 = 25.5 → 26 and blue is 255 × 9/10 = 229.5 → 230,
  // both rounding half to even.
  EXPECT_EQ(image.pixel(0, 9), qRgb(26, 0, 230));
  // Step 1 of 2 between black and white gives 127.5 per channel, which rounds to the even 128.
  EXPECT_EQ(GradientStepColor(0, 0x00FFFFFF, 2, 1), MakeColor(128, 128, 128));  // 127.5 to even
}

TEST_F(Containers, BordersOnPixels) {
  const Color light = MakeColor(250, 250, 250), dark = MakeColor(10, 10, 10), body = MakeColor(100, 100, 100);
  // Corners mix the two edge colours: (250 + 10) / 2 = 130 per channel.
  const Color corner = MakeColor(130, 130, 130);
  PanelControl panel;
  MakePlain(panel, body);
  panel.back.borderColor = light;
  panel.back.shadowColor = dark;

  panel.back.border = 1;  // Box, Raised: light top and left, dark right and bottom, mixed corners
  panel.back.borderStyle = 2;
  QImage box = Paint(panel, 6, 5);
  EXPECT_EQ(box.pixel(0, 2), Rgb(light));
  EXPECT_EQ(box.pixel(2, 0), Rgb(light));
  EXPECT_EQ(box.pixel(5, 2), Rgb(dark));
  EXPECT_EQ(box.pixel(2, 4), Rgb(dark));
  EXPECT_EQ(box.pixel(0, 4), Rgb(corner));
  EXPECT_EQ(box.pixel(5, 0), Rgb(corner));
  EXPECT_EQ(box.pixel(2, 2), Rgb(body));

  panel.back.border = 2;  // Frame, Flat: only the inner rectangle from one pixel in
  panel.back.borderStyle = 0;
  QImage frame = Paint(panel, 6, 5);
  EXPECT_EQ(frame.pixel(0, 0), Rgb(body));
  EXPECT_EQ(frame.pixel(3, 0), Rgb(body));
  EXPECT_EQ(frame.pixel(1, 1), Rgb(light));
  EXPECT_EQ(frame.pixel(5, 4), Rgb(light));
  EXPECT_EQ(frame.pixel(2, 2), Rgb(body));

  panel.back.border = 5;  // RightLine, Lowered: dark on x = R-2, light on x = R-1
  panel.back.borderStyle = 1;
  QImage right = Paint(panel, 6, 5);
  EXPECT_EQ(right.pixel(4, 2), Rgb(dark));
  EXPECT_EQ(right.pixel(5, 2), Rgb(light));
  EXPECT_EQ(right.pixel(5, 0), Rgb(corner));
  EXPECT_EQ(right.pixel(4, 4), Rgb(corner));
  EXPECT_EQ(right.pixel(3, 2), Rgb(body));

  panel.back.border = 0;  // the designer's grid
  panel.back.showGrid = true;
  // With a cell size of one, every pixel is a grid dot, so (1, 1) is black.
  Globals().gridSizeX = Globals().gridSizeY = 0;  // a damaged grid size counts as one pixel
  EXPECT_EQ(Paint(panel, 3, 3).pixel(1, 1), qRgb(0, 0, 0));
  Globals().gridSizeX = Globals().gridSizeY = 4;
  // With 4-pixel cells, (4, 8) falls on a grid point; (3, 4) does not, because x = 3 is not a
  // multiple of 4.
  QImage grid = Paint(panel, 9, 9);
  EXPECT_EQ(grid.pixel(4, 8), qRgb(0, 0, 0));
  EXPECT_EQ(grid.pixel(3, 4), Rgb(body));
}

// A 40×40 panel with borderStyle 1 is rendered through its view: two lowered bevel rings at the
// top-left, white at the bottom-right corner, and the body from (2, 2) inward; the child's view
// position is checked against the border offset.
TEST_F(Containers, SingleBorderedPanelKeepsItsChildrenInsideTheEdge) {
  const Color body = MakeColor(90, 90, 90);
  PageForm page;
  AuObject *framed = CreateObjectAt(&page.rootObject, kPanel, 0, &page, 0);
  auto *panel = static_cast<PanelControl *>(framed->control.get());
  MakePlain(*panel, body);
  panel->borderStyle = 1;
  panel->width = panel->height = 40;
  AuObject *child = CreateObjectAt(framed, kGroupBox, 5, &page, 7);
  QWidget *root = BuildObjectView(page.rootObject, nullptr);
  auto *view = dynamic_cast<PanelView *>(ViewOfObject(root, *framed));
  ASSERT_NE(view, nullptr);
  const QImage image = view->Render();
  EXPECT_EQ(image.pixel(0, 0), qRgb(0xA0, 0xA0, 0xA0));  // button shadow, then the dark shadow
  EXPECT_EQ(image.pixel(1, 1), qRgb(0x69, 0x69, 0x69));
  EXPECT_EQ(image.pixel(39, 39), qRgb(0xFF, 0xFF, 0xFF));
  EXPECT_EQ(image.pixel(2, 2), Rgb(body));
  EXPECT_EQ(ViewOfObject(root, *child)->pos(), QPoint(7, 9));
  // The view tree was built without a parent, so the test owns and deletes it.
  delete root;
}

// A 4×2 green picture on a black panel. Style 0 draws it once at the top-left, so x = 4 is black.
// Style 1 centres it at ((10 − 4)/2, (10 − 2)/2) = (3, 4), covering x 3 to 6 and y 4 to 5. Styles
// 2 and 3 both reach the far corner (9, 9).
TEST_F(Containers, BackgroundPictures) {
  PanelControl panel;
  MakePlain(panel, MakeColor(0, 0, 0));
  panel.back.backImage = Picture{"TPNGObject", PngOf(Solid(4, 2, Qt::green))};
  struct Case {
    uint8_t style;
    QPoint green, black;
  };
  const Case cases[] = {{0, {3, 1}, {4, 1}}, {1, {3, 4}, {1, 1}}, {2, {9, 9}, {-1, -1}}, {3, {9, 9}, {-1, -1}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(int(c.style));
    panel.back.backImageStyle = c.style;
    QImage image = Paint(panel, 10, 10);
    EXPECT_EQ(image.pixel(c.green), qRgb(0, 255, 0));
    if (c.black.x() >= 0) {
      EXPECT_EQ(image.pixel(c.black), qRgb(0, 0, 0));
    }
  }
  // A tile wider than the panel is drawn in column 0 only.
  panel.back.backImage = Picture{"TPNGObject", PngOf(Solid(30, 2, Qt::green))};
  panel.back.backImageStyle = 3;
  // Even a 30-pixel tile must still reach (9, 9) of a 10-pixel panel.
  EXPECT_EQ(Paint(panel, 10, 10).pixel(9, 9), qRgb(0, 255, 0));
}

// Three sheets share 8×8 icon sizes; sheets 0 and 2 get icons and sheet 1 has none. A new sheet's
// default caption numbers it by its position, so the second sheet is "TabSheet2".
TEST_F(Containers, NotebookSheetsImagesAndDefaultSheet) {
  PageForm page;
  AuObject &root = page.rootObject;
  AuObject *notebook = CreateObjectAt(&root, kTabNotebook, 0, &page, 0);
  auto *control = static_cast<TabNotebookControl *>(notebook->control.get());
  control->iconWidth = control->iconHeight = 8;
  AuObject *sheets[3];
  for (auto &sheet : sheets) sheet = CreateObjectAt(notebook, kTabSheet, 0, &page, 0);
  static_cast<TabSheetControl *>(sheets[0]->control.get())->icon = Picture{"TPNGObject", PngOf(Solid(2, 2, Qt::blue))};
  static_cast<TabSheetControl *>(sheets[2]->control.get())->icon = Picture{"TPNGObject", PngOf(Solid(2, 2, Qt::red))};
  EXPECT_EQ(static_cast<TabSheetControl *>(sheets[1]->control.get())->caption, "TabSheet2");

  // Stored and read back: the reader activates DefaultTabSheet.
  control->defaultTabSheet = 2;
  MemoryStream body;
  ASSERT_TRUE(SavePageToStream(page, &body));
  // Rewinding is needed because saving leaves the position at the end of what was written.
  body.Seek(0);
  PageForm loaded;
  ASSERT_TRUE(LoadPageFromStream(loaded, &body, 0)) << ui.Texts();
  QWidget host;
  QWidget *view = BuildObjectView(loaded.rootObject, &host);
  auto *notebookView = dynamic_cast<TabNotebookView *>(ViewOfObject(view, *FindObjectByPath(loaded, "TabNotebook1")));
  ASSERT_NE(notebookView, nullptr);
  EXPECT_EQ(notebookView->ActiveSheet(), 2);
  EXPECT_EQ(notebookView->TabBar()->count(), 3);
  // A sheet without an icon gets index −1 and no tab icon, yet TabImages keeps one entry per
  // sheet, with a white placeholder, so each index equals its sheet's position. The 2×2 red icon
  // read at (4, 4) shows that the images are held at the 8×8 icon size.
  EXPECT_EQ(notebookView->ImageIndexes(), (std::vector<int>{0, -1, 2}));
  ASSERT_EQ(notebookView->TabImages().size(), 3u);
  EXPECT_EQ(notebookView->TabImages()[1].pixel(4, 4), qRgb(255, 255, 255));  // white placeholder
  EXPECT_EQ(notebookView->TabImages()[2].pixel(4, 4), qRgb(255, 0, 0));
  EXPECT_TRUE(notebookView->TabBar()->tabIcon(1).isNull());

  // A default sheet outside the sheets leaves none active.
  control->defaultTabSheet = 3;
  // Clearing before saving again keeps the earlier page's bytes from trailing the new ones.
  body.Clear();
  ASSERT_TRUE(SavePageToStream(page, &body));
  body.Seek(0);
  ASSERT_TRUE(LoadPageFromStream(loaded, &body, 0));
  // Sheets are numbered 0 to 2, so a default sheet of 3 gives activeSheet −1.
  EXPECT_EQ(static_cast<TabNotebookControl *>(FindObjectByPath(loaded, "TabNotebook1")->control.get())->activeSheet, -1);
  delete view;
}

}  // namespace
}  // namespace autorun
