// The If condition editor, the object chooser and the option dialogs of CopyFile and
// LaunchSlideShow, which the action list editor opens.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cstdlib>

#include "autorun/designer/editors.h"
#include "dialog_parts.h"
#include "autorun/designer/main_window.h"
#include "autorun/globals.h"
#include "autorun/lookup.h"
#include "autorun/object_kinds.h"
#include "autorun/ui/actions.h"
#include "autorun/ui/page_window.h"

namespace autorun {

namespace {

using namespace dialogs;

// The position of each entry is the condition id stored in an action's value and shown as the
// combo index. IfForm compares that index with kIfFileExists, kIfViewerExists, kIfSelected and the
// other kIf constants, so this order must match those constants. ConditionName and IfForm accept
// ids 0 to 11 only.
const char *const kConditions[] = {"File exists",
                                   "File does not exist",
                                   "Directory exists",
                                   "Directory does not exist",
                                   "There is viewer for file type",
                                   "There is no viewer for file type",
                                   "Windows 2000 or later",
                                   "Windows XP or later",
                                   "Windows Vista or later",
                                   "Object or it's item is selected (checked)",
                                   "Object or it's item is not selected (Unchecked)",
                                   "64-bit Windows"};

// These are suggestions for the editable File Type box. A chosen entry is stored whole as param1,
// with its description in parentheses, because SecondChanged keeps the current text of an editable
// box.
const char *const kFileTypes[] = {".avi (Video Clip)",
                                  ".doc (Microsoft Word Document)",
                                  ".mov (QuickTime Movie)",
                                  ".mp3 (MP3 Audio File)",
                                  ".mpg (MPEG Video)",
                                  ".pdf (Adobe Acrobat Document)",
                                  ".pps (Microsoft PowerPoint Slide Show)",
                                  ".ppt (Microsoft PowerPoint Presentation)",
                                  ".swf (Shockware Flash)",
                                  ".xls (Microsoft Excel Worksheet)"};

// Edits one If action. The condition and up to three parameters are held in working copies. The
// second and third rows are rebuilt for each condition, and the action changes only through
// WriteTo once Confirmed holds.
class IfForm : public QDialog {
 public:
  // The grid has three rows: the condition, then a second row with a Select button, then a third
  // row. The initial fill runs before any signal is connected, with filling_ set, so loading
  // cannot clear parameters or count as a change.
  explicit IfForm(const AuAction &action) {
    setObjectName("IfForm");
    setWindowTitle("If");
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel("If:", this), 0, 0);
    condition_ = new QComboBox(this);
    condition_->setObjectName("conditionList");
    condition_->setMaxVisibleItems(16);
    for (const char *text : kConditions) condition_->addItem(text);
    grid->addWidget(condition_, 0, 1);
    label2_ = new QLabel(this);
    second_ = new QComboBox(this);
    second_->setObjectName("secondRow");
    select_ = new QPushButton("Select...", this);
    select_->setObjectName("selectButton");
    grid->addWidget(label2_, 1, 0);
    grid->addWidget(second_, 1, 1);
    grid->addWidget(select_, 1, 2);
    label3_ = new QLabel(this);
    third_ = new QComboBox(this);
    third_->setObjectName("thirdRow");
    grid->addWidget(label3_, 2, 0);
    grid->addWidget(third_, 2, 1);
    layout->addLayout(grid);
    AddOkCancel(this, layout, accepted_);

