/*
 * Shows a two-column grid of named values, where each value cell holds its own editor widget: a
 * line edit, or a combo box for pick lists, with a colour swatch on the left and, for the Ellipsis
 * style, a "..." button on the right. Rows are numbered from 1 outside the class. rows_ holds each
 * row's properties, value and an edited flag beside the table rows. Focus entering an editor, a
 * click on a cell, or a click on the "..." button makes that row current through Enter. Enter
 * first validates the row being left, if it was edited, through OnValidate. Text the user types is
 * stored at once and reported through OnStringsChange.
 */
#include "autorun/inspector/value_list_editor.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace autorun {

namespace {
// Dynamic property that tags every editor, and an editable combo box's inner line edit, with its
// 1-based row; RowOf reads it back and gives 0 for any widget that lacks it.
constexpr const char *kRowProperty = "inspectorRow";
}

ValueListEditor::ValueListEditor(QWidget *parent) : QTableWidget(0, 2, parent) {
  setHorizontalHeaderLabels({"Name", "Value"});
  setColumnWidth(0, 92);
  setColumnWidth(1, 101);
  horizontalHeader()->setStretchLastSection(true);
  verticalHeader()->hide();
  verticalHeader()->setDefaultSectionSize(20);
  // The table items never edit or select; all editing happens in the cell widgets that MakeEditor
  // builds.
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::NoSelection);
  connect(this, &QTableWidget::cellClicked, this, [this](int r, int) {
    // cellClicked reports a 0-based row, hence the +1. The focus change raises a FocusIn, which
    // eventFilter turns into Enter for that row.
    if (QWidget *editor = ValueEditor(r + 1)) editor->setFocus(Qt::MouseFocusReason);
  });
}

// The editors go with the base class; what leaving them reports has no one to go to by then.
ValueListEditor::~ValueListEditor() {
  OnStringsChange = nullptr;
  OnValidate = nullptr;
  OnEditButtonClick = nullptr;
  OnSelectCell = nullptr;
  currentRow_ = 0;
}

// Appends a row and returns its 1-based number, e.g. 1 for the first row after Clear. Name items
// are only enabled, so they can be neither edited nor selected.
int ValueListEditor::InsertRow(const QString &key, const QString &value, const ItemProp &prop) {
  const int index = rowCount();
  insertRow(index);
  // The state must be pushed before MakeEditor, which reads rows_[row - 1].
  rows_.push_back({prop, value, false});
  auto *name = new QTableWidgetItem(key);
  name->setFlags(Qt::ItemIsEnabled);
  setItem(index, 0, name);
  MakeEditor(index + 1);
  return index + 1;
}

void ValueListEditor::Clear() {
  // currentRow_ is reset without LeaveCell, so an unvalidated edit is dropped without calling
  // OnValidate.
  currentRow_ = 0;
  setRowCount(0);  // frees the cell widgets
  rows_.clear();
}

QString ValueListEditor::Key(int row) const {
  const QTableWidgetItem *name = row >= 1 && row <= rowCount() ? item(row - 1, 0) : nullptr;
  return name ? name->text() : QString();
}

QString ValueListEditor::Value(int row) const {
  return row >= 1 && row <= static_cast<int>(rows_.size()) ? rows_[row - 1].value : QString();
}

const ValueListEditor::ItemProp &ValueListEditor::ItemProps(int row) const {
  // Out-of-range rows get this shared default, so callers always receive a valid reference.
  static const ItemProp none;
  return row >= 1 && row <= static_cast<int>(rows_.size()) ? rows_[row - 1].prop : none;
}

QWidget *ValueListEditor::ValueEditor(int row) const {
  QWidget *cell = row >= 1 && row <= rowCount() ? cellWidget(row - 1, 1) : nullptr;
  return cell ? cell->findChild<QWidget *>("editor") : nullptr;
}

QWidget *ValueListEditor::EllipsisButton(int row) const {
  QWidget *cell = row >= 1 && row <= rowCount() ? cellWidget(row - 1, 1) : nullptr;
  return cell ? cell->findChild<QWidget *>("ellipsis") : nullptr;
}

