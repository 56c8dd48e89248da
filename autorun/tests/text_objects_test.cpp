// Effect texts and plain texts: class blocks from hand-made bytes written back byte for byte and
// their failures, the text effects checked on pixels, the scrolling and animation steps on the
// manual clock, and a link click that starts the desktop's opener.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>


#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fstream>

#include "autorun/drawing.h"
#include "autorun/globals.h"
#include "autorun/lookup.h"
#include "autorun/project.h"
#include "autorun/shell_actions.h"
#include "autorun/text_controls.h"
#include "autorun/ui/object_views.h"
#include "autorun/ui/page_window.h"
#include "autorun/ui/text_views.h"
#include "byte_builder.h"
#include "recording_ui.h"
#include "temp_folder.h"
#include "ui_test_support.h"

namespace autorun {
namespace {

using test::Step;

// The stored text effect: every field in order, the texture picture empty.
struct EffectBytes {
  int32_t alpha = 100, angle = 0, blur = 0;
  uint8_t horzMirror = 0;
  int32_t noise = 0;
  uint8_t outline = 0;
  int32_t spray = 0;
  uint8_t vertMirror = 0, gradual = 0;
  int32_t endColor = 0x00FFFFFF, startColor = 0;
  uint8_t style = 0;
  int32_t shadowAlpha = 70, shadowBlur = 1, shadowColor = 0x00808080;
  uint8_t shadow = 0;
  int32_t offsetX = 2, offsetY = 2;
  uint8_t texture = 0, textureMode = 0;
};

Bytes &Effect(Bytes &b, const EffectBytes &e) {
  return b.i32(e.alpha).i32(e.angle).i32(e.blur).u8(e.horzMirror).i32(e.noise).u8(e.outline).i32(e.spray).u8(e.vertMirror)
      .u8(e.gradual).i32(e.endColor).i32(e.startColor).u8(e.style).i32(e.shadowAlpha).i32(e.shadowBlur).i32(e.shadowColor)
      .u8(e.shadow).i32(e.offsetX).i32(e.offsetY).u8(e.texture).u8(e.textureMode).str("");
}

// The stored fade settings (the layout with MouseDownAlpha).
Bytes &Fade(Bytes &b, int32_t alpha, int32_t in = 10, int32_t out = 10) {
  return b.i32(alpha).u8(0).i32(100).u8(1).i32(in).i32(-1).i32(50).i32(out);
}

std::vector<uint8_t> PngOf(const QImage &image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return {bytes.begin(), bytes.end()};
}

// What one run of the stand-in opener wrote to the FIFO: waits (bounded) for the writer, then
// reads to its end.
std::string ReadFifo(const std::string &fifo) {
  const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return {};
  std::string all;
  for (;;) {
    pollfd readable{fd, POLLIN, 0};
    if (::poll(&readable, 1, 20000) <= 0) break;
    char chunk[512];
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n > 0) {
      all.append(chunk, static_cast<size_t>(n));
    } else if (n == 0 || errno != EAGAIN) {
      break;
    }
  }
  ::close(fd);
  return all;
}

Bytes LabelBlock(int32_t alpha = 60) {
  Bytes b;
  b.i32(0).u8(2).u8(1).u8(1).u8(1).i32(3).str("Welcome").font("Arial", 0x000000FF, 12, 1, 1);
  EffectBytes e;
  e.alpha = alpha;
  e.shadow = 1;
  e.gradual = 1;
  e.style = 2;
  Effect(b, e);
  return Fade(b, alpha, 20, 30);
}

Bytes TextBlock_(uint8_t reserved) {
  Bytes b;
  b.i32(0).str("First line\r\nSecond line").u8(2).u8(0).u8(reserved).u8(0).i32(0x00C0FFEE).font("Tahoma", 0x00102030, 9, 1, 2)
      .i32(-20).i32(4);
  EffectBytes e;
  e.alpha = 80;
  e.outline = 1;
  Effect(b, e);
  return Fade(b, 80);
}

Bytes LinkBlock() {
  QImage black(2, 2, QImage::Format_RGB32);
  black.fill(Qt::black);
  const std::vector<uint8_t> png = PngOf(black);
  Bytes b;
  b.i32(0).u8(0).i32(2).u8(2).i32(int32_t(kClBtnFace)).str("TPNGObject").u32(uint32_t(png.size())).raw(png).u8(1).u8(1).u8(0).u8(0);
  Effect(b, EffectBytes{});
  b.i32(0x00FFFF00).str("").u8(0).i32(0x00FF0000).u8(1).i32(500).u8(0).u8(1).str("https://example.test/a b");
  EffectBytes hot;
  hot.shadow = 1;
  hot.texture = 1;
  Effect(b, hot);
  return b.str("Visit us").font("Arial", 0, 10, 1, 1);
}

Bytes ScrollBlock(uint8_t active, int32_t fadeHeight, std::vector<uint8_t> wrap = {1, 0, 0, 0}, int32_t repeatCount = 0) {
  Bytes b;
  b.i32(0).u8(active).u8(2).i32(0x00FFFFFF).str("").u8(0).u8(1).i32(fadeHeight).font("Arial", 0x00000080, 10, 1, 0);
  Effect(b, EffectBytes{});
  b.i32(5).u8(0).str("One\r\nTwo\r\nThree").u8(0).i16(-10).raw(wrap).i32(repeatCount).i32(500).i32(40).i32(4);
  return b;
}

Bytes SimpleBlock(int32_t style, int32_t step, bool fromBottom, int32_t repeatCount, const std::string &caption) {
  return Bytes().i32(1).u8(1).i32(style).i32(step).i32(25).i32(2000).u8(fromBottom).i32(repeatCount).str(caption)
      .font("Arial", 0, 10, 1, 0).u8(0).u8(1).i32(int32_t(kClBtnFace)).u8(1);
}

class TextObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    test::App();
    ResetGlobals();
  }
  void TearDown() override { ResetGlobals(); }

  // An object of kind read from block; null (with the failure shown) when it does not read.
  std::unique_ptr<AuObject> Read(uint8_t kind, const Bytes &block, bool *whole = nullptr) {
    auto object = NewAuObject();
    object->objectType = kind;
    MemoryStream in(block.b);
    if (!CreateObjectControl(*object, nullptr, nullptr, &in)) return nullptr;
    if (whole) *whole = in.Position() == in.Size();
    return object;
  }

  RecordingUiScope ui;
};

