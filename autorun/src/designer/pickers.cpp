// The designer's small value dialogs: the colour picker with its palette, the font picker, the grid
// size picker, the plain text editor and the picture editor.
#include <QBuffer>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QFontComboBox>
#include <QFormLayout>
#include <QImage>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

#include "autorun/designer/editors.h"
#include "dialog_parts.h"
#include "autorun/designer/main_window.h"
#include "autorun/drawing.h"
#include "autorun/messages.h"
#include "autorun/ui/cursors.h"
#include "autorun/stream.h"
#include "autorun/version_info.h"

namespace autorun {

namespace {

using namespace dialogs;

// The cell is 36 by 31 pixels, grid line included, and 8 columns by 6 rows give 48 cells.
// PaletteView's fixed 291 by 189 is the 288 by 186 of cells plus 3 pixels each way.
constexpr int kCellWidth = 36, kCellHeight = 31, kPaletteColumns = 8, kPaletteRows = 6;

// The colour is passed through ResolveColor first. Then its low three bytes are read as red, green
// and blue, low byte first: 0x0080FF gives red 255, green 128, blue 0.
QColor ToQColor(Color color) {
  const Color rgb = ResolveColor(color);
  return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}
// This is the reverse packing, red in the low byte. The fourth byte stays zero, so the QColor's
// alpha is not kept.
Color FromQColor(const QColor &color) {
  return static_cast<Color>(color.red() | (color.green() << 8) | (color.blue() << 16));
}

// A colour list: the named colours and a custom entry for a colour that has no name.
class ColorList : public QComboBox {
 public:
  // Each item's data is the colour value widened to qint64, so SetColor can find an entry by value
  // with findData.
  explicit ColorList(QWidget *parent) : QComboBox(parent) {
    for (const NamedColorEntry &entry : NamedColors()) addItem(entry.name, static_cast<qint64>(entry.value));
  }
  // The entry carrying exactly this value is selected. A value no entry carries gets a new Custom
  // item at the end, and any earlier Custom item is removed first so repeated custom colours do
  // not pile up.
  void SetColor(Color color) {
    int at = findData(static_cast<qint64>(color));
    if (at < 0) {
      const int custom = findText("Custom");
      if (custom >= 0) removeItem(custom);
      addItem("Custom", static_cast<qint64>(color));
      at = count() - 1;
    }
    setCurrentIndex(at);
  }
  Color Current() const { return static_cast<Color>(currentData().toLongLong()); }
};

// The palette picture: a click takes the swatch's colour, a double click confirms.
class PaletteView : public QWidget {
 public:
  explicit PaletteView(QWidget *parent) : QWidget(parent) {
    setObjectName("palette");
    setFixedSize(291, 189);
  }
  // onPick receives the clicked swatch's colour and onConfirm runs after a double click. Either
  // may be left empty, and the handlers test them before calling.
  std::function<void(Color)> onPick;
  std::function<void()> onConfirm;

 protected:
  // Paints a grey ground, then each cell as a dark frame with the colour inset by one pixel. The
  // painted rims and lines are exactly the pixels PaletteColorAt refuses.
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(127, 128, 128));
    const std::vector<Color> &colors = PaletteColors();
    for (int row = 0; row < kPaletteRows; ++row)
      for (int column = 0; column < kPaletteColumns; ++column) {
        // The cell starts one pixel past its grid position and is one pixel smaller. For example,
        // column 2, row 1 covers x 73 to 107 and y 32 to 61, and its inset swatch covers x 74 to
        // 106.
        const QRect cell(column * kCellWidth + 1, row * kCellHeight + 1, kCellWidth - 1, kCellHeight - 1);
        painter.fillRect(cell, QColor(1, 0, 0));
        // The index is row-major, the same order PaletteColorAt uses to turn a position into a
        // colour.
        painter.fillRect(cell.adjusted(1, 1, -1, -1), ToQColor(colors[static_cast<size_t>(row * 8 + column)]));
      }
  }
  // A press on a grid line, a rim or outside the 48 cells picks nothing, because PaletteColorAt
  // returns false there.
  void mousePressEvent(QMouseEvent *event) override {
    Color color = 0;
    if (onPick && PaletteColorAt(event->position().toPoint().x(), event->position().toPoint().y(), color))
      onPick(color);
  }
  // The press handling runs first so the double-clicked swatch becomes current before the dialog
  // is accepted. A double click on a grid line still confirms, with the colour unchanged.
  void mouseDoubleClickEvent(QMouseEvent *event) override {
    mousePressEvent(event);
    if (onConfirm) onConfirm();
  }
};

