// The day time bar over a day the station's own record-table code wrote: the painted hour cells of
// all 36 rows, the cursor under clicks and drags, the check boxes, pages and messages, the query
// thread's load, and the walk of the synchronized playback through the day.
#include <QImage>
#include <QTest>

#include <cstdlib>
#include <map>

#include "platform/clock.h"
#include "recplayer/widgets/player_messages.h"
#include "recplayer/widgets/time_bar.h"
#include "sqlite_shell.h"
#include "station/core/station_db.h"
#include "widgets_fixture.h"

namespace recplayer {
namespace {

using test::At;
using test::Clock;
using test::Day;

// 1040 pixels wide: 4 pixels per 6-minute tick, the track from x 45 to 1005.
constexpr int kWidth = 1040, kHeight = 179;
constexpr int kTrackRight = 1005;

class TimeBarTest : public test::WidgetsTest {
 protected:
  TimeBarTest() {
    bar_.resize(kWidth, kHeight);
    bar_.LayoutTimeBar();
    bar_.SetOwnerWindow(plat::ui::HandleOf(&window_));
  }

  void Load(const OleDateTime &day) {
    ASSERT_EQ(1, bar_.StartTimeBarQuery(day));
    bar_.WaitTimeBarQuery();
    Drain();
  }

  // Whether the hour cell (channel, hour) is painted blue, read from the bar's pixels on the
  // channel's page.
  bool CellPainted(const QImage &page, int channel, int hour) const {
    const int top = 47 + 26 * (channel % 4);
    return page.pixelColor(45 + 40 * hour + 4, top + 4) == QColor(0, 0, 255);
  }

  void Press(int x, int y) { QTest::mousePress(&bar_, Qt::LeftButton, {}, QPoint(x, y)); }
  void Release(int x, int y) { QTest::mouseRelease(&bar_, Qt::LeftButton, {}, QPoint(x, y)); }
  void Click(int x, int y) {
    Press(x, y);
    Release(x, y);
  }
  // The numbers of the messages posted since the last call.
  std::vector<uint32_t> Posted() {
    std::vector<uint32_t> numbers;
    for (const auto &m : Drain()) {
      EXPECT_EQ(reinterpret_cast<intptr_t>(&bar_), m.lParam);
      numbers.push_back(m.msg);
    }
    return numbers;
  }