TEST_F(TextObjects, ClassBlocksRoundTripByteForByte) {
  const struct {
    const char *what;
    uint8_t kind;
    Bytes block;
  } cases[] = {
      {"label", kLabel, LabelBlock()},
      {"text", kText, TextBlock_(0)},
      {"link", kLink, LinkBlock()},
      {"scrolling text", kScrollText, ScrollBlock(1, 12)},
      {"simple text", kSimpleText, SimpleBlock(1, 2, false, 3, "Tom & Jerry")},
      {"text box", kTextBox, Bytes().i32(0).str("a\r\nb").font("Courier New", 0, 10, 0, 0).u8(1).u8(0).u8(3).i32(0x00EEEEEE).u8(0).u8(1)},
      {"rich text", kRichText, Bytes().i32(0).str("{\\rtf1 Hello\\par}").font("Arial", 0, 8, 1, 0).u8(2).u8(1).u8(0).u8(2)
                                   .i32(int32_t(kClWindow)).u8(1).u8(0)},
      {"empty rich text", kRichText, Bytes().i32(0).u32(0).font("Arial", 0, 8, 1, 0).u8(0).u8(1).u8(0).u8(2).i32(0).u8(1).u8(0)},
  };
  Globals().isDesigner = false;  // a scrolling text read in the player scrolls, and is written so
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    bool whole = false;
    auto object = Read(c.kind, c.block, &whole);
    ASSERT_TRUE(object) << ui.Texts();
    EXPECT_TRUE(whole);
    MemoryStream out;
    ASSERT_TRUE(object->control->SaveToStream(&out));
    EXPECT_EQ(out.Bytes(), c.block.b);
  }
  EXPECT_TRUE(ui.messages.empty()) << ui.Texts();
}

TEST_F(TextObjects, StoredValuesAndTheirEdgeCases) {
  auto label = Read(kLabel, LabelBlock(60));
  ASSERT_TRUE(label);
  auto &l = static_cast<LabelControl &>(*label->control);
  EXPECT_EQ(l.caption, "Welcome");
  EXPECT_EQ(l.effect.alignment, 2);
  EXPECT_EQ(l.border, 3);
  EXPECT_EQ(l.fade.fadeOutStep, 30);

  // The Text's fourth byte is ignored whatever it holds.
  auto text = Read(kText, TextBlock_(0xAB));
  ASSERT_TRUE(text);
  auto &t = static_cast<TextControl &>(*text->control);
  EXPECT_EQ(t.text.rowPitch, -20);
  EXPECT_EQ(t.text.alignment, 2);
  MemoryStream out;
  ASSERT_TRUE(t.SaveToStream(&out));
  EXPECT_EQ(out.Bytes(), TextBlock_(0).b);

  // A block written while scrolling yields a still text in the designer; the word-wrap field's
  // first byte alone is its value; the fade height is the control's least height.
  Globals().isDesigner = true;
  auto still = Read(kScrollText, ScrollBlock(1, 40, {1, 0x7F, 0, 0}));
  ASSERT_TRUE(still);
  auto &s = static_cast<ScrollTextControl &>(*still->control);
  EXPECT_FALSE(s.active);
  EXPECT_TRUE(s.text.wordWrap);
  EXPECT_EQ(s.text.rowPitch, -10);
  EXPECT_EQ(s.minHeight, 40);
  Globals().isDesigner = false;
  auto scrolling = Read(kScrollText, ScrollBlock(0, 10, {0, 1, 1, 1}));
  ASSERT_TRUE(scrolling);
  EXPECT_TRUE(static_cast<ScrollTextControl &>(*scrolling->control).active);
  EXPECT_FALSE(static_cast<ScrollTextControl &>(*scrolling->control).text.wordWrap);

  // A version-0 SimpleText has no animation fields.
  auto simple = Read(kSimpleText, Bytes().i32(0).str("Still").font("Arial", 0, 10, 1, 0).u8(1).u8(2).i32(0).u8(0));
  ASSERT_TRUE(simple);
  auto &st = static_cast<SimpleTextControl &>(*simple->control);
  EXPECT_FALSE(st.animated);
  EXPECT_EQ(st.anim, SimpleTextAnimation::Settings{});
  EXPECT_EQ(st.caption, "Still");
  EXPECT_EQ(st.layout, 2);
  EXPECT_FALSE(st.transparent);

  // New objects take their kind's defaults.
  const LabelControl newLabel;
  EXPECT_EQ(newLabel.caption, "New Label");
  EXPECT_EQ(newLabel.font.name, "Arial");
  EXPECT_EQ(newLabel.font.style, Font::Bold);
  EXPECT_TRUE(newLabel.effect.fontEffect.shadow.enabled && newLabel.effect.fontEffect.texture.enabled);
  EXPECT_EQ(newLabel.effect.fontEffect.gradual.endColor, kClWhite);
  const ScrollTextControl newScroll;
  EXPECT_EQ(std::make_tuple(newScroll.scrollDelay, newScroll.scrollStep, newScroll.repeatDelay, newScroll.tailSpace, newScroll.text.rowPitch),
            std::make_tuple(60, 1, 2000, 60, int16_t(20)));
  EXPECT_TRUE(ui.messages.empty()) << ui.Texts();
}

