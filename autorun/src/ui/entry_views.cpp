/*
 * Builds the Qt widgets for entry objects (list box, drop-down list, list view, tree view, edit
 * field, check or radio button, user-and-password pair) and keeps each widget in step with its
 * control in both directions. Each view's Show reads the control and rebuilds or updates the
 * widget, and the control's onChanged calls Show. User changes are written back into the control,
 * and then the control's action lists run through RunForView for the page window. The list and
 * tree views set filling_ while Show runs, so the Qt signals raised by the rebuild are not taken
 * as user input. BuildEntryView picks the view by control type and clears the control's callbacks
 * when the widget is destroyed, because those callbacks capture the widget.
 */
#include "autorun/ui/entry_views.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRadioButton>
#include <QStyledItemDelegate>

#include "autorun/globals.h"
#include "autorun/lookup.h"
#include "autorun/ui/figure_views.h"
#include "autorun/ui/object_views.h"
#include "autorun/ui/page_window.h"

namespace autorun {
namespace {

// Extra item roles: the decoded icon read by EntryDelegate, and the record's raw pointer stored as
// a quintptr.
constexpr int kIconRole = Qt::UserRole + 1;
constexpr int kRecordRole = Qt::UserRole + 2;
const QColor kSilver(0xC0, 0xC0, 0xC0);
// The image list's size comes from the data file; an image is held to 1..kMaxImageSide pixels a
// side so that a hostile size cannot ask for gigabytes.
constexpr int kMaxImageSide = 256;

// An empty picture, or bytes Qt cannot decode, give a null image, which the delegate does not
// draw.
QImage DecodeIcon(const Picture &picture) {
  QImage image;
  if (!picture.Empty()) image.loadFromData(picture.bytes.data(), static_cast<int>(picture.bytes.size()));
  return image;
}

// Runs an entry's list for the page window that shows view; nothing in the designer's design mode.
void RunForView(QWidget *view, const AuActions &list) {
  if (Globals().DesignMode()) return;
  // The window is passed as null when the view's top-level window is not a PageWindow.
  ExecuteActions(list, dynamic_cast<PageWindow *>(view->window()));
}

// Base colours the background of list and edit widgets. Text and WindowText both take the font
// colour, so editable and label-style text match.
void ApplyColors(QWidget *view, Color background, const Font &font) {
  QPalette palette = view->palette();
  palette.setColor(QPalette::Base, ToQColor(background));
  palette.setColor(QPalette::Text, ToQColor(font.color));
  palette.setColor(QPalette::WindowText, ToQColor(font.color));
  view->setPalette(palette);
  view->setFont(ToQFont(font));
}

// With a tab stop the widget takes focus by Tab and by click; without one it takes focus by click
// only.
void ApplyTabStop(QWidget *view, bool tabStop) { view->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus); }

// The look a ListView and a TreeView share: colours, font, tab stop, border and image size.
template <typename Control>
void ApplyViewLook(QTreeWidget *view, const Control &control) {
  ApplyColors(view, control.color, control.font);
  ApplyTabStop(view, control.tabStop);
  // Only borderStyle 1 gives a frame. Each icon side is clamped to 0 to kMaxImageSide.
  view->setFrameShape(control.borderStyle == 1 ? QFrame::StyledPanel : QFrame::NoFrame);
  view->setIconSize(QSize(std::clamp(control.iconWidth, 0, kMaxImageSide), std::clamp(control.iconHeight, 0, kMaxImageSide)));
}

// Owner drawing of a ListBox or DropDownList entry: the control's brush, the icon stretched into
// its square centred in the item height, the text after it (LayOutEntry).
class EntryDelegate : public QStyledItemDelegate {
 public:
  // The delegate holds references to the control's fields, so a new item height or icon size shows
  // at the next paint without a rebuild. The control must therefore outlive the view that owns the
  // delegate.
  EntryDelegate(const int32_t &itemHeight, const int32_t &iconWidth, const int32_t &iconHeight, QObject *parent)
      : QStyledItemDelegate(parent), itemHeight_(itemHeight), iconWidth_(iconWidth), iconHeight_(iconHeight) {}

