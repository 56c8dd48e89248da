/*
 * Two list widgets built on QTreeWidget. CComboListCtrl edits cells in place: a left press on a
 * cell of the row that is already current opens a CInPlaceEdit or a CInPlaceCombo over that cell.
 * The editor ends on Escape, Enter or loss of focus and reports once, through FinishEdit, which
 * writes the cell and notifies the parent; it then deletes itself later, and m_ended guards
 * against a second report. CSortListCtrl builds its columns from a "title,width;" string and keeps
 * per-cell colours in item data roles, which CellDelegate paints. Clicks and drags over its cells
 * flip bits in per-day masks obtained from m_week, then call m_save once per gesture.
 */
#include "platform/controls/list_controls.h"

#include <QApplication>
#include <QKeyEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>

#include "platform/ui/messages.h"

namespace vexo::controls {

using namespace plat::ui;

// Fewer than 10 items give the count plus 10 (3 gives 13); 10 or more give 11. The combo subtracts
// 1, so 3 items show up to 12 rows and any larger list shows 10.
int InPlaceComboRows(int itemCount) { return itemCount < 10 ? itemCount + 10 : 11; }

// ---- in-place editors

CInPlaceEdit::CInPlaceEdit(CComboListCtrl *list, int row, int column, const QString &validChars, const QString &initialText)
    : QLineEdit(list->viewport()), m_nRow(row), m_nColumn(column), m_strValidChars(validChars), m_strInitialText(initialText),
      m_list(list) {
  // The editor is a child of the viewport, so its geometry uses the viewport coordinates that
  // CellRect returns.
  setFont(list->font());
  setFrame(false);
  // Typing, pasting and dropping all go through the validator: a text with a character outside
  // the allowed ones is refused whole, and a refused key press beeps.
  if (!m_strValidChars.isEmpty()) {
    // Escaping keeps characters such as ']' or '-' literal inside the class, and '*' accepts the
    // empty text.
    const QString pattern = "[" + QRegularExpression::escape(m_strValidChars) + "]*";
    setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), this));
    connect(this, &QLineEdit::inputRejected, [] { QApplication::beep(); });
  }
  // The initial text is all selected, so the first typed character replaces it.
  setText(m_strInitialText);
  selectAll();
}

void CInPlaceEdit::keyPressEvent(QKeyEvent *event) {
  // Escape and Enter both end the edit; only Escape restores the original text.
  if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    if (event->key() == Qt::Key_Escape) m_bEscape = 1;
    m_list->setFocus();
    if (!m_ended) focusOutEvent(nullptr);  // the list may not take the focus (hidden window)
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void CInPlaceEdit::focusOutEvent(QFocusEvent *event) {
  // A null event comes from the direct calls in keyPressEvent, and the base handler is skipped for
  // it.
  if (event) QLineEdit::focusOutEvent(event);
  // m_ended lets only the first ending report, whether that is Enter followed by the real
  // focus-out or the list's destructor having set it.
  if (m_ended) return;
  m_ended = true;
  // Escape reports the initial text, so the cell is rewritten with its old value and the parent is
  // still notified.
  m_list->FinishEdit(m_nRow, m_nColumn, m_bEscape ? m_strInitialText : text());
  hide();
  // deleteLater, because this can run inside the editor's own event handler.
  deleteLater();
}

CInPlaceCombo::CInPlaceCombo(CComboListCtrl *list, int row, int column, const QStringList &items, const QString &initialText)
    : QComboBox(list->viewport()), m_nRow(row), m_nColumn(column), m_strInitialText(initialText), m_items(items), m_list(list) {
  setFont(list->font());
  clear();
  addItems(m_items);
  setMaxVisibleItems(InPlaceComboRows(static_cast<int>(m_items.size())) - 1);
  // No item starts selected; ShowInPlaceCombo later selects the first item that starts with the
  // cell's text, if any.
  setCurrentIndex(-1);
}

void CInPlaceCombo::End() {
  m_list->setFocus();
  if (!m_ended) focusOutEvent(nullptr);
}

// Closing the drop-down, by choosing an item or by dismissing it, ends the edit with the current
// text.
void CInPlaceCombo::hidePopup() {
  QComboBox::hidePopup();
  End();
}

void CInPlaceCombo::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    if (event->key() == Qt::Key_Escape) m_bEscape = 1;
    End();
    return;
  }
  QComboBox::keyPressEvent(event);
}

