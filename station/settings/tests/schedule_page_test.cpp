// The record schedule page driven through its controls: the grids painted from the weeks, a drag
// over the grid setting and clearing hours, the channel list, copy to all and the record type.
#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "platform/controls/list_controls.h"
#include "platform/ui/messages.h"
#include "settings_fixture.h"
#include "station/core/string_table.h"
#include "station/settings/schedule_page.h"

namespace station::settings::test {
namespace {

using vexo::controls::CSortListCtrl;

// Adds helpers to the shared settings fixture for driving the schedule page through its controls
// and checking its grids against the weeks in config_.
class SchedulePageTest : public SettingsTest {
 protected:
  // The page is built over the fixture's config_ and alarms_, so edits show up in config_,
  // alarms_.calls, saves_ and logs_. It is sized and shown so that its cells have real geometry
  // for the mouse events in Drag.
  std::unique_ptr<CPlan_Seting> Open() {
    auto page = std::make_unique<CPlan_Seting>(SchedulePageContext{config_, alarms_, SaveCounter(), LogCollector()});
    page->resize(772, 510);
    page->show();
    return page;
  }
  // Looks up a child by its numeric id and casts it to W. A missing control, or one of another
  // type, is reported against that id, but null is still returned.
  template <typename W>
  static W *Control(CPlan_Seting &page, int id) {
    auto *w = qobject_cast<W *>(plat::ui::FindControl(&page, id));
    EXPECT_NE(nullptr, w) << id;
    return w;
  }
  // Presses the left button over one cell and releases it over another.
  static void Drag(CSortListCtrl &grid, int row0, int column0, int row1, int column1) {
    // Row is the day (0 is Sunday) and column is hour + 1, because column 0 holds the day names.
    auto centre = [&](int row, int column) {
      return grid.visualRect(grid.model()->index(row, column)).center();
    };
    QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, centre(row0, column0));
    QTest::mouseMove(grid.viewport(), centre(row1, column1));
    QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, centre(row1, column1));
  }
  // Every cell's colour matches its bit of week.
  static void ExpectPainted(CSortListCtrl &grid, const uint32_t (&week)[7]) {
    // Bit h of week[d] is hour h of day d. A set bit expects red and a clear bit expects blue. For
    // example, week[1] = 0x100 means only Monday at hour 8, which is cell column 9, row 1, is red.
    for (int d = 0; d < 7; ++d)
      for (int h = 0; h < 24; ++h)
        EXPECT_EQ((week[d] >> h) & 1u ? QColor(255, 0, 0) : QColor(0, 0, 255), grid.CellBackground(h + 1, d))
            << "day " << d << " hour " << h;
  }
};

// Both grids are checked against channel 0's record week. According to the test name, the default
// configuration leaves both weeks unscheduled. Radio 1271 is expected checked and 1272 unchecked,
// and combo 1039 lists 36 channels named "CH 01" to "CH 36".
TEST_F(SchedulePageTest, AFreshConfigurationShowsBothGridsUnscheduledAndTimedRecording) {
  auto page = Open();
  for (CSortListCtrl *grid : {page->RecordGrid(), page->AlarmGrid()}) {
    ASSERT_EQ(7, grid->topLevelItemCount());
    ASSERT_EQ(25, grid->columnCount());
    EXPECT_EQ("TIME", grid->headerItem()->text(0).toStdString());
    EXPECT_EQ("23", grid->headerItem()->text(24).toStdString());
    EXPECT_EQ(60, grid->columnWidth(0));
    EXPECT_EQ(28, grid->columnWidth(24));
    EXPECT_EQ("Sunday", grid->topLevelItem(0)->text(0).toStdString());
    EXPECT_EQ("Saturday", grid->topLevelItem(6)->text(0).toStdString());
    ExpectPainted(*grid, config_.channels[0].dwRecordWeek);
  }
  EXPECT_TRUE(Control<QRadioButton>(*page, 1271)->isChecked());
  EXPECT_FALSE(Control<QRadioButton>(*page, 1272)->isChecked());
  auto *list = Control<QComboBox>(*page, 1039);
  ASSERT_EQ(36, list->count());
  EXPECT_EQ("CH 01", list->itemText(0).toStdString());
  EXPECT_EQ("CH 36", list->itemText(35).toStdString());
}