TEST_F(TextObjects, FailuresCarryTheKindsNumbers) {
  const struct {
    uint8_t kind;
    Bytes block;
    std::string shown;
  } cases[] = {
      {kLabel, Bytes().i32(0).u8(1), "(Error Code: 61/5416)."},
      {kText, Bytes().i32(0).u8(1), "(Error Code: 61/5210)."},  // its first field is a string
      {kLink, Bytes().i32(0).u8(1), "(Error Code: 61/5420)."},
      {kScrollText, Bytes().i32(0).u8(1), "(Error Code: 61/5422)."},
      {kSimpleText, Bytes().i32(1).u8(1), "(Error Code: 61/5460)."},
      {kTextBox, Bytes().i32(0).str("x").font("Arial", 0, 8, 1, 0).u8(0), "(Error Code: 61/5436)."},
      {kRichText, Bytes().i32(0).u32(0x7FFFFFFF).u8(0), "(Error Code: 61/5434)."},  // a length past the data
      {kLabel, Bytes().i32(1), kDataErrorText},
      {kSimpleText, Bytes().i32(2), kDataErrorText},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(ObjectTypeName(c.kind) + " " + c.shown);
    ui.messages.clear();
    EXPECT_FALSE(Read(c.kind, c.block));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].text.find(c.shown), std::string::npos) << ui.Texts();
  }
  // Writing fails with the kind's own number too.
  LabelControl label;
  TempFolder folder;
  std::ofstream(folder / "read-only") << "x";
  FileStream readOnly(folder / "read-only", FileStream::Mode::Read);
  ui.messages.clear();
  EXPECT_FALSE(label.SaveToStream(&readOnly));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_NE(ui.messages[0].text.find("/5415)."), std::string::npos) << ui.Texts();
}

TEST(RichTextPlain, RichTextFormatGivesItsPlainText) {
  const struct {
    std::string document, plain;
    bool rtf;
  } cases[] = {
      {"", "", false},
      {"plain words\r\nas they are", "plain words\r\nas they are", false},
      {"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;}\\f0 Hello \\b bold\\b0\\par World}", "Hello bold\nWorld", true},
      {"{\\rtf1 caf\\'e9 \\{x\\} a\\\\b\\tab c}", "caf\xC3\xA9 {x} a\\b\tc", true},
      {"{\\rtf1\\uc1 \\u8364? euro{\\*\\generator x;}}", "\xE2\x82\xAC euro", true},
      {"{\\rtf1 cut at \\'4", "cut at ", true},
      {"{\\rtf1 deep " + std::string(5000, '{') + "x", "deep x", true},
  };
  for (const auto &c : cases) {
    bool rtf = !c.rtf;
    EXPECT_EQ(RichTextPlainText(c.document, &rtf), c.plain) << c.document.substr(0, 60);
    EXPECT_EQ(rtf, c.rtf);
  }
}

// A read document in short: per paragraph its alignment, "*" for a bullet, then each run as
// [font name/half points/#rrggbb/style bits:text] with "-" for what the control decides.
std::string Summary(const RichDocument &doc) {
  std::string out;
  for (const RichParagraph &para : doc.paragraphs) {
    out += "|" + std::to_string(para.alignment) + (para.bullet ? "*" : "");
    for (const RichRun &run : para.runs) {
      const RichFormat &f = run.format;
      char color[8] = "-";
      if (f.color >= 0) {
        const Color c = doc.colors.at(static_cast<size_t>(f.color));
        std::snprintf(color, sizeof color, "%02x%02x%02x", RedOf(c), GreenOf(c), BlueOf(c));
      }
      out += "[" + (f.font >= 0 ? doc.fonts.at(static_cast<size_t>(f.font)) : "-") + "/" +
             (f.halfPoints ? std::to_string(f.halfPoints) : "-") + "/" + color + "/" + std::to_string(f.style) + ":" +
             run.text + "]";
    }
  }
  return out;
}

TEST(RichTextFormat, DocumentsReadIntoFormattedRuns) {
  const std::string tables = "{\\rtf1\\ansi\\deff1{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman{\\*\\panose 0}Times New Roman;}}"
                             "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue128;}";
  const struct {
    std::string document, summary;
  } cases[] = {
      // Character formatting follows the groups; \deff gives the font of runs without \f.
      {tables + "plain {\\b\\f0\\fs32 big bold}{\\i\\cf2 blue} \\ul under\\ulnone  over}",
       "|-1[Times New Roman/-/-/0:plain ][Arial/32/-/1:big bold][Times New Roman/-/000080/2:blue]"
       "[Times New Roman/-/-/0: ][Times New Roman/-/-/4:under][Times New Roman/-/-/0: over]"},
      // \b0, \plain and the automatic colour (\cf0) turn attributes off again.
      {tables + "\\b\\cf1 a\\b0 b\\cf0 c\\i\\ul d\\plain e}",
       "|-1[Times New Roman/-/ff0000/1:a][Times New Roman/-/ff0000/0:b][Times New Roman/-/-/0:c]"
       "[Times New Roman/-/-/6:d][Times New Roman/-/-/0:e]"},
      // Paragraph formatting lasts until \pard; bullets come from \pnlvlblt, their \pntext is not text.
      {"{\\rtf1\\qc one\\par two\\par\\pard three\\par\\qr{\\pntext\\'b7\\tab}{\\*\\pn\\pnlvlblt{\\pntxtb\\'b7}}four}",
       "|2[-/-/-/0:one]|2[-/-/-/0:two]|-1[-/-/-/0:three]|1*[-/-/-/0:four]"},
      // A line break stays inside its paragraph; \u surrogate halves are joined.
      {"{\\rtf1 a\\line b\\tab c\\u-10179?\\u-8704?}", "|-1[-/-/-/0:a\nb\tc\xF0\x9F\x98\x80]"},
      // Hostile values: sizes held to 1638 points, unknown fonts and colours left to the control,
      // a font table cut short.
      {"{\\rtf1{\\fonttbl{\\f0 A;}}\\fs99999999 \\f7\\cf9 x\\fs-4 y{\\fonttbl{\\f2 Cut", "|-1[-/3276/-/0:x][-/-/-/0:y]"},
  };
  for (const auto &c : cases) {
    RichDocument doc;
    ASSERT_TRUE(ParseRichText(c.document, doc)) << c.document;
    EXPECT_EQ(Summary(doc), c.summary) << c.document;
  }
  RichDocument doc;
  EXPECT_FALSE(ParseRichText("plain text {\\b no}", doc));
  EXPECT_TRUE(doc.paragraphs.empty());

  // Tables of a hostile document stop at 4096 entries; the text still reads.
  std::string many = "{\\rtf1{\\fonttbl";
  for (int i = 0; i < 6000; ++i) many += "{\\f" + std::to_string(i) + " F" + std::to_string(i) + ";}";
  many += "}{\\colortbl;";
  for (int i = 0; i < 6000; ++i) many += "\\red1\\green2\\blue3;";
  many += "}\\f5000 late\\f5 early}";
  ASSERT_TRUE(ParseRichText(many, doc));
  EXPECT_EQ(doc.fonts.size(), 4096u);
  EXPECT_EQ(doc.colors.size(), 4095u);  // the automatic colour is the table's first entry
  EXPECT_EQ(Summary(doc), "|-1[-/-/-/0:late][F5/-/-/0:early]");
}

