// The month calendar over record folders laid out as the station makes them: the marked days on
// the manual clock's today, clicks that pick a day, the wheel and the keys at the bounds, and the
// popup calendar of the date button.
#include <QTableView>
#include <QTest>
#include <QWheelEvent>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "platform/clock.h"
#include "platform/debug_output.h"
#include "recplayer/widgets/calendar.h"
#include "widgets_fixture.h"

namespace recplayer {
namespace {

using test::At;
using test::Day;

// Milliseconds since 1970 of a local date and time.
int64_t LocalEpochMs(int y, int mo, int d, int h) {
  std::tm t{};
  t.tm_year = y - 1900, t.tm_mon = mo - 1, t.tm_mday = d, t.tm_hour = h, t.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&t)) * 1000;
}

class CalendarTest : public test::WidgetsTest {
 protected:
  CalendarTest() { calendar_.resize(224, 140); }

  // A record folder of the day, inside channel's folder (or directly in the video folder).
  void DayFolder(int y, int mo, int d, int channel) {
    const plat::LocalDateTime t = At(y, mo, d, 12, 0, 0);
    const std::string folder = channel < 0 ? folders_.VideoFolder() + "/" + OleFormatDayName(OleFromLocal(t))
                                           : station::RecordDayFolder(folders_.Drive(), station::RecordKind::Video, channel, t);
    std::filesystem::create_directories(folder);
  }

  int CellOf(const OleDateTime &day) const {
    for (int k = 0; k < CCalendarCtrl::kCells; ++k)
      if (CCalendarCtrl::DayKey(calendar_.CellAt(k).date) == CCalendarCtrl::DayKey(day)) return k;
    return -1;
  }
  QPoint Centre(int k) const { return calendar_.CellRect(k).center(); }
  void Wheel(int delta) {
    QWheelEvent wheel(QPointF(50, 50), calendar_.mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&calendar_, &wheel);
  }
  std::string First() const { return OleFormatDbTime(calendar_.CellAt(0).date).substr(0, 10); }

  // Thursday 2012-03-15, noon.
  plat::ScopedManualClock clock_{0, LocalEpochMs(2012, 3, 15, 12)};
  test::WindowLinkRecorder link_;
  CCalendarCtrl calendar_{store_, &link_};
};

TEST_F(CalendarTest, MarksExactlyTheRecordedDaysUpToToday) {
  DayFolder(2012, 2, 28, 0);   // the month before, in the first row
  DayFolder(2012, 3, 1, 35);   // the last channel's folder
  DayFolder(2012, 3, 10, -1);  // a day folder straight in the video folder
  DayFolder(2012, 3, 15, 4);   // today, still recording
  DayFolder(2012, 3, 20, 0);   // in the future (the clock was set back): never marked
  DayFolder(2012, 5, 1, 0);    // outside the grid
  calendar_.ShowCurrentMonth();

  EXPECT_EQ("2012-02-26", First());  // the Sunday on or before the 1st
  EXPECT_EQ(CCalendarCtrl::DayKey(Day(2012, 3, 15)), calendar_.m_currentDay);
  const std::set<int> marked = {CellOf(Day(2012, 2, 28)), CellOf(Day(2012, 3, 1)), CellOf(Day(2012, 3, 10)),
                                CellOf(Day(2012, 3, 15))};
  const QImage image = calendar_.grab().toImage();
  for (int k = 0; k < CCalendarCtrl::kCells; ++k) {
    EXPECT_EQ(marked.count(k) > 0, calendar_.CellAt(k).marked) << "cell " << k;
    const QRect r = calendar_.CellRect(k);
    EXPECT_EQ(marked.count(k) > 0, image.pixelColor(r.left() + 3, r.top() + 3) == QColor(0, 0, 255)) << "cell " << k;
  }
  // The month shown is unshaded, the one before it shaded; today carries the grey band.
  const QRect feb = calendar_.CellRect(CellOf(Day(2012, 2, 27))), mar = calendar_.CellRect(CellOf(Day(2012, 3, 6)));
  EXPECT_EQ(QColor(235, 235, 235), image.pixelColor(feb.right() - 2, feb.bottom() - 2));
  EXPECT_EQ(QColor(252, 255, 255), image.pixelColor(mar.right() - 2, mar.bottom() - 2));
  const QRect today = calendar_.CellRect(CellOf(Day(2012, 3, 15)));
  EXPECT_EQ(QColor(128, 128, 128), image.pixelColor(today.right() - 2, today.top() + 2));

  if (const char *folder = std::getenv("RECPLAYER_SCREENSHOTS")) {
    EXPECT_TRUE(calendar_.grab().save(QString(folder) + "/recplayer_calendar.png"));
  }
}