    filling_ = true;
    // A stored value outside 0 to 11 gives index -1. No condition is then shown, and LayOut leaves
    // every row disabled.
    condition_->setCurrentIndex(action.value >= 0 && action.value < 12 ? action.value : -1);
    // param3_ is only carried through. No control edits it, but a change of condition clears it
    // with the other two.
    param1_ = action.param1;
    param2_ = action.param2;
    param3_ = action.param3;
    LayOut();
    filling_ = false;
    // The parameters mean different things per condition: a folder token, a file type, or an
    // object path with an item index. A new condition therefore empties all three before the rows
    // are rebuilt. filling_ stops the Fill and clear calls inside LayOut from writing back through
    // SecondChanged and ThirdChanged.
    connect(condition_, &QComboBox::currentIndexChanged, this, [this] {
      if (filling_) return;
      param1_.clear();
      param2_.clear();
      param3_.clear();
      modified_ = true;
      filling_ = true;
      LayOut();
      filling_ = false;
    });
    // Both signals are needed. An editable box reports typing through editTextChanged, while
    // picking from the list reports through currentIndexChanged.
    connect(second_, &QComboBox::currentIndexChanged, this, [this] { SecondChanged(); });
    connect(second_, &QComboBox::editTextChanged, this, [this] { SecondChanged(); });
    connect(third_, &QComboBox::currentIndexChanged, this, [this] { ThirdChanged(); });
    connect(third_, &QComboBox::editTextChanged, this, [this] { ThirdChanged(); });
    // Opens the object chooser on the current second-row entries. The returned index is the old
    // one on Cancel, so only a real pick changes the index and fires SecondChanged.
    connect(select_, &QPushButton::clicked, this, [this] {
      std::vector<std::string> entries;
      for (int i = 0; i < second_->count(); ++i) entries.push_back(second_->itemText(i).toStdString());
      second_->setCurrentIndex(SelectObjectName(entries, second_->currentIndex()));
    });
  }

  // OK alone is not enough. A dialog closed with OK but no edit counts as unconfirmed, so
  // EditIfCondition leaves the action untouched.
  bool Confirmed() const { return accepted_ && modified_; }
  // value can be written as -1 when no condition is selected.
  void WriteTo(AuAction &action) const {
    action.value = condition_->currentIndex();
    action.param1 = param1_;
    action.param2 = param2_;
    action.param3 = param3_;
  }

 private:
  int Condition() const { return condition_->currentIndex(); }
  // The two selection conditions use param1 as an object path and param2 as a decimal item index,
  // unlike the file and directory conditions.
  bool ObjectCondition() const { return Condition() == kIfSelected || Condition() == kIfNotSelected; }

  // Replaces the items of box and selects the entry equal to current. If nothing matches, the
  // index is -1 and nothing is shown. With duplicate entries, the last match wins because the loop
  // keeps overwriting at.
  static void Fill(QComboBox *box, const std::vector<std::string> &entries, const std::string &current) {
    box->clear();
    int at = -1;
    for (size_t i = 0; i < entries.size(); ++i) {
      box->addItem(QString::fromStdString(entries[i]));
      if (entries[i] == current) at = static_cast<int>(i);
    }
    box->setCurrentIndex(at);
  }

  // Everything is disabled first, then only the rows the condition uses are enabled. The Windows
  // version and 64-bit conditions match no branch, so all rows stay off for them.
  void LayOut() {
    label2_->setEnabled(false);
    label3_->setEnabled(false);
    second_->setEnabled(false);
    third_->setEnabled(false);
    select_->setEnabled(false);
    const int c = Condition();
    // This range covers the four file and directory conditions. Inside it, c <= kIfFileNotExists
    // picks the FileName label for the two file conditions and Sub Folder for the two directory
    // ones.
    if (c >= kIfFileExists && c <= kIfDirectoryNotExists) {
      label2_->setText("Directory:");
      second_->setEditable(false);
      // The directory must be one of the folder tokens. A saved param1 that is not a token leaves
      // the box unselected.
      Fill(second_, FolderTokens(), param1_);
      label3_->setText(c <= kIfFileNotExists ? "FileName:" : "Sub Folder:");
      third_->setEditable(true);
      third_->clear();
      // The third row is free text here, so param2 is restored as edit text rather than as a list
      // choice.
      third_->setEditText(QString::fromStdString(param2_));
      label2_->setEnabled(true);
      second_->setEnabled(true);
      label3_->setEnabled(true);
      third_->setEnabled(true);
    } else if (c == kIfViewerExists || c == kIfNoViewer) {
      label2_->setText("File Type:");
      second_->setEditable(true);
      second_->clear();
      for (const char *type : kFileTypes) second_->addItem(type);
      // The index is set to -1 before the text, so a typed type that is not among the suggestions
      // still appears as it was saved.
      second_->setCurrentIndex(-1);
      second_->setEditText(QString::fromStdString(param1_));
      label2_->setEnabled(true);
      second_->setEnabled(true);
    } else if (ObjectCondition()) {
      label2_->setText("Object:");
      second_->setEditable(false);
      std::vector<std::string> objects;
      // Without an edited page the object list stays empty, and param1 cannot match anything.
      if (PageForm *page = EditedPage()) ListObjects(*page, PickList::SelectableObjects, objects);
      Fill(second_, objects, param1_);
      label2_->setEnabled(true);
      second_->setEnabled(true);
      select_->setEnabled(true);
      label3_->setText("Item Index:");
      // Relies on param1_ already holding the object path, since FillItems looks the object up by
      // it.
      FillItems();
    }
  }

