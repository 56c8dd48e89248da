// The action list editor: the list as rows of working copies, Add and Delete, and below it the
// fields of the selected action laid out for its kind. Sub-lists open nested editors on the working
// copy's own lists, so their changes last only when this editor is confirmed.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "autorun/designer/editors.h"
#include "dialog_parts.h"
#include "autorun/designer/main_window.h"
#include "autorun/lookup.h"
#include "autorun/object_kinds.h"
#include "autorun/stream.h"
#include "autorun/ui/actions.h"
#include "autorun/ui/page_window.h"

namespace autorun {

namespace {

using namespace dialogs;

// Indexed by action type id. ActionTypeName and ActionTypeFromName translate in both directions,
// and KindChosen turns the displayed name back into an id, so each name's position must equal its
// kind's id (OpenRunFile 0 through UnselectObjectOrItem 47).
const std::array<const char *, kActionKinds> kActionNames = {
    "OpenRunFile", "VisitWebsite", "SendEmail", "PrintDocument", "Browse", "ClosePage", "Exit", "PlaySound",
    "StopSound", "ShowSubPage", "ShowSubPageModal", "GoToPage", "NextPage", "PreviousPage", "FirstPage",
    "LastPage", "ShowFullScreenBackground", "ObjectShowText", "ObjectShowImage", "ObjectLoadFile",
    "SetObjectFont", "SetObjectBackColor", "SetObjectEnable", "SetObjectVisible", "SetObjectAlpha", "Play",
    "Pause", "Stop", "Prev", "Next", "Back/First", "Step/Last", "DoSelectActions", "ShowLoginPage",
    "SubmitLoginPage", "SubmitLogin", "SetWindowState", "ApplicationMinimize", "ApplicationRestore", "ShowImage",
    "LaunchMedia", "LaunchSlideShow", "ShowMessage", "CopyFile", "IfThenElse", "LoadObjectFromFile",
    "SelectObjectOrItem", "UnselectObjectOrItem"};

// Player choices for PlaySound and StopSound. KindChosen sets param2 to the first one.
const std::vector<std::string> kPlayers = {"[DefaultPlayer1]", "[DefaultPlayer2]", "[DefaultPlayer3]"};
// "Never" is stored as value 1 by RowChanged, and FillKindFields shows any value of 10 or less as
// "Never". The other entries are parsed as numbers into value.
const std::vector<std::string> kCloseAfter = {"Never", "500", "700", "1000", "1500", "2000", "3000",
                                              "5000", "7000", "10000", "15000", "20000", "30000", "50000",
                                              "70000", "100000", "150000", "200000", "300000"};
// The chosen index, 0 to 4, is stored in value. The entry text itself lands in param3.
const std::vector<std::string> kMessageIcons = {"WARNING [OK]", "INFORMATION [OK]", "STOP [OK]",
                                                "QUESTION\t[YES,NO]", "QUESTION\t[YES,NO,CANCEL]"};
// Index 0 to 2 is stored in value for SetWindowState.
const std::vector<std::string> kWindowStates = {"Normal", "Minimized", "Maximized"};
// Index 0 or 1 maps to option for SetObjectEnable and SetObjectVisible.
const std::vector<std::string> kFalseTrue = {"False", "True"};

// Empty when no page is being edited.
std::vector<std::string> PageObjects(PickList which) {
  std::vector<std::string> list;
  if (PageForm *page = EditedPage()) ListObjects(*page, which, list);
  return list;
}

std::vector<std::string> PageNames() {
  std::vector<std::string> list;
  ListPageNames(list);
  return list;
}

// The kinds whose first row is Param1.
bool Param1Kind(int k) {
  // By the order of kActionNames these are OpenRunFile to Browse, PlaySound, ShowSubPage,
  // ShowSubPageModal, GoToPage, ShowFullScreenBackground to ObjectLoadFile, Play to ShowLoginPage,
  // SubmitLogin, ShowImage, LaunchMedia, ShowMessage and LoadObjectFromFile. RowChanged ignores a
  // row-0 edit of any other kind that has no special case.
  return (k >= 0 && k <= 4) || k == 7 || (k >= 9 && k <= 11) || (k >= 16 && k <= 19) || (k >= 25 && k <= 33) ||
         k == 35 || k == 39 || k == 40 || k == 42 || k == 45;
}

// False for null. This decides whether the ItemIndex list is enabled.
bool IsListKind(const AuObject *object) {
  return object && (object->objectType == kListBox || object->objectType == kDropDownList ||
                    object->objectType == kListView);
}

// One row of fields: a label, an editable text, a drop-down list, a display box and a button.
struct FieldRow {
  // ShowActionFields and SetRow keep exactly one of text, list and box visible per row. mode_
  // records which one is live.
  QLabel *label = nullptr;
  QLineEdit *text = nullptr;
  QComboBox *list = nullptr;
  // A flat button showing a read-only summary. Clicking it does the same as clicking the row's
  // button.
  QPushButton *box = nullptr;
  QPushButton *button = nullptr;
};

QIcon ActionKindIcon(int kind) { return SmallImage(ActionTypeImageIndex(kind)); }

// An entry of the kind list, 18 pixels high: a white 19-pixel square at the left with the kind's
// icon in it, the name after it, the rest on the entry's brush (the highlight when it is selected).
// Icon and name are drawn only while the list is enabled.
class KindDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    const QRect r = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    painter->save();
    painter->fillRect(r.adjusted(19, 0, 0, 0), selected ? option.palette.highlight() : option.palette.base());
    painter->fillRect(QRect(r.left(), r.top(), 19, r.height()), Qt::white);
    if (option.state & QStyle::State_Enabled) {
      // The kind id comes from the item's Qt::UserRole data, which addItem stores as the third
      // argument.
      ActionKindIcon(index.data(Qt::UserRole).toInt()).paint(painter, QRect(r.left() + 2, r.top() + 1, 16, 16));
      painter->setPen(selected ? option.palette.highlightedText().color() : option.palette.text().color());
      painter->drawText(r.adjusted(20, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, index.data().toString());
    }
    painter->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    // Adds 20 pixels of width for the icon square and fixes the height at 18.
    return {QStyledItemDelegate::sizeHint(option, index).width() + 20, 18};
  }
};

class ActionsForm : public QDialog {
 public:
  // Works only on copies. The caller's list is untouched until EditActions calls WriteBack after
  // OK.
  ActionsForm(AuActions &list, bool projectLevel, const std::string &caption) : projectLevel_(projectLevel) {
    setObjectName("ActionsForm");
    setWindowTitle(QString::fromStdString(caption));
    auto *layout = new QVBoxLayout(this);
    rows_ = new QTreeWidget(this);
    rows_->setObjectName("actionRows");
    rows_->setColumnCount(2);
    rows_->setHeaderLabels({"Action Type", "Settings"});
    rows_->setColumnWidth(0, 120);
    rows_->setColumnWidth(1, 290);
    rows_->setRootIsDecorated(false);
    rows_->setSelectionBehavior(QAbstractItemView::SelectRows);
    layout->addWidget(rows_);
    auto *buttons = new QHBoxLayout;
    add_ = Button("&Add...", "addButton", buttons);
    delete_ = Button("&Delete", "deleteButton", buttons);
    buttons->addStretch();
    ok_ = Button("&OK", "okButton", buttons);
    cancel_ = Button("&Cancel", "cancelButton", buttons);
    layout->addLayout(buttons);

    auto *fields = new QGridLayout;
    kindLabel_ = new QLabel("Action Type:", this);
    kinds_ = new QComboBox(this);
    kinds_->setObjectName("kindList");
    kinds_->setMaxVisibleItems(16);
    kinds_->setItemDelegate(new KindDelegate(kinds_));
    // Which kinds are offered depends on projectLevel. Each item's data is the kind id, which
    // ShowActionFields looks up with findData.
    for (int kind : OfferedActionKinds(projectLevel_))
      kinds_->addItem(ActionKindIcon(kind), QString::fromStdString(ActionTypeName(kind)), kind);
    fields->addWidget(kindLabel_, 0, 0);
    fields->addWidget(kinds_, 0, 1, 1, 2);
    const char *names[3] = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i) {
      FieldRow &row = row_[i];
      row.label = new QLabel(this);
      row.text = new QLineEdit(this);
      row.text->setObjectName(QString("text") + names[i]);
      row.list = new QComboBox(this);
      row.list->setObjectName(QString("list") + names[i]);
      row.box = new QPushButton(this);
      row.box->setObjectName(QString("box") + names[i]);
      row.box->setFlat(true);
      row.button = new QPushButton(this);
      row.button->setObjectName(QString("button") + names[i]);
      auto *holder = new QHBoxLayout;
      holder->addWidget(row.text);
      holder->addWidget(row.list);
      holder->addWidget(row.box);
      fields->addWidget(row.label, i + 1, 0);
      fields->addLayout(holder, i + 1, 1);
      fields->addWidget(row.button, i + 1, 2);
      // Every row reports its own index. Typing, picking a list entry and editing list text all go
      // through RowChanged, and both the button and the box go through RowButton.
      connect(row.text, &QLineEdit::textChanged, this, [this, i] { RowChanged(i); });
      connect(row.list, &QComboBox::currentIndexChanged, this, [this, i] { RowChanged(i); });
      connect(row.list, &QComboBox::editTextChanged, this, [this, i] { RowChanged(i); });
      connect(row.button, &QPushButton::clicked, this, [this, i] { RowButton(i); });
      connect(row.box, &QPushButton::clicked, this, [this, i] { RowButton(i); });
    }
    option_ = new QCheckBox(this);
    option_->setObjectName("optionBox");
    fields->addWidget(option_, 4, 1);
    no_ = new QPushButton("NO Actions...", this);
    no_->setObjectName("noButton");
    fields->addWidget(no_, 5, 1);
    layout->addLayout(fields);