TEST_F(CalendarTest, AClickPicksItsDayAlsoOutsideTheBounds) {
  calendar_.ShowCurrentMonth();
  const int k = CellOf(Day(2012, 3, 10));
  QTest::mouseClick(&calendar_, Qt::LeftButton, {}, Centre(k));
  EXPECT_EQ((std::vector<std::string>{"2012-03-10 00:00:00"}), link_.days);
  EXPECT_EQ(CCalendarCtrl::DayKey(Day(2012, 3, 10)), calendar_.m_anchorDay);
  EXPECT_EQ(calendar_.m_anchorDay, calendar_.m_currentDay);
  QTest::mouseClick(&calendar_, Qt::LeftButton, {}, QPoint(50, 10));  // the header: nothing
  EXPECT_EQ(1u, link_.days.size());

  // 1999-12-26 lies before the lower bound: drawn pink, not selected, yet the click still asks.
  calendar_.SelectDate(Day(2000, 1, 1));
  EXPECT_EQ("1999-12-26", First());
  const QRect pink = calendar_.CellRect(0);
  EXPECT_EQ(QColor(255, 225, 225), calendar_.grab().toImage().pixelColor(pink.right() - 2, pink.bottom() - 2));
  QTest::mouseClick(&calendar_, Qt::LeftButton, {}, Centre(0));
  EXPECT_EQ("1999-12-26 00:00:00", link_.days.back());
  EXPECT_EQ(CCalendarCtrl::DayKey(Day(2000, 1, 1)), calendar_.m_currentDay);

  // Before the main window gives its link, the stand-in says what is missing.
  plat::DebugCapture log;
  CCalendarCtrl alone(store_);
  alone.resize(224, 140);
  alone.ShowCurrentMonth();
  QTest::mouseClick(&alone, Qt::LeftButton, {}, alone.CellRect(10).center());
  EXPECT_TRUE(log.Contains("no main window to load a day")) << log.Text();
}

TEST_F(CalendarTest, WheelAndKeysStopAtTheBounds) {
  calendar_.SelectDate(Day(2000, 1, 1));
  Wheel(120);  // a week earlier would start on 1999-12-19
  EXPECT_EQ("1999-12-26", First());
  Wheel(-360);  // one week per message, whatever the delta
  EXPECT_EQ("2000-01-02", First());

  calendar_.SelectDate(Day(2035, 12, 20));
  EXPECT_EQ("2035-12-16", First());
  for (int i = 0; i < 4; ++i) Wheel(-120);
  EXPECT_EQ("2035-12-30", First());  // 2036-01-06 would be past the upper bound

  // Keys: Down from the last row moves the grid a week on, Up from the first a week back; Shift
  // grows the range from the anchor, which is kept to 42 days.
  calendar_.SelectDate(Day(2012, 3, 1));  // the grid from 2012-02-26, the 1st in its first row
  for (int i = 0; i < 5; ++i) QTest::keyClick(&calendar_, Qt::Key_Down);
  EXPECT_EQ("2012-02-26", First());
  QTest::keyClick(&calendar_, Qt::Key_Down);
  EXPECT_EQ("2012-03-04", First());
  EXPECT_EQ(CCalendarCtrl::DayKey(Day(2012, 4, 12)), calendar_.m_currentDay);
  EXPECT_EQ(calendar_.m_currentDay, calendar_.m_anchorDay);
  for (int i = 0; i < 7; ++i) QTest::keyClick(&calendar_, Qt::Key_Up, Qt::ShiftModifier);
  EXPECT_EQ("2012-02-19", First());
  EXPECT_EQ(CCalendarCtrl::DayKey(Day(2012, 2, 23)), calendar_.m_currentDay);
  EXPECT_EQ(41, calendar_.m_anchorDay - calendar_.m_currentDay);

  // Ctrl+Space picks the current day alone; a second press drops it again.
  QTest::keyClick(&calendar_, Qt::Key_Space, Qt::ControlModifier);
  EXPECT_EQ((std::set<int64_t>{calendar_.m_currentDay}), calendar_.m_pickedDays);
  QTest::keyClick(&calendar_, Qt::Key_Space, Qt::ControlModifier);
  EXPECT_TRUE(calendar_.m_pickedDays.empty());
}

TEST_F(CalendarTest, PopupClosesWithTheDayClicked) {
  CSysMothCalCtrl popup;
  popup.m_chosen = Day(2012, 3, 15);
  popup.m_placement = QRect(QPoint(100, 200), QPoint(299, 399));  // right 300, bottom 400
  popup.show();
  EXPECT_EQ(QPoint(255, 374), popup.pos());
  EXPECT_EQ(QSize(265, 140), popup.size());
  EXPECT_EQ(QDate(2012, 3, 15), popup.Calendar()->selectedDate());

  auto *view = popup.Calendar()->findChild<QTableView *>();
  ASSERT_NE(nullptr, view);
  QModelIndex day20;
  for (int r = 0; r < view->model()->rowCount(); ++r)
    for (int c = 0; c < view->model()->columnCount(); ++c) {
      const QModelIndex index = view->model()->index(r, c);
      if (index.data().toString() == "20") day20 = index;
    }
  ASSERT_TRUE(day20.isValid());
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(day20).center());
  EXPECT_EQ(QDialog::Accepted, popup.result());
  EXPECT_FALSE(popup.isVisible());
  EXPECT_EQ("2012-03-20 00:00:00", OleFormatDbTime(popup.m_chosen));
}

}  // namespace
}  // namespace recplayer
