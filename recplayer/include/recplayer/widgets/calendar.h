// The record player's two calendars.
//
// CCalendarCtrl: an own-drawn month view of six weeks (Sunday first) in the main window's side
// panel. Every day up to today on which a record folder exists on a drive of the record store
// carries a small blue mark; clicking a day asks the main window to load it (PlayerWindowLink::
// LoadDay). Shift/Ctrl clicks and keys build a selection of days, which is only shown.
//
// CSysMothCalCtrl: a small popup around a standard month calendar that the main window's date
// button runs modally to jump to any date; a click on a day closes it with that day. It opens by
// the bottom right corner of the record list and is moved left and up where it would run off the
// screen.
//
// Threads: window thread only. MarkRecordedDays looks at the record folders on the window thread.
// The store (and the window link) must outlive the calendar.
#pragma once

#include <QCalendarWidget>
#include <QDialog>
#include <QFont>
#include <QRect>
#include <QWidget>

#include <array>
#include <cstdint>
#include <set>

#include "recplayer/record_store.h"
#include "recplayer/widgets/player_window_link.h"

namespace recplayer {

class CCalendarCtrl : public QWidget {
 public:
  static constexpr int kRows = 6, kColumns = 7, kCells = kRows * kColumns;
  static constexpr int kSelectionLimit = 42;  // the most days one selection spans or holds
  static constexpr int kHeaderHeight = 20;

  struct Cell {
    OleDateTime date;
    bool marked = false;
  };

  // link: the main window; null until the window gives its own (the stand-in fails meanwhile).
  explicit CCalendarCtrl(const RecordStore &store, PlayerWindowLink *link = nullptr, QWidget *parent = nullptr);
  void SetWindowLink(PlayerWindowLink *link) { link_ = link ? link : &MissingPlayerWindow(); }

  // Shows the month of today with today selected and the recorded days marked.
  void ShowCurrentMonth();
  // Fills the cells with the six weeks that begin with the Sunday on or before date; nothing when
  // the date is not strictly between the bounds. Clears the marks.
  void LayoutMonthGrid(const OleDateTime &date);
  // LayoutMonthGrid(date) and date alone selected.
  void SelectDate(const OleDateTime &date);
  // Marks every cell whose day is not in the future and has a record folder. Returns 0.
  int MarkRecordedDays();

  const Cell &CellAt(int k) const { return cells_.at(static_cast<size_t>(k)); }
  // The cell under a point of the widget; -1 outside the six rows.
  int CellIndexAt(const QPoint &point) const;
  QRect CellRect(int k) const;

  // Days as keys: whole days since 1899-12-30 (0: none).
  static int64_t DayKey(const OleDateTime &date);
  static OleDateTime DateOfKey(int64_t key);
  static bool WithinBounds(const OleDateTime &date);
  static bool WithinBounds(int64_t key);

  // Selection state (window thread).
  int64_t m_anchorDay = 0, m_currentDay = 0, m_focusDay = 0;
  std::set<int64_t> m_pickedDays;
  int m_nShadeParity = 0;  // 1: months of even number are shaded

 protected:
  void paintEvent(QPaintEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

 private:
  // Moves the grid by a number of weeks when its new first day stays within the bounds.
  bool MoveGridWeeks(int weeks);
  bool ArrowKey(int key, Qt::KeyboardModifiers modifiers);
  void LimitSelection();
  bool CellSelected(int64_t key) const;
  void PaintCell(class QPainter &painter, int k, const OleDateTime &today);

  const RecordStore &store_;
  PlayerWindowLink *link_;
  QFont font_;
  std::array<Cell, kCells> cells_{};
  OleDateTime firstDay_{0.0, false};
};

class CSysMothCalCtrl : public QDialog {
 public:
  static constexpr int kCalendarId = 1113;
  explicit CSysMothCalCtrl(QWidget *parent = nullptr);

  // Before exec: the date to show and the placement (the rectangle of the main window's record
  // list, in the parent's coordinates). After an accepted exec: the day clicked.
  OleDateTime m_chosen{0.0, true};
  QRect m_placement;

  static constexpr int kWidth = 265, kHeight = 140;

  QCalendarWidget *Calendar() const { return calendar_; }

  // The popup's top left corner on the screen: 45 left of the record list's right edge and 26 above
  // its bottom edge (list in screen coordinates), moved left and up just enough to lie wholly in
  // available (the work area of the window's screen), and never left of or above it.
  static QPoint PopupPosition(const QRect &list, const QRect &available);

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  QCalendarWidget *calendar_;
};

}  // namespace recplayer