    connect(rows_, &QTreeWidget::currentItemChanged, this, [this] { ShowActionFields(); });
    connect(kinds_, &QComboBox::currentIndexChanged, this, [this] { KindChosen(); });
    // Writes through Edit, so nothing is stored while the panel is being filled.
    connect(option_, &QCheckBox::clicked, this, [this](bool on) {
      if (AuAction *a = Edit()) {
        a->option = on ? 1 : 0;
        Changed();
      }
    });
    // Opens the ShowMessage NO list. No box shows that list, so nullptr is passed.
    connect(no_, &QPushButton::clicked, this, [this] {
      if (AuAction *a = Selected()) SubList(a->elseActions, "Actions (Message NO)", nullptr);
    });
    connect(add_, &QPushButton::clicked, this, [this] { AddAction(); });
    connect(delete_, &QPushButton::clicked, this, [this] { DeleteAction(); });
    // Only OK sets accepted_. Cancel or closing the window leaves it false, so EditActions
    // discards every change.
    connect(ok_, &QPushButton::clicked, this, [this] {
      accepted_ = true;
      accept();
    });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    // Copying stops at the first action that fails, and the actions after it get no rows.
    for (const auto &action : list) {
      auto copy = std::make_unique<AuAction>();
      if (!CopyAction(*action, *copy)) break;
      AddRow(std::move(copy));
    }
    // Starts with no selection, so ShowActionFields leaves the whole panel disabled.
    rows_->setCurrentItem(nullptr);
    ShowActionFields();
  }