void CInPlaceCombo::focusOutEvent(QFocusEvent *event) {
  // The drop-down taking the focus is still this edit.
  if (event && event->reason() == Qt::PopupFocusReason) return QComboBox::focusOutEvent(event);
  if (event) QComboBox::focusOutEvent(event);
  if (m_ended) return;
  m_ended = true;
  m_list->FinishEdit(m_nRow, m_nColumn, m_bEscape ? m_strInitialText : currentText());
  hide();
  deleteLater();
}

// ---- CComboListCtrl

CComboListCtrl::CComboListCtrl(QWidget *parent, int controlId) : QTreeWidget(parent) {
  SetControlId(this, controlId);
  setRootIsDecorated(false);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setAllColumnsShowFocus(true);
  // Scrolling first takes the focus back to the list, which ends an open edit.
  auto endOnScroll = [this] {
    // Only an open editor with the list unfocused needs this; the focus move triggers the editor's
    // focus-out and so its FinishEdit.
    if (m_editor && !hasFocus()) setFocus();
  };
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, endOnScroll);
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, endOnScroll);
}

CComboListCtrl::~CComboListCtrl() {
  // Marking the editor ended keeps its focus-out, during teardown, from calling FinishEdit on a
  // list that is being destroyed.
  if (auto *edit = dynamic_cast<CInPlaceEdit *>(m_editor.data())) edit->m_ended = true;
  if (auto *combo = dynamic_cast<CInPlaceCombo *>(m_editor.data())) combo->m_ended = true;
}

// Linear search; the column lists are expected to be short.
bool CComboListCtrl::IsComboColumn(int c) const { return std::ranges::find(m_comboColumns, c) != m_comboColumns.end(); }
bool CComboListCtrl::IsReadOnly(int c) const { return std::ranges::find(m_readOnlyColumns, c) != m_readOnlyColumns.end(); }

// Returns {row, logical column}, or {-1, -1} when the point is on no row or lies past the last
// column.
std::pair<int, int> CComboListCtrl::HitTestCell(const QPoint &p) const {
  QTreeWidgetItem *item = itemAt(p);
  if (!item) return {-1, -1};
  const int row = indexOfTopLevelItem(item);
  // Column spans include both ends, so a point on a border belongs to the left column.
  const int x = p.x() + horizontalScrollBar()->value();
  int left = 0;
  for (int i = 0; i < header()->count(); ++i) {
    const int c = header()->logicalIndex(i);
    const int w = columnWidth(c);
    if (x >= left && x <= left + w) return {row, c};
    left += w;
  }
  return {-1, -1};
}

QString CComboListCtrl::CellText(int row, int column) const {
  QTreeWidgetItem *item = topLevelItem(row);
  return item ? item->text(column) : QString();
}

void CComboListCtrl::SetCellText(int row, int column, const QString &text) {
  if (QTreeWidgetItem *item = topLevelItem(row)) item->setText(column, text);
}

void CComboListCtrl::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) return QTreeWidget::mousePressEvent(event);
  const auto [row, column] = HitTestCell(event->position().toPoint());
  if (row < 0 || column < 0) return;  // no cell: ignored entirely
  // This is checked before the base press changes the current item, so the first click on a row
  // only selects it and a second click on the same row opens an editor.
  const bool focused = currentItem() == topLevelItem(row);
  QTreeWidget::mousePressEvent(event);
  // Shift and Ctrl clicks only change the selection.
  if (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) return;
  if (!focused) return;
  if (IsComboColumn(column))
    ShowInPlaceCombo(row, column);
  else if (!IsReadOnly(column))
    ShowInPlaceEdit(row, column);
}

// The second press of a double click is not a new click on the cell.
void CComboListCtrl::mouseDoubleClickEvent(QMouseEvent *event) { event->accept(); }

// Also scrolls horizontally so the whole column is visible. With offset 300, width 100, scroll 0
// and a viewport 350 wide, the right edge 400 overshoots by 50, so the scroll becomes 50 and the
// returned rect starts at 250.
QRect CComboListCtrl::CellRect(int row, int column) {
  QTreeWidgetItem *item = topLevelItem(row);
  const QRect bounds = visualItemRect(item);
  const int offset = header()->sectionPosition(column);
  const int width = columnWidth(column);
  const int scroll = horizontalScrollBar()->value();
  const int clientRight = viewport()->width();
  const int left = offset - scroll;
  if (left < 0)
    horizontalScrollBar()->setValue(offset);
  else if (left + width > clientRight)
    horizontalScrollBar()->setValue(scroll + (left + width - clientRight));
  return QRect(header()->sectionViewportPosition(column), bounds.top(), width, bounds.height());
}