  void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    const QRect r = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    painter->fillRect(r, selected ? option.palette.highlight() : option.palette.base());
    const QFontMetrics metrics(option.font);
    // All positions come from LayOutEntry, using the item rect, the control's item height and icon
    // size, and the font height.
    const EntryLayout e = LayOutEntry(r.left(), r.top(), itemHeight_, iconWidth_, iconHeight_, metrics.height());
    if (e.drawIcon) {
      const QImage icon = index.data(kIconRole).value<QImage>();
      if (!icon.isNull())
        painter->drawImage(QRect(e.iconLeft, e.iconTop, e.iconRight - e.iconLeft, e.iconBottom - e.iconTop), icon);
    }
    painter->save();
    // Nothing is drawn left of clipLeft, so text does not run into the icon's area.
    painter->setClipRect(QRect(QPoint(e.clipLeft, r.top()), r.bottomRight()));
    painter->setFont(option.font);
    painter->setPen(selected ? option.palette.highlightedText().color() : option.palette.text().color());
    // drawText takes a baseline, so the ascent is added to the text's top.
    painter->drawText(e.textX, e.textY + metrics.ascent(), index.data(Qt::DisplayRole).toString());
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    // Every row is exactly itemHeight high, but at least 1; the width is the default one.
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), std::max(itemHeight_, 1));
  }

 private:
  const int32_t &itemHeight_, &iconWidth_, &iconHeight_;
};

QImage ItemImage(int w, int h, Color color, const Picture *icon, int inset) {
  // Each side is clamped to 1 to kMaxImageSide. A decoded icon is stretched into the inset rect;
  // without one, a silver frame is drawn there. Example: 16 × 16 with inset 1 gives inside 14 × 14
  // at (1, 1), and the frame is shrunk by one more pixel so its right and bottom lines fall
  // inside.
  QImage image(std::clamp(w, 1, kMaxImageSide), std::clamp(h, 1, kMaxImageSide), QImage::Format_ARGB32);
  image.fill(ToQColor(color));
  QPainter painter(&image);
  painter.setPen(kSilver);
  const QImage decoded = icon ? DecodeIcon(*icon) : QImage();
  const QRect inside = image.rect().adjusted(inset, inset, -inset, -inset);
  if (!decoded.isNull()) {
    painter.drawImage(inside, decoded);
  } else {
    painter.drawRect(inside.adjusted(0, 0, -1, -1));
  }
  return image;
}

// Example: "a\r\nb\n" gives ["a", "b"], because the trailing newline does not add an empty column.
// An empty string gives no lines.
QStringList SubItemLines(const std::string &text) {
  QString all = QString::fromStdString(text);
  all.replace("\r\n", "\n");
  QStringList lines = all.split('\n');
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
  return lines;
}

QWidget *BuildCheckView(AuObject &object, CheckControl &control, QWidget *parent) {
  QAbstractButton *button = nullptr;
  if (control.kind() == kRadioButton) {
    button = new QRadioButton(parent);
  } else {
    button = new QCheckBox(parent);
  }
  auto show = [button, &control] {
    button->setText(QString::fromStdString(control.caption));
    button->setChecked(control.checked);
    // Alignment 0 reverses the layout direction, which puts the box to the right of the caption.
    button->setLayoutDirection(control.alignment == 0 ? Qt::RightToLeft : Qt::LeftToRight);
    QPalette palette = button->palette();
    palette.setColor(QPalette::Window, ToQColor(control.color));
    palette.setColor(QPalette::WindowText, ToQColor(control.font.color));
    button->setPalette(palette);
    button->setAutoFillBackground(true);
    button->setFont(ToQFont(control.font));
    ApplyTabStop(button, control.tabStop);
  };
  show();
  // The check view clears its own onChanged, because BuildEntryView returns before its general
  // clean-up for this type.
  control.onChanged = show;
  QObject::connect(button, &QObject::destroyed, [&control] { control.onChanged = nullptr; });
  // A radio button ticked by the user unticks its siblings; each box keeps its control current.
  QObject::connect(button, &QAbstractButton::toggled, [&control](bool on) { control.checked = on; });
  QObject::connect(button, &QAbstractButton::clicked,
                   [button, &control, &object] {
                     // The actions run by Clicked can destroy the button; the QPointer makes the
                     // click step run only if the button still exists.
                     QPointer<QAbstractButton> alive(button);
                     control.Clicked([button](const AuActions &list) { RunForView(button, list); });
                     if (alive) RunObjectClick(button, object);  // OnSelect first, then OnClick
                   });
  return button;
}

}  // namespace