  bool Accepted() const { return accepted_; }
  bool Modified() const { return modified_; }
  // Writes the rows back into list as fresh copies.
  void WriteBack(AuActions &list) {
    // The list is emptied first, then refilled from copies_ in row order, stopping at the first
    // copy that fails.
    ClearActions(list);
    for (const auto &copy : copies_) {
      auto fresh = std::make_unique<AuAction>();
      if (!CopyAction(*copy, *fresh)) break;
      list.push_back(std::move(fresh));
    }
  }

 private:
  QPushButton *Button(const char *text, const char *name, QHBoxLayout *into) {
    auto *button = new QPushButton(text, this);
    button->setObjectName(name);
    button->setAutoDefault(false);
    into->addWidget(button);
    return button;
  }

  // Tree item i and copies_[i] describe the same action. The copy is pushed before RefreshRow,
  // which looks it up by the item's index.
  void AddRow(std::unique_ptr<AuAction> action) {
    auto *item = new QTreeWidgetItem(rows_);
    copies_.push_back(std::move(action));
    RefreshRow(item);
  }

  // -1 when there is no current row.
  int SelectedIndex() const {
    QTreeWidgetItem *item = rows_->currentItem();
    return item ? rows_->indexOfTopLevelItem(item) : -1;
  }
  // Null when nothing is selected or the row index has no matching copy.
  AuAction *Selected() const {
    const int index = SelectedIndex();
    return index >= 0 && index < static_cast<int>(copies_.size()) ? copies_[static_cast<size_t>(index)].get()
                                                                    : nullptr;
  }
  // The selected action when an edit may write to it.
  AuAction *Edit() const { return filling_ ? nullptr : Selected(); }

  // Column 0 gets the kind's icon and name, column 1 the ActionSummary text.
  void RefreshRow(QTreeWidgetItem *item) {
    const int index = rows_->indexOfTopLevelItem(item);
    if (index < 0 || index >= static_cast<int>(copies_.size())) return;
    const AuAction &a = *copies_[static_cast<size_t>(index)];
    item->setIcon(0, ActionKindIcon(a.actionType));
    item->setText(0, QString::fromStdString(ActionTypeName(a.actionType)));
    item->setText(1, QString::fromStdString(ActionSummary(a)));
  }

  void Changed() {
    if (QTreeWidgetItem *item = rows_->currentItem()) RefreshRow(item);
    modified_ = true;
  }

  // Selecting the new last row fires currentItemChanged, which shows its fields.
  void AddAction() {
    auto action = std::make_unique<AuAction>();
    action->value = 1;  // as ResetAction leaves it
    AddRow(std::move(action));
    rows_->setCurrentItem(rows_->topLevelItem(rows_->topLevelItemCount() - 1));
    modified_ = true;
  }

  void DeleteAction() {
    const int index = SelectedIndex();
    if (index < 0) return;
    // The tree item and the copy are removed at the same index to keep rows_ and copies_ aligned.
    delete rows_->takeTopLevelItem(index);
    copies_.erase(copies_.begin() + index);
    modified_ = true;
    rows_->setCurrentItem(nullptr);
    rows_->clearSelection();
    ShowActionFields();
  }

  // Returns an action to the state of a new one: type 0, empty params, option 0, value 1, empty
  // sub-lists, and no picture or font.
  static void ResetAction(AuAction &a) {
    a.actionType = 0;
    a.param1.clear();
    a.param2.clear();
    a.param3.clear();
    a.option = 0;
    a.value = 1;
    ClearActions(a.thenActions);
    ClearActions(a.elseActions);
    a.picture.reset();
    a.font.reset();
  }

  // Ignored while filling and when no kind is chosen. Changing the kind wipes every field of the
  // action, sub-lists included, and then sets that kind's defaults.
  void KindChosen() {
    AuAction *a = Edit();
    if (!a || kinds_->currentIndex() < 0) return;
    ResetAction(*a);
    // The id is taken from the displayed name, not the item data, so it depends on kActionNames
    // and ActionTypeName agreeing.
    a->actionType = static_cast<uint8_t>(ActionTypeFromName(kinds_->currentText().toStdString()));
    switch (a->actionType) {
      case kObjectShowImage: a->picture = std::make_unique<Picture>(); break;
      case kSetObjectFont: a->font = std::make_unique<Font>(); break;
      case kSetObjectBackColor: a->value = 16777215; break;
      case kSetWindowState:
      case kSetObjectAlpha: a->value = 0; break;
      case kPlaySound:
      case kStopSound: a->param2 = "[DefaultPlayer1]"; break;
      default: break;
    }
    Changed();
    ShowActionFields();
  }

