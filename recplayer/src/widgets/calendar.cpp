/*
 * Draws a month-style grid of whole weeks, starting on a Sunday, whose days are integer keys (days
 * counted from the origin of OleToSeconds), limited to dates strictly between 31 Dec 1999 and 1
 * Jan 2036. Selection is either a range between m_anchorDay and m_currentDay, set by clicks,
 * arrows and Shift, or, once non-empty, the set m_pickedDays toggled with Ctrl+Space, which then
 * overrides the range; m_focusDay is the Ctrl-moved cursor drawn in that mode. Days with records
 * in the RecordStore get a mark, and releasing the mouse on a cell asks the player window link to
 * load that day. LayoutMonthGrid clears the marks, so grid moves are followed by MarkRecordedDays.
 * CSysMothCalCtrl is a frameless popup around a QCalendarWidget that closes on the clicked day and
 * keeps itself on the owner's screen.
 */
#include "recplayer/widgets/calendar.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

#include "platform/ui/messages.h"
#include "platform/ui/resources.h"
#include "recplayer/widgets/player_strings.h"
#include "widget_support.h"

namespace recplayer {
namespace {

constexpr int64_t kCalendarSecondsPerDay = 86400;
const QColor kBackground(252, 255, 255);
const QColor kShade(235, 235, 235);
const QColor kTodayBand(128, 128, 128);
// Painted over a cell outside the bounds after its selection, so it covers any selection drawn
// there.
const QColor kOutOfRange(255, 225, 225);
const QColor kMark(0, 0, 255);
const QColor kGridLine(125, 175, 255);
// Grey band at the top of today's cell; selection fills and circles are drawn only below it.
constexpr int kTodayBandHeight = 15;

// Only dates strictly between these can be shown or chosen.
int64_t LowerBoundKey() {
  static const int64_t key = CCalendarCtrl::DayKey(OleFromParts(1999, 12, 31, 0, 0, 0));
  return key;
}
int64_t UpperBoundKey() {
  static const int64_t key = CCalendarCtrl::DayKey(OleFromParts(2036, 1, 1, 0, 0, 0));
  return key;
}

// The header's blue gradient: a from 0 (light) to 100.
QColor GradientColour(int a) {
  // a = 0 gives (180, 205, 255), a = 70 gives (232, 239, 255), and from a = 100 on every channel
  // is capped at 255 (white).
  const int x = 75 * a / 100;
  return QColor(std::min(255, 180 + x), std::min(255, 205 + 2 * x / 3), 255);
}

int MonthOf(const OleDateTime &date) {
  plat::LocalDateTime t;
  // A failed conversion gives month 0, which counts as even for shading.
  return OleToLocal(date, t) ? t.month : 0;
}

OleDateTime Midnight(const OleDateTime &date) {
  plat::LocalDateTime t;
  // An unconvertible date yields an invalid date, which DayKey maps to 0.
  if (!OleToLocal(date, t)) return OleDateTime{0.0, false};
  return OleFromParts(t.year, t.month, t.day, 0, 0, 0);
}

OleDateTime Today() { return Midnight(OleFromLocal(plat::LocalTime())); }

}  // namespace

// ---- CCalendarCtrl ----

CCalendarCtrl::CCalendarCtrl(const RecordStore &store, PlayerWindowLink *link, QWidget *parent)
    : QWidget(parent), store_(store), link_(link ? link : &MissingPlayerWindow()),
      font_(plat::ui::MakeFont("Arial", 13)) {
  // Click focus lets the key handlers below receive keys after a click.
  setFocusPolicy(Qt::ClickFocus);
}

int64_t CCalendarCtrl::DayKey(const OleDateTime &date) {
  // An invalid date maps to key 0, the same key as the origin's own day.
  if (!date.valid) return 0;
  const int64_t seconds = OleToSeconds(date);
  // Floor division, so times before the origin fall on the earlier day: -1 second gives key -1,
  // and 86400 gives 1.
  return seconds >= 0 ? seconds / kCalendarSecondsPerDay : -((-seconds + kCalendarSecondsPerDay - 1) / kCalendarSecondsPerDay);
}

OleDateTime CCalendarCtrl::DateOfKey(int64_t key) { return OleFromSeconds(key * kCalendarSecondsPerDay); }

bool CCalendarCtrl::WithinBounds(int64_t key) { return key > LowerBoundKey() && key < UpperBoundKey(); }

bool CCalendarCtrl::WithinBounds(const OleDateTime &date) {
  if (!date.valid) return false;
  // Strictly between: a time on the lower bound's day is already after it.
  const int64_t seconds = OleToSeconds(date);
  return seconds > LowerBoundKey() * kCalendarSecondsPerDay && seconds < UpperBoundKey() * kCalendarSecondsPerDay;
}

void CCalendarCtrl::ShowCurrentMonth() {
  const OleDateTime today = Today();
  plat::LocalDateTime t;
  OleToLocal(today, t);
  int64_t monthStart = DayKey(OleFromParts(t.year, t.month, 1, 0, 0, 0));
  // Clamped to the bounds; LayoutMonthGrid still ignores a date exactly on a bound.
  monthStart = std::clamp(monthStart, LowerBoundKey(), UpperBoundKey());
  // Fixed from now on: the month shown at start is unshaded, the months around it shaded.
  m_nShadeParity = MonthOf(DateOfKey(monthStart)) % 2 == 1 ? 1 : 0;
  LayoutMonthGrid(DateOfKey(monthStart));
  // Anchor and current day both become today, so the selection is today alone.
  m_anchorDay = m_currentDay = DayKey(today);
  MarkRecordedDays();
}

void CCalendarCtrl::LayoutMonthGrid(const OleDateTime &date) {
  if (!WithinBounds(date)) return;
  plat::LocalDateTime t;
  OleToLocal(date, t);
  // For example, a Wednesday (dayOfWeek 3) with key 100 gives a grid starting at key 97.
  const int64_t first = DayKey(date) - t.dayOfWeek;  // back to the Sunday on or before it
  firstDay_ = DateOfKey(first);
  for (int k = 0; k < kCells; ++k) cells_[static_cast<size_t>(k)] = Cell{DateOfKey(first + k), false};
  update();
}

void CCalendarCtrl::SelectDate(const OleDateTime &date) {
  LayoutMonthGrid(date);
  m_pickedDays.clear();
  m_focusDay = 0;
  // The selection is set even when LayoutMonthGrid ignored the date.
  m_anchorDay = m_currentDay = DayKey(date);
  LimitSelection();
  update();
}

int CCalendarCtrl::MarkRecordedDays() {
  const int64_t now = OleToSeconds(OleFromLocal(plat::LocalTime()));
  for (Cell &cell : cells_) {
    // A day after today is never marked, whatever its folders (the clock may have been set back).
    const bool future = !cell.date.valid || OleToSeconds(cell.date) > now;
    // A cell is marked only when its date is valid, not after the current moment, and the store
    // reports a positive count. The function always returns 0.
    cell.marked = !future && store_.DayHasRecords(cell.date) > 0;
  }
  update();
  return 0;
}

void CCalendarCtrl::LimitSelection() {
  // Keeps the range at no more than kSelectionLimit days inclusive, anchor moved toward the
  // current day: with a limit of 7, anchor 10 and current 20 become anchor 14.
  if (m_currentDay - m_anchorDay >= kSelectionLimit) m_anchorDay = m_currentDay - (kSelectionLimit - 1);
  if (m_anchorDay - m_currentDay >= kSelectionLimit) m_anchorDay = m_currentDay + (kSelectionLimit - 1);
}

// ---- geometry ----

QRect CCalendarCtrl::CellRect(int k) const {
  // Integer division leaves a remainder of pixels, which goes to the last column and the last row.
  const int w = width() / kColumns, h = (height() - kHeaderHeight) / kRows;
  const int r = k / kColumns, c = k % kColumns;
  const int left = c * w, top = kHeaderHeight + r * h;
  const int right = c == kColumns - 1 ? width() : left + w;
  const int bottom = r == kRows - 1 ? height() : top + h;
  return QRect(left, top, right - left, bottom - top);
}

int CCalendarCtrl::CellIndexAt(const QPoint &p) const {
  const int w = width() / kColumns, h = (height() - kHeaderHeight) / kRows;
  // Points on the header's bottom line or above it, points outside the widget, and any point when
  // cells would be zero-sized all give -1.
  if (w <= 0 || h <= 0 || p.y() <= kHeaderHeight || p.x() < 0 || p.x() >= width() || p.y() >= height()) return -1;
  // Clamping sends the leftover strip to the last column or row, matching CellRect.
  const int c = std::min(kColumns - 1, p.x() / w), r = std::min(kRows - 1, (p.y() - kHeaderHeight) / h);
  return r * kColumns + c;
}

// ---- mouse and keys ----

void CCalendarCtrl::mousePressEvent(QMouseEvent *event) {
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  // Shift wins over Ctrl: a Shift-click selects a single day like a plain click, while a
  // Ctrl-click leaves the selection unchanged.
  const bool ctrl = !shift && (event->modifiers() & Qt::ControlModifier);
  const int k = CellIndexAt(event->position().toPoint());
  if (k >= 0 && !ctrl && WithinBounds(cells_[static_cast<size_t>(k)].date)) {
    m_pickedDays.clear();
    m_focusDay = 0;
    m_anchorDay = m_currentDay = DayKey(cells_[static_cast<size_t>(k)].date);
    update();
  }
  setFocus();
}

void CCalendarCtrl::mouseReleaseEvent(QMouseEvent *event) {
  const int k = CellIndexAt(event->position().toPoint());
  // Every cell asks, also a day outside the bounds or in the future.
  if (k >= 0) link_->LoadDay(Midnight(cells_[static_cast<size_t>(k)].date));
}

bool CCalendarCtrl::MoveGridWeeks(int weeks) {
  const int64_t first = DayKey(firstDay_) + 7 * weeks;
  // The new first day must itself lie strictly within the bounds, so the grid never starts before
  // 1 Jan 2000.
  if (!firstDay_.valid || !WithinBounds(first)) return false;
  LayoutMonthGrid(DateOfKey(first));
  MarkRecordedDays();
  return true;
}

void CCalendarCtrl::wheelEvent(QWheelEvent *event) {
  const int delta = event->angleDelta().y();
  // One week per message, whatever the delta's size.
  if (delta != 0 && MoveGridWeeks(delta < 0 ? 1 : -1)) {
    event->accept();
    return;
  }
  QWidget::wheelEvent(event);
}

bool CCalendarCtrl::ArrowKey(int key, Qt::KeyboardModifiers modifiers) {
  int k = -1;
  for (int i = 0; i < kCells; ++i)
    if (DayKey(cells_[static_cast<size_t>(i)].date) == m_currentDay) k = i;
  if (k < 0 || !WithinBounds(m_currentDay)) return false;
  // Anything other than Left, Right or Up is treated as Down; only those four keys reach here.
  const int step = key == Qt::Key_Left ? -1 : key == Qt::Key_Right ? 1 : key == Qt::Key_Up ? -kColumns : kColumns;
  int next = k + step;
  // Leaving the grid moves it one week first; the new day then sits one row further in.
  if (next < 0 || next >= kCells) {
    // Returning true consumes the key even though nothing moves.
    if (!MoveGridWeeks(next < 0 ? -1 : 1)) return true;  // cannot move: the current cell stays
    // After the grid moves a week, every day sits one row higher, so the index is pulled back a
    // row: Right on the last cell becomes the first cell of the last row, which is the next day.
    next += next < 0 ? kColumns : -kColumns;
  }
  const int64_t day = DayKey(cells_[static_cast<size_t>(next)].date);
  if (WithinBounds(day)) {
    m_currentDay = day;
    if (modifiers & Qt::ControlModifier) m_focusDay = day;
    // Ctrl also moves the focus day; Shift keeps the anchor so the range grows; a plain arrow
    // collapses the range onto the new day.
    if (!(modifiers & Qt::ShiftModifier)) m_anchorDay = day;
    LimitSelection();
    update();
  }
  return true;
}

void CCalendarCtrl::keyPressEvent(QKeyEvent *event) {
  const int key = event->key();
  if (key == Qt::Key_Space && (event->modifiers() & Qt::ControlModifier)) {
    if (WithinBounds(m_currentDay)) {
      // erase returns 1 when the day was picked, which removes it; otherwise the day is added only
      // below the limit, so at the limit removal still works and new picks are ignored.
      if (m_pickedDays.erase(m_currentDay) == 0 && static_cast<int>(m_pickedDays.size()) < kSelectionLimit)
        m_pickedDays.insert(m_currentDay);
      update();
    }
    return;
  }
  if ((key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down) &&
      ArrowKey(key, event->modifiers()))
    return;
  QWidget::keyPressEvent(event);
}

// ---- painting ----

bool CCalendarCtrl::CellSelected(int64_t key) const {
  if (!m_pickedDays.empty()) return m_pickedDays.count(key) > 0;
  return key >= std::min(m_anchorDay, m_currentDay) && key <= std::max(m_anchorDay, m_currentDay);
}

void CCalendarCtrl::PaintCell(QPainter &painter, int k, const OleDateTime &today) {
  const Cell &cell = cells_[static_cast<size_t>(k)];
  const QRect r = CellRect(k);
  const int64_t key = DayKey(cell.date);
  const int month = MonthOf(cell.date);
  // With a start in March (parity 1), February and April are shaded and March and May are not.
  if ((month % 2 == 0 && m_nShadeParity == 1) || (month % 2 == 1 && m_nShadeParity == 0)) painter.fillRect(r, kShade);

  QRect below = r;  // what lies under the today band
  if (key == DayKey(today)) {
    painter.fillRect(r.left(), r.top(), r.width(), kTodayBandHeight, kTodayBand);
    below.setTop(r.top() + kTodayBandHeight);
  }
  const bool selected = CellSelected(key);
  // With picked days, selected cells are filled with GradientColour(70) and the focus day gets a
  // dotted frame inset 2 pixels; otherwise the range is drawn as red-rimmed white ellipses.
  if (!m_pickedDays.empty()) {
    if (selected) painter.fillRect(below, GradientColour(70));
    if (key == m_focusDay) {
      painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
      painter.setBrush(Qt::NoBrush);
      painter.drawRect(r.adjusted(2, 2, -2, -2));
    }
  } else if (selected) {
    painter.setPen(QPen(Qt::red, 2));
    painter.setBrush(Qt::white);
    painter.drawEllipse(below.adjusted(1, 1, -1, -1));
    painter.setBrush(Qt::NoBrush);
  }
  if (!WithinBounds(key)) painter.fillRect(r, kOutOfRange);
  // A 5×5 blue square in the top-left corner marks a day with records.
  if (cell.marked) painter.fillRect(r.left() + 1, r.top() + 1, 5, 5, kMark);

  plat::LocalDateTime t;
  if (OleToLocal(cell.date, t)) {
    painter.setPen(selected ? Qt::red : Qt::black);
    // The day number is drawn last, over the today band, in red when selected.
    painter.drawText(r.adjusted(1, 1, -1, -1), Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, QString::number(t.day));
  }
}

void CCalendarCtrl::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  painter.fillRect(rect(), kBackground);
  painter.setFont(font_);
  // Row i is drawn i lines above the header's bottom with GradientColour(4i), so the bottom line
  // is (180, 205, 255) and the rows are white from i = 25 upward.
  for (int i = 0; i < kHeaderHeight; ++i) {
    painter.setPen(GradientColour(4 * i));
    painter.drawLine(0, kHeaderHeight - 1 - i, width() - 1, kHeaderHeight - 1 - i);
  }
  const int w = width() / kColumns;
  painter.setPen(Qt::black);
  for (int c = 0; c < kColumns; ++c)
    painter.drawText(QRect(c * w, 5, w, 15), Qt::AlignCenter | Qt::TextSingleLine, LoadPlayerString(IDS_DAY_SUNDAY + c));