void CComboListCtrl::ShowInPlaceCombo(int row, int column) {
  QStringList items;
  // The parent fills the list through the pointer while this call is in progress; the column goes
  // in wParam.
  SendMessage(ParentHandleOf(this), WM_COMBOLIST_GET_ITEMS, static_cast<uintptr_t>(column), reinterpret_cast<intptr_t>(&items));
  QTreeWidgetItem *item = topLevelItem(row);
  if (!item) return;
  scrollToItem(item, QAbstractItemView::EnsureVisible);
  // A row that is still not visible after scrolling gets no combo.
  if (!visualItemRect(item).intersects(viewport()->rect())) return;
  // Columns narrower than 10 pixels, and columns out of range, get no combo.
  if (column < 0 || column >= columnCount() || columnWidth(column) < 10) return;
  const QString text = CellText(row, column);
  auto *combo = new CInPlaceCombo(this, row, column, items, text);
  combo->setGeometry(CellRect(row, column));
  // Picks the first item that begins with the cell's text; when none does, the combo stays without
  // a selection.
  const int found = combo->findText(text, Qt::MatchStartsWith);
  if (found >= 0) combo->setCurrentIndex(found);
  m_editor = combo;
  combo->show();
  combo->setFocus();
}

void CComboListCtrl::ShowInPlaceEdit(int row, int column) {
  QTreeWidgetItem *item = topLevelItem(row);
  if (!item) return;
  scrollToItem(item, QAbstractItemView::EnsureVisible);
  auto *edit = new CInPlaceEdit(this, row, column, m_strValidEditChars, CellText(row, column));
  // The line edit is clipped to the viewport; the combo is not clipped.
  edit->setGeometry(CellRect(row, column).intersected(viewport()->rect()));
  m_editor = edit;
  edit->show();
  edit->setFocus();
}

// The cell is written before the parent is notified, so the parent reads the new text. info lives
// on the stack and is valid only during the SendMessage call.
void CComboListCtrl::FinishEdit(int row, int column, const QString &text) {
  SetCellText(row, column, text);
  ListEditInfo info{this, row, column, text};
  SendMessage(ParentHandleOf(this), WM_COMBOLIST_GET_VALID_CHARS, static_cast<uintptr_t>(ControlId(this)),
              reinterpret_cast<intptr_t>(&info));
}

// ---- CSortListCtrl

namespace {

// Per-cell colours are stored in item data under these two roles, which CellDelegate reads and
// AddItem and SetCellColour write.
constexpr int kTextColourRole = Qt::UserRole + 1;
constexpr int kBackColourRole = Qt::UserRole + 2;

// Fills each cell with its own background and draws its text in its own colour, aligned like
// its column, never with the selection's colours. A text wider than its cell (a long day name in
// a narrow first column) is drawn whole in a font made smaller to fit, and its full text is the
// cell's tooltip.
class CellDelegate : public QStyledItemDelegate {
 public:
  explicit CellDelegate(CSortListCtrl *list) : QStyledItemDelegate(list), list_(list) {}
  void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    const QVariant back = index.data(kBackColourRole);
    const QVariant fore = index.data(kTextColourRole);
    // A cell without its own colours falls back to the list's m_crBack and m_crText.
    p->fillRect(option.rect, back.isValid() ? back.value<QColor>() : list_->m_crBack);
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty()) return;
    p->save();
    p->setPen(fore.isValid() ? fore.value<QColor>() : list_->m_crText);
    QFont font = option.font;
    const int room = option.rect.width() - 2 * kCellMargin;
    const int needed = QFontMetrics(font).horizontalAdvance(text);
    // The font is scaled by room / needed. With room 40 and needed 80 the scale is 0.5, so a 14 px
    // font becomes 7 px, and a 10 pt font becomes 5 pt; the minimum is 1. room > 0 keeps a cell
    // narrower than its margins from shrinking the font.
    if (needed > room && room > 0) {
      const double scale = static_cast<double>(room) / needed;
      if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, static_cast<int>(font.pixelSize() * scale)));
      else
        font.setPointSizeF(std::max(1.0, font.pointSizeF() * scale));
    }
    p->setFont(font);
    // Horizontal alignment comes from the header item. SetHeadings centres every column it adds.
    const auto align = static_cast<Qt::Alignment>(list_->headerItem()->textAlignment(index.column()) & Qt::AlignHorizontal_Mask);
    p->drawText(option.rect.adjusted(kCellMargin, 0, -kCellMargin, 0), align | Qt::AlignVCenter | Qt::TextSingleLine, text);
    p->restore();
  }
  bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                 const QModelIndex &index) override {
    const QString text = index.data(Qt::DisplayRole).toString();
    // Other help events and empty cells get the default handling.
    if (event->type() != QEvent::ToolTip || text.isEmpty()) return QStyledItemDelegate::helpEvent(event, view, option, index);
    // The width test uses the unscaled font, the same measure paint uses to decide whether to
    // shrink the text. Returning true marks the event handled either way.
    if (QFontMetrics(option.font).horizontalAdvance(text) > option.rect.width() - 2 * kCellMargin)
      QToolTip::showText(event->globalPos(), text, view);
    else
      QToolTip::hideText();
    return true;
  }

 private:
  static constexpr int kCellMargin = 1;
  CSortListCtrl *list_;
};

