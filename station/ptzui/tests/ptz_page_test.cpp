// The PTZ settings page: its lists and switches store and save, the apply buttons, the keys that
// try the settings on the camera line (a socat pseudo-terminal), the cruise list's dwell cells.
#include "station/ptzui/ptz_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTreeWidgetItem>

#include "page_fixture.h"
#include "platform/controls/list_controls.h"
#include "platform/ui/static_text.h"
#include "ptz_test_frames.h"

namespace station::ptzui::test {
namespace {

class PtzPageTest : public PageTest {
 protected:
  PtzPageTest() {
    channels_.count.store(4);
    for (int c = 0; c < 4; ++c) {
      ptztest::SetPtz(config_.channels[static_cast<size_t>(c)], PTZ_PELCO_D, kAddress, kSpeed, /*comIndex=*/1);
      config_.channels[static_cast<size_t>(c)].nCameraType = 2;
    }
    page_.Activate(0);
    page_.show();
  }
  template <typename W = QWidget>
  W *Get(int id) {
    return Control<W>(&page_, id);
  }
  void Click(int id) { QTest::mouseClick(Get(id), Qt::LeftButton); }

  ptztest::CameraLine line_{2};
  CPtzControl ptz_{config_};
  CYuntai_Seting page_{ctx_, ptz_};
};

TEST_F(PtzPageTest, KeysTryTheSettingsAndAnyReleaseInThePageStops) {
  ASSERT_TRUE(line_.pty.Ok());
  const struct {
    int key;
    int flipUpDown, flipLeftRight;
    PtzCommand command;
    const char *log;
  } cases[] = {
      {1038, 0, 0, PtzCommand::TiltDown, "Set PTZ:UP"},    {1038, 1, 0, PtzCommand::TiltUp, "Set PTZ:UP"},
      {1236, 0, 0, PtzCommand::TiltUp, "Set PTZ:DOWN"},    {1235, 0, 1, PtzCommand::PanRight, "Set PTZ:LEFT"},
      {1234, 0, 0, PtzCommand::PanRight, "Set PTZ:RIGHT"}, {1043, 1, 1, PtzCommand::LeftDown, "Set PTZ:L UP"},
      {1242, 0, 0, PtzCommand::RightDown, "Set PTZ:R UP"}, {1241, 0, 0, PtzCommand::LeftUp, "Set PTZ:L DOWN"},
      {1244, 0, 0, PtzCommand::RightUp, "Set PTZ:R DOWN"},
  };
  for (const auto &c : cases) {
    config_.channels[0].bFlipUpDown = c.flipUpDown;
    config_.channels[0].bFlipLeftRight = c.flipLeftRight;
    QTest::mousePress(Get(c.key), Qt::LeftButton);
    EXPECT_EQ(line_.Read(7), Frame(c.command)) << c.key;
    EXPECT_EQ(logs_.back(), c.log);
    QTest::mouseRelease(Get(c.key), Qt::LeftButton);
    EXPECT_EQ(line_.Read(7), Frame(PtzCommand::Stop)) << c.key;
  }
  // A release over any control sends a stop, moving or not.
  ClickBox(Get(1045));
  EXPECT_EQ(line_.Read(7), Frame(PtzCommand::Stop));
  ClickBox(Get(1045));
  EXPECT_EQ(line_.Read(7), Frame(PtzCommand::Stop));
}

TEST_F(PtzPageTest, FixedCameraGreysThePtzControlsOnly) {
  Choose(Get<QComboBox>(1053), 4);  // COM5 shown for channel 0
  Choose(Get<QComboBox>(1050), 0);  // "Fix Camera"
  EXPECT_EQ(config_.channels[0].nCameraType, 0);
  EXPECT_EQ(logs_.back(), "Select the camera type :[Fix Camera]");
  for (int id : {1051, 1053, 1054, 1055, 1056, 1057, 1238, 1039, 1040, 1038, 1235, 1234, 1236, 1237, 1044, 1242, 1043,
                 1241, 1244})
    EXPECT_FALSE(Get(id)->isEnabled()) << id;
  for (int id : {1050, 1035, 1233, 1045, 1239, 1240}) EXPECT_TRUE(Get(id)->isEnabled()) << id;
  // The greyed keys move nothing, though PTZ control is still on.
  ASSERT_TRUE(line_.pty.Ok());
  config_.channels[0].nComIndex = 1;  // back on the test's line
  QTest::mousePress(Get(1038), Qt::LeftButton);
  ptz_.PtzZoomIn(0);  // the marker: the first frame on the line
  EXPECT_EQ(line_.Read(7), Frame(PtzCommand::ZoomIn));
  config_.channels[1].nCameraType = 0;
  Choose(Get<QComboBox>(1049), 1);
  EXPECT_EQ(Get<QComboBox>(1053)->currentText(), "COM5");  // the previous channel's selection stays
}

TEST_F(PtzPageTest, ChoosingAChannelMovesThePicturesAndSaves) {
  Choose(Get<QComboBox>(1049), 2);
  EXPECT_EQ(ctx_.Current(), 2);
  EXPECT_EQ(mainViews_, std::vector<int>{0});
  EXPECT_EQ(logs_.back(), "Choose video channel:[2]-[CH03]");
  EXPECT_EQ(saves_, 1);
  EXPECT_EQ(SavedConfig().channels[2].nComIndex, 1);
}

TEST_F(PtzPageTest, ListsStoreAtOnceButTheProtocolOnlyLogs) {
  Choose(Get<QComboBox>(1054), 3);
  EXPECT_EQ(config_.channels[0].nBaudIndex, 3);
  EXPECT_EQ(logs_.back(), "Choose baud rate :[9600]");
  EXPECT_EQ(SavedConfig().channels[0].nBaudIndex, 3);
  Choose(Get<QComboBox>(1051), 2);
  EXPECT_EQ(config_.channels[0].nPtzProtocol, PTZ_PELCO_D);
  EXPECT_EQ(logs_.back(), "Choose control protocol :[Pelco-D1]");
  Choose(Get<QComboBox>(1056), 2);
  EXPECT_EQ(config_.channels[0].nParityIndex, 2);
  ClickBox(Get(1040));
  EXPECT_EQ(SavedConfig().channels[0].bFlipUpDown, 1);
}

TEST_F(PtzPageTest, ApplyToAllSpreadsTheStoredRecordAndApplyClosesThePort) {
  ASSERT_TRUE(line_.pty.Ok());
  ptz_.PtzStop(0);  // opens the port
  EXPECT_EQ(line_.Read(7), Frame(PtzCommand::Stop));
  Get<QLineEdit>(1238)->setText("77");
  Click(1240);
  EXPECT_EQ(config_.channels[3].nPtzAddress, kAddress);
  EXPECT_FALSE(ptz_.PortOpen());
  EXPECT_EQ(logs_.back(), "Applied to all other channel");

  Get<QSlider>(1035)->setValue(60);
  config_.channels[3].nPtzSpeed = 10;
  Click(1239);
  Click(1240);
  EXPECT_EQ(config_.channels[0].nPtzAddress, 77);
  EXPECT_EQ(config_.channels[0].nPtzSpeed, 60);
  EXPECT_EQ(SavedConfig().channels[3].nPtzAddress, 77);
  EXPECT_EQ(config_.channels[3].nPtzSpeed, 10);  // not spread
  Get<QLineEdit>(1238)->setText("x9");
  Click(1239);
  EXPECT_EQ(config_.channels[0].nPtzAddress, 0);
  EXPECT_EQ(logs_.back(), "Applied to the current channel:[0]-[CH01]");
}

TEST_F(PtzPageTest, CruiseListDwellCellsAndChecks) {
  auto *list = page_.CruiseList();
  ASSERT_EQ(list->topLevelItemCount(), 256);
  EXPECT_EQ(list->topLevelItem(0)->text(0), "01");
  EXPECT_EQ(list->topLevelItem(255)->text(0), "256");
  const struct {
    const char *typed, *kept;
    int stored;
  } cases[] = {{"abc", "", 0}, {"5s", "5s", 5}, {"x5", "x5", 0}, {".", ".", 0}, {"12", "12", 12}};
  for (int row = 0; row < 5; ++row) {
    list->SetCellText(row, 1, QString::fromUtf8(cases[row].typed));
    list->FinishEdit(row, 1, QString::fromUtf8(cases[row].typed));
    EXPECT_EQ(list->CellText(row, 1), QString::fromUtf8(cases[row].kept)) << cases[row].typed;
  }
  list->topLevelItem(4)->setCheckState(0, Qt::Checked);
  Click(1239);
  for (int row = 0; row < 5; ++row) EXPECT_EQ(config_.channels[0].anCruiseB[row], cases[row].stored) << row;
  EXPECT_EQ(config_.channels[0].anCruiseA[4], 1);
  EXPECT_EQ(config_.channels[0].anCruiseA[3], 0);
}

// In both languages every column of the cruise list lies inside the list's visible width, and each
// title is shown whole or is its column's tooltip (the stay column's once lay past the list's edge,
// its centred title out of sight: "St" in English, nothing in Chinese).
TEST_F(PtzPageTest, CruiseListTitlesAreWholeOrTheirColumnsTooltip) {
  const struct {
    uint32_t language;
    const char *stay;
  } cases[] = {{kLangEnglish, "Stay in seconds"}, {kLangSimplifiedChinese, "停留秒数"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.language);
    SetUiLanguage(c.language);
    CYuntai_Seting page(ctx_, ptz_);
    page.show();
    QApplication::processEvents();
    auto *list = page.CruiseList();
    QHeaderView *header = list->header();
    EXPECT_EQ(list->headerItem()->text(1), QString::fromUtf8(c.stay));
    int whole = 0;
    for (int column = 0; column < 2; ++column) {
      const QString title = list->headerItem()->text(column);
      SCOPED_TRACE(title.toStdString());
      EXPECT_FALSE(title.isEmpty());
      EXPECT_LE(header->sectionViewportPosition(column) + header->sectionSize(column), list->viewport()->width());
      const bool fits = plat::ui::HeaderTitleFits(header, column);
      whole += fits;
      EXPECT_EQ(fits ? QString() : title, list->headerItem()->toolTip(column));
    }
    EXPECT_TRUE(plat::ui::HeaderTitleFits(header, 1));  // the stay column's title is the short one
    // A column dragged narrower keeps the rule.
    header->resizeSection(0, 20);
    EXPECT_EQ(list->headerItem()->text(0), list->headerItem()->toolTip(0));
    if (c.language == kLangSimplifiedChinese) {
      EXPECT_EQ(2, whole);  // both titles fit in Chinese
    }
  }
  SetUiLanguage(kLangEnglish);
}

TEST_F(PtzPageTest, SwitchesCloseThePortAndStartAndStopTheCruise) {
  ASSERT_TRUE(line_.pty.Ok());
  ptz_.PtzStop(0);
  EXPECT_EQ(line_.Read(7), Frame(PtzCommand::Stop));
  ClickBox(Get(1044));  // PTZ control off
  EXPECT_FALSE(ptz_.PortOpen());
  EXPECT_EQ(config_.channels[0].bPtzControl, 0);
  EXPECT_EQ(logs_.back(), LoadResString(693));
  ClickBox(Get(1044));
  EXPECT_EQ(SavedConfig().channels[0].bPtzControl, 1);

  ClickBox(Get(1045));  // auto cruise on
  EXPECT_EQ(config_.channels[0].bAutoCruise, 1);
  EXPECT_TRUE(ptz_.CruiseRunning());
  ClickBox(Get(1045));
  EXPECT_EQ(SavedConfig().channels[0].bAutoCruise, 0);
}

}  // namespace
}  // namespace station::ptzui::test