  // ---- the field panel ----

  enum class Show { None, Text, List, Box };

  // Shows only the widget for the given mode and enables it. Show::None leaves the line edit
  // visible but still disabled. For a list, the last entry equal to value is selected, or none:
  // "700" in kCloseAfter selects index 2, while "800" selects nothing.
  void SetRow(int i, const char *label, Show show, const std::string &value = {},
              const std::vector<std::string> &entries = {}) {
    FieldRow &row = row_[i];
    mode_[i] = show;
    row.label->setText(label);
    row.label->setEnabled(true);
    row.text->setVisible(show == Show::Text || show == Show::None);
    row.list->setVisible(show == Show::List);
    row.box->setVisible(show == Show::Box);
    if (show == Show::Text) {
      row.text->setEnabled(true);
      row.text->setText(QString::fromStdString(value));
    } else if (show == Show::List) {
      row.list->setEnabled(true);
      row.list->clear();
      for (const std::string &entry : entries) row.list->addItem(QString::fromStdString(entry));
      int at = -1;
      for (size_t k = 0; k < entries.size(); ++k)
        if (entries[k] == value) at = static_cast<int>(k);
      row.list->setCurrentIndex(at);
    } else if (show == Show::Box) {
      row.box->setEnabled(true);
      row.box->setText(QString::fromStdString(value));
    }
  }
  void SetListIndex(int i, int index) { row_[i].list->setCurrentIndex(index); }
  void EnableButton(int i, const char *text = nullptr) {
    row_[i].button->setEnabled(true);
    if (text) row_[i].button->setText(text);
  }
  void EnableOption(const char *text, bool enabled = true) {
    option_->setText(text);
    option_->setEnabled(enabled);
  }

  // Every row is reset to a disabled text field with default labels, and then the selected
  // action's kind fills it in. filling_ stays raised throughout, so the change signals fired by
  // clear and setCurrentIndex cannot write into the action.
  void ShowActionFields() {
    filling_ = true;
    kindLabel_->setEnabled(false);
    kinds_->setEnabled(false);
    const char *labels[3] = {"File Name:", "Parameter:", "Default Directory:"};
    for (int i = 0; i < 3; ++i) {
      FieldRow &row = row_[i];
      mode_[i] = Show::None;
      row.label->setText(labels[i]);
      row.label->setEnabled(false);
      row.text->clear();
      row.text->setEnabled(false);
      row.text->show();
      row.list->clear();
      row.list->setEditable(false);
      row.list->setEnabled(false);
      row.list->hide();
      row.box->hide();
      row.box->setEnabled(false);
      row.button->setText("Select...");
      row.button->setEnabled(false);
    }
    no_->hide();
    option_->setText("Option");
    option_->setEnabled(false);
    option_->setChecked(false);
    // Delete is enabled only when a row is selected.
    delete_->setEnabled(Selected() != nullptr);
    if (AuAction *a = Selected()) {
      kindLabel_->setEnabled(true);
      kinds_->setEnabled(true);
      // Gives -1 when the action's kind is not among the offered kinds.
      kinds_->setCurrentIndex(kinds_->findData(static_cast<int>(a->actionType)));
      option_->setChecked(a->option != 0);
      FillKindFields(*a);
    } else {
      kinds_->setCurrentIndex(-1);
    }
    filling_ = false;
  }