  // Lists the items of the object named by param1_ and restores param2_ as a row index. The index
  // is used only if the whole string parses and lies inside the item count. For example, "2" with
  // five items selects the third item, while "2x" or "7" select nothing.
  void FillItems() {
    third_->setEditable(false);
    third_->clear();
    PageForm *page = EditedPage();
    // With no page, or no object at that path, object is null and ListObjectItems is handed a null
    // object.
    AuObject *object = page ? FindObjectByPath(*page, param1_) : nullptr;
    std::vector<std::string> items;
    ListObjectItems(object, items);
    for (const std::string &item : items) third_->addItem(QString::fromStdString(item));
    third_->setCurrentIndex(-1);
    if (!param2_.empty()) {
      char *end = nullptr;
      const long index = std::strtol(param2_.c_str(), &end, 10);
      if (*end == '\0' && index >= 0 && index < third_->count()) third_->setCurrentIndex(static_cast<int>(index));
    }
    // Only list boxes, drop-down lists and list views have items to choose, so the third row is
    // enabled for those alone.
    const bool list = object && (object->objectType == kListBox || object->objectType == kDropDownList ||
                                 object->objectType == kListView);
    label3_->setEnabled(list);
    third_->setEnabled(list);
  }

  // Copies the second row into param1_ and marks the dialog changed. Nothing is written back while
  // filling_ is set.
  void SecondChanged() {
    if (filling_) return;
    if (ObjectCondition()) {
      param1_ = second_->currentIndex() >= 0 ? second_->currentText().toStdString() : std::string();
      // The item index of the previous object means nothing for a new one, so it is cleared.
      // Refilling under filling_ matters here: otherwise ThirdChanged would store "-1" from the
      // cleared list.
      param2_.clear();
      filling_ = true;
      FillItems();
      filling_ = false;
    } else if (second_->isEditable()) {
      // The editable file type box keeps whatever was typed, even text that is not one of the
      // suggestions.
      param1_ = second_->currentText().toStdString();
    } else {
      // In the fixed directory list, no selection stores an empty parameter rather than leftover
      // text.
      param1_ = second_->currentIndex() >= 0 ? second_->currentText().toStdString() : std::string();
    }
    modified_ = true;
  }

  void ThirdChanged() {
    if (filling_) return;
    // For objects the row number is stored as decimal text, and this is "-1" when nothing is
    // selected. For files and directories the typed name is stored.
    if (ObjectCondition()) param2_ = std::to_string(third_->currentIndex());
    else param2_ = third_->currentText().toStdString();
    modified_ = true;
  }