// color_ holds the result. The name list, the palette and the custom dialog all change it, either
// through SetCurrent or through the list's index signal, and the hex label is refreshed after each
// change.
class SelectColorForm : public QDialog {
 public:
  explicit SelectColorForm(Color color) : color_(color) {
    setObjectName("SelectColorForm");
    setWindowTitle("Select Color");
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    list_ = new ColorList(this);
    list_->setObjectName("colorList");
    top->addWidget(list_);
    QPushButton *custom = AddButton(this, top, "Custom...", "customButton");
    layout->addLayout(top);
    auto *palette = new PaletteView(this);
    layout->addWidget(palette);
    hex_ = new QLabel(this);
    hex_->setObjectName("hexValue");
    layout->addWidget(hex_);
    AddOkCancel(this, layout, accepted_);
    // The starting colour is put into the list before the currentIndexChanged connection below, so
    // this first selection runs no handler.
    list_->SetColor(color);
    ShowHex();
    connect(list_, &QComboBox::currentIndexChanged, this, [this] {
      color_ = list_->Current();
      ShowHex();
    });
    // A palette pick goes through SetCurrent, which also moves the list to the matching name or to
    // the Custom entry.
    palette->onPick = [this](Color picked) { SetCurrent(picked); };
    // A double click on the palette accepts at once, without the OK button.
    palette->onConfirm = [this] {
      accepted_ = true;
      accept();
    };
    connect(custom, &QPushButton::clicked, this, [this] {
      // Qt's own dialog is used rather than the native one. Cancelling it returns an invalid
      // colour, which leaves the current colour as it was.
      const QColor chosen =
          QColorDialog::getColor(ToQColor(color_), this, "Color", QColorDialog::DontUseNativeDialog);
      if (chosen.isValid()) SetCurrent(FromQColor(chosen));
    });
  }
  bool Accepted() const { return accepted_; }
  Color Current() const { return color_; }
  void SetCurrent(Color color) {
    color_ = color;
    list_->SetColor(color);
    ShowHex();
  }

 private:
  // The packed value is shown as eight upper-case hex digits, so blue comes first: red 255, green
  // 128, blue 0 shows as 000080FF.
  void ShowHex() { hex_->setText(QString("%1").arg(static_cast<quint32>(color_), 8, 16, QChar('0')).toUpper()); }

  ColorList *list_;
  QLabel *hex_;
  Color color_;
  bool accepted_ = false;
};

// The controls are filled from the given Font. Nothing is written back until WriteTo is called.
class FontForm : public QDialog {
 public:
  explicit FontForm(const Font &font) {
    setObjectName("FontForm");
    setWindowTitle("Font");
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    name_ = new QFontComboBox(this);
    name_->setObjectName("fontName");
    name_->setEditable(true);
    name_->setEditText(QString::fromStdString(font.name));
    form->addRow("Font:", name_);
    size_ = new QSpinBox(this);
    size_->setObjectName("fontSize");
    // A starting size outside 1 to 1638 is clamped by the spin box.
    size_->setRange(1, 1638);
    size_->setValue(font.size);
    form->addRow("Size:", size_);
    // Box i stands for bit i of font.style, so a style of 5 checks Bold and Underline.
    const char *styles[4] = {"Bold", "Italic", "Underline", "Strikeout"};
    for (int i = 0; i < 4; ++i) {
      style_[i] = new QCheckBox(styles[i], this);
      style_[i]->setObjectName(QString(styles[i]).toLower());
      style_[i]->setChecked(font.style & (1 << i));
      form->addRow(style_[i]);
    }
    color_ = new ColorList(this);
    color_->setObjectName("fontColor");
    color_->SetColor(font.color);
    form->addRow("Color:", color_);
    layout->addLayout(form);
    AddOkCancel(this, layout, accepted_);
  }
  bool Accepted() const { return accepted_; }
  // The style is rebuilt from zero, so unchecked boxes clear their bits. Any bit above the fourth
  // in the old style is dropped.
  void WriteTo(Font &font) const {
    // currentText returns the edited text, so a name typed in but not listed is kept as written.
    font.name = name_->currentText().toStdString();
    font.size = size_->value();
    font.style = 0;
    for (int i = 0; i < 4; ++i)
      if (style_[i]->isChecked()) font.style |= static_cast<uint8_t>(1 << i);
    font.color = color_->Current();
  }

