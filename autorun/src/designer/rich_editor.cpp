// The rich text editor of a RichText object ("Rich Editor"): a formatted text with a toolbar of
// font name, size, colour, bold, italic, underline, paragraph alignment and bullets, the editing
// commands, and loading and saving files. What it hands back is written in rich text format by the
// same writer whose reader the player shows it with.
#include <QAction>
#include <QButtonGroup>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextList>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "autorun/designer/editors.h"
#include "autorun/drawing.h"
#include "autorun/text_controls.h"
#include "autorun/ui/object_views.h"
#include "autorun/ui/text_views.h"
#include "dialog_parts.h"

namespace autorun {

namespace {

using namespace dialogs;

// Filter handed to OpenFile and SaveFile, written as pairs of a description and a pattern
// separated by "|", with rich text files listed first.
constexpr const char *kRichFilter = "Rich Text Files (*.rtf)|*.rtf|Text Files (*.txt)|*.txt";
// Upper end of the size spin box; because QSpinBox clamps to its range, any larger size is shown
// as this value.
constexpr int kMaxPoints = 1638;  // the largest size a document keeps

// True when the name ends in ".txt" in any letter case, so "NOTES.TXT" matches; a name shorter
// than four characters never matches. Save uses this to choose plain text over rich text.
bool EndsWithText(const std::string &file) {
  std::string lower = file;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".txt") == 0;
}

// The editor's text area, whose formatting rectangle keeps 6 pixels free on the left and right.
// Files dropped or pasted on it are taken and ignored: they are no text of the document.
class MarginTextEdit : public QTextEdit {
 public:
  explicit MarginTextEdit(QWidget *parent) : QTextEdit(parent) { setViewportMargins(6, 0, 6, 0); }