// Builds the value cell for a row that already has its RowState. Each lambda captures its row
// number; rows are only appended or all cleared, so these numbers never shift.
void ValueListEditor::MakeEditor(int row) {
  const RowState &state = rows_[row - 1];
  auto *cell = new QWidget;
  auto *layout = new QHBoxLayout(cell);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(1);
  auto *swatch = new QLabel(cell);
  swatch->setObjectName("swatch");
  swatch->setFixedWidth(14);
  swatch->hide();
  layout->addWidget(swatch);

  QWidget *editor = nullptr;
  if (state.prop.editStyle == EditStyle::PickList) {
    auto *box = new QComboBox(cell);
    box->addItems(state.prop.pickList);
    box->setEditable(!state.prop.readOnly);
    if (box->isEditable()) {
      box->setEditText(state.value);
      // Focus can land on the inner line edit rather than the box itself, so it gets the filter
      // and row tag as well.
      box->lineEdit()->installEventFilter(this);
      box->lineEdit()->setProperty(kRowProperty, row);
      connect(box->lineEdit(), &QLineEdit::textEdited, this, [this, row](const QString &t) { UserChanged(row, t); });
    } else {
      // A value that is not in the pick list gives index -1, which leaves the box with no
      // selection.
      box->setCurrentIndex(static_cast<int>(state.prop.pickList.indexOf(state.value)));
    }
    connect(box, &QComboBox::activated, this, [this, row, box](int index) { UserChanged(row, box->itemText(index)); });
    editor = box;
  } else {
    auto *line = new QLineEdit(state.value, cell);
    line->setReadOnly(state.prop.readOnly);
    line->setFrame(false);
    connect(line, &QLineEdit::textEdited, this, [this, row](const QString &t) { UserChanged(row, t); });
    editor = line;
  }
  editor->setObjectName("editor");
  editor->setProperty(kRowProperty, row);
  editor->installEventFilter(this);
  layout->addWidget(editor, 1);
  if (state.prop.editStyle == EditStyle::Ellipsis) {
    auto *button = new QToolButton(cell);
    button->setObjectName("ellipsis");
    button->setText("...");
    // The button takes no focus, so a click does not fire FocusIn. The click handler calls Enter
    // itself before OnEditButtonClick.
    button->setFocusPolicy(Qt::NoFocus);
    connect(button, &QToolButton::clicked, this, [this, row] {
      Enter(row);
      if (OnEditButtonClick) OnEditButtonClick();
    });
    layout->addWidget(button);
  }
  setCellWidget(row - 1, 1, cell);
}

// Writes a value from the program side. Out-of-range rows are ignored, and OnStringsChange fires
// only when the text really changes.
void ValueListEditor::SetValue(int row, const QString &value) {
  if (row < 1 || row > static_cast<int>(rows_.size())) return;
  RowState &state = rows_[row - 1];
  // Cleared even when the value is unchanged, so a programmatic write cancels any pending
  // validation of the user's edit.
  state.edited = false;
  if (state.value == value) return;
  state.value = value;
  // While set, UserChanged ignores anything the widget reports, so a program write is never taken
  // for typing.
  writing_ = true;
  if (auto *line = qobject_cast<QLineEdit *>(ValueEditor(row))) {
    line->setText(value);
  } else if (auto *box = qobject_cast<QComboBox *>(ValueEditor(row))) {
    if (box->isEditable()) box->setEditText(value);
    else box->setCurrentIndex(static_cast<int>(state.prop.pickList.indexOf(value)));
  }
  writing_ = false;
  if (OnStringsChange) OnStringsChange();
}

// Handles typing or a pick from the list. The row becomes current first, which validates the
// previously current row, and then this row is marked edited.
void ValueListEditor::UserChanged(int row, const QString &text) {
  if (writing_ || row > static_cast<int>(rows_.size())) return;
  Enter(row);
  RowState &state = rows_[row - 1];
  state.edited = true;
  if (state.value == text) return;
  state.value = text;
  if (OnStringsChange) OnStringsChange();
}