QImage ListViewItemImage(const ListViewControl &list, const ListViewItem &item) {
  // List view images have no inset. Tree images have an inset of 1 and use the node's item icon
  // only when that icon is not empty.
  return ItemImage(list.iconWidth, list.iconHeight, list.color, list.ItemIcon(item), 0);
}

QImage TreeNodeImage(const TreeViewControl &tree, const TreeNode &node) {
  const Picture *icon = node.item && !node.item->icon.Empty() ? &node.item->icon : nullptr;
  return ItemImage(tree.iconWidth, tree.iconHeight, tree.color, icon, 1);
}

// ---- ListBox

ListBoxView::ListBoxView(ListBoxControl &control, QWidget *parent) : QListWidget(parent), control_(control) {
  setItemDelegate(new EntryDelegate(control.itemHeight, control.iconWidth, control.iconHeight, this));
  // All rows share the control's itemHeight through the delegate, so uniform item sizes hold.
  setUniformItemSizes(true);
  Show();
  control_.onChanged = [this] { Show(); };
  connect(this, &QListWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });
}

void ListBoxView::Show() {
  filling_ = true;
  clear();
  setSelectionMode(control_.multiSelect ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
  setFrameShape(control_.borderStyle == 1 ? QFrame::StyledPanel : QFrame::NoFrame);
  ApplyColors(this, control_.color, control_.font);
  ApplyTabStop(this, control_.tabStop);
  for (const auto &record : control_.items) {
    auto *item = new QListWidgetItem(QString::fromStdString(record->caption), this);
    item->setData(kIconRole, DecodeIcon(record->icon));
  }
  // NoUpdate makes the row current without selecting it. The selection then comes only from each
  // record's selected flag.
  if (control_.itemIndex >= 0) setCurrentRow(control_.itemIndex, QItemSelectionModel::NoUpdate);
  for (size_t i = 0; i < control_.items.size(); ++i) item(static_cast<int>(i))->setSelected(control_.items[i]->selected);
  filling_ = false;
}

void ListBoxView::SelectionChanged() {
  if (filling_) return;
  // The loop stops at the smaller of the two counts, in case the control's items changed since the
  // last rebuild.
  for (size_t i = 0; i < control_.items.size() && i < static_cast<size_t>(count()); ++i)
    control_.items[i]->selected = item(static_cast<int>(i))->isSelected();
  control_.itemIndex = currentRow();
  // The control's state is brought up to date before its click actions run, so the actions see the
  // new selection.
  control_.Clicked([this](const AuActions &list) { RunForView(this, list); });
}

// ---- DropDownList

DropDownListView::DropDownListView(DropDownListControl &control, QWidget *parent) : QComboBox(parent), control_(control) {
  setItemDelegate(new EntryDelegate(control.itemHeight, control.iconWidth, control.iconHeight, this));
  setEditable(false);
  Show();
  control_.onChanged = [this] { Show(); };
  connect(this, &QComboBox::currentIndexChanged, this, [this](int index) { IndexChanged(index); });
}

void DropDownListView::Show() {
  filling_ = true;
  clear();
  ApplyColors(this, control_.color, control_.font);
  ApplyTabStop(this, control_.tabStop);
  setMaxVisibleItems(std::max(control_.dropDownCount, 1));
  for (size_t i = 0; i < control_.items.size(); ++i) {
    addItem(QString::fromStdString(control_.items[i]->caption));
    setItemData(static_cast<int>(i), DecodeIcon(control_.items[i]->icon), kIconRole);
  }
  // An itemIndex of −1 leaves no entry chosen.
  setCurrentIndex(control_.itemIndex);
  filling_ = false;
}

void DropDownListView::IndexChanged(int index) {
  if (filling_) return;
  control_.itemIndex = index;
  // Only the chosen item's OnSelect runs. An index of −1 or one past the records runs nothing.
  if (index >= 0 && static_cast<size_t>(index) < control_.items.size()) RunForView(this, control_.items[index]->onSelect);
}

// ---- ListView

ListViewView::ListViewView(ListViewControl &control, QWidget *parent) : QTreeWidget(parent), control_(control) {
  setRootIsDecorated(false);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::SingleSelection);
  Show();
  control_.onChanged = [this] { Show(); };
  connect(this, &QTreeWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });
}