TEST_F(SchedulePageTest, ADragOverTheGridSetsTheHoursItCoversAndASecondDragClearsThem) {
  auto page = Open();
  CSortListCtrl &grid = *page->RecordGrid();
  Drag(grid, 1, 9, 1, 18);  // Monday 08 to Monday 17 (column = hour + 1)
  // (1 << 18) - 1 sets bits 0 to 17. Clearing bits 0 to 7 leaves hours 8 to 17, which is 0x3FF00.
  const uint32_t hours8to17 = ((1u << 18) - 1) & ~((1u << 8) - 1);
  EXPECT_EQ(hours8to17, config_.channels[0].dwRecordWeek[1]);
  for (int d : {0, 2, 3, 4, 5, 6}) EXPECT_EQ(0u, config_.channels[0].dwRecordWeek[d]);
  for (uint32_t w : config_.channels[0].dwAlarmWeek) EXPECT_EQ(0u, w);
  ExpectPainted(grid, config_.channels[0].dwRecordWeek);
  // Each drag saves exactly once, and this drag touched only the record week of channel 0.
  EXPECT_EQ(1, saves_);

  // The alarm grid edits the alarm week; a rectangle over several days, dragged upwards.
  Drag(*page->AlarmGrid(), 4, 24, 2, 23);  // Thursday 23 to Tuesday 22
  // The drag spans rows 2 to 4 and columns 23 to 24, which is hours 22 and 23. Each of the three
  // days therefore gets bits 22 and 23, which is 3 << 22, whatever the direction of the drag.
  for (int d : {2, 3, 4}) EXPECT_EQ(3u << 22, config_.channels[0].dwAlarmWeek[d]) << d;

  // Dragging again over hours that are already set clears them, and the third save comes from this
  // third drag.
  Drag(grid, 1, 9, 1, 18);
  EXPECT_EQ(0u, config_.channels[0].dwRecordWeek[1]);
  ExpectPainted(grid, config_.channels[0].dwRecordWeek);
  EXPECT_EQ(3, saves_);
}

// ch5's weeks are 0x00ff00 (Sunday, hours 8 to 15) and 0x800001 (Saturday, hours 0 and 23). Record
// type 1 should check radio 1272. Choosing the channel logs resource text 673 followed by the
// index and the one-based channel name.
TEST_F(SchedulePageTest, ChoosingAChannelShowsItsWeeksAndTypeAndLogsIt) {
  ChannelConfig &ch5 = config_.channels[4];
  ch5.dwRecordWeek[0] = 0x00ff00;
  ch5.dwAlarmWeek[6] = 0x800001;
  ch5.nRecordType = 1;
  auto page = Open();
  Control<QComboBox>(*page, 1039)->setCurrentIndex(4);
  EXPECT_EQ(4, page->Channel());
  ExpectPainted(*page->RecordGrid(), ch5.dwRecordWeek);
  ExpectPainted(*page->AlarmGrid(), ch5.dwAlarmWeek);
  EXPECT_TRUE(Control<QRadioButton>(*page, 1272)->isChecked());
  EXPECT_EQ(std::vector<std::string>{LoadResString(673) + ":[4]-[CH05]"}, logs_);

  // A drag now edits channel index 4, not 0.
  Drag(*page->RecordGrid(), 3, 1, 3, 1);
  // A drag that stays within one cell toggles only that cell: row 3 column 1 is Wednesday hour 0,
  // which is bit 0.
  EXPECT_EQ(1u, ch5.dwRecordWeek[3]);
  EXPECT_EQ(0u, config_.channels[0].dwRecordWeek[3]);
}