  CPlayerToolBar bar_{store_, buckets_};
};

TEST_F(TimeBarTest, PaintsTheHoursInWhichRecordsStart) {
  StationRow(0, At(2012, 3, 1, 0, 0, 0), 60);       // midnight
  StationRow(0, At(2012, 3, 1, 0, 30, 0), 60);      // a second file of the hour
  StationRow(7, At(2012, 3, 1, 10, 59, 50), 1200);  // runs into hour 11, marks hour 10 alone
  StationRow(35, At(2012, 3, 1, 23, 59, 59), 60);   // last channel, last second
  StationRow(35, At(2012, 3, 2, 0, 0, 0), 60);      // the next day
  StationRow(20, At(2012, 2, 29, 12, 0, 0), 60);    // the day before
  Load(Day(2012, 3, 1));

  const std::map<std::pair<int, int>, int> expected = {{{0, 0}, 2}, {{7, 10}, 1}, {{35, 23}, 1}};
  for (int page = 0; page < CPlayerToolBar::kPages; ++page) {
    bar_.m_nPage = page;
    const QImage image = bar_.grab().toImage();
    for (int channel = 4 * page; channel < 4 * page + 4; ++channel) {
      for (int hour = 0; hour < 24; ++hour) {
        const auto it = expected.find({channel, hour});
        const int count = it == expected.end() ? 0 : it->second;
        EXPECT_EQ(count > 0, CellPainted(image, channel, hour)) << "channel " << channel << " hour " << hour;
        EXPECT_EQ(count, bar_.Row(channel).hourCounts[hour].load()) << "channel " << channel << " hour " << hour;
      }
    }
  }
  EXPECT_EQ(36, bar_.HighestRecordedChannel());

  // The picture of the docs: page 0 with channel 0 checked and the cursor at 07:30.
  if (const char *folder = std::getenv("RECPLAYER_SCREENSHOTS")) {
    bar_.m_nPage = 0;
    bar_.Row(0).selected = 1;
    bar_.m_cursorTime = Clock(7, 30, 0);
    bar_.TimeToCursorX();
    EXPECT_TRUE(bar_.grab().save(QString(folder) + "/recplayer_timebar.png"));
  }

  // A day without records: every row empty, the ruler and labels still drawn.
  Load(Day(2012, 3, 5));
  bar_.m_nPage = 0;
  const QImage empty = bar_.grab().toImage();
  for (int hour = 0; hour < 24; ++hour) EXPECT_FALSE(CellPainted(empty, 0, hour));
  EXPECT_EQ(QColor(173, 184, 255), empty.pixelColor(45, 5));  // the ruler's first hour line
  EXPECT_EQ(1, bar_.HighestRecordedChannel());
}

TEST_F(TimeBarTest, ClicksAndDragsPlaceTheCursorTime) {
  struct Case {
    int x;
    const char *time;
  };
  // Pressed above y 50 the cursor jumps to the click; released, the time is taken.
  for (const Case &c : {Case{45, "00:00:00"}, Case{46, "00:01:30"}, Case{445, "10:00:00"}, Case{644, "14:58:30"},
                        Case{kTrackRight, "23:59:59"}, Case{kTrackRight + 30, "23:59:59"}, Case{65, "00:30:00"}}) {
    Click(c.x, 20);
    EXPECT_EQ(c.time, OleFormatDbTime(bar_.m_cursorTime).substr(11)) << "x " << c.x;
    EXPECT_EQ((std::vector<uint32_t>{WM_PLAYER_RESTART_AT_CURSOR}), Posted());
    // Drawn again from the time, the cursor stands where it was released (within a pixel).
    const int released = bar_.m_nCursorX;
    bar_.TimeToCursorX();
    EXPECT_LE(std::abs(bar_.m_nCursorX - released), 1) << "x " << c.x;
  }

  // Below y 50 the cursor is grabbed only on its own line, then dragged.
  Click(245, 120);
  EXPECT_EQ(65, bar_.m_nCursorX);
  EXPECT_TRUE(Posted().empty());
  Press(bar_.m_nCursorX + 1, 120);
  QTest::mouseMove(&bar_, QPoint(345, 120));
  EXPECT_EQ(345, bar_.m_nCursorX);
  EXPECT_EQ("00:30:00", OleFormatDbTime(bar_.m_cursorTime).substr(11));  // taken on release only
  Release(345, 120);
  EXPECT_EQ("07:30:00", OleFormatDbTime(bar_.m_cursorTime).substr(11));
  EXPECT_EQ((std::vector<uint32_t>{WM_PLAYER_RESTART_AT_CURSOR}), Posted());

  // The painted cursor follows: red on its line below the ruler.
  EXPECT_EQ(QColor(Qt::red), bar_.grab().toImage().pixelColor(345, 170));

  // A bar no wider than its margins has no track: its cursor reads midnight.
  CPlayerToolBar narrow(store_, buckets_);
  narrow.resize(80, kHeight);  // a scale of 0 pixels per tick
  narrow.LayoutTimeBar();
  QTest::mouseClick(&narrow, Qt::LeftButton, {}, QPoint(55, 20));
  EXPECT_EQ(45, narrow.m_nCursorX);
  EXPECT_EQ("00:00:00", OleFormatDbTime(narrow.m_cursorTime).substr(11));
}

TEST_F(TimeBarTest, CheckBoxesPagesAndMessages) {
  const int pageUpY = 47 + 8, pageDownY = 125 + 17, buttonX = kTrackRight + 18;
  Click(10, 60);  // row 0 of page 0: channel 0
  EXPECT_EQ(1, bar_.Row(0).selected);
  bar_.Row(0).state = kRowPlaying;
  Click(10, 60);  // cleared: the channel's state goes to 0, and 1131 still says 1
  EXPECT_EQ(0, bar_.Row(0).selected);
  EXPECT_EQ(kRowIdle, bar_.Row(0).state);
  auto messages = Drain();
  ASSERT_EQ(2u, messages.size());
  for (const auto &m : messages) {
    EXPECT_EQ(WM_PLAYER_SYNC_ENABLE, m.msg);
    EXPECT_EQ(1u, m.wParam);
  }

  for (int i = 0; i < 12; ++i) Click(buttonX, pageDownY);
  EXPECT_EQ(8, bar_.m_nPage);
  Click(10, 150);  // row 3 of page 8: channel 35
  EXPECT_EQ(1, bar_.Row(35).selected);
  for (int i = 0; i < 12; ++i) Click(buttonX, pageUpY);
  EXPECT_EQ(0, bar_.m_nPage);
  Drain();

  Click(10, 20);  // "All CH"
  EXPECT_EQ(1, bar_.m_bAllChannels);
  for (int c = 0; c < kChannelCount; ++c) EXPECT_EQ(1, bar_.Row(c).selected);
  messages = Drain();
  ASSERT_EQ(1u, messages.size());
  EXPECT_EQ(WM_PLAYER_SYNC_ENABLE, messages[0].msg);
  EXPECT_EQ(1u, messages[0].wParam);

  // While playing by time the boxes do not react.
  bar_.m_nPlayState = kPlayByTime;
  Click(10, 20);
  Click(10, 80);
  EXPECT_EQ(1, bar_.m_bAllChannels);
  EXPECT_EQ(1, bar_.Row(1).selected);
  EXPECT_TRUE(Drain().empty());

  QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(500, 100), bar_.mapToGlobal(QPoint(500, 100)));
  QApplication::sendEvent(&bar_, &menu);
  EXPECT_EQ((std::vector<uint32_t>{WM_PLAYER_LIST_MENU}), Posted());
}

TEST_F(TimeBarTest, QueryThreadLoadsADayOnce) {
  plat::ScopedManualClock clock;
  StationRow(3, At(2012, 3, 1, 8, 0, 0), 60);
  {
    // The station's database lock held: the thread waits in its first query, so the query runs.
    plat::CsLock held(station::StationDbLock());
    ASSERT_EQ(1, bar_.StartTimeBarQuery(Day(2012, 3, 1)));
    EXPECT_TRUE(bar_.QueryRunning());
    EXPECT_EQ(0, bar_.StartTimeBarQuery(Day(2012, 3, 1)));  // the day being loaded
    EXPECT_EQ(0, bar_.StartTimeBarQuery(Day(2012, 3, 2)));  // another day while one loads
    EXPECT_EQ("2012-03-01 00:00:00", OleFormatDbTime(bar_.LoadedDay()));
    EXPECT_FALSE(bar_.grab().isNull());  // paints the progress meanwhile
  }
  bar_.WaitTimeBarQuery();
  EXPECT_FALSE(bar_.QueryRunning());
  EXPECT_EQ(97, bar_.Progress());
  const auto messages = Drain();
  ASSERT_EQ(1u, messages.size());
  EXPECT_EQ(WM_PLAYER_DAY_LOADED, messages[0].msg);
  EXPECT_EQ(1u, messages[0].wParam);
  EXPECT_EQ(1, buckets_.Count(3, 8));
  EXPECT_EQ(1, bar_.Row(3).hourCounts[8].load());

  EXPECT_EQ(0, bar_.StartTimeBarQuery(Day(2012, 3, 1)));  // already loaded
  bar_.SetLoadedDay(Day(1999, 12, 31));                    // as the search does: the day loads again
  bar_.RefreshHourCounts();
  ASSERT_EQ(1, bar_.StartTimeBarQuery(Day(2012, 3, 1)));
  bar_.WaitTimeBarQuery();
  EXPECT_EQ(1, bar_.Row(3).hourCounts[8].load());
}

// Records of a day put straight into the buckets: start and length in seconds (0: not known).
struct DayRecord {
  int channel, hour, minute, second, seconds;
};
void FillBuckets(DayBuckets &buckets, std::initializer_list<DayRecord> records) {
  std::map<std::pair<int, int>, HourBucket> fresh;
  for (const DayRecord &r : records) {
    auto entry = std::make_unique<RecordEntry>();
    entry->channel = r.channel;
    entry->hour = r.hour;
    entry->start = OleFromParts(2012, 3, 1, r.hour, r.minute, r.second);
    entry->end = OleAddSeconds(entry->start, r.seconds);
    entry->path = OleFormatDbTime(entry->start);
    fresh[{r.channel, r.hour}].push_back(std::move(entry));
  }
  for (auto &[key, bucket] : fresh) buckets.Replace(key.first, key.second, std::move(bucket));
}

// A run's walk through one channel's day: each record is found once, while the cursor is inside
// it, across full hours, and a cursor between records finds none.
TEST_F(TimeBarTest, PlaybackWalksTheDay) {
  FillBuckets(buckets_, {{1, 17, 55, 0, 301},    // to 18:00:01, a moment past the next file's start
                         {1, 18, 0, 0, 300},     // 18:00:00 to 18:05:00
                         {1, 18, 19, 38, 22},    // 18:19:38 to 18:20:00
                         {1, 18, 30, 0, 0},      // its length not known: it runs until now
                         {2, 17, 30, 0, 3600}}); // an hour long, into hour 18
  struct Step {
    int hour, minute, second;
    bool fresh;          // the walk starts afresh (a new run at the cursor)
    const char *found;   // start of the record found, or "" for none
  };
  for (const Step &s : {Step{17, 59, 0, false, "17:55:00"},
                        Step{17, 59, 59, false, ""},          // it plays on: nothing further is due
                        Step{18, 0, 1, false, "18:00:00"},    // the hour's first file, not skipped
                        Step{18, 19, 33, false, ""},          // between records
                        Step{18, 19, 38, false, "18:19:38"},  // the next from its first second
                        Step{18, 45, 0, false, "18:30:00"},
                        Step{18, 0, 0, true, "18:00:00"},     // both running: the later one
                        Step{18, 19, 33, true, ""},           // ended records are not played
                        Step{18, 4, 59, true, "18:00:00"},
                        Step{18, 5, 0, true, ""}}) {
    const std::string at = OleFormatDbTime(Clock(s.hour, s.minute, s.second)).substr(11);
    if (s.fresh) bar_.RestartRowWalk(1);
    const auto entry = bar_.FindEntryAtTime(s.hour, 1, Clock(s.hour, s.minute, s.second));
    EXPECT_EQ(s.found, entry ? OleFormatDbTime(entry->start).substr(11) : "") << at;
    EXPECT_EQ(entry ? 0 : 1, bar_.Row(1).hourEnd) << at;
  }
  // A record that began in the hour before the cursor's and runs on.
  auto entry = bar_.FindEntryAtTime(18, 2, Clock(18, 10, 0));
  ASSERT_TRUE(entry);
  EXPECT_EQ("17:30:00", OleFormatDbTime(entry->start).substr(11));
  EXPECT_FALSE(bar_.FindEntryAtTime(18, 2, Clock(18, 29, 0)));  // played once
  EXPECT_FALSE(bar_.FindEntryAtTime(-1, 1, Clock(10, 15, 0)));  // an invalid cursor time has no hour

  // The cursor moves on by the run's seconds while a row is inside a record; otherwise it jumps
  // to the next start of the hour, the next hour, or the day's end. The walks keep their places.
  FillBuckets(buckets_, {{1, 10, 0, 5, 600}, {1, 10, 30, 0, 600}, {2, 10, 20, 0, 600}, {2, 23, 10, 0, 600}});
  struct Advance {
    OleDateTime cursor;
    bool inside;  // a row still inside an entry
    int seconds;
    const char *after;
    int playState;
  };
  for (const Advance &s : {Advance{Clock(10, 15, 0), true, 1, "10:15:01", kPlayStopped},
                           Advance{Clock(10, 15, 0), true, 0, "10:15:00", kPlayStopped},  // paused
                           Advance{Clock(10, 15, 0), true, 4, "10:15:04", kPlayStopped},  // at speed 4
                           Advance{Clock(10, 15, 0), false, 1, "10:20:00", kPlayStopped},  // the next start
                           Advance{Clock(10, 40, 0), false, 1, "11:00:00", kPlayStopped},  // the next hour
                           Advance{Clock(23, 5, 0), false, 1, "23:10:00", kPlayStopped},
                           Advance{Clock(23, 20, 0), false, 1, "23:20:00", kPlayDayFinished},  // the day is over
                           Advance{Clock(23, 59, 59), true, 0, "23:59:59", kPlayStopped},  // paused at its end
                           Advance{Clock(23, 59, 57), true, 3, "23:59:57", kPlayDayFinished}}) {
    for (int c = 0; c < kChannelCount; ++c) {
      bar_.Row(c).state = c == 1 || c == 2 ? kRowPending : kRowIdle;
      bar_.Row(c).hourEnd = 1;
      bar_.Row(c).currentEntry = 7;
    }
    bar_.Row(1).hourEnd = s.inside ? 0 : 1;
    bar_.m_nPlayState = kPlayStopped;
    bar_.m_cursorTime = s.cursor;
    bar_.AdvanceTimeCursor(s.seconds);
    const std::string from = OleFormatDbTime(s.cursor).substr(11);
    EXPECT_EQ(s.after, OleFormatDbTime(bar_.m_cursorTime).substr(11)) << from;
    EXPECT_EQ(s.playState, bar_.m_nPlayState) << from;
    if (s.playState == kPlayDayFinished) {
      EXPECT_EQ(kRowIdle, bar_.Row(1).state) << from;
    }
    EXPECT_EQ(7, bar_.Row(1).currentEntry) << from;
  }
}

// A re-indexed table holds each channel's rows in the order the folders were walked, not by start:
// the walk through an hour still finds every channel's files, one after the other.
TEST_F(TimeBarTest, RowsWrittenOutOfOrderPlayOnEveryChannel) {
  // Four channels, three 10-minute files each, written latest first and channels interleaved.
  std::string sql = "insert into REC_TABLE(REC_NAME,CH_NUM,REC_PATH,REC_TIME) values";
  for (int minute : {20, 0, 10}) {
    for (int channel : {3, 1, 0, 2}) {
      const plat::LocalDateTime start = At(2012, 3, 1, 10, minute, 0);
      const std::string name = station::RecordFileName(channel, start);
      const std::string path =
          station::RecordDayFolder(folders_.Drive(), station::RecordKind::Video, channel, start) + "/" + name;
      sql += "('" + name + "'," + std::to_string(channel) + ",'" + path + "','" + OleFormatDbTime(OleFromLocal(start)) +
             "'),";
    }
  }
  sql.back() = ';';
  station::SqliteShell::Run(folders_.DbPath(), sql);
  // The shell's own reading of the table: not by start.
  ASSERT_EQ("2012-03-01 10:20:00\n", station::SqliteShell::Run(folders_.DbPath(), "select REC_TIME from REC_TABLE limit 1;"));
  Load(Day(2012, 3, 1));

  for (int channel = 0; channel < 4; ++channel) {
    // The cursor passes each start in turn: each file is found at its own start, in order.
    for (int minute : {0, 10, 20}) {
      const auto entry = bar_.FindEntryAtTime(10, channel, Clock(10, minute, 0));
      ASSERT_TRUE(entry) << "channel " << channel << " at 10:" << minute;
      EXPECT_EQ(OleFormatDbTime(OleFromLocal(At(2012, 3, 1, 10, minute, 0))), OleFormatDbTime(entry->start));
      EXPECT_EQ(channel, entry->channel);
    }
    EXPECT_FALSE(bar_.FindEntryAtTime(10, channel, Clock(10, 25, 0)));  // nothing later in the hour
  }
}

}  // namespace
}  // namespace recplayer