ListViewItem *ListViewView::RecordOf(QTreeWidgetItem *item) const {
  // The pointer is valid while control_.items owns the record. A Show rebuild makes new items, so
  // an old item's pointer is not read after that.
  return item ? reinterpret_cast<ListViewItem *>(item->data(0, kRecordRole).value<quintptr>()) : nullptr;
}

void ListViewView::Show() {
  filling_ = true;
  clear();
  ApplyViewLook(this, control_);
  // Only view style 3 shows several columns with a header; every other style uses a single column.
  const bool report = control_.viewStyle == 3;
  if (report && !control_.columns.empty()) {
    QStringList captions;
    for (const auto &column : control_.columns) captions << QString::fromStdString(column.caption);
    setColumnCount(static_cast<int>(captions.size()));
    setHeaderLabels(captions);
    for (size_t i = 0; i < control_.columns.size(); ++i) setColumnWidth(static_cast<int>(i), control_.columns[i].width);
  } else {
    setColumnCount(1);
  }
  // The header is hidden unless the view is in report style, has column headers turned on, and has
  // columns.
  setHeaderHidden(!report || !control_.showColumnHeaders || control_.columns.empty());
  setAllColumnsShowFocus(control_.rowSelect);
  for (auto &record : control_.items) {
    auto *item = new QTreeWidgetItem(this);
    item->setText(0, QString::fromStdString(record->caption));
    item->setIcon(0, QIcon(QPixmap::fromImage(ListViewItemImage(control_, *record))));
    item->setData(0, kRecordRole, QVariant::fromValue(reinterpret_cast<quintptr>(record.get())));
    const QStringList lines = SubItemLines(record->subItems);
    // Line c of the sub-item text goes into column c + 1, after the caption in column 0.
    for (int c = 0; c < lines.size(); ++c) item->setText(c + 1, lines[c]);
  }
  filling_ = false;
  // A selection set by an object action is applied as the user's: the change handler runs.
  for (size_t i = 0; i < control_.items.size(); ++i) {
    if (control_.items[i]->selectedInView) topLevelItem(static_cast<int>(i))->setSelected(true);
  }
}

void ListViewView::SelectionChanged() {
  if (filling_) return;
  ListViewItem *changed = nullptr;
  // With single selection, at most one record becomes newly selected. changed stays null when the
  // change only cleared a selection.
  for (int i = 0; i < topLevelItemCount(); ++i) {
    ListViewItem *record = RecordOf(topLevelItem(i));
    if (!record) continue;
    const bool now = topLevelItem(i)->isSelected();
    if (now && !record->selectedInView) changed = record;
    record->selectedInView = now;
  }
  control_.SelectionChanged(changed, [this](const AuActions &list) { RunForView(this, list); });
}

void ListViewView::mouseDoubleClickEvent(QMouseEvent *event) {
  // The item is looked up before the base handler runs; the linked node is opened afterwards, and
  // only outside design mode.
  QTreeWidgetItem *item = itemAt(event->position().toPoint());
  QTreeWidget::mouseDoubleClickEvent(event);
  if (item && !Globals().DesignMode()) control_.OpenLinkedNode(RecordOf(item));
}

void ListViewView::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
    const auto selected = selectedItems();
    // Return, Enter or Space open the first selected item's linked node. The key is used up only
    // when OpenLinkedNode returns true; otherwise the default key handling runs.
    if (!selected.isEmpty() && !Globals().DesignMode() && control_.OpenLinkedNode(RecordOf(selected.front()))) return;
  }
  QTreeWidget::keyPressEvent(event);
}

// ---- TreeView

TreeViewView::TreeViewView(TreeViewControl &control, QWidget *parent) : QTreeWidget(parent), control_(control) {
  setHeaderHidden(true);
  setColumnCount(1);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  Show();
  control_.onChanged = [this] { Show(); };
  // Setting the current item here goes through CurrentChanged, so selecting a node from an action
  // runs its OnSelect as a click would.
  control_.onSelectNode = [this](TreeNode *node) {
    if (QTreeWidgetItem *item = ItemOfNode(node)) setCurrentItem(item);
  };
  connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *current) { CurrentChanged(current); });
  connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *item) {
    // Each item carries a TreeNode pointer set in Show. The expansion state is stored on the node
    // so the next rebuild restores it.
    if (!filling_) reinterpret_cast<TreeNode *>(item->data(0, kRecordRole).value<quintptr>())->expanded = true;
  });
  connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem *item) {
    if (!filling_) reinterpret_cast<TreeNode *>(item->data(0, kRecordRole).value<quintptr>())->expanded = false;
  });
}