// Reads an optional sign and then ASCII digits after leading spaces or tabs, and stops at the
// first other character. " 120px" gives 120, "-5" gives -5 and "abc" gives 0. The value is capped
// at 1,000,000, so "99999999" gives 1000000 and the cast to int cannot overflow.
int LeadingNumber(const QString &s) {
  int i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  long long v = 0;
  while (i < s.size() && s[i].isDigit() && s[i].unicode() < 128) {
    v = std::min<long long>(v * 10 + (s[i].unicode() - '0'), 1'000'000);
    ++i;
  }
  return static_cast<int>(negative ? -v : v);
}

}  // namespace

// Splits "title,width" pairs separated by ';'. "Day,60;Mon,30" gives {("Day",60), ("Mon",30)}. A
// segment without a comma ends parsing, so "A,10;B" gives only A, and an empty text gives nothing.
// The last width takes the rest of the text.
std::vector<std::pair<QString, int>> ParseHeadings(const QString &text) {
  std::vector<std::pair<QString, int>> out;
  qsizetype pos = 0;
  while (true) {
    const qsizetype comma = text.indexOf(',', pos);
    if (comma < 0) break;
    const QString title = text.mid(pos, comma - pos);
    const qsizetype semi = text.indexOf(';', comma + 1);
    const QString width = semi < 0 ? text.mid(comma + 1) : text.mid(comma + 1, semi - comma - 1);
    out.emplace_back(title, LeadingNumber(width));
    if (semi < 0) break;
    pos = semi + 1;
  }
  return out;
}

CSortListCtrl::CSortListCtrl(QWidget *parent, int controlId) : QTreeWidget(parent), m_header(new CSortHeaderCtrl(this)) {
  SetControlId(this, controlId);
  setHeader(m_header);
  m_header->setSectionsClickable(false);  // the list never sorts
  m_header->setStretchLastSection(false);
  setColumnCount(0);
  setRootIsDecorated(false);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::NoSelection);
  setFocusPolicy(Qt::NoFocus);
  setMouseTracking(true);
  setItemDelegate(new CellDelegate(this));
  m_crText = palette().color(QPalette::WindowText);
  m_crBack = palette().color(QPalette::Base);
}

// Columns are appended after any existing ones, and m_nColumns tracks their count. A negative
// width becomes 0. The return value is always 1.
int CSortListCtrl::SetHeadings(const QString &text) {
  for (const auto &[title, width] : ParseHeadings(text)) {
    const int c = m_nColumns;
    setColumnCount(c + 1);
    headerItem()->setText(c, title);
    headerItem()->setTextAlignment(c, Qt::AlignHCenter);
    setColumnWidth(c, std::max(0, width));
    ++m_nColumns;
  }
  return 1;
}

// Texts beyond m_nColumns are dropped and missing ones become empty. Each cell gets the list's
// current colours, so later changes to m_crText or m_crBack do not reach existing rows. Returns
// the new row's index.
int CSortListCtrl::AddItem(const QStringList &texts) {
  auto *item = new QTreeWidgetItem(this);
  for (int c = 0; c < m_nColumns; ++c) {
    item->setText(c, c < texts.size() ? texts[c] : QString());
    item->setData(c, kTextColourRole, m_crText);
    item->setData(c, kBackColourRole, m_crBack);
  }
  return indexOfTopLevelItem(item);
}