  void FillKindFields(AuAction &a) {
    switch (a.actionType) {
      case kOpenRunFile:
        SetRow(0, "File Name:", Show::Text, a.param1);
        SetRow(1, "Parameter:", Show::Text, a.param2);
        SetRow(2, "Default Directory:", Show::Text, a.param3);
        EnableOption("Wait for the process to finish executing");
        EnableButton(0);
        EnableButton(2);
        break;
      case kVisitWebsite: SetRow(0, "Website URL:", Show::Text, a.param1); break;
      case kSendEmail: SetRow(0, "Email Address:", Show::Text, a.param1); break;
      case kPrintDocument:
      case kLaunchMedia:
      case kShowImage:
        SetRow(0, "File Name:", Show::Text, a.param1);
        EnableButton(0);
        break;
      case kBrowse:
        SetRow(0, "Folder Name:", Show::Text, a.param1);
        EnableButton(0);
        break;
      case kPlaySound:
        SetRow(0, "File Name:", Show::Text, a.param1);
        EnableButton(0);
        // PlaySound adds its file row, then shares the Player row with StopSound.
        [[fallthrough]];
      case kStopSound: {
        SetRow(1, "Player:", Show::List, a.param2, kPlayers);
        // An unmatched player shows the first entry. The action keeps its old param2 until the
        // user picks one, because filling_ blocks RowChanged.
        if (row_[1].list->currentIndex() < 0) SetListIndex(1, 0);
        if (a.actionType == kPlaySound) EnableOption("Loop");
        break;
      }
      case kShowSubPage:
      case kShowSubPageModal:
      case kShowFullScreenBackground: {
        SetRow(0, "Page Name:", Show::List, a.param1, PageNames());
        // A value that is not a list entry, such as 800, leaves nothing selected, since the list
        // is not editable.
        SetRow(1, "Close after (ms):", Show::List, a.value <= 10 ? "Never" : std::to_string(a.value), kCloseAfter);
        // Offered for the sub-page kinds, but disabled for the full-screen background.
        EnableOption("Press any key or click to close sub page", a.actionType != kShowFullScreenBackground);
        break;
      }
      case kGoToPage: SetRow(0, "Page Name:", Show::List, a.param1, PageNames()); break;
      case kShowLoginPage:
      case kSubmitLogin:
      case kIfThenElse: {
        if (a.actionType == kShowLoginPage) {
          SetRow(0, "Page Name:", Show::List, a.param1, PageNames());
        } else if (a.actionType == kSubmitLogin) {
          SetRow(0, "Container:", Show::List, a.param1, PageObjects(PickList::ContainerObjects));
          EnableButton(0);
        } else {
          SetRow(0, "If:", Show::Box, ConditionName(a.value));
          EnableButton(0);
        }
        const bool login = a.actionType != kIfThenElse;
        // The login kinds and IfThenElse share rows 1 and 2: thenActions for passed/then,
        // elseActions for failed/else. The boxes show ListText summaries.
        SetRow(1, login ? "Passed Actions:" : "Then Actions:", Show::Box, ListText(a.thenActions));
        SetRow(2, login ? "Failed Actions:" : "Else Actions:", Show::Box, ListText(a.elseActions));
        EnableButton(1);
        EnableButton(2);
        option_->setChecked(false);
        break;
      }
      case kObjectShowText:
        // Texts of 10000 characters or more are not put in the line edit. The Edit Text button
        // stores them straight into param1.
        SetRow(0, "Text:", Show::Text, a.param1.size() < 10000 ? a.param1 : std::string());
        EnableButton(0, "Edit Text...");
        ObjectRow(1, "Text Object:", a.param2, PickList::TextTargets);
        break;
      case kObjectShowImage:
        SetRow(0, "Image:", Show::Box, a.picture && !a.picture->Empty() ? GraphicTypeName(*a.picture) : "None");
        EnableButton(0);
        ObjectRow(1, "Image Object:", a.param2, PickList::ImageObjects);
        break;
      case kObjectLoadFile:
        SetRow(0, "File Name:", Show::Text, a.param1);
        EnableButton(0);
        ObjectRow(1, "Object Name:", a.param2, PickList::FileObjects);
        break;
      case kSetObjectFont:
        SetRow(0, "Font:", Show::Box, a.font ? a.font->name : std::string());
        EnableButton(0);
        ObjectRow(1, "Object:", a.param2, PickList::FontObjects);
        break;
      case kSetObjectBackColor:
        SetRow(0, "BackColor:", Show::Box, ColorDisplayName(static_cast<Color>(a.value)));
        EnableButton(0);
        ObjectRow(1, "Object:", a.param2, PickList::BackColorObjects);
        break;
      case kSetObjectEnable:
      case kSetObjectVisible:
        SetRow(0, "Value:", Show::List, kFalseTrue[a.option ? 1 : 0], kFalseTrue);
        ObjectRow(1, "Object:", a.param2, PickList::ObjectsExceptTabSheets);
        break;
      case kSetObjectAlpha: {
        std::vector<std::string> percents;
        // Entries 0 to 100. A value outside that range leaves nothing selected.
        for (int p = 0; p <= 100; ++p) percents.push_back(std::to_string(p));
        SetRow(0, "AlphaValue:", Show::List, std::to_string(a.value), percents);
        ObjectRow(1, "Object:", a.param2, PickList::FadeObjects);
        break;
      }
      case kPlay: case kPause: case kStop: case kPrev: case kNext: case kBackFirst: case kStepLast:
        // The player kinds keep their object in param1, unlike the other object kinds, which use
        // param2.
        ObjectRow(0, "Object:", a.param1, PickList::PlayerObjects);
        break;
      case kDoSelectActions: ObjectRow(0, "Object:", a.param1, PickList::SelectActionObjects); break;
      case kSetWindowState:
        SetRow(0, "Window State:", Show::List, "", kWindowStates);
        SetListIndex(0, a.value >= 0 && a.value <= 2 ? a.value : -1);
        break;
      case kLaunchSlideShow:
      case kCopyFile:
        // The settings string is edited only by its own dialog. The box shows just whether any
        // settings exist.
        SetRow(0, "Settings:", Show::Box, a.param1.empty() ? "[None]" : "[Settings]");
        EnableButton(0);
        break;
      case kShowMessage:
        SetRow(0, "Message:", Show::Text, a.param1);
        SetRow(1, "Caption:", Show::Text, a.param2);
        SetRow(2, "Icon and Buttons:", Show::List, "", kMessageIcons);
        SetListIndex(2, a.value >= 0 && a.value <= 4 ? a.value : -1);
        // Row 2's button is relabelled to open the YES list, and the separate NO button is shown
        // for the other list.
        EnableButton(2, "YES Actions...");
        no_->show();
        no_->setEnabled(true);
        break;
      case kLoadObjectFromFile:
        SetRow(0, "File Name:", Show::Text, a.param1);
        EnableButton(0);
        ObjectRow(1, "Object Name:", a.param2, PickList::ObjectsExceptTabSheets);
        break;
      case kSelectObjectOrItem:
      case kUnselectObjectOrItem:
        // Select and Unselect keep the object path in param2 on row 0 and the item index in value
        // on row 1. Unselect's index list stays disabled.
        ObjectRow(0, "Object:", a.param2, PickList::SelectableObjects);
        SetRow(1, "ItemIndex:", Show::List);
        if (a.actionType == kSelectObjectOrItem) FillItemIndex(a);
        else row_[1].list->setEnabled(false);
        break;
      default: break;  // kinds without fields
    }
  }