TEST(RichTextFormat, WrittenDocumentsReadBackAsTheyWere) {
  RichDocument doc;
  doc.fonts = {"Liberation Sans", "Caf\xC3\xA9 Serif"};
  doc.colors = {MakeColor(255, 0, 0), MakeColor(1, 2, 3)};
  RichParagraph first;
  first.alignment = 2;
  first.runs = {{{0, 32, 0, Font::Bold}, "braces {} and \\ back"},
                {{1, 20, -1, Font::Italic | Font::Underline}, "caf\xC3\xA9 \xE2\x82\xAC \xE4\xB8\xAD \xF0\x9F\x98\x80"},
                {{-1, 0, 1, 0}, "tab\there\nline"}};
  RichParagraph second;
  second.alignment = 1;
  second.bullet = true;
  second.runs = {{{0, 24, -1, 0}, "point"}};
  RichParagraph empty;
  empty.alignment = 0;
  doc.paragraphs = {first, second, empty};
  const std::string written = WriteRichText(doc);
  for (unsigned char c : written) EXPECT_LT(c, 0x80) << written;  // seven-bit, as the format asks
  RichDocument back;
  ASSERT_TRUE(ParseRichText(written, back)) << written;
  EXPECT_EQ(Summary(back), Summary(doc)) << written;
  EXPECT_EQ(RichTextPlainText(written),
            "braces {} and \\ backcaf\xC3\xA9 \xE2\x82\xAC \xE4\xB8\xAD \xF0\x9F\x98\x80tab\there\nline\n\xE2\x80\xA2\tpoint\n");
}

// The view lays the runs out with their attributes, and reading the laid-out text back (as the
// designer's editor does) gives the same document with every run's font and size spelled out.
TEST_F(TextObjects, RichTextViewKeepsTheFormatting) {
  RichTextControl rich;
  rich.look.font = Font{"Liberation Serif", MakeColor(0, 128, 0), 10, 1, 0};
  rich.look.alignment = 1;
  rich.document = "{\\rtf1{\\fonttbl{\\f0 Liberation Sans;}}{\\colortbl;\\red255\\green0\\blue0;}"
                  "\\qc{\\f0\\fs40\\b\\cf1 Big}\\par\\pard plain\\par\\ql{\\pntext x}{\\*\\pn\\pnlvlblt}{\\i dot}\\par{\\i dash}}";
  QWidget page;
  auto *edit = MakeRichTextView(rich, &page);
  QTextDocument &shown = *edit->document();
  ASSERT_EQ(shown.blockCount(), 4);
  const QTextBlock big = shown.findBlockByNumber(0), plain = shown.findBlockByNumber(1);
  EXPECT_EQ(big.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  EXPECT_EQ(plain.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);  // the control's
  const QTextCharFormat bigFormat = big.begin().fragment().charFormat();
  EXPECT_EQ(bigFormat.fontFamilies().toStringList(), QStringList{"Liberation Sans"});
  EXPECT_EQ(bigFormat.fontPointSize(), 20);
  EXPECT_EQ(bigFormat.fontWeight(), QFont::Bold);
  EXPECT_EQ(bigFormat.foreground().color(), QColor(255, 0, 0));
  EXPECT_TRUE(shown.findBlockByNumber(2).textList());
  EXPECT_TRUE(shown.findBlockByNumber(3).textList());  // the bullet lasts until \pard
  EXPECT_EQ(shown.findBlockByNumber(2).textList(), shown.findBlockByNumber(3).textList());
  EXPECT_EQ(edit->palette().color(QPalette::Text), QColor(0, 128, 0));

  const RichDocument back = RichDocumentOf(shown);
  EXPECT_EQ(Summary(back), "|2[Liberation Sans/40/ff0000/1:Big]|1[Liberation Serif/20/-/0:plain]|0*[Liberation Serif/20/-/2:dot]"
                           "|0*[Liberation Serif/20/-/2:dash]");

  // Something that is not rich text format shows as it is.
  rich.document = "{\\b not rich}";
  ShowRichText(edit, rich);
  EXPECT_EQ(edit->toPlainText(), "{\\b not rich}");
}

// The object's view drawn on a white page area of w x h.
QImage Draw(AuObject &object, int w, int h) {
  QWidget page;
  page.resize(w, h);
  page.setAutoFillBackground(true);
  QPalette palette = page.palette();
  palette.setColor(QPalette::Window, Qt::white);
  page.setPalette(palette);
  QWidget *view = BuildObjectView(object, &page);
  view->setGeometry(0, 0, w, h);
  return page.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

struct Census {
  int red = 0, green = 0, blue = 0, dark = 0, leftHalf = 0, rightHalf = 0;
  int strongestRed = 255;  // the lowest green of a reddish pixel: 0 for full red
  int pureRed = 0;          // pixels of exactly the font colour
  QRect marked;             // the pixels that are not white
};

Census Count(const QImage &image) {
  Census c;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor p = image.pixelColor(x, y);
      const bool marked = p != Qt::white;
      if (marked) (x < image.width() / 2 ? c.leftHalf : c.rightHalf)++;
      if (marked) c.marked |= QRect(x, y, 1, 1);
      if (p == QColor(255, 0, 0)) ++c.pureRed;
      if (p.red() > 150 && p.green() < p.red() - 60 && p.blue() < p.red() - 60) {
        ++c.red;
        c.strongestRed = std::min(c.strongestRed, p.green());
      }
      if (p.green() > 100 && p.red() < 60 && p.blue() < 60) ++c.green;
      if (p.blue() > 150 && p.red() < 100 && p.green() < 100) ++c.blue;
      if (p.lightness() < 60) ++c.dark;
    }
  }
  return c;
}