 protected:
  // Refusing any data that carries URLs keeps a dragged file from being accepted, so such a drag
  // ends without a drop.
  bool canInsertFromMimeData(const QMimeData *source) const override {
    return !source->hasUrls() && QTextEdit::canInsertFromMimeData(source);
  }
  // Paste and drop both arrive here; data that carries URLs is ignored as a whole, even if it also
  // carries text.
  void insertFromMimeData(const QMimeData *source) override {
    if (!source->hasUrls()) QTextEdit::insertFromMimeData(source);
  }
};

// Modal dialog that edits the document of a RichTextControl; EditRichText reads Editor() after
// exec and writes back only when Confirmed() holds. The toolbar and the editor are kept in step
// through ShowSelection, and filling_ keeps that sync from writing back.
class RichEditorForm : public QDialog {
 public:
  // Builds three rows of controls, loads the control's document into the editor and connects the
  // signals; the final ShowSelection makes the toolbar match the start of the text.
  explicit RichEditorForm(const RichTextControl &rich) {
    setObjectName("RichEditorForm");
    setWindowTitle("Rich Editor");
    auto *layout = new QVBoxLayout(this);

    auto *bar = new QHBoxLayout;
    fontName_ = new QComboBox(this);
    fontName_->setObjectName("fontName");
    fontName_->setEditable(true);
    // The combo is editable, so a family that is not in the sorted list can be typed in; it is
    // applied as soon as the text changes.
    QStringList families = QFontDatabase::families();
    families.sort(Qt::CaseInsensitive);
    fontName_->addItems(families);
    bar->addWidget(fontName_);
    fontSize_ = new QSpinBox(this);
    fontSize_->setObjectName("fontSize");
    fontSize_->setRange(1, kMaxPoints);
    bar->addWidget(fontSize_);
    fontColor_ = new QComboBox(this);
    fontColor_->setObjectName("fontColor");
    fontColor_->setToolTip("Font Color");
    // Standard and extended colours; the system's colours follow the desktop and have no place in
    // a document.
    for (const NamedColorEntry &entry : NamedColors())
      if (entry.value >= 0) fontColor_->addItem(entry.name, static_cast<qint64>(entry.value));
    bar->addWidget(fontColor_);
    bold_ = Toggle(bar, "B", "boldButton", "Bold");
    italic_ = Toggle(bar, "I", "italicButton", "Italic");
    underline_ = Toggle(bar, "U", "underlineButton", "Underline");
    auto *alignment = new QButtonGroup(this);
    alignLeft_ = Toggle(bar, "Left", "alignLeftButton", "Align Left");
    center_ = Toggle(bar, "Center", "centerButton", "Center");
    alignRight_ = Toggle(bar, "Right", "alignRightButton", "Align Right");
    for (QToolButton *b : {alignLeft_, center_, alignRight_}) alignment->addButton(b);
    bullets_ = Toggle(bar, "Bullets", "bulletsButton", "Bullets");
    bar->addStretch();
    layout->addLayout(bar);

    auto *commands = new QHBoxLayout;
    QToolButton *newButton = Command(commands, "&New", "newButton", "Clear", QKeySequence("Ctrl+N"));
    undo_ = Command(commands, "&Undo", "undoButton", "Undo", QKeySequence("Ctrl+Z"));
    cut_ = Command(commands, "Cu&t", "cutButton", "Cut", QKeySequence("Ctrl+X"));
    copy_ = Command(commands, "&Copy", "copyButton", "Copy", QKeySequence("Ctrl+C"));
    paste_ = Command(commands, "&Paste", "pasteButton", "Paste", QKeySequence("Ctrl+V"));
    QToolButton *exit = Command(commands, "E&xit", "exitButton", "Exit", QKeySequence("Alt+X"));
    commands->addStretch();
    layout->addLayout(commands);

    auto *middle = new QHBoxLayout;
    editor_ = new MarginTextEdit(this);
    editor_->setObjectName("editor");
    // The control's own font and colour become the editor's defaults, so text without attributes
    // of its own looks as it does on the control.
    editor_->setFont(ToQFont(rich.look.font));
    QPalette palette = editor_->palette();
    palette.setColor(QPalette::Text, ToQColor(rich.look.font.color));
    editor_->setPalette(palette);
    RichDocument doc;
    // When the stored text does not parse as rich text, it is shown as plain text after conversion
    // by FromStored.
    if (ParseRichText(rich.document, doc)) {
      FillTextDocument(*editor_->document(), doc, rich.look.alignment);
    } else {
      editor_->setPlainText(FromStored(rich.document));
    }
    // With the modified flag cleared and both undo stacks empty, loading the document counts as no
    // edit and cannot be undone; Confirmed depends on this.
    editor_->moveCursor(QTextCursor::Start);
    editor_->document()->setModified(false);
    editor_->document()->clearUndoRedoStacks();
    middle->addWidget(editor_, 1);
    auto *note = new QLabel(
        "Note:               To change font properties, select part of the text first, then change the font "
        "properties of the selected item",
        this);
    note->setObjectName("note");
    note->setWordWrap(true);
    note->setFixedWidth(120);
    middle->addWidget(note);
    layout->addLayout(middle, 1);

    auto *files = new QHBoxLayout;
    QPushButton *load = AddButton(this, files, "&Load...", "loadButton");
    QPushButton *save = AddButton(this, files, "&Save As...", "saveButton");
    QPushButton *clear = AddButton(this, files, "Clear", "clearButton");
    layout->addLayout(files);
    // accepted_ is passed to AddOkCancel, and Confirmed reads it after exec returns.
    AddOkCancel(this, layout, accepted_);
    resize(640, 420);

    connect(fontName_, &QComboBox::currentTextChanged, this, [this](const QString &name) {
      // An empty text, such as a cleared combo, is skipped so that no empty family is merged.
      if (!name.isEmpty()) Merge([&](QTextCharFormat &f) { f.setFontFamilies(QStringList{name}); });
    });
    connect(fontSize_, &QSpinBox::valueChanged, this,
            [this](int points) { Merge([&](QTextCharFormat &f) { f.setFontPointSize(points); }); });
    // Index -1 occurs when ShowSelection finds no listed colour for the text; nothing is merged
    // then. The item data holds the Color value widened to qint64.
    connect(fontColor_, &QComboBox::currentIndexChanged, this, [this](int index) {
      if (index < 0) return;
      const Color c = static_cast<Color>(fontColor_->itemData(index).toLongLong());
      Merge([&](QTextCharFormat &f) { f.setForeground(ToQColor(c)); });
    });
    // These toggled signals also fire when ShowSelection calls setChecked; Merge drops them
    // because filling_ is set at that time.
    connect(bold_, &QToolButton::toggled, this,
            [this](bool on) { Merge([&](QTextCharFormat &f) { f.setFontWeight(on ? QFont::Bold : QFont::Normal); }); });
    connect(italic_, &QToolButton::toggled, this, [this](bool on) { Merge([&](QTextCharFormat &f) { f.setFontItalic(on); }); });
    connect(underline_, &QToolButton::toggled, this,
            [this](bool on) { Merge([&](QTextCharFormat &f) { f.setFontUnderline(on); }); });
    // The buttons react to clicked, which setChecked does not emit. Left and right carry
    // AlignAbsolute so that they do not swap sides in a right-to-left layout.
    const auto align = [this](QToolButton *button, Qt::Alignment a) {
      connect(button, &QToolButton::clicked, this, [this, a] {
        if (!filling_) editor_->setAlignment(a);
      });
    };
    align(alignLeft_, Qt::AlignLeft | Qt::AlignAbsolute);
    align(center_, Qt::AlignHCenter);
    align(alignRight_, Qt::AlignRight | Qt::AlignAbsolute);
    // Turning bullets on makes a disc list only if the cursor's block is not already in a list.
    // Turning them off takes only the cursor's block out of its list and sets its indent back to
    // 0; the other items stay in the list.
    connect(bullets_, &QToolButton::clicked, this, [this](bool on) {
      if (filling_) return;
      QTextCursor cursor = editor_->textCursor();
      if (on && !cursor.currentList()) {
        cursor.createList(QTextListFormat::ListDisc);
      } else if (!on) {
        if (QTextList *list = cursor.currentList()) {
          list->remove(cursor.block());
          QTextBlockFormat block = cursor.blockFormat();
          block.setIndent(0);
          cursor.setBlockFormat(block);
        }
      }
    });

    // modified_ is set so that Confirmed counts a clear as a change, whatever the document's own
    // modified flag says.
    const auto clearAll = [this] {
      editor_->clear();
      modified_ = true;
    };
    connect(newButton, &QToolButton::clicked, this, clearAll);
    connect(clear, &QPushButton::clicked, this, clearAll);
    connect(undo_, &QToolButton::clicked, editor_, &QTextEdit::undo);
    connect(cut_, &QToolButton::clicked, editor_, &QTextEdit::cut);
    connect(copy_, &QToolButton::clicked, editor_, &QTextEdit::copy);
    connect(paste_, &QToolButton::clicked, editor_, &QTextEdit::paste);
    connect(exit, &QToolButton::clicked, this, &QDialog::reject);
    connect(load, &QPushButton::clicked, this, [this] { Load(); });
    connect(save, &QPushButton::clicked, this, [this] { Save(); });

    connect(editor_, &QTextEdit::currentCharFormatChanged, this, [this] { ShowSelection(); });
    connect(editor_, &QTextEdit::cursorPositionChanged, this, [this] { ShowSelection(); });
    connect(editor_, &QTextEdit::selectionChanged, this, [this] { ShowSelection(); });
    // Undo follows undoAvailable, cut and copy follow copyAvailable (a selection is present), and
    // paste follows canPaste through ShowSelection, which also runs whenever the clipboard
    // changes.
    connect(editor_, &QTextEdit::undoAvailable, undo_, &QToolButton::setEnabled);
    connect(editor_, &QTextEdit::copyAvailable, cut_, &QToolButton::setEnabled);
    connect(editor_, &QTextEdit::copyAvailable, copy_, &QToolButton::setEnabled);
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] { ShowSelection(); });
    // The buttons start disabled: the text has just been loaded, with no selection and an empty
    // undo stack, so no signal has set them yet.
    undo_->setEnabled(false);
    cut_->setEnabled(false);
    copy_->setEnabled(false);
    ShowSelection();
  }

  // True only when OK was pressed and either a clear or load happened or an edit set the
  // document's modified flag; pressing OK without any edit gives false.
  bool Confirmed() const { return accepted_ && (modified_ || editor_->document()->isModified()); }
  const QTextEdit &Editor() const { return *editor_; }

 protected:
  void resizeEvent(QResizeEvent *event) override {
    QDialog::resizeEvent(event);
    ShowSelection();
  }

 private:
  // A toolbar change to the current attributes (the selection's, or those of new typing); none
  // while the toolbar is being filled from them.
  template <typename Set>
  void Merge(Set set) {
    if (filling_) return;
    QTextCharFormat format;
    set(format);
    // mergeCurrentCharFormat changes only the properties set on this otherwise empty format, so
    // every other attribute of the text keeps its value.
    editor_->mergeCurrentCharFormat(format);
  }

  QToolButton *Toggle(QHBoxLayout *into, const char *text, const char *name, const char *hint) {
    auto *button = new QToolButton(this);
    button->setText(text);
    button->setObjectName(name);
    button->setToolTip(hint);
    button->setCheckable(true);
    into->addWidget(button);
    return button;
  }
  // The action is added to the button and also to the dialog, and with WidgetWithChildrenShortcut
  // its shortcut works while focus is anywhere inside the dialog.
  QToolButton *Command(QHBoxLayout *into, const char *text, const char *name, const char *hint, const QKeySequence &keys) {
    auto *button = new QToolButton(this);
    button->setObjectName(name);
    auto *action = new QAction(text, button);
    action->setToolTip(hint);
    action->setShortcut(keys);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    button->setDefaultAction(action);
    addAction(action);
    into->addWidget(button);
    return button;
  }

  // The toolbar shows the current attributes and the paragraph's; nothing is written back meanwhile.
  void ShowSelection() {
    // filling_ stays set for the whole refresh, so the signals raised by setChecked, setValue and
    // setCurrentText merge nothing back into the text.
    filling_ = true;
    const QTextCharFormat format = editor_->currentCharFormat();
    const QFont font = FontOfFormat(format, editor_->document()->defaultFont());
    bold_->setChecked(font.bold());
    italic_->setChecked(font.italic());
    underline_->setChecked(font.underline());
    // A font with no point size (pointSizeF of 0 or less) is shown as 8; other sizes are rounded,
    // so 10.5 shows as 11.
    fontSize_->setValue(static_cast<int>(std::lround(font.pointSizeF() > 0 ? font.pointSizeF() : 8)));
    fontName_->setCurrentText(font.family());
    // The colour is the format's own foreground when it has a brush; otherwise it is the palette
    // text colour that the constructor took from the control.
    const QColor color = format.foreground().style() != Qt::NoBrush ? format.foreground().color()
                                                                    : editor_->palette().color(QPalette::Text);
    // The colour is looked up by its RGB Color value; a colour that is not listed gives -1, which
    // leaves the combo with no current item.
    const int at = fontColor_->findData(static_cast<qint64>(MakeColor(color.red(), color.green(), color.blue())));
    fontColor_->setCurrentIndex(at);
    const QTextCursor cursor = editor_->textCursor();
    bullets_->setChecked(cursor.currentList() != nullptr);
    // Right is tested first and then center, and any other alignment, such as justify, shows as
    // Left. The button group is exclusive, so checking one button clears the other two.
    const Qt::Alignment a = editor_->alignment() & Qt::AlignHorizontal_Mask;
    (a & Qt::AlignRight ? alignRight_ : a & Qt::AlignHCenter ? center_ : alignLeft_)->setChecked(true);
    paste_->setEnabled(editor_->canPaste());
    filling_ = false;
  }

  // Replaces the whole text. If the read fails, an error is shown and the editor is left as it
  // was; text that does not parse as rich text is loaded as plain text.
  void Load() {
    std::string file;
    std::vector<uint8_t> bytes;
    if (!CurrentUi().OpenFile("Open", kRichFilter, file)) return;
    if (!ReadFileBytes(file, bytes)) {
      ShowFileError();
      return;
    }
    const std::string content(bytes.begin(), bytes.end());
    RichDocument doc;
    if (ParseRichText(content, doc)) {
      FillTextDocument(*editor_->document(), doc, 0);
    } else {
      editor_->setPlainText(FromStored(content));
    }
    // Setting modified_ makes a confirmed load count as a change.
    modified_ = true;
  }

  void Save() {
    std::string file;
    if (!CurrentUi().SaveFile("Save As", kRichFilter, file)) return;
    // ".rtf" is appended only when the part after the last '/' has no dot, so "dir.v2/notes"
    // becomes "dir.v2/notes.rtf". With no '/', npos + 1 wraps to 0 and the whole name is searched.
    if (file.find('.', file.find_last_of('/') + 1) == std::string::npos) file += ".rtf";
    // Only ".txt" names get plain text; any other name, such as "x.doc", gets rich text.
    const std::string content =
        EndsWithText(file) ? ToStored(editor_->toPlainText()) : WriteRichText(RichDocumentOf(*editor_->document()));
    if (!WriteFileBytes(file, content.data(), content.size())) ShowFileError();
  }

  QComboBox *fontName_, *fontColor_;
  QSpinBox *fontSize_;
  QToolButton *bold_, *italic_, *underline_, *alignLeft_, *center_, *alignRight_, *bullets_;
  QToolButton *undo_, *cut_, *copy_, *paste_;
  QTextEdit *editor_;
  // accepted_ holds the outcome of OK/Cancel, modified_ is set by clear and load, and filling_ is
  // true only while ShowSelection runs.
  bool accepted_ = false, modified_ = false, filling_ = false;
};

}  // namespace

// Returns false on Cancel or when nothing changed. An empty document clears the stored text even
// for plain-text controls; otherwise plainText chooses between FromStored-compatible plain text
// and rich text.
bool EditRichText(RichTextControl &rich) {
  RichEditorForm form(rich);
  form.exec();
  if (!form.Confirmed()) return false;
  const QTextDocument &doc = *form.Editor().document();
  if (doc.isEmpty()) {
    rich.document.clear();
  } else if (rich.plainText) {
    rich.document = ToStored(doc.toPlainText());
  } else {
    rich.document = WriteRichText(RichDocumentOf(doc));
  }
  return true;
}

}  // namespace autorun