  // An object list filled from the edited page, with the button enabled to pick from the object
  // chooser.
  void ObjectRow(int i, const char *label, const std::string &value, PickList which) {
    SetRow(i, label, Show::List, value, PageObjects(which));
    EnableButton(i);
  }

  // filling_ is saved and restored because this runs both from RowChanged (filling_ off) and from
  // FillKindFields (on). Raising it stops the list's own signals from re-entering RowChanged and
  // overwriting value.
  void FillItemIndex(const AuAction &a) {
    QComboBox *list = row_[1].list;
    const bool was = filling_;
    filling_ = true;
    list->clear();
    PageForm *page = EditedPage();
    // Without a page, or when param2 names no object, object is null and the list ends up
    // disabled.
    AuObject *object = page ? FindObjectByPath(*page, a.param2) : nullptr;
    std::vector<std::string> items;
    ListObjectItems(object, items);
    for (const std::string &item : items) list->addItem(QString::fromStdString(item));
    // A value outside the item count leaves nothing selected.
    list->setCurrentIndex(a.value >= 0 && a.value < list->count() ? a.value : -1);
    list->setEnabled(IsListKind(object));
    filling_ = was;
  }

  std::string RowText(int i) const {
    const FieldRow &row = row_[i];
    // Otherwise the line edit's text is returned, even for a Box or None row.
    if (mode_[i] == Show::List) return row.list->currentText().toStdString();
    return row.text->text().toStdString();
  }

  // Routes row i's current content into the field that row edits for this kind. Nothing is
  // written, and the row is not marked changed, when the kind keeps nothing in that row.
  void RowChanged(int i) {
    AuAction *a = Edit();
    if (!a) return;
    const std::string text = RowText(i);
    const int index = row_[i].list->currentIndex();
    const int k = a->actionType;
    if (i == 0) {
      switch (k) {
        case kSetObjectEnable: case kSetObjectVisible: a->option = index == 1 ? 1 : 0; break;
        case kSetObjectAlpha: case kSetWindowState: a->value = index; break;
        case kSelectObjectOrItem:
        case kUnselectObjectOrItem:
          a->param2 = text;
          if (k == kSelectObjectOrItem) FillItemIndex(*a);
          break;
        default:
          if (!Param1Kind(k)) return;
          a->param1 = text;
      }
    } else if (i == 1) {
      // kObjectShowText to kSetObjectAlpha spans ObjectShowText through SetObjectAlpha in table
      // order.
      if (k == kOpenRunFile || (k >= kObjectShowText && k <= kSetObjectAlpha) || k == kShowMessage ||
          k == kLoadObjectFromFile || k == kPlaySound || k == kStopSound) {
        a->param2 = text;
      } else if (k == kShowSubPage || k == kShowSubPageModal || k == kShowFullScreenBackground) {
        if (text == "Never") {
          a->value = 1;
        } else {
          char *end = nullptr;
          const long number = std::strtol(text.c_str(), &end, 10);
          // "1500" stores 1500. "15x" is rejected because end stops at 'x'. Empty, negative or
          // over-INT32_MAX text is rejected too, leaving value unchanged.
          if (text.empty() || *end != '\0' || number < 0 || number > INT32_MAX) return;
          a->value = static_cast<int32_t>(number);
        }
      } else if (k == kSelectObjectOrItem || k == kUnselectObjectOrItem) {
        a->value = index;
      } else {
        return;
      }
    } else {
      // For any kind, a row-2 change stores the row's text in param3. For ShowMessage that is the
      // icon entry's text, with its index kept in value.
      if (k == kShowMessage) a->value = index;
      a->param3 = text;
    }
    Changed();
  }

  void SetText(int i, const std::string &text) { row_[i].text->setText(QString::fromStdString(text)); }