 private:
  QFontComboBox *name_;
  QSpinBox *size_;
  QCheckBox *style_[4];
  ColorList *color_;
  bool accepted_ = false;
};

class GridSizeForm : public QDialog {
 public:
  GridSizeForm(int32_t x, int32_t y) {
    setObjectName("GridSizeForm");
    setWindowTitle("Grid Size");
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    x_ = Spin("gridX", x);
    y_ = Spin("gridY", y);
    form->addRow("Grid Size X:", x_);
    form->addRow("Grid Size Y:", y_);
    layout->addLayout(form);
    AddOkCancel(this, layout, accepted_);
  }
  bool Accepted() const { return accepted_; }
  int32_t X() const { return x_->value(); }
  int32_t Y() const { return y_->value(); }

 protected:
  // Enter in a box confirms, Escape cancels.
  void keyPressEvent(QKeyEvent *event) override {
    // Return or Enter accepts from any control. Every other key, Escape included, goes to
    // QDialog's own handling.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      accepted_ = true;
      accept();
      return;
    }
    QDialog::keyPressEvent(event);
  }

 private:
  QSpinBox *Spin(const char *name, int32_t value) {
    auto *box = new QSpinBox(this);
    box->setObjectName(name);
    // A starting value outside 2 to 99 is clamped here. X or Y can then differ from the input
    // without any user change, and SelectGridSize reports that as a change.
    box->setRange(2, 99);
    box->setValue(value);
    return box;
  }
  QSpinBox *x_, *y_;
  bool accepted_ = false;
};


// modified_ records whether the text changed. Confirmed needs both OK and a change, so OK on
// untouched text reports nothing.
class TextEditorForm : public QDialog {
 public:
  explicit TextEditorForm(const std::string &text) {
    setObjectName("TextEditorForm");
    setWindowTitle("Text Editor");
    auto *layout = new QVBoxLayout(this);
    memo_ = new QPlainTextEdit(this);
    memo_->setObjectName("memo");
    // setPlainText emits textChanged here, but the connection that sets modified_ is made later.
    // Loading the starting text therefore does not count as a change.
    memo_->setPlainText(FromStored(text));
    layout->addWidget(memo_);
    auto *row = new QHBoxLayout;
    QPushButton *load = AddButton(this, row, "&Load...", "loadButton");
    QPushButton *save = AddButton(this, row, "&Save As...", "saveButton");
    QPushButton *clear = AddButton(this, row, "Clear", "clearButton");
    layout->addLayout(row);
    AddOkCancel(this, layout, accepted_);
    connect(memo_, &QPlainTextEdit::textChanged, this, [this] { modified_ = true; });
    connect(clear, &QPushButton::clicked, this, [this] {
      memo_->clear();
      modified_ = true;
    });
    connect(load, &QPushButton::clicked, this, [this] {
      std::string file;
      std::vector<uint8_t> bytes;
      if (!CurrentUi().OpenFile("Open", kFilter, file)) return;
      // On a read failure, the file error is shown and the memo is left as it was.
      if (!ReadFileBytes(file, bytes)) {
        ShowFileError();
        return;
      }
      // The file's bytes go through FromStored like the starting text, so loaded and initial text
      // are converted the same way.
      memo_->setPlainText(FromStored(std::string(bytes.begin(), bytes.end())));
      modified_ = true;
    });
    connect(save, &QPushButton::clicked, this, [this] {
      std::string file;
      if (!CurrentUi().SaveFile("Save As", kFilter, file)) return;
      // .txt is added only when the part after the last slash has no dot: "/tmp/notes" becomes
      // "/tmp/notes.txt", while "/tmp/notes.md" stays. Without a slash, npos plus one wraps to 0
      // and the whole name is searched.
      if (file.find('.', file.find_last_of('/') + 1) == std::string::npos) file += ".txt";
      // The memo is written in the same ToStored form that Text returns to the caller.
      const std::string text = ToStored(memo_->toPlainText());
      if (!WriteFileBytes(file, text.data(), text.size())) ShowFileError();
    });
  }
  bool Confirmed() const { return accepted_ && modified_; }
  std::string Text() const { return ToStored(memo_->toPlainText()); }

 private:
  static constexpr const char *kFilter = "Text file (*.txt)|*.txt";
  QPlainTextEdit *memo_;
  bool accepted_ = false, modified_ = false;
};