  QComboBox *condition_, *second_, *third_;
  QLabel *label2_, *label3_;
  QPushButton *select_;
  std::string param1_, param2_, param3_;
  // filling_ silences the change handlers during programmatic fills. accepted_ is handed to
  // AddOkCancel, and Confirmed reads it together with modified_.
  bool filling_ = false, accepted_ = false, modified_ = false;
};

// ---- the packed option strings ----

constexpr char kSeparator = '\x01';

// The fields of a packed string up to the last separator.
std::vector<std::string> SplitFields(const std::string &text) {
  std::vector<std::string> fields;
  size_t start = 0;
  // Every field is closed by a separator, and text after the last separator is dropped. For
  // example, a, sep, b, sep, c yields {a, b}. An empty string yields no fields, so the forms keep
  // their defaults.
  for (size_t at; (at = text.find(kSeparator, start)) != std::string::npos; start = at + 1)
    fields.push_back(text.substr(start, at - start));
  return fields;
}

// Every field gets a trailing separator, the last one included. SplitFields(Join(v)) therefore
// returns v as long as no field contains the separator.
std::string Join(const std::vector<std::string> &fields) {
  std::string text;
  for (const std::string &field : fields) text += field + kSeparator;
  return text;
}

// Readers test only for "Y", so the space written for off, or any other text, reads back as
// unchecked.
std::string Flag(bool on) { return on ? "Y" : " "; }

std::string Trimmed(const QString &text) { return text.trimmed().toStdString(); }

// Succeeds only when the whole string is a decimal number. "12" sets value to 12, while "", "12a"
// or "a" return false and leave value as it was, so callers keep their default.
bool ReadNumber(const std::string &text, int &value) {
  char *end = nullptr;
  const long number = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0') return false;
  value = static_cast<int>(number);
  return true;
}

// Edits the ten packed CopyFile options. The fields are, in order: source, target folder,
// overwrite flag, prompt flag, caption, message, message type, file to open, parameters and start
// folder. The constructor reads them in that order and Settings writes them back in the same
// order.
class CopyFileForm : public QDialog {
 public:
  // Controls start with their defaults, and each field present in settings then overrides one.
  // Signals are connected only afterwards, so loading does not count as a change.
  explicit CopyFileForm(const std::string &settings) {
    setObjectName("CopyFileForm");
    setWindowTitle("Copy file or files in a folder");
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    source_ = Line("source");
    auto *sourceRow = new QHBoxLayout;
    sourceRow->addWidget(source_);
    QPushButton *file = AddButton(this, sourceRow, "&Select File...", "selectFileButton");
    QPushButton *folder = AddButton(this, sourceRow, "Select &Folder...", "selectFolderButton");
    form->addRow("Source File or Files in Folder:", sourceRow);
    target_ = new QComboBox(this);
    target_->setObjectName("target");
    target_->setEditable(true);
    // The folder tokens are offered as suggestions, but the box is editable, so any target text is
    // kept.
    for (const std::string &token : FolderTokens()) target_->addItem(QString::fromStdString(token));
    target_->setCurrentIndex(-1);
    form->addRow("Target Folder:", target_);
    reference_ = new QLabel(this);
    reference_->setObjectName("reference");
    reference_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    form->addRow("Reference on Yours:", reference_);
    overwrite_ = Check("Overwrite if exists", "overwrite", false);
    form->addRow(overwrite_);
    prompt_ = Check("Show message", "showMessage", true);
    form->addRow("Prompt", prompt_);
    caption_ = Line("caption", "Copy File");
    form->addRow("Caption:", caption_);
    message_ = Line("message", "Copy file/folder to your hard disk then open file, continue?");
    form->addRow("Message:", message_);
    type_ = new QComboBox(this);
    type_->setObjectName("messageType");
    type_->addItems({"OK", "YES/NO"});
    type_->setCurrentIndex(1);
    form->addRow("Message Type:", type_);
    open_ = Line("openFile");
    form->addRow("File Name: [Target Folder] \\", open_);
    parameters_ = Line("parameters");
    form->addRow("Parameter(s):", parameters_);
    start_ = Line("startFolder", "\\");
    form->addRow("Start Directory: [Target Folder] \\", start_);
    layout->addLayout(form);
    AddOkCancel(this, layout, accepted_);

    const std::vector<std::string> f = SplitFields(settings);
    // A missing field gives null, so a shorter string keeps the later defaults. With three fields,
    // for example, the caption stays "Copy File".
    auto field = [&f](size_t i) { return i < f.size() ? &f[i] : nullptr; };
    if (auto *v = field(0)) source_->setText(QString::fromStdString(*v));
    if (auto *v = field(1)) target_->setEditText(QString::fromStdString(*v));
    if (auto *v = field(2)) overwrite_->setChecked(*v == "Y");
    if (auto *v = field(3)) prompt_->setChecked(*v == "Y");
    if (auto *v = field(4)) caption_->setText(QString::fromStdString(*v));
    if (auto *v = field(5)) message_->setText(QString::fromStdString(*v));
    // "0" means OK and "1" means YES/NO; anything else leaves no selection. Settings writes "1"
    // for every index except 0, so an unselected type is saved as YES/NO.
    if (auto *v = field(6)) type_->setCurrentIndex(*v == "0" ? 0 : *v == "1" ? 1 : -1);
    if (auto *v = field(7)) open_->setText(QString::fromStdString(*v));
    if (auto *v = field(8)) parameters_->setText(QString::fromStdString(*v));
    if (auto *v = field(9)) start_->setText(QString::fromStdString(*v));
    // Runs after the target is loaded so the reference label matches it from the start.
    ShowReference();

    for (QLineEdit *line : {source_, caption_, message_, open_, parameters_, start_})
      connect(line, &QLineEdit::textChanged, this, [this] { modified_ = true; });
    // clicked fires only for user clicks, not for setChecked, so loaded flags never set modified_.
    for (QCheckBox *box : {overwrite_, prompt_})
      connect(box, &QCheckBox::clicked, this, [this] { modified_ = true; });
    connect(type_, &QComboBox::currentIndexChanged, this, [this] { modified_ = true; });
    // Each edit of the target also refreshes the reference label, so it follows the text as typed.
    connect(target_, &QComboBox::editTextChanged, this, [this] {
      modified_ = true;
      ShowReference();
    });
    // The current text is passed as the starting path and is replaced only when the main window
    // reports a choice. Without a main window instance, the button does nothing.
    connect(file, &QPushButton::clicked, this, [this] {
      std::string path = source_->text().toStdString();
      DesignerMainWindow *window = DesignerMainWindow::Instance();
      if (window && window->SelectAnyFile(path)) source_->setText(QString::fromStdString(path));
    });
    connect(folder, &QPushButton::clicked, this, [this] {
      std::string path = source_->text().toStdString();
      DesignerMainWindow *window = DesignerMainWindow::Instance();
      if (window && window->SelectProjectSubfolder(path, "")) source_->setText(QString::fromStdString(path));
    });
  }