QTreeWidgetItem *TreeViewView::ItemOfNode(const TreeNode *node) const {
  // A linear walk over every item. A node with no item, including null, gives null.
  QTreeWidgetItemIterator it(const_cast<TreeViewView *>(this));
  for (; *it; ++it) {
    if (reinterpret_cast<const TreeNode *>((*it)->data(0, kRecordRole).value<quintptr>()) == node) return *it;
  }
  return nullptr;
}

void TreeViewView::Show() {
  filling_ = true;
  clear();
  ApplyViewLook(this, control_);
  // Branch decorations show when either showRoot or showButtons is set.
  setRootIsDecorated(control_.showRoot || control_.showButtons);
  std::function<void(const std::vector<std::unique_ptr<TreeNode>> &, QTreeWidgetItem *)> add =
      [&](const std::vector<std::unique_ptr<TreeNode>> &nodes, QTreeWidgetItem *parent) {
        for (const auto &node : nodes) {
          auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
          item->setText(0, QString::fromStdString(node->Text()));
          item->setIcon(0, QIcon(QPixmap::fromImage(TreeNodeImage(control_, *node))));
          item->setData(0, kRecordRole, QVariant::fromValue(reinterpret_cast<quintptr>(node.get())));
          add(node->nodes, item);
          // The item is expanded after its children are added and while filling_ is set, so the
          // expand handler does not write the state back.
          item->setExpanded(node->expanded);
        }
      };
  add(control_.nodes, nullptr);
  // The control's selected node becomes current again; a node that is no longer in the tree leaves
  // nothing current.
  setCurrentItem(ItemOfNode(control_.selectedNode));
  filling_ = false;
}

void TreeViewView::CurrentChanged(QTreeWidgetItem *current) {
  if (filling_) return;
  TreeNode *node = current ? reinterpret_cast<TreeNode *>(current->data(0, kRecordRole).value<quintptr>()) : nullptr;
  // selectedNode is recorded even in design mode, but no list filling or actions happen there.
  control_.selectedNode = node;
  if (Globals().DesignMode()) return;
  auto *window = dynamic_cast<PageWindow *>(this->window());
  if (window && !control_.associatedListView.empty()) {
    // The associated list view is found by path in the page and refilled from this tree, and its
    // last-item record is reset.
    AuObject *target = FindObjectByPath(window->page(), control_.associatedListView);
    if (auto *list = target ? dynamic_cast<ListViewControl *>(target->control.get()) : nullptr) {
      // The list's own selection handler stays out of the filling (its view ignores a rebuild).
      control_.FillListView(*list);
      list->lastItem = nullptr;
    }
  }
  // While the page window is loading, OnSelect does not run.
  if (window && window->loading) return;
  if (node && node->item) RunForView(this, node->item->onSelect);
}

// ---- Edit

EditView::EditView(EditControl &control, QWidget *parent) : QLineEdit(parent), control_(control) {
  Show();
  control_.onChanged = [this] { Show(); };
  connect(this, &QLineEdit::textEdited, this, [this](const QString &text) { Edited(text); });
}

void EditView::Show() {
  const QString text = QString::fromStdString(control_.text);
  // Text is set only when it differs, so a Show for other changes does not move the cursor.
  if (this->text() != text) setText(text);
  ApplyColors(this, control_.color, control_.font);
  ApplyTabStop(this, control_.tabStop);
  setFrame(control_.borderStyle == 1);
  // A maxLength of 0 or less gives Qt's limit of 32767 characters.
  setMaxLength(control_.maxLength > 0 ? control_.maxLength : 32767);
  // Any non-zero passwordChar turns on Qt's password echo; the character itself is not used.
  setEchoMode(control_.passwordChar != 0 ? QLineEdit::Password : QLineEdit::Normal);
}