  // The file and object choosers of the rows, and the sub-list editors.
  void RowButton(int i) {
    // Selected is used rather than Edit, since only user clicks reach here. Without a main window
    // the file choosers do nothing.
    AuAction *a = Selected();
    DesignerMainWindow *window = DesignerMainWindow::Instance();
    if (!a) return;
    const int k = a->actionType;
    if (i == 0) {
      std::string path = row_[0].text->text().toStdString();
      switch (k) {
        case kOpenRunFile: case kPrintDocument: case kObjectLoadFile: case kLaunchMedia:
          // The chooser only updates the line edit. Its textChanged signal then stores the path
          // through RowChanged.
          if (window && window->SelectAnyFile(path)) SetText(0, path);
          return;
        case kPlaySound:
          if (window && window->SelectSoundFile(path)) SetText(0, path);
          return;
        case kShowImage:
          if (window && window->SelectPictureFile(path)) SetText(0, path);
          return;
        case kLoadObjectFromFile:
          if (window && window->SelectObjectFile(path)) SetText(0, path);
          return;
        case kBrowse:
          if (window && window->SelectProjectSubfolder(path, "")) SetText(0, path);
          return;
        case kObjectShowText: {
          std::string text = a->param1;
          if (!EditText(text)) return;
          // Short text goes through the line edit and RowChanged. Longer text is stored directly,
          // since row 0 never displays it.
          if (text.size() < 10000) {
            SetText(0, text);
          } else {
            a->param1 = text;
            Changed();
          }
          return;
        }
        case kObjectShowImage:
          // The picture and font are created on first use so that their editors have an object to
          // work on.
          if (!a->picture) a->picture = std::make_unique<Picture>();
          if (!EditPicture(*a->picture, false)) return;
          row_[0].box->setText(QString::fromStdString(a->picture->Empty() ? "None" : GraphicTypeName(*a->picture)));
          Changed();
          return;
        case kSetObjectFont:
          if (!a->font) a->font = std::make_unique<Font>();
          if (!PickFont(*a->font)) return;
          row_[0].box->setText(QString::fromStdString(a->font->name));
          Changed();
          return;
        case kSetObjectBackColor: {
          Color color = static_cast<Color>(a->value);
          if (!SelectColor(color)) return;
          a->value = static_cast<int32_t>(color);
          row_[0].box->setText(QString::fromStdString(ColorDisplayName(color)));
          Changed();
          return;
        }
        case kLaunchSlideShow:
        case kCopyFile: {
          std::string settings = a->param1;
          if (!(k == kCopyFile ? EditCopyFileOptions(settings) : EditSlideShowOptions(settings))) return;
          a->param1 = settings;
          row_[0].box->setText(settings.empty() ? "[None]" : "[Settings]");
          // Same effect as Changed: marks the list modified and refreshes the selected row's
          // summary.
          modified_ = true;
          RefreshRow(rows_->currentItem());
          return;
        }
        case kIfThenElse:
          if (!EditIfCondition(a)) return;
          row_[0].box->setText(QString::fromStdString(ConditionName(a->value)));
          Changed();
          return;
        default:
          // The other row-0 kinds are object lists, so the object chooser runs over their entries.
          ChooseObject(0);
          return;
      }
    }
    if (i == 1) {
      if (k == kShowLoginPage || k == kSubmitLogin)
        SubList(a->thenActions, "Actions (Login Passed)", row_[1].box);
      else if (k == kIfThenElse)
        SubList(a->thenActions, "Actions (Then Do)", row_[1].box);
      else
        ChooseObject(1);
      return;
    }
    // Row 2's button opens the else/failed list, the ShowMessage YES list, or OpenRunFile's
    // default-directory chooser.
    if (k == kShowLoginPage || k == kSubmitLogin) {
      SubList(a->elseActions, "Actions (Login Failed)", row_[2].box);
    } else if (k == kIfThenElse) {
      SubList(a->elseActions, "Actions (Else Do)", row_[2].box);
    } else if (k == kShowMessage) {
      SubList(a->thenActions, "Actions (Message YES)", nullptr);
    } else if (k == kOpenRunFile) {
      std::string folder = row_[2].text->text().toStdString();
      if (window && window->SelectProjectSubfolder(folder, "")) SetText(2, folder);
    }
  }

  void ChooseObject(int i) {
    QComboBox *list = row_[i].list;
    std::vector<std::string> entries;
    for (int k = 0; k < list->count(); ++k) entries.push_back(list->itemText(k).toStdString());
    // The chooser gets the list's entries and current index. Setting its result as the new index
    // fires RowChanged, which stores the choice.
    const int chosen = SelectObjectName(entries, list->currentIndex());
    list->setCurrentIndex(chosen);
  }

  void SubList(AuActions &list, const char *caption, QPushButton *box) {
    // The nested editor opens 40 pixels right of and below this form. It returns false when it is
    // cancelled or unchanged, and then nothing here is touched.
    if (!EditActions(list, projectLevel_, x() + 40, y() + 40, caption)) return;
    if (box) box->setText(QString::fromStdString(ListText(list)));
    modified_ = true;
    if (QTreeWidgetItem *item = rows_->currentItem()) RefreshRow(item);
  }

  bool projectLevel_;
  bool accepted_ = false, modified_ = false, filling_ = false;
  // Kept parallel to the top-level items of rows_, index for index.
  std::vector<std::unique_ptr<AuAction>> copies_;
  QTreeWidget *rows_;
  QPushButton *add_, *delete_, *ok_, *cancel_, *no_;
  QLabel *kindLabel_;
  QComboBox *kinds_;
  QCheckBox *option_;
  std::array<FieldRow, 3> row_;
  // Tells RowText which widget of each row holds the live value.
  std::array<Show, 3> mode_{Show::None, Show::None, Show::None};
};

}  // namespace