  bool Confirmed() const { return accepted_ && modified_; }
  // Text fields are trimmed before packing, so surrounding spaces typed by the user are not
  // stored.
  std::string Settings() const {
    return Join({Trimmed(source_->text()), Trimmed(target_->currentText()), Flag(overwrite_->isChecked()),
                 Flag(prompt_->isChecked()), Trimmed(caption_->text()), Trimmed(message_->text()),
                 type_->currentIndex() == 0 ? "0" : "1", Trimmed(open_->text()), Trimmed(parameters_->text()),
                 Trimmed(start_->text())});
  }

 private:
  QLineEdit *Line(const char *name, const char *text = "") {
    auto *line = new QLineEdit(text, this);
    line->setObjectName(name);
    return line;
  }
  QCheckBox *Check(const char *text, const char *name, bool on) {
    auto *box = new QCheckBox(text, this);
    box->setObjectName(name);
    box->setChecked(on);
    return box;
  }
  // Shows what the target's special folder token expands to. When the expansion is empty, the
  // target is shown as typed. The tooltip repeats the text for paths too long for the label.
  void ShowReference() {
    const std::string target = target_->currentText().toStdString();
    const std::string expanded = ExpandSpecialFolder(target);
    const QString shown = QString::fromStdString(expanded.empty() ? target : expanded);
    reference_->setText(shown);
    reference_->setToolTip(shown);
  }