void ValueListEditor::SetRow(int row) {
  // Setting the row a second time is a no-op. Otherwise LeaveCell runs here and Enter would call
  // it again, but the first call already cleared edited, so OnValidate fires at most once.
  // SetRow(0) leaves no row current.
  if (row == currentRow_) return;
  LeaveCell();
  Enter(row);
}

void ValueListEditor::Enter(int row) {
  if (row == currentRow_) return;
  if (currentRow_ != 0) LeaveCell();
  currentRow_ = row;
  ShowCurrentRow();
  if (OnSelectCell) OnSelectCell(row);
}

// Calls OnValidate only for a current row whose value the user changed. The flag is cleared before
// the callback, so any nested leave does not validate the row twice.
void ValueListEditor::LeaveCell() {
  const int row = currentRow_;
  if (row < 1 || row > static_cast<int>(rows_.size()) || !rows_[row - 1].edited) return;
  rows_[row - 1].edited = false;
  if (OnValidate) OnValidate(row, Key(row), rows_[row - 1].value);
}

void ValueListEditor::ShowCurrentRow() {
  // Only the current row's name is bold and underlined.
  for (int r = 0; r < rowCount(); ++r) {
    if (QTableWidgetItem *name = item(r, 0)) {
      QFont font = this->font();
      font.setBold(r + 1 == currentRow_);
      font.setUnderline(r + 1 == currentRow_);
      name->setFont(font);
    }
  }
  viewport()->update();
}

// Returns 0 for widgets without the row tag, and eventFilter treats 0 as "not an editor".
int ValueListEditor::RowOf(QObject *widget) const {
  const QVariant row = widget->property(kRowProperty);
  return row.isValid() ? row.toInt() : 0;
}

// Entering another row's editor leaves the current cell. Leaving the grid for another control is
// the owner's to report (LeaveCell), since it alone knows whether that control takes the edit.
bool ValueListEditor::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::FocusIn) {
    if (const int row = RowOf(watched)) Enter(row);
  }
  return QTableWidget::eventFilter(watched, event);
}

void ValueListEditor::SetValueColor(int row, std::optional<QColor> color) {
  // std::nullopt hides the swatch. A colour shows it filled with that colour's #rrggbb name.
  QWidget *cell = row >= 1 && row <= rowCount() ? cellWidget(row - 1, 1) : nullptr;
  auto *swatch = cell ? cell->findChild<QLabel *>("swatch") : nullptr;
  if (!swatch) return;
  swatch->setVisible(color.has_value());
  if (color) swatch->setStyleSheet(QString("background:%1; border:1px solid black; margin:2px 0").arg(color->name()));
}

void ValueListEditor::SetValueFont(int row, std::optional<QFont> font, QColor color) {
  // std::nullopt restores the grid's font and clears the style sheet. Otherwise the editor takes
  // the given face but the grid's own point size, e.g. a 24-point face is drawn at the grid's
  // size, and the colour is applied through a style sheet.
  QWidget *editor = ValueEditor(row);
  if (!editor) return;
  if (!font) {
    editor->setFont(this->font());
    editor->setStyleSheet({});
    return;
  }
  QFont shown = *font;
  shown.setPointSizeF(this->font().pointSizeF());  // the face at the grid's own size
  editor->setFont(shown);
  QString sheet = QString("color:%1;").arg(color.name());
  // A font in the grid's background colour stays readable on silver.
  if (color == palette().color(QPalette::Base)) sheet += "background:rgb(192,192,192);";
  editor->setStyleSheet(sheet);
}

void ValueListEditor::SetRowIcon(int row, const QIcon &icon) {
  if (QTableWidgetItem *name = row >= 1 && row <= rowCount() ? item(row - 1, 0) : nullptr) name->setIcon(icon);
}

}  // namespace autorun