void EditView::Edited(const QString &typed) {
  QString text = typed;
  // charCase 1 upper-cases the text and 2 lower-cases it. The cursor position is kept across
  // setText, which does not raise textEdited again.
  if (control_.charCase == 1) text = text.toUpper();
  if (control_.charCase == 2) text = text.toLower();
  if (text != typed) {
    const int cursor = cursorPosition();
    setText(text);
    setCursorPosition(cursor);
  }
  control_.text = text.toStdString();
  // Automatic tab: a full edit hands the focus to the next Edit object of its parent.
  if (control_.maxLength <= 0 || text.size() < control_.maxLength || Globals().DesignMode()) return;
  // The first widget in the focus chain with the same parent decides the result. If it is a
  // visible, enabled Edit it gets the focus, and the walk stops either way.
  for (QWidget *next = nextInFocusChain(); next && next != this; next = next->nextInFocusChain()) {
    if (next->parentWidget() != parentWidget()) continue;
    if (dynamic_cast<EditView *>(next) && next->isVisible() && next->isEnabled()) next->setFocus(Qt::TabFocusReason);
    break;
  }
}

// ---- UserPassword

UserPasswordView::UserPasswordView(UserPasswordControl &control, QWidget *parent)
    : QWidget(parent), control_(control), user_(new QLineEdit(this)), password_(new QLineEdit(this)) {
  password_->setEchoMode(QLineEdit::Password);
  setAutoFillBackground(true);
  Show();
  control_.onChanged = [this] { Show(); };
  // Each editor writes its text straight into the control, for user changes and for Show's own
  // setText alike.
  connect(user_, &QLineEdit::textChanged, this, [this](const QString &text) { control_.userText = text.toStdString(); });
  connect(password_, &QLineEdit::textChanged, this,
          [this](const QString &text) { control_.passwordText = text.toStdString(); });
}

void UserPasswordView::Show() {
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, ToQColor(control_.color));
  setPalette(palette);
  for (QLineEdit *edit : {user_, password_}) {
    ApplyColors(edit, control_.editorColor, control_.font);
    ApplyTabStop(edit, control_.tabStop);
    // The view's tooltip is copied to both editors, which cover the view.
    edit->setToolTip(toolTip());
  }
  // Text is compared before it is set, so a Show does not reset the editors' cursors when nothing
  // changed.
  if (user_->text().toStdString() != control_.userText) user_->setText(QString::fromStdString(control_.userText));
  if (password_->text().toStdString() != control_.passwordText)
    password_->setText(QString::fromStdString(control_.passwordText));
}

void UserPasswordView::resizeEvent(QResizeEvent *) {
  // Each editor is as tall as its size hint, but no more than half the view, with the user field
  // at the top and the password field at the bottom. Example: height 50 and hint 24 give two
  // 24-pixel fields with a 2-pixel gap.
  const int h = std::min(user_->sizeHint().height(), height() / 2);
  user_->setGeometry(0, 0, width(), h);
  password_->setGeometry(0, height() - h, width(), h);
}

QWidget *BuildEntryView(AuObject &object, QWidget *parent) {
  ObjectControl *control = object.control.get();
  QWidget *view = nullptr;
  if (auto *box = dynamic_cast<ListBoxControl *>(control)) {
    view = new ListBoxView(*box, parent);
  } else if (auto *drop = dynamic_cast<DropDownListControl *>(control)) {
    view = new DropDownListView(*drop, parent);
  } else if (auto *list = dynamic_cast<ListViewControl *>(control)) {
    view = new ListViewView(*list, parent);
  } else if (auto *tree = dynamic_cast<TreeViewControl *>(control)) {
    view = new TreeViewView(*tree, parent);
  } else if (auto *edit = dynamic_cast<EditControl *>(control)) {
    view = new EditView(*edit, parent);
  } else if (auto *check = dynamic_cast<CheckControl *>(control)) {
    // The check view is returned at once because BuildCheckView already clears its own callback.
    return BuildCheckView(object, *check, parent);
  } else if (auto *login = dynamic_cast<UserPasswordControl *>(control)) {
    view = new UserPasswordView(*login, parent);
  } else {
    return nullptr;
  }
  // The control's change notice goes nowhere once its view is gone.
  auto *watched = static_cast<WatchedControl *>(control);
  // Each control type that reaches this point must derive from WatchedControl for this cast to
  // hold.
  QObject::connect(view, &QObject::destroyed, [watched] { watched->onChanged = nullptr; });
  // The tree's node-selection callback also captures the view, so it is cleared as well.
  if (auto *tree = dynamic_cast<TreeViewControl *>(control))
    QObject::connect(view, &QObject::destroyed, [tree] { tree->onSelectNode = nullptr; });
  return view;
}

}  // namespace autorun