TEST_F(TextObjects, EffectsOnPixels) {
  Globals().isDesigner = false;
  auto make = [](std::function<void(TextEffect &)> change) {
    auto object = NewAuObject();
    object->objectType = kLabel;
    EXPECT_TRUE(CreateObjectControl(*object, nullptr, nullptr, nullptr));
    auto &label = static_cast<LabelControl &>(*object->control);
    label.autoSize = false;
    label.caption = "HH";
    label.font.size = 28;
    label.font.color = MakeColor(255, 0, 0);
    label.effect.layout = 0;
    label.effect.fontEffect = TextEffect{};  // plain: no shadow, texture or gradient
    change(label.effect.fontEffect);
    label.fade.alpha = label.effect.fontEffect.alpha;
    return object;
  };
  auto plainObject = make([](TextEffect &) {});
  const Census plain = Count(Draw(*plainObject, 200, 60));
  ASSERT_GT(plain.red, 100);
  EXPECT_EQ(plain.strongestRed, 0);
  EXPECT_EQ(plain.green + plain.blue + plain.dark, 0);
  EXPECT_GT(plain.leftHalf, 0);
  EXPECT_EQ(plain.rightHalf, 0);  // left aligned: the right half stays white

  const struct {
    const char *what;
    std::function<void(TextEffect &)> change;
    std::function<void(const Census &)> check;
  } cases[] = {
      {"half alpha is a paler red", [](TextEffect &e) { e.alpha = 50; },
       [](const Census &c) { EXPECT_GE(c.strongestRed, 100); }},
      {"zero alpha draws nothing", [](TextEffect &e) { e.alpha = 0; },
       [](const Census &c) { EXPECT_EQ(c.leftHalf + c.rightHalf, 0); }},
      {"a green shadow", [](TextEffect &e) {
         e.shadow.enabled = true; e.shadow.color = MakeColor(0, 200, 0); e.shadow.alpha = 100; e.shadow.blur = 0; e.shadow.offsetX = 4;
       }, [](const Census &c) { EXPECT_GT(c.green, 20); EXPECT_GT(c.red, 50); }},
      {"a gradient from red to blue", [](TextEffect &e) {
         e.gradual.enabled = true; e.gradual.startColor = MakeColor(255, 0, 0); e.gradual.endColor = MakeColor(0, 0, 255);
       }, [](const Census &c) { EXPECT_GT(c.red, 10); EXPECT_GT(c.blue, 10); }},
      {"an outline marks fewer pixels", [](TextEffect &e) { e.outline = true; },
       [&](const Census &c) { EXPECT_GT(c.red, 0); EXPECT_LT(c.leftHalf, plain.leftHalf * 3 / 4); }},
      {"a mirror moves the text to the right", [](TextEffect &e) { e.horzMirror = true; },
       [](const Census &c) { EXPECT_EQ(c.leftHalf, 0); EXPECT_GT(c.rightHalf, 0); }},
      {"noise leaves few pixels of the font colour", [](TextEffect &e) { e.noise = 255; },
       [&](const Census &c) {
         EXPECT_GT(plain.pureRed, 100);
         EXPECT_LT(c.pureRed, plain.pureRed / 10);
         EXPECT_EQ(c.marked, plain.marked);  // the glyphs keep their place
       }},
      {"spray scatters the glyphs beyond their outline", [](TextEffect &e) { e.spray = 100; },
       [&](const Census &c) {
         EXPECT_GT(c.red, 0);
         EXPECT_TRUE(c.marked.contains(plain.marked)) << c.marked.height() << " " << plain.marked.height();
         EXPECT_GT(c.marked.height(), plain.marked.height() + 4);
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    auto object = make(c.change);
    c.check(Count(Draw(*object, 200, 60)));
  }
}

TEST_F(TextObjects, LabelShowsItsStoredAlphaAtOnceAndFades) {
  plat::ScopedManualClock clock;
  Globals().isDesigner = false;
  auto object = Read(kLabel, LabelBlock(40));
  ASSERT_TRUE(object);
  QWidget page;
  auto *view = static_cast<LabelView *>(BuildObjectView(*object, &page));
  EXPECT_EQ(view->fade().current(), 40);
  EXPECT_EQ(view->effect().alpha, 40);
  Step(clock, kFadeTickMs, 3);
  EXPECT_EQ(view->effect().alpha, 40);  // no fade-in from 100 or 0
  view->fade().SetTargetAlpha(100);     // what the page does when the mouse enters
  Step(clock, kFadeTickMs, 3);
  EXPECT_EQ(view->effect().alpha, 100);
  // An auto-sized label took the size of its text.
  auto &label = static_cast<LabelControl &>(*object->control);
  const TextBlock block = LayOutText("Welcome", ToQFont(label.font), 0, false, false, 0);
  EXPECT_EQ(label.width, block.width + 2 + 2 * 3);  // shadow offset and the margins
}

TEST_F(TextObjects, TextAndDesignFrame) {
  Globals().isDesigner = true;
  auto object = NewAuObject();
  object->objectType = kText;
  ASSERT_TRUE(CreateObjectControl(*object, nullptr, nullptr, nullptr));
  auto &text = static_cast<TextControl &>(*object->control);
  text.text.lines.clear();
  const QImage designed = Draw(*object, 50, 40);
  int gray = 0;  // the dotted gray frame: gray dots with gaps between them
  for (int x = 0; x < designed.width(); ++x) gray += designed.pixel(x, 0) == qRgb(0x80, 0x80, 0x80);
  EXPECT_GT(gray, designed.width() / 4);
  EXPECT_LT(gray, designed.width() * 3 / 4);
  EXPECT_EQ(designed.pixel(25, 20), qRgb(255, 255, 255));  // transparent: the page shows through
  Globals().isDesigner = false;
  text.text.transparent = false;
  text.color = MakeColor(0, 0, 200);
  const QImage run = Draw(*object, 50, 40);
  EXPECT_EQ(run.pixel(0, 0), qRgb(0, 0, 200));  // no frame in run mode; the background colour
}

TEST_F(TextObjects, ScrollTextStepsOnTheManualClock) {
  plat::ScopedManualClock clock;
  auto object = Read(kScrollText, ScrollBlock(0, 10, {1, 0, 0, 0}, 1));
  ASSERT_TRUE(object);
  QWidget page;
  object->control->height = 20;
  auto *view = static_cast<ScrollTextView *>(BuildObjectView(*object, &page));
  ASSERT_TRUE(view->Scrolling());
  EXPECT_EQ(view->TextTop(), 20 + 5);  // enters from below, after the head space
  Step(clock, 39);
  EXPECT_EQ(view->Offset(), 0);
  Step(clock, 1);
  EXPECT_EQ(view->Offset(), 4);  // one step of 4 pixels every 40 ms
  Step(clock, 40, 4);
  EXPECT_EQ(view->Offset(), 20);
  // The pass ends when the tail space (60) has left the top; with one repeat the text then stays out.
  const int blockHeight = LayOutText("One\r\nTwo\r\nThree", view->font(), view->width(), true, true, -10).height;
  const int steps = (20 + 5 + blockHeight + 60 + 3) / 4;
  Step(clock, 40, steps - 6);
  EXPECT_EQ(view->Passes(), 0);
  Step(clock, 40);
  EXPECT_EQ(view->Passes(), 1);
  EXPECT_FALSE(view->Scrolling());
  Step(clock, 1000);
  EXPECT_EQ(view->Offset(), steps * 4);
  EXPECT_LE(view->TextTop() + blockHeight + 60, 0);

  // The least height: a record 5 pixels high gives a view as high as the fade height.
  auto small = Read(kScrollText, ScrollBlock(0, 40));
  ASSERT_TRUE(small);
  small->control->height = 5;
  QWidget *smallView = BuildObjectView(*small, &page);
  EXPECT_EQ(smallView->height(), 40);

  // In the designer the text stands still.
  Globals().isDesigner = true;
  auto still = Read(kScrollText, ScrollBlock(1, 10));
  ASSERT_TRUE(still);
  auto *stillView = static_cast<ScrollTextView *>(BuildObjectView(*still, &page));
  EXPECT_FALSE(stillView->Scrolling());
  Step(clock, 40, 5);
  EXPECT_EQ(stillView->Offset(), 0);
}

TEST_F(TextObjects, ScrollTextPausesBetweenPasses) {
  plat::ScopedManualClock clock;
  auto object = Read(kScrollText, ScrollBlock(0, 10, {1, 0, 0, 0}, 0));
  ASSERT_TRUE(object);
  auto &scroll = static_cast<ScrollTextControl &>(*object->control);
  scroll.text.lines.clear();
  scroll.tailSpace = 0;
  scroll.headSpace = 0;
  scroll.scrollStep = 100;  // one step takes the single blank row out of a 20-pixel view
  object->control->height = 20;
  QWidget page;
  auto *view = static_cast<ScrollTextView *>(BuildObjectView(*object, &page));
  const int rows = (20 + LayOutText("", view->font(), 0, true, true, -10).height + 99) / 100;
  Step(clock, 40, rows);
  EXPECT_EQ(view->Passes(), 1);
  Step(clock, 499);  // the repeat delay of 500 ms
  EXPECT_GT(view->Offset(), 0);
  Step(clock, 1);
  EXPECT_EQ(view->Offset(), 0);  // the next pass starts from below again
  EXPECT_TRUE(view->Scrolling());
}

TEST_F(TextObjects, SimpleTextTypesItsTextOut) {
  plat::ScopedManualClock clock;
  auto object = Read(kSimpleText, SimpleBlock(0, 3, false, 0, "0123456789"));
  ASSERT_TRUE(object);
  auto &text = static_cast<SimpleTextControl &>(*object->control);
  QWidget page;
  auto *view = static_cast<SimpleTextView *>(BuildObjectView(*object, &page));
  EXPECT_EQ(view->ShownText(), "");
  Step(clock, 1999);
  EXPECT_EQ(text.run.phase(), SimpleTextAnimation::kWaiting);
  Step(clock, 1);  // the run starts after AnimDelay
  EXPECT_EQ(text.run.phase(), SimpleTextAnimation::kRunning);
  std::vector<std::string> shown;
  for (int i = 0; i < 4; ++i) {
    Step(clock, 25);
    shown.push_back(view->ShownText().toStdString());
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"012", "012345", "012345678", "0123456789"}));
  EXPECT_EQ(text.run.phase(), SimpleTextAnimation::kWaiting);
  EXPECT_EQ(text.run.interval(), 2000);  // the pause begins
  Step(clock, 25, 79);
  EXPECT_EQ(view->ShownText(), "0123456789");
  Step(clock, 25);
  EXPECT_EQ(view->ShownText(), "");  // the next run
  EXPECT_EQ(text.run.runs(), 0);     // counted only with a repeat count
}