  QLineEdit *source_, *caption_, *message_, *open_, *parameters_, *start_;
  QComboBox *target_, *type_;
  QLabel *reference_;
  QCheckBox *overwrite_, *prompt_;
  bool accepted_ = false, modified_ = false;
};

// Edits the nine packed slide show options. The fields are, in order: folder, loop flag, style,
// image style, step, step delay, interval, background colour and music file. The numeric fields
// are stored as decimal text.
class SlideShowForm : public QDialog {
 public:
  explicit SlideShowForm(const std::string &settings) {
    setObjectName("SlideShowForm");
    setWindowTitle("Launch slide show");
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    folder_ = new QLineEdit(this);
    folder_->setObjectName("folder");
    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(folder_);
    QPushButton *selectFolder = AddButton(this, folderRow, "&Select...", "selectFolderButton");
    form->addRow("Folder:", folderRow);
    loop_ = new QCheckBox("Loop", this);
    loop_->setObjectName("loop");
    loop_->setChecked(true);
    form->addRow("Options", loop_);
    style_ = new QComboBox(this);
    style_->setObjectName("style");
    // The transitions are known here by their numbers only.
    style_->addItem("0 - Random");
    // Index n is transition n, and index 0 is Random, so the stored style number is simply the
    // combo index.
    for (int n = 1; n <= 150; ++n) style_->addItem(QString("%1 - Transition %1").arg(n));
    form->addRow("Style:", style_);
    imageStyle_ = new QComboBox(this);
    imageStyle_->setObjectName("imageStyle");
    imageStyle_->addItems({"Normal", "Center", "Stretch", "ShrinkFit", "EnlargeFit"});
    // Index 3 is ShrinkFit, the default image style.
    imageStyle_->setCurrentIndex(3);
    form->addRow("ImageStyle:", imageStyle_);
    // QSpinBox keeps values inside its range, so a loaded step of 150 shows as 99.
    step_ = Spin("step", 1, 99, 4);
    form->addRow("Step (%):", step_);
    stepDelay_ = Spin("stepDelay", 1, 9999, 50);
    form->addRow("StepDelay (ms)", stepDelay_);
    interval_ = Spin("interval", 0, 99, 2);
    form->addRow("Interval", interval_);
    color_ = new QComboBox(this);
    color_->setObjectName("backColor");
    // Colours are stored as qint64 item data, so SetColor and Settings can find and read them by
    // value.
    for (const NamedColorEntry &entry : NamedColors()) color_->addItem(entry.name, static_cast<qint64>(entry.value));
    // The default colour goes through SetColor as well. It shows as Custom when 0 is not one of
    // the named colours.
    SetColor(0);
    form->addRow("Background Color:", color_);
    music_ = new QLineEdit(this);
    music_->setObjectName("music");
    auto *musicRow = new QHBoxLayout;
    musicRow->addWidget(music_);
    QPushButton *selectMusic = AddButton(this, musicRow, "S&elect...", "selectMusicButton");
    form->addRow("Music:", musicRow);
    layout->addLayout(form);
    AddOkCancel(this, layout, accepted_);

    const std::vector<std::string> f = SplitFields(settings);
    int number = 0;
    if (f.size() > 0) folder_->setText(QString::fromStdString(f[0]));
    if (f.size() > 1) loop_->setChecked(f[1] == "Y");
    // Non-numeric or missing fields keep the defaults. number is reused for every field, but it is
    // only read after a successful ReadNumber.
    if (f.size() > 2 && ReadNumber(f[2], number)) style_->setCurrentIndex(number);
    if (f.size() > 3 && ReadNumber(f[3], number)) imageStyle_->setCurrentIndex(number);
    if (f.size() > 4 && ReadNumber(f[4], number)) step_->setValue(number);
    if (f.size() > 5 && ReadNumber(f[5], number)) stepDelay_->setValue(number);
    if (f.size() > 6 && ReadNumber(f[6], number)) interval_->setValue(number);
    // A colour not in the named list gets its own Custom entry, so an unlisted saved value
    // survives a round trip.
    if (f.size() > 7 && ReadNumber(f[7], number)) SetColor(static_cast<Color>(number));
    if (f.size() > 8) music_->setText(QString::fromStdString(f[8]));

    // Every control shares this handler. None is connected until loading has finished.
    auto changed = [this] { modified_ = true; };
    for (QLineEdit *line : {folder_, music_}) connect(line, &QLineEdit::textChanged, this, changed);
    connect(loop_, &QCheckBox::clicked, this, changed);
    for (QComboBox *box : {style_, imageStyle_, color_}) connect(box, &QComboBox::currentIndexChanged, this, changed);
    for (QSpinBox *box : {step_, stepDelay_, interval_}) connect(box, &QSpinBox::valueChanged, this, changed);
    connect(selectFolder, &QPushButton::clicked, this, [this] {
      std::string path = folder_->text().toStdString();
      DesignerMainWindow *window = DesignerMainWindow::Instance();
      if (window && window->SelectProjectSubfolder(path, "")) folder_->setText(QString::fromStdString(path));
    });
    connect(selectMusic, &QPushButton::clicked, this, [this] {
      std::string path = music_->text().toStdString();
      DesignerMainWindow *window = DesignerMainWindow::Instance();
      if (window && window->SelectSoundFile(path)) music_->setText(QString::fromStdString(path));
    });
  }