// Ids outside 0 to kActionKinds - 1 give an empty name.
std::string ActionTypeName(int id) { return id >= 0 && id < kActionKinds ? kActionNames[id] : std::string(); }

// An unknown name maps to 0, which is OpenRunFile.
int ActionTypeFromName(const std::string &name) {
  for (int id = 0; id < kActionKinds; ++id)
    if (name == kActionNames[id]) return id;
  return 0;
}

int ActionTypeImageIndex(int id) {
  // Every id from 0 to 47 falls into one icon group. Any other id gives -1.
  if ((id >= 0 && id <= 4) || id == 6) return 44;
  if (id == 5 || (id >= 9 && id <= 16) || id == 36) return 2;
  if (id == 7 || id == 8) return 46;
  if ((id >= 17 && id <= 24) || (id >= 45 && id <= 47)) return 24;
  if (id >= 25 && id <= 31) return 47;
  if (id == 32) return 48;
  if (id >= 33 && id <= 35) return 45;
  if (id >= 37 && id <= 44) return 49;
  return -1;
}

const std::vector<int> &OfferedActionKinds(bool projectLevel) {
  // The project-level list leaves out the page- and object-related kinds. Each list's order is the
  // order shown in the kind list.
  static const std::vector<int> project = {
      kOpenRunFile, kVisitWebsite, kSendEmail, kPrintDocument, kBrowse, kExit, kPlaySound, kStopSound,
      kShowSubPage, kShowSubPageModal, kShowFullScreenBackground, kShowLoginPage, kShowImage, kLaunchMedia,
      kLaunchSlideShow, kShowMessage, kCopyFile, kIfThenElse};
  static const std::vector<int> all = {
      kOpenRunFile, kVisitWebsite, kSendEmail, kPrintDocument, kBrowse, kExit, kPlaySound, kStopSound,
      kClosePage, kShowSubPage, kShowSubPageModal, kShowFullScreenBackground, kGoToPage, kNextPage,
      kPreviousPage, kFirstPage, kLastPage, kSetWindowState, kShowLoginPage, kSubmitLoginPage, kSubmitLogin,
      kDoSelectActions, kObjectShowText, kObjectShowImage, kObjectLoadFile, kSetObjectFont,
      kSetObjectBackColor, kSetObjectEnable, kSetObjectVisible, kSetObjectAlpha, kLoadObjectFromFile,
      kSelectObjectOrItem, kUnselectObjectOrItem, kPlay, kPause, kStop, kPrev, kNext, kBackFirst, kStepLast,
      kApplicationMinimize, kApplicationRestore, kShowImage, kLaunchMedia, kLaunchSlideShow, kShowMessage,
      kCopyFile, kIfThenElse};
  return projectLevel ? project : all;
}

std::string ActionSummary(const AuAction &a) {
  // Kinds that target an object show its name from param2 in brackets. Example: SetObjectAlpha on
  // "Image1" with value 50 gives "[Image1] 50".
  const std::string bracket = "[" + a.param2 + "] ";
  switch (a.actionType) {
    case kClosePage: case kExit: case kNextPage: case kPreviousPage: case kFirstPage: case kLastPage:
    case kSubmitLoginPage: case kApplicationMinimize: case kApplicationRestore:
      return {};
    case kPlaySound: return a.param2 + " " + a.param1;
    case kStopSound: return a.param2;
    case kObjectShowText: case kObjectLoadFile: case kShowMessage: case kLoadObjectFromFile:
      return bracket + a.param1;
    case kObjectShowImage:
      return bracket + (a.picture && !a.picture->Empty() ? GraphicTypeName(*a.picture) : "None");
    case kSetObjectFont: return bracket + (a.font ? a.font->name : std::string());
    case kSetObjectBackColor: return bracket + ColorDisplayName(static_cast<Color>(a.value));
    case kSetObjectEnable: case kSetObjectVisible: return bracket + (a.option ? "True" : "False");
    case kSetObjectAlpha: return bracket + std::to_string(a.value);
    case kSetWindowState: return a.value >= 0 && a.value <= 2 ? kWindowStates[a.value] : std::string();
    case kLaunchSlideShow: case kCopyFile: return "Settings";
    case kIfThenElse: return ConditionName(a.value) + " " + a.param1 + " " + a.param2;
    case kSelectObjectOrItem: case kUnselectObjectOrItem: return "[" + a.param2 + "]";
    // Other known kinds show param1. An out-of-range type shows nothing.
    default: return a.actionType < kActionKinds ? a.param1 : std::string();
  }
}

// Copies by writing the source to a memory stream and reading it back, not field by field. Returns
// false if either step fails.
bool CopyAction(const AuAction &source, AuAction &target) {
  MemoryStream stream;
  if (!WriteAction(&stream, source)) return false;
  stream.Seek(0);
  return ReadAction(&stream, target);
}

// Runs the editor modally. The form is moved only when left and top are both nonzero. The list is
// replaced, and true returned, only when OK was pressed and something changed.
bool EditActions(AuActions &list, bool projectLevel, int left, int top, const std::string &caption) {
  ActionsForm form(list, projectLevel, caption);
  if (left != 0 && top != 0) form.move(left, top);
  form.exec();
  if (!form.Accepted() || !form.Modified()) return false;
  form.WriteBack(list);
  return true;
}

}  // namespace autorun