TEST_F(TextObjects, SimpleTextScrollsOutTwiceAndStaysOut) {
  plat::ScopedManualClock clock;
  auto object = Read(kSimpleText, SimpleBlock(1, 1000, false, 2, "Up and away"));
  ASSERT_TRUE(object);
  auto &text = static_cast<SimpleTextControl &>(*object->control);
  object->control->height = 40;
  QWidget page;
  auto *view = static_cast<SimpleTextView *>(BuildObjectView(*object, &page));
  struct Seen {
    int phase, top;
  };
  std::vector<Seen> seen;
  const uint32_t waits[] = {2000, 25, 2000, 2000, 25, 2000, 2000, 2000};
  for (uint32_t ms : waits) {
    Step(clock, ms);
    seen.push_back({text.run.phase(), view->TextTop()});
  }
  const std::vector<int> phases = {0, 2, 1, 0, 2, 1, 1, 1};
  for (size_t i = 0; i < phases.size(); ++i) EXPECT_EQ(seen[i].phase, phases[i]) << i;
  EXPECT_EQ(seen[0].top, 0);      // a run starts at the top
  EXPECT_EQ(seen[1].top, -1000);  // scrolled out
  EXPECT_EQ(seen[2].top, 0);      // back at the start, waiting AnimDelay
  EXPECT_EQ(seen[4].top, -1000);  // out a second time
  EXPECT_EQ(seen[5].top, -1000);  // and it stays out
  EXPECT_EQ(seen[7].top, -1000);
  EXPECT_EQ(text.run.runs(), 3);  // stays one past the last run however long the text stands

  // A step of the data's choosing never overflows the progress count.
  auto backwards = Read(kSimpleText, SimpleBlock(1, INT32_MIN, false, 0, "Down"));
  ASSERT_TRUE(backwards);
  BuildObjectView(*backwards, &page);
  Step(clock, 2000);
  Step(clock, 25, 3);
  EXPECT_EQ(static_cast<SimpleTextControl &>(*backwards->control).run.progress(), INT32_MIN);

  // A still SimpleText (version 0, or the designer) never starts its timer.
  Globals().isDesigner = true;
  auto designed = Read(kSimpleText, SimpleBlock(1, 1000, false, 2, "Still"));
  ASSERT_TRUE(designed);
  auto *still = static_cast<SimpleTextView *>(BuildObjectView(*designed, &page));
  Step(clock, 2000, 3);
  EXPECT_EQ(static_cast<SimpleTextControl &>(*designed->control).run.phase(), SimpleTextAnimation::kWaiting);
  EXPECT_EQ(still->TextTop(), 0);
}