  bool Confirmed() const { return accepted_ && modified_; }
  // The colour is read back from item data, so a Custom entry saves its exact value. Folder and
  // music are stored untrimmed, unlike the CopyFile fields.
  std::string Settings() const {
    const Color color = static_cast<Color>(color_->currentData().toLongLong());
    return Join({folder_->text().toStdString(), Flag(loop_->isChecked()), std::to_string(style_->currentIndex()),
                 std::to_string(imageStyle_->currentIndex()), std::to_string(step_->value()),
                 std::to_string(stepDelay_->value()), std::to_string(interval_->value()),
                 std::to_string(static_cast<int32_t>(color)), music_->text().toStdString()});
  }

 private:
  // The range is set before the value, so the starting value is not clamped to the spin box's
  // default range.
  QSpinBox *Spin(const char *name, int min, int max, int value) {
    auto *box = new QSpinBox(this);
    box->setObjectName(name);
    box->setRange(min, max);
    box->setValue(value);
    return box;
  }
  // The listed colour, or a custom entry for any other.
  void SetColor(Color color) {
    // After a Custom entry is added, later calls with the same colour find it, so repeated values
    // do not pile up entries.
    int at = color_->findData(static_cast<qint64>(color));
    if (at < 0) {
      color_->addItem("Custom", static_cast<qint64>(color));
      at = color_->count() - 1;
    }
    color_->setCurrentIndex(at);
  }

  QLineEdit *folder_, *music_;
  QCheckBox *loop_;
  QComboBox *style_, *imageStyle_, *color_;
  QSpinBox *step_, *stepDelay_, *interval_;
  bool accepted_ = false, modified_ = false;
};

// A list of object names with OK and Cancel in a side column. Only the OK button sets accepted_,
// so closing the window counts as Cancel.
class SelectObjectForm : public QDialog {
 public:
  SelectObjectForm(const std::vector<std::string> &entries, int current) {
    setObjectName("SelectObjectForm");
    setWindowTitle("Select Object");
    setSizeGripEnabled(true);
    resize(420, 480);
    auto *layout = new QHBoxLayout(this);
    list_ = new QListWidget(this);
    list_->setObjectName("objectList");
    for (const std::string &entry : entries) list_->addItem(QString::fromStdString(entry));
    // A current of -1 leaves no row current.
    list_->setCurrentRow(current);
    layout->addWidget(list_);
    auto *column = new QVBoxLayout;
    QPushButton *ok = AddButton(this, column, "&OK", "okButton");
    ok->setDefault(true);
    QPushButton *cancel = AddButton(this, column, "&Cancel", "cancelButton");
    column->addStretch();
    layout->addLayout(column);
    connect(ok, &QPushButton::clicked, this, [this] {
      accepted_ = true;
      accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  }
  bool Accepted() const { return accepted_; }
  // Returns -1 when nothing is selected, even if the list still has a current row.
  int Chosen() const { return list_->selectedItems().isEmpty() ? -1 : list_->currentRow(); }

 private:
  QListWidget *list_;
  bool accepted_ = false;
};

}  // namespace

// Returns an empty name for any id outside 0 to 11.
std::string ConditionName(int id) { return id >= 0 && id < 12 ? kConditions[id] : std::string(); }

// A null action returns false. Otherwise the modal dialog runs, and the action changes only when
// OK was pressed after at least one edit.
bool EditIfCondition(AuAction *action) {
  if (!action) return false;
  IfForm form(*action);
  form.exec();
  if (!form.Confirmed()) return false;
  form.WriteTo(*action);
  return true;
}

// Cancel returns current unchanged. OK with no selected row returns -1.
int SelectObjectName(const std::vector<std::string> &entries, int current) {
  SelectObjectForm form(entries, current);
  form.exec();
  return form.Accepted() ? form.Chosen() : current;
}

// settings is replaced only when the dialog was confirmed with an edit. Otherwise the caller's
// string is left as it was.
bool EditCopyFileOptions(std::string &settings) {
  CopyFileForm form(settings);
  form.exec();
  if (!form.Confirmed()) return false;
  settings = form.Settings();
  return true;
}

// As with CopyFile, the packed string changes only after OK following at least one edit.
bool EditSlideShowOptions(std::string &settings) {
  SlideShowForm form(settings);
  form.exec();
  if (!form.Confirmed()) return false;
  settings = form.Settings();
  return true;
}

}  // namespace autorun