// The argument order is column, then row. Out-of-range cells are ignored. The text colour is
// always set to red; only the background comes from the argument.
void CSortListCtrl::SetCellColour(int column, int row, const QColor &background) {
  if (row < 0 || row >= topLevelItemCount() || column < 0 || column >= header()->count()) return;
  QTreeWidgetItem *item = topLevelItem(row);
  item->setData(column, kTextColourRole, QColor(255, 0, 0));
  item->setData(column, kBackColourRole, background);
  InvalidateCell(column, row);
}

void CSortListCtrl::InvalidateCell(int column, int row) {
  // A column of -1 is accepted and repaints the whole row.
  if (row < 0 || row >= topLevelItemCount() || column < -1 || column >= header()->count()) return;
  QTreeWidgetItem *item = topLevelItem(row);
  const QRect r = column < 0 ? visualItemRect(item) : visualRect(indexFromItem(item, column));
  viewport()->update(r);
}

// An out-of-range row gives an invalid QColor, and so does a cell with no stored background.
QColor CSortListCtrl::CellBackground(int column, int row) const {
  QTreeWidgetItem *item = topLevelItem(row);
  return item ? item->data(column, kBackColourRole).value<QColor>() : QColor();
}

QColor CSortListCtrl::CellTextColour(int column, int row) const {
  QTreeWidgetItem *item = topLevelItem(row);
  return item ? item->data(column, kTextColourRole).value<QColor>() : QColor();
}

std::pair<int, int> CSortListCtrl::HitTestCell(const QPoint &p) const {
  QTreeWidgetItem *item = itemAt(p);
  const int column = header()->logicalIndexAt(p.x());
  if (!item || column < 0) return {-1, -1};
  return {indexOfTopLevelItem(item), column};
}

// Columns 1 to 24 map to bits 0 to 23 of days[row], and rows 0 to 6 index the masks m_week returns
// for m_nWeekKind; column 5, for example, is bit 16. Setting a bit paints the cell red and
// clearing it paints it blue.
void CSortListCtrl::Flip(int column, int row) {
  if (!m_week || column < 1 || column > 24 || row < 0 || row >= 7 || row >= topLevelItemCount()) return;
  uint32_t *days = m_week(m_nWeekKind);
  if (!days) return;
  const uint32_t bit = 1u << (column - 1);
  if (days[row] & bit) {
    days[row] &= ~bit;
    SetCellColour(column, row, QColor(0, 0, 255));
  } else {
    days[row] |= bit;
    SetCellColour(column, row, QColor(255, 0, 0));
  }
}

void CSortListCtrl::mousePressEvent(QMouseEvent *event) {
  if (event->button() == Qt::LeftButton) {
    // A press outside every cell stores -1, -1.
    std::tie(m_nPressRow, m_nPressColumn) = HitTestCell(event->position().toPoint());
    setCursor(Qt::PointingHandCursor);
  }
  QTreeWidget::mousePressEvent(event);
}

void CSortListCtrl::mouseReleaseEvent(QMouseEvent *event) {
  QTreeWidget::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton) return;
  const auto [row, column] = HitTestCell(event->position().toPoint());
  const int pressRow = m_nPressRow, pressColumn = m_nPressColumn;
  // The stored press is cleared before any return, so a release never reuses an old press.
  m_nPressRow = m_nPressColumn = -1;
  setCursor(Qt::ArrowCursor);
  // A gesture that starts or ends outside the cells changes nothing.
  if (pressRow < 0 || row < 0) return;
  if (row == pressRow && column == pressColumn) {
    // A click on one cell: the day-name column flips nothing and saves nothing.
    if (pressColumn > 0) {
      Flip(pressColumn, pressRow);
      if (m_save) m_save();
    }
    return;
  }
  // A drag covers the rectangle between press and release cells and toggles each cell on its own,
  // so mixed cells invert rather than all becoming set. Pressing at row 1, column 3 and releasing
  // at row 2, column 5 flips 6 cells. The left edge is clamped to 1, so the day-name column is
  // never flipped. m_save runs once for the whole rectangle.
  const int top = std::min(row, pressRow), bottom = std::max(row, pressRow);
  const int left = std::max(1, std::min(column, pressColumn)), right = std::max(column, pressColumn);
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) Flip(c, r);
  if (m_save) m_save();
}

void CSortListCtrl::mouseMoveEvent(QMouseEvent *event) {
  // The pointing cursor shows whenever the mouse moves; the release puts the arrow back.
  setCursor(Qt::PointingHandCursor);
  QTreeWidget::mouseMoveEvent(event);
}

// The second press of a double click is no new click.
void CSortListCtrl::mouseDoubleClickEvent(QMouseEvent *event) { event->accept(); }

}  // namespace vexo::controls