// The picture class a file is loaded as, by its extension.
std::string ClassOfExtension(std::string file) {
  // Only the text after the last dot counts, so "a.tar.PNG" gives "png".
  const size_t dot = file.find_last_of('.');
  std::string ext = dot == std::string::npos ? std::string() : file.substr(dot + 1);
  for (char &c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == "png") return "TPNGObject";
  if (ext == "gif") return "TGIFImage";
  if (ext == "jpg" || ext == "jpeg") return "TJPEGImage";
  if (ext == "bmp") return "TBitmap";
  if (ext == "ico") return "TIcon";
  if (ext == "emf" || ext == "wmf") return "TMetafile";
  return {};
}

// Every class not named here, TMetafile and an empty name included, maps to ".emf".
std::string ExtensionOfClass(const std::string &name) {
  if (name == "TPNGObject") return ".png";
  if (name == "TGIFImage") return ".gif";
  if (name == "TJPEGImage") return ".jpg";
  if (name == "TBitmap") return ".bmp";
  if (name == "TIcon") return ".ico";
  return ".emf";
}

// The dialog edits its own copy of the picture. The caller takes Result only when Confirmed is
// true.
class ImageEditorForm : public QDialog {
 public:
  ImageEditorForm(const Picture &picture, bool iconsOnly) : picture_(picture), iconsOnly_(iconsOnly) {
    setObjectName("ImageEditorForm");
    setWindowTitle("Image Editor");
    auto *layout = new QVBoxLayout(this);
    preview_ = new QLabel(this);
    preview_->setObjectName("preview");
    // The label is 385 by 265, while Fit shrinks images to at most 365 by 246, leaving a margin.
    preview_->setFixedSize(385, 265);
    preview_->setAlignment(Qt::AlignCenter);
    layout->addWidget(preview_);
    caption_ = new QLabel(this);
    caption_->setObjectName("pictureCaption");
    layout->addWidget(caption_);
    auto *row = new QHBoxLayout;
    QPushButton *load = AddButton(this, row, "&Load...", "loadButton");
    save_ = AddButton(this, row, "&Save As...", "saveButton");
    clear_ = AddButton(this, row, "&Clear", "clearButton");
    layout->addLayout(row);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    QPushButton *ok = AddButton(this, bottom, "&OK", "okButton");
    QPushButton *cancel = AddButton(this, bottom, "Cancel", "cancelButton");
    layout->addLayout(bottom);
    // Fit runs once before the buttons are wired, so the caption and the enabled state of Save and
    // Clear match the starting picture.
    Fit();
    connect(load, &QPushButton::clicked, this, [this] { Load(); });
    connect(save_, &QPushButton::clicked, this, [this] {
      std::string file;
      const std::string ext = ExtensionOfClass(picture_.className);
      // The filter comes from the picture's class; a PNG gives "*.png|*.png".
      if (!CurrentUi().SaveFile("Save As", "*" + ext + "|*" + ext, file)) return;
      if (!WriteFileBytes(file, picture_.bytes.data(), picture_.bytes.size())) ShowFileError();
    });
    connect(clear_, &QPushButton::clicked, this, [this] {
      // Clearing counts as a modification, so confirming afterwards hands back an empty picture.
      picture_.Clear();
      modified_ = true;
      Fit();
    });
    connect(ok, &QPushButton::clicked, this, [this] { Ok(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  }
  bool Confirmed() const { return accepted_ && modified_; }
  const Picture &Result() const { return picture_; }

 private:
  void Load() {
    std::string file;
    const std::string filter =
        iconsOnly_ ? "Icons (*.ico)|*.ico"
                   : "All (*.png;*.gif;*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf)|*.png;*.gif;*.jpg;*.jpeg;*.bmp;*.ico;"
                     "*.emf;*.wmf";
    if (!CurrentUi().OpenFile("Open", filter, file)) return;
    Picture loaded;
    // With classByExtension true, a file whose content does not match its extension is refused.
    // LoadPictureFile shows its own messages, and picture_ is left unchanged.
    if (!dialogs::LoadPictureFile(file, loaded, true)) return;
    picture_ = std::move(loaded);
    modified_ = true;
    Fit();
  }

  void Fit() {
    const bool has = !picture_.Empty();
    save_->setEnabled(has);
    clear_->setEnabled(has);
    if (!has) {
      caption_->setText("[None]");
      preview_->clear();
      return;
    }
    const QImage image =
        QImage::fromData(picture_.bytes.data(), static_cast<int>(picture_.bytes.size()));
    caption_->setText(QString::fromStdString(GraphicTypeName(picture_)) +
                      QString("  [%1 X %2]").arg(image.width()).arg(image.height()));
    const int W = 365, H = 246;
    QImage shown = image;
    // Images are only shrunk, never enlarged, and keep their proportions: 730 by 246 becomes 365
    // by 123.
    if (image.width() > W || image.height() > H) shown = image.scaled(W, H, Qt::KeepAspectRatio);
    preview_->setPixmap(QPixmap::fromImage(shown));
  }

  // The icon check runs even for an unchanged picture. Every refusal leaves the dialog open.
  void Ok() {
    if (iconsOnly_ && !picture_.Empty() && picture_.className != "TIcon") {
      CurrentUi().MessageBox("The image is not an icon.", "Information", MessageIcon::Information);
      return;
    }
    // Only a picture changed in this dialog is round-trip checked and converted. An empty picture
    // from Clear skips both steps.
    if (modified_ && !picture_.Empty()) {
      if (!SurvivesStream(picture_)) {
        CurrentUi().MessageBox("The image data is invalid.", "Information", MessageIcon::Information);
        return;
      }
      // The palette PNG is converted after the stream check, so what was checked is the picture as
      // loaded.
      if (IsPalettePng(picture_)) picture_ = RgbaPng(picture_);
    }
    accepted_ = true;
    accept();
  }

  // Written in its stored form and read back, twice, and still a picture that decodes.
  static bool SurvivesStream(const Picture &picture) {
    // The picture is written and read back twice, each pass starting from the previous pass's
    // result. The final copy must equal the original and still decode.
    Picture check = picture;
    for (int pass = 0; pass < 2; ++pass) {
      MemoryStream stream;
      Picture back;
      if (!WriteStreamPicture(&stream, &check)) return false;
      stream.Seek(0);
      if (!ReadStreamPicture(&stream, &back)) return false;
      check = std::move(back);
    }
    return check == picture &&
           !QImage::fromData(check.bytes.data(), static_cast<int>(check.bytes.size())).isNull();
  }

  // A PNG whose header names colour type 3 (palette).
  static bool IsPalettePng(const Picture &picture) {
    // Offset 25 is the colour type byte of the IHDR chunk: 8 signature bytes, 4 length, 4 type, 8
    // width and height, then 1 bit depth.
    return picture.className == "TPNGObject" && picture.bytes.size() > 25 && picture.bytes[25] == 3;
  }

  // The picture as an RGBA PNG of 8 bits a channel: a pixel that is not fully opaque becomes
  // fully transparent, every other one fully opaque.
  static Picture RgbaPng(const Picture &picture) {
    // The image is converted to ARGB32 so every pixel is a 32-bit QRgb that the loop can rewrite
    // in place.
    QImage image = QImage::fromData(picture.bytes.data(), static_cast<int>(picture.bytes.size()))
                       .convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
      auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
      for (int x = 0; x < image.width(); ++x)
        line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), qAlpha(line[x]) == 255 ? 255 : 0);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    Picture converted;
    // The class is set outright because the bytes are always written by the PNG writer.
    converted.className = "TPNGObject";
    converted.bytes.assign(bytes.begin(), bytes.end());
    return converted;
  }

  Picture picture_;
  bool iconsOnly_;
  QLabel *preview_, *caption_;
  QPushButton *save_, *clear_;
  bool accepted_ = false, modified_ = false;
};

// ---- the cursor picker ----

struct CursorEntry {
  int16_t value;
  const char *name;
};

// System cursors carry zero or negative values, and additional ones carry positive values.
// CursorName and the picker use the sign to choose which table to search.
const std::vector<CursorEntry> kSystemCursors = {
    {-19, "AppStart"},       {-2, "Arrow"},
    {-3, "Cross"},          {0, "Default"},
    {-12, "Drag"},       {-21, "HandPoint"},
    {-20, "Help"},      {-11, "HourGlass"},
    {-14, "HSplit"},       {-4, "IBeam"},
    {-16, "MultiDrag"},  {-18, "No"},
    {-13, "NoDrop"},    {-22, "SizeAll"},
    {-6, "SizeNESW"},   {-7, "SizeNS"},
    {-8, "SizeNWSE"},   {-9, "SizeWE"},
    {-10, "UpArrow"},     {-15, "VSplit"},
    {-1, "None"}};
const std::vector<CursorEntry> kOwnCursors = {
    {1, "ACHand1"}, {2, "ACHand2"},
    {3, "ACHand3"},     {4, "ACGuitar"},
    {5, "ACZoomIn"},       {6, "ACPointer1"},
    {7, "ACPointer2"},     {8, "ACPointer3"},
    {9, "ACPointer4"},     {10, "ACPointer5"},
    {11, "ACPointer6"},    {12, "ACPen1"},
    {13, "ACPen2"},        {14, "ACUp1"},
    {15, "ACUp2"}};

class SelectCursorForm : public QDialog {
 public:
  explicit SelectCursorForm(int16_t cursor) {
    setObjectName("SelectCursorForm");
    setWindowTitle("Select Cursor");
    auto *layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName("tabs");
    // Tab 0 and lists_[0] hold the system table; tab 1 and lists_[1] hold the additional one.
    const std::vector<CursorEntry> *tables[2] = {&kSystemCursors, &kOwnCursors};
    const char *titles[2] = {"System Cursors", "Additional Cursors"};
    for (int t = 0; t < 2; ++t) {
      lists_[t] = new QListWidget(tabs_);
      lists_[t]->setObjectName(t == 0 ? "systemCursors" : "additionalCursors");
      for (const CursorEntry &entry : *tables[t]) lists_[t]->addItem(entry.name);
      tabs_->addTab(lists_[t], titles[t]);
      // Changing the row updates the test label's cursor, and a double click acts like OK.
      connect(lists_[t], &QListWidget::currentRowChanged, this, [this] { ShowTest(); });
      connect(lists_[t], &QListWidget::itemDoubleClicked, this, [this] { Ok(); });
    }
    layout->addWidget(tabs_);
    test_ = new QLabel("Test Here", this);
    test_->setObjectName("testHere");
    test_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    test_->setMinimumHeight(40);
    layout->addWidget(test_);
    auto *row = new QHBoxLayout;
    row->addStretch();
    QPushButton *ok = AddButton(this, row, "&OK", "okButton");
    ok->setDefault(true);
    QPushButton *cancel = AddButton(this, row, "&Cancel", "cancelButton");
    layout->addLayout(row);
    connect(ok, &QPushButton::clicked, this, [this] { Ok(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    for (int t = 0; t < 2; ++t) {
      // Both lists start with no current row, so only the match below is selected.
      lists_[t]->setCurrentRow(-1);
      lists_[t]->clearSelection();
      for (size_t i = 0; i < tables[t]->size(); ++i)
        if ((*tables[t])[i].value == cursor && (cursor > 0) == (t == 1)) {
          lists_[t]->setCurrentRow(static_cast<int>(i));
          tabs_->setCurrentIndex(t);
        }
    }
  }
  bool Accepted() const { return accepted_; }
  // The front tab's selected value; false without a selection.
  bool Chosen(int16_t &value) const {
    const int t = tabs_->currentIndex();
    const int row = lists_[t]->currentRow();
    // A current row alone is not enough; the row must also be selected.
    if (row < 0 || lists_[t]->selectedItems().isEmpty()) return false;
    value = (t == 0 ? kSystemCursors : kOwnCursors)[static_cast<size_t>(row)].value;
    return true;
  }

 private:
  void ShowTest() {
    const int t = tabs_->currentIndex();
    const int row = lists_[t]->currentRow();
    if (row < 0) return;
    // The cursor the page will show for the entry (the arrow for Default).
    const int16_t value = (t == 0 ? kSystemCursors : kOwnCursors)[static_cast<size_t>(row)].value;
    test_->setCursor(CursorOfNumber(value).value_or(QCursor(Qt::ArrowCursor)));
  }
  void Ok() {
    int16_t value = 0;
    if (!Chosen(value)) return;  // closes only with a selection on the front tab
    accepted_ = true;
    accept();
  }
  QTabWidget *tabs_;
  QListWidget *lists_[2];
  QLabel *test_;
  bool accepted_ = false;
};

// ---- the executable file information editor ----

class FileInfoForm : public QDialog {
 public:
  // The dialog starts from GetPlayerInfo's texts and icon. Changes reach the main window only
  // through UpdateExeFileInfo, and only when something was edited.
  FileInfoForm() {
    setObjectName("FileInfoForm");
    setWindowTitle("Executable File Information");
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    auto *iconRow = new QHBoxLayout;
    icon_ = new QLabel(this);
    icon_->setObjectName("fileIcon");
    icon_->setFixedSize(32, 32);
    iconRow->addWidget(icon_);
    QPushButton *select = AddButton(this, iconRow, "Select Icon File...", "selectIconButton");
    form->addRow("File Icon:", iconRow);
    std::string texts[3];
    Picture picture;
    GetPlayerInfo(texts[0], texts[1], texts[2], picture);
    ShowIcon(picture.bytes);
    const char *labels[3] = {"File Description:", "Company Name:", "Legal Copyright:"};
    const char *names[3] = {"description", "company", "copyright"};
    for (int i = 0; i < 3; ++i) {
      line_[i] = new QLineEdit(QString::fromStdString(texts[i]), this);
      line_[i]->setObjectName(names[i]);
      line_[i]->setMaxLength(100);
      form->addRow(labels[i], line_[i]);
      // textEdited fires only for user edits, not for the starting text set in the constructor, so
      // an untouched form stays unmodified.
      connect(line_[i], &QLineEdit::textEdited, this, [this] { modified_ = true; });
    }
    layout->addLayout(form);
    auto *row = new QHBoxLayout;
    row->addStretch();
    QPushButton *ok = AddButton(this, row, "&OK", "okButton");
    QPushButton *cancel = AddButton(this, row, "&Cancel", "cancelButton");
    layout->addLayout(row);
    connect(select, &QPushButton::clicked, this, [this] {
      std::string file;
      std::vector<uint8_t> bytes;
      // Cancelling the file dialog or failing to read the file leaves the icon and iconFile_
      // unchanged.
      if (!CurrentUi().OpenFile("Select Icon File", "Icons (*.ico)|*.ico", file) || !ReadFileBytes(file, bytes)) return;
      // iconFile_ stays empty unless an icon file was chosen, and it is passed on as it is.
      iconFile_ = file;
      ShowIcon(bytes);
      modified_ = true;
    });
    connect(ok, &QPushButton::clicked, this, [this] { Ok(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  }
  bool Accepted() const { return accepted_; }

 private:
  void ShowIcon(const std::vector<uint8_t> &bytes) {
    const QImage image = QImage::fromData(bytes.data(), static_cast<int>(bytes.size()));
    // The icon is stretched to 32 by 32 without keeping its proportions. Bytes that do not decode
    // clear the label.
    icon_->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image.scaled(32, 32)));
  }
  void Ok() {
    // OK without any change closes the dialog as Cancel would, so Accepted stays false.
    if (!modified_) {
      reject();
      return;
    }
    // If there is no main window, or the update fails, the dialog stays open so the entries are
    // not lost.
    DesignerMainWindow *window = DesignerMainWindow::Instance();
    if (!window || !window->UpdateExeFileInfo(iconFile_, line_[0]->text().toStdString(),
                                              line_[1]->text().toStdString(), line_[2]->text().toStdString()))
      return;  // stays open
    accepted_ = true;
    accept();
  }

  QLabel *icon_;
  QLineEdit *line_[3];
  std::string iconFile_;
  bool accepted_ = false, modified_ = false;
};

}  // namespace

bool EditFileInfo() {
  FileInfoForm form;
  form.exec();
  return form.Accepted();
}

// The sign selects the table, as in the picker. A value found in neither table gives an empty
// name.
std::string CursorName(int16_t cursor) {
  for (const CursorEntry &entry : cursor > 0 ? kOwnCursors : kSystemCursors)
    if (entry.value == cursor) return entry.name;
  return {};
}

// Returns false on cancel, with no selection, or when the same cursor is chosen again. The cursor
// argument is changed only when the result is true.
bool SelectCursor(int16_t &cursor) {
  SelectCursorForm form(cursor);
  form.exec();
  int16_t chosen = cursor;
  if (!form.Accepted() || !form.Chosen(chosen) || chosen == cursor) return false;
  cursor = chosen;
  return true;
}

const std::vector<Color> &PaletteColors() {
  // The list is built once, on the first call: 48 entries in row-major order, packed the same way
  // as FromQColor.
  static const std::vector<Color> colors = [] {
    const int rgb[48][3] = {
        {255, 255, 255}, {255, 192, 192}, {255, 224, 192}, {255, 255, 192}, {192, 255, 192}, {192, 255, 255},
        {192, 192, 255}, {255, 192, 255}, {224, 224, 224}, {255, 128, 128}, {255, 192, 128}, {255, 255, 128},
        {128, 255, 128}, {128, 255, 255}, {128, 128, 255}, {255, 128, 255}, {192, 192, 192}, {255, 0, 0},
        {255, 128, 0},   {255, 255, 0},   {0, 255, 0},     {0, 255, 255},   {0, 0, 255},     {255, 0, 255},
        {128, 128, 128}, {192, 0, 0},     {192, 64, 0},    {192, 192, 0},   {0, 192, 0},     {0, 192, 192},
        {0, 0, 192},     {192, 0, 192},   {64, 64, 64},    {128, 0, 0},     {128, 64, 0},    {128, 128, 0},
        {0, 128, 0},     {0, 128, 128},   {0, 0, 128},     {128, 0, 128},   {0, 0, 0},       {64, 0, 0},
        {128, 64, 64},   {64, 64, 0},     {0, 64, 0},      {0, 64, 64},     {0, 0, 64},      {64, 0, 64}};
    std::vector<Color> list;
    for (const auto &c : rgb) list.push_back(static_cast<Color>(c[0] | (c[1] << 8) | (c[2] << 16)));
    return list;
  }();
  return colors;
}

bool PaletteColorAt(int x, int y, Color &color) {
  // Negative positions are refused before dividing, because integer division truncates toward
  // zero: -5 / 36 is 0 and would land in cell 0.
  if (x < 0 || y < 0) return false;
  const int column = x / kCellWidth, row = y / kCellHeight;
  // At x 80, y 40, this gives column 2 and row 1, with 8 and 9 pixels inside the cell. That is
  // inside the swatch, so the result is palette entry 10.
  const int inX = x % kCellWidth, inY = y % kCellHeight;
  // Column 0 of a cell is the grid line, 1 and the last the swatch's rim.
  if (column >= kPaletteColumns || row >= kPaletteRows || inX < 2 || inY < 2 || inX >= kCellWidth - 1 ||
      inY >= kCellHeight - 1)
    return false;
  color = PaletteColors()[static_cast<size_t>(row * kPaletteColumns + column)];
  return true;
}

// The result is true only when the dialog was accepted with a colour different from the starting
// one.
bool SelectColor(Color &color) {
  SelectColorForm form(color);
  form.exec();
  if (!form.Accepted() || form.Current() == color) return false;
  color = form.Current();
  return true;
}

// Unlike the other pickers, this returns true whenever OK is pressed, even if nothing was changed.
bool PickFont(Font &font) {
  FontForm form(font);
  form.exec();
  if (!form.Accepted()) return false;
  form.WriteTo(font);
  return true;
}

bool SelectGridSize(int32_t &x, int32_t &y) {
  GridSizeForm form(x, y);
  form.exec();
  // A grid size equal on both axes to the starting one counts as no change.
  if (!form.Accepted() || (form.X() == x && form.Y() == y)) return false;
  x = form.X();
  y = form.Y();
  return true;
}

bool EditText(std::string &text) {
  TextEditorForm form(text);
  form.exec();
  if (!form.Confirmed()) return false;
  text = form.Text();
  return true;
}

bool EditPicture(Picture &picture, bool iconsOnly) {
  ImageEditorForm form(picture, iconsOnly);
  form.exec();
  if (!form.Confirmed()) return false;
  picture = form.Result();
  return true;
}

namespace dialogs {

// The class comes either from the extension or from the content, and it must agree with the
// content either way. On failure, a message is shown and picture is left untouched.
bool LoadPictureFile(const std::string &path, Picture &picture, bool classByExtension, QImage *decoded) {
  Picture loaded;
  if (!ReadFileBytes(path, loaded.bytes)) {
    ShowFileError();
    return false;
  }
  // A file that is not what its extension says is refused, as a graphic that cannot load it is.
  const std::string found = GraphicClassOfBytes(loaded.bytes);
  // With classByExtension true, "x.png" holding GIF bytes gets TPNGObject while found is
  // TGIFImage, so it is refused. With false, the class is the detected one, so only decoding can
  // fail.
  loaded.className = classByExtension ? ClassOfExtension(path) : found;
  // An empty class, from an unknown extension or unrecognised bytes, is refused without being
  // decoded.
  QImage image = loaded.className.empty() || loaded.className != found ? QImage() : DecodePicture(loaded);
  if (image.isNull()) {
    CurrentUi().MessageBox("The image data is invalid.", "Information", MessageIcon::Information);
    return false;
  }
  // decoded may be null when the caller needs only the picture.
  if (decoded) *decoded = std::move(image);
  picture = std::move(loaded);
  return true;
}

}  // namespace dialogs
}  // namespace autorun