TEST_F(TextObjects, SimpleTextDrawsItsCaptionAsALabel) {
  auto object = Read(kSimpleText, Bytes().i32(0).str("&&&&&").font("Arial", 0x000000FF, 20, 1, 1).u8(2).u8(1).i32(MakeColor(0, 200, 0)).u8(0));
  ASSERT_TRUE(object);
  const Census c = Count(Draw(*object, 200, 60));
  EXPECT_GT(c.green, 200 * 60 / 2);  // the background colour
  EXPECT_GT(c.red, 20);              // the ampersands are drawn, none taken as a prefix mark

  // Disabled: the text twice, in the button highlight and, one pixel up and left, the shadow colour.
  object->control->enabled = false;
  const QImage disabled = Draw(*object, 200, 60);
  int shadow = 0, highlight = 0;
  for (int y = 0; y < disabled.height(); ++y) {
    for (int x = 0; x < disabled.width(); ++x) {
      shadow += disabled.pixel(x, y) == ToQColor(kClBtnShadow).rgb();
      highlight += disabled.pixel(x, y) == ToQColor(kClBtnHighlight).rgb();
    }
  }
  EXPECT_GT(shadow, 20);
  EXPECT_GT(highlight, 5);
  EXPECT_EQ(Count(disabled).red, 0);
}