// Copying from channel 0 spreads both weeks, bMotionAlarm, bAlarmRecord and nRecordType, but not
// brightness. Because the motion alarm is on, each of the 35 other channels gets a "select i", in
// order from 1 to 35, and the whole copy saves once.
TEST_F(SchedulePageTest, CopyToAllCopiesTheScheduleToEveryOtherChannelAndStartsTheirMotionWorkers) {
  ChannelConfig &source = config_.channels[0];
  source.dwRecordWeek[2] = 0xabcdef;
  source.dwAlarmWeek[5] = 0x123456;
  source.bMotionAlarm = 1;
  source.bAlarmRecord = 1;
  source.nRecordType = 1;
  source.nBrightness = 99;
  const ChannelConfig before = source;
  config_.channels[35].nBrightness = 12;
  auto page = Open();
  QTest::mouseClick(Control<QPushButton>(*page, 1001), Qt::LeftButton);
  EXPECT_EQ(before, config_.channels[0]);
  for (int i = 1; i < kChannelCount; ++i) {
    const ChannelConfig &c = config_.channels[static_cast<size_t>(i)];
    EXPECT_EQ(0xabcdefu, c.dwRecordWeek[2]) << i;
    EXPECT_EQ(0x123456u, c.dwAlarmWeek[5]) << i;
    EXPECT_EQ(1, c.bMotionAlarm);
    EXPECT_EQ(1, c.bAlarmRecord);
    EXPECT_EQ(1, c.nRecordType);
  }
  EXPECT_EQ(12, config_.channels[35].nBrightness);  // only the schedule settings go along
  ASSERT_EQ(35u, alarms_.calls.size());
  EXPECT_EQ("select 1", alarms_.calls.front());
  EXPECT_EQ("select 35", alarms_.calls.back());
  EXPECT_EQ(1, saves_);

  // From a channel without motion alarm the others' workers stop.
  alarms_.calls.clear();
  // bMotionAlarm is cleared after channel 2 is selected. The copy therefore reads the
  // configuration at click time, not at selection time.
  Control<QComboBox>(*page, 1039)->setCurrentIndex(2);
  config_.channels[2].bMotionAlarm = 0;
  QTest::mouseClick(Control<QPushButton>(*page, 1001), Qt::LeftButton);
  EXPECT_EQ(0, config_.channels[0].bMotionAlarm);
  // With the motion alarm off, each of the 35 other channels gets an "unbind" followed by its own
  // "stop i", which makes 70 calls.
  ASSERT_EQ(70u, alarms_.calls.size());
  EXPECT_EQ((std::vector<std::string>{"unbind", "stop 0", "unbind", "stop 1"}),
            std::vector<std::string>(alarms_.calls.begin(), alarms_.calls.begin() + 4));
}

// Radio 1272 sets record type 1, turns on the motion alarm and alarm recording, and selects
// channel 0. Radio 1271 turns them off again, followed by an unbind and then a stop. Each click
// saves once.
TEST_F(SchedulePageTest, TheRecordTypeSwitchesMotionAlarmAndAlarmRecording) {
  config_.channels[0].bMotionAlarm = 0;
  auto page = Open();
  QTest::mouseClick(Control<QRadioButton>(*page, 1272), Qt::LeftButton);
  EXPECT_EQ(1, config_.channels[0].nRecordType);
  EXPECT_EQ(1, config_.channels[0].bMotionAlarm);
  EXPECT_EQ(1, config_.channels[0].bAlarmRecord);
  EXPECT_EQ(std::vector<std::string>{"select 0"}, alarms_.calls);
  QTest::mouseClick(Control<QRadioButton>(*page, 1271), Qt::LeftButton);
  EXPECT_EQ(0, config_.channels[0].nRecordType);
  EXPECT_EQ(0, config_.channels[0].bMotionAlarm);
  EXPECT_EQ(0, config_.channels[0].bAlarmRecord);
  EXPECT_EQ((std::vector<std::string>{"select 0", "unbind", "stop 0"}), alarms_.calls);
  EXPECT_EQ(2, saves_);
}

}  // namespace
}  // namespace station::settings::test