  // Today is computed once per paint and shared by every cell.
  const OleDateTime today = Today();
  for (int k = 0; k < kCells; ++k) PaintCell(painter, k, today);

  painter.setPen(kGridLine);
  painter.setBrush(Qt::NoBrush);
  const int h = (height() - kHeaderHeight) / kRows;
  // Grid lines go over the cells; each row line is drawn at the top of its row, the first one on
  // the header's edge.
  for (int c = 1; c < kColumns; ++c) painter.drawLine(c * w, kHeaderHeight, c * w, height() - 1);
  for (int r = 0; r < kRows; ++r) painter.drawLine(0, kHeaderHeight + r * h, width() - 1, kHeaderHeight + r * h);
}

// ---- CSysMothCalCtrl ----

CSysMothCalCtrl::CSysMothCalCtrl(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      calendar_(new QCalendarWidget(this)) {
  plat::ui::SetControlId(calendar_, kCalendarId);
  calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSizeConstraint(QLayout::SetNoConstraint);  // the popup keeps its small fixed size
  calendar_->setMinimumSize(1, 1);
  layout->addWidget(calendar_);
  // A single click on a day closes the popup with that day.
  connect(calendar_, &QCalendarWidget::clicked, this, [this](QDate date) {
    // The clicked day is kept as a midnight date, and accept closes the popup with the Accepted
    // result.
    m_chosen = OleFromParts(date.year(), date.month(), date.day(), 0, 0, 0);
    accept();
  });
}

void CSysMothCalCtrl::showEvent(QShowEvent *event) {
  plat::LocalDateTime t;
  // Preselects the last chosen day when it converts; otherwise the calendar keeps its own
  // selection.
  if (OleToLocal(m_chosen, t)) calendar_->setSelectedDate(QDate(t.year, t.month, t.day));
  // The placement is in the parent's coordinates; the popup is a window of its own, kept on the
  // screen of the window it belongs to.
  QWidget *owner = parentWidget();
  const QRect list = owner ? QRect(owner->mapToGlobal(m_placement.topLeft()), m_placement.size()) : m_placement;
  const QScreen *screen = owner ? owner->screen() : this->screen();  // Qt keeps a screen even with none attached
  // The position is computed from kWidth and kHeight before the resize, so the clamp matches the
  // size the popup takes.
  move(PopupPosition(list, screen->availableGeometry()));
  resize(kWidth, kHeight);
  QDialog::showEvent(event);
}

QPoint CSysMothCalCtrl::PopupPosition(const QRect &list, const QRect &available) {
  // The popup's corner sits 45 pixels left of and 26 above the list's bottom-right corner: list
  // right 499 and bottom 299 give (455, 274). It is then pulled back inside the available area,
  // and the left or top edge wins when the popup is larger than that area.
  int x = list.right() + 1 - 45, y = list.bottom() + 1 - 26;
  x = std::max(available.left(), std::min(x, available.right() + 1 - kWidth));
  y = std::max(available.top(), std::min(y, available.bottom() + 1 - kHeight));
  return {x, y};
}

}  // namespace recplayer