TEST_F(TextObjects, TextBoxesAreReadOnlyWithTheirSettings) {
  auto box = Read(kTextBox, Bytes().i32(0).str("one\r\ntwo").font("Arial", 0, 10, 1, 0).u8(2).u8(0).u8(1).i32(MakeColor(1, 2, 3)).u8(0).u8(1));
  ASSERT_TRUE(box);
  QWidget page;
  auto *edit = qobject_cast<QTextEdit *>(BuildObjectView(*box, &page));
  ASSERT_TRUE(edit);
  EXPECT_TRUE(edit->isReadOnly());
  EXPECT_EQ(edit->toPlainText(), "one\ntwo");
  EXPECT_EQ(edit->alignment(), Qt::AlignHCenter);
  EXPECT_EQ(edit->lineWrapMode(), QTextEdit::NoWrap);
  EXPECT_EQ(edit->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(edit->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(1, 2, 3));
  EXPECT_EQ(edit->frameShape(), QFrame::NoFrame);
  EXPECT_EQ(edit->focusPolicy(), Qt::StrongFocus);

  auto rich = Read(kRichText, Bytes().i32(0).str("{\\rtf1{\\fonttbl{\\f0 Arial;}}Rich\\par text}").font("Arial", 0, 10, 1, 0)
                                  .u8(0).u8(1).u8(0).u8(2).i32(int32_t(kClWindow)).u8(1).u8(0));
  ASSERT_TRUE(rich);
  auto *richEdit = qobject_cast<QTextEdit *>(BuildObjectView(*rich, &page));
  ASSERT_TRUE(richEdit);
  EXPECT_EQ(richEdit->toPlainText(), "Rich\ntext");
  EXPECT_EQ(richEdit->lineWrapMode(), QTextEdit::WidgetWidth);
  EXPECT_EQ(richEdit->focusPolicy(), Qt::ClickFocus);
}

// A page with a label, a scrolling text and a typing simple text, saved in a data file by the data
// layer, read back as the player reads it and shown in a page window.
TEST_F(TextObjects, TextsOnAPageWindow) {
  plat::ScopedManualClock clock;
  TempFolder folder;
  Globals().projectDir = folder.path();
  {
    PageForm live;
    ResetProject(true, &live);
    ResetPage(live, "Texts");
    live.fade = false;
    auto *label = CreateObjectAt(&live.rootObject, kLabel, 10, &live, 10);
    auto *scroll = CreateObjectAt(&live.rootObject, kScrollText, 150, &live, 10);
    auto *simple = CreateObjectAt(&live.rootObject, kSimpleText, 10, &live, 120);
    ASSERT_TRUE(label && scroll && simple);
    auto &l = static_cast<LabelControl &>(*label->control);
    l.caption = "HH";
    l.font.size = 28;
    l.font.color = MakeColor(255, 0, 0);
    l.effect.fontEffect = TextEffect{};
    l.fade.alpha = 100;
    auto &st = static_cast<ScrollTextControl &>(*scroll->control);
    st.text.lines = "Scrolling";
    st.scrollDelay = 50;
    st.scrollStep = 3;
    auto &sm = static_cast<SimpleTextControl &>(*simple->control);
    sm.caption = "Typed";
    sm.animated = true;
    sm.anim.delay = 100;
    ASSERT_TRUE(StorePage(live, *Project().pages[0]));
    ASSERT_TRUE(SaveProjectFile(ProjectFilePath(), ""));
    ResetProject(false);
  }
  ASSERT_TRUE(LoadProjectFile(ProjectFilePath())) << ui.Texts();
  auto *window = new PageWindow;
  ASSERT_TRUE(window->LoadPage(0));
  window->show();
  Step(clock, 10);
  QWidget *root = window->RootView();
  ASSERT_NE(root, nullptr);
  auto *labelView = dynamic_cast<LabelView *>(ViewOfObject(root, *FindObjectByPath(window->page(), "Label1")));
  auto *scrollView = dynamic_cast<ScrollTextView *>(ViewOfObject(root, *FindObjectByPath(window->page(), "ScrollText1")));
  auto *simpleView = dynamic_cast<SimpleTextView *>(ViewOfObject(root, *FindObjectByPath(window->page(), "SimpleText1")));
  ASSERT_TRUE(labelView && scrollView && simpleView);
  const QImage shot = root->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const Census c = Count(shot.copy(labelView->geometry()));
  EXPECT_GT(c.red, 50);
  EXPECT_EQ(c.strongestRed, 0);
  EXPECT_TRUE(scrollView->Scrolling());
  EXPECT_EQ(simpleView->ShownText(), "");
  Step(clock, 50, 4);  // 210 ms since the page loaded
  EXPECT_EQ(scrollView->Offset(), 12);        // a step every 50 ms
  EXPECT_EQ(simpleView->ShownText(), "Type");  // typing since 100 ms, a character every 25 ms
  delete window;
  ResetProject(false);
}

// Settings at the ends of their stored ranges draw and tick without overflow (the sanitizers
// abort on one) and without huge pictures.
TEST_F(TextObjects, ExtremeStoredValuesDrawAndTick) {
  plat::ScopedManualClock clock;
  TextEffect wild;
  wild.blur = INT32_MAX;
  wild.angle = INT32_MIN;
  wild.shadow.enabled = true;
  wild.shadow.blur = INT32_MAX;
  wild.shadow.alpha = INT32_MIN;
  wild.shadow.offsetX = INT32_MIN;
  wild.shadow.offsetY = INT32_MAX;
  std::vector<std::unique_ptr<AuObject>> objects;
  for (uint8_t kind : {kLabel, kText, kLink, kScrollText}) {
    auto object = NewAuObject();
    object->objectType = kind;
    ASSERT_TRUE(CreateObjectControl(*object, nullptr, nullptr, nullptr));
    ObjectControl *c = object->control.get();
    if (auto *l = dynamic_cast<LabelControl *>(c)) l->border = INT32_MAX, l->autoSize = true, l->effect.fontEffect = wild;
    if (auto *t = dynamic_cast<TextControl *>(c)) {
      t->border = INT32_MIN;
      t->autoSize = true;
      t->width = -5;
      t->text.rowPitch = INT16_MIN;
      t->text.fontEffect = wild;
    }
    if (auto *k = dynamic_cast<LinkControl *>(c)) k->border = INT32_MAX, k->autoSize = true, k->hotLink.fadeDelay = 1;
    if (auto *st = dynamic_cast<ScrollTextControl *>(c)) {
      st->active = true;
      st->minHeight = st->fadeHeight = INT32_MAX;
      st->headSpace = INT32_MAX;
      st->tailSpace = INT32_MAX;
      st->scrollStep = INT32_MAX;
      st->scrollDelay = 0;
      st->text.rowPitch = INT16_MAX;
      st->text.fontEffect = wild;
    }
    objects.push_back(std::move(object));
  }
  for (auto &object : objects) {
    SCOPED_TRACE(ObjectTypeName(object->objectType));
    QWidget page;
    QWidget *view = BuildObjectView(*object, &page);
    EXPECT_LE(view->height(), 32767);
    view->resize(60, 40);
    view->grab();
    Step(clock, 10, 5);
    view->grab();
  }
}

TEST_F(TextObjects, LinkTurnsHotAndOpensItsAddress) {
  plat::ScopedManualClock clock;
  TempFolder folder;
  Globals().projectDir = folder.path();
  auto object = Read(kLink, LinkBlock());
  ASSERT_TRUE(object);
  QWidget page;
  page.resize(200, 60);
  auto *view = static_cast<LinkView *>(BuildObjectView(*object, &page));
  view->setGeometry(0, 0, 200, 60);
  const QColor cold = view->grab().toImage().pixelColor(1, 1);
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QCoreApplication::sendEvent(view, &enter);
  Step(clock, 25, 10);
  EXPECT_EQ(view->HotLevel(), 500);  // halfway through the 500 ms fade
  Step(clock, 25, 10);
  EXPECT_EQ(view->HotLevel(), 1000);
  EXPECT_EQ(view->grab().toImage().pixelColor(1, 1), QColor(0, 255, 255));  // the hot look's background
  EXPECT_NE(cold, QColor(0, 255, 255));
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(view, &leave);
  Step(clock, 25, 20);
  EXPECT_EQ(view->HotLevel(), 0);

  // What a click opens: an address as it is, a document inside the project folder, nothing else.
  const std::pair<std::string, std::string> targets[] = {
      {"https://example.test/a b", "https://example.test/a b"},
      {"mailto:sales@example.test", "mailto:sales@example.test"},
      {"www.example.test/$(id)", "http://www.example.test/$(id)"},
      {"docs\\read me.pdf", folder / "docs/read me.pdf"},
      {"../../etc/passwd", ""},
      {"", ""},
  };
  for (const auto &[url, target] : targets) EXPECT_EQ(LinkView::Target(url), target) << url;

  // A click hands the address or document to the desktop's opener as one argument, through no
  // shell; a link that names nothing opens nothing.
  const std::string fifo = folder / "opener.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string opener = folder / "opener.sh";
  std::ofstream(opener) << "#!/bin/sh\n{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" << fifo << "'\n";
  ::chmod(opener.c_str(), 0700);
  SetDocumentOpener(opener);
  std::filesystem::create_directories(folder / "docs");
  std::ofstream(folder / "docs/read me.pdf") << "%PDF";
  auto &link = static_cast<LinkControl &>(*object->control);
  for (const auto &[url, target] : targets) {
    if (target.empty()) continue;
    SCOPED_TRACE(url);
    link.hotLink.url = url;
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &release);
    EXPECT_EQ(ReadFifo(fifo), "1\n" + target + "\n");
  }
  link.hotLink.url = "../outside.pdf";
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(view, &release);  // nothing starts: a read would wait for a writer
  SetDocumentOpener("default");
  EXPECT_TRUE(ui.messages.empty()) << ui.Texts();
}

}  // namespace
}  // namespace autorun
