// The lists: in-place editing of CComboListCtrl and the schedule grid of CSortListCtrl.
#include <QClipboard>
#include <QTest>

#include "controls_fixture.h"
#include "platform/controls/list_controls.h"

namespace controls_test {
namespace {

using namespace vexo::controls;

// The fixture builds a three-row, three-column list with id 1300: column 0 is read-only, column 2
// edits through a drop-down, and column 1 through a text editor.
class ComboListTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    list_ = new CComboListCtrl(&parent_, 1300);
    list_->setGeometry(0, 0, 380, 200);
    list_->setColumnCount(3);
    list_->setHeaderLabels({"No.", "Name", "Speed"});
    for (int c = 0; c < 3; ++c) list_->setColumnWidth(c, 100);
    for (int r = 0; r < 3; ++r)
      new QTreeWidgetItem(list_, {QString::number(r + 1), "preset " + QString::number(r + 1), "Fast"});
    list_->m_readOnlyColumns = {0};
    list_->m_comboColumns = {2};
    parent_.show();
    // The window is activated so that the in-place editors can take the keyboard focus for the key
    // clicks the tests send.
    parent_.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent_));
    // The parent answers the drop-down request with three items.
    answerItems_ = {"Slow", "Medium", "Fast"};
    // Start with the last row focused, so the first click on another row only selects it.
    list_->setCurrentItem(list_->topLevelItem(2));
    // This discards the messages sent during setup, so each test counts only its own.
    Drain();
  }
  QPoint Cell(int row, int column) {
    const QRect r = list_->visualItemRect(list_->topLevelItem(row));
    // The point lies 20 pixels into the column's section, at the row's vertical centre, which puts
    // it inside the cell for any column width of 100.
    return QPoint(list_->header()->sectionViewportPosition(column) + 20, r.center().y());
  }
  void Click(int row, int column, Qt::KeyboardModifiers mods = {}) {
    QTest::mouseClick(list_->viewport(), Qt::LeftButton, mods, Cell(row, column));
    // Events are processed so that work queued by the click, such as opening an editor, is done
    // before the test checks.
    QApplication::processEvents();
  }
  // This drains as it filters, so a second call sees only the messages that arrived after the
  // first.
  std::vector<Message> Messages(uint32_t number) {
    std::vector<Message> out;
    for (const auto &m : Drain())
      if (m.msg == number) out.push_back(m);
    return out;
  }
  CComboListCtrl *list_ = nullptr;
  QStringList answerItems_;
};

TEST_F(ComboListTest, FirstClickSelectsSecondOpensTheEditorOnce) {
  // Row 2 is focused at the start, so this click on row 1 only moves the focus, and the next click
  // on the same cell opens the editor.
  Click(1, 1);
  EXPECT_EQ(list_->topLevelItem(1), list_->currentItem());
  EXPECT_EQ(nullptr, list_->ActiveEditor()) << "a row that was not focused is only selected";
  Click(1, 1);
  auto *edit = dynamic_cast<CInPlaceEdit *>(list_->ActiveEditor());
  ASSERT_NE(nullptr, edit);
  EXPECT_EQ("preset 2", edit->text());
  // The whole text is selected, so the typed "North gate" replaces "preset 2" instead of being
  // added to it.
  EXPECT_EQ(edit->text(), edit->selectedText());
  // The editor covers the clicked cell.
  EXPECT_EQ(list_->header()->sectionViewportPosition(1), edit->geometry().left());
  QTest::keyClicks(edit, "North gate");
  QTest::keyClick(edit, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ("North gate", list_->CellText(1, 1));
  // The end of an edit reaches the parent as WM_COMBOLIST_GET_VALID_CHARS, with the list's id 1300
  // in wParam.
  const auto done = Messages(WM_COMBOLIST_GET_VALID_CHARS);
  ASSERT_EQ(1u, done.size()) << "one end-of-edit message for one click";
  EXPECT_EQ(1300u, done[0].wParam);
}

TEST_F(ComboListTest, EscapeRestoresTheTextThroughTheSameEndOfEdit) {
  // The parent sees the restored text in the cell when it is told.
  QString seen;
  // The hook runs as the message arrives, so the text it reads shows that the cell was restored
  // before the parent was told.
  hook_ = [&](const Message &m) {
    if (m.msg == WM_COMBOLIST_GET_VALID_CHARS) seen = reinterpret_cast<ListEditInfo *>(m.lParam)->list->CellText(0, 1);
  };
  Click(0, 1);
  Click(0, 1);
  auto *edit = dynamic_cast<CInPlaceEdit *>(list_->ActiveEditor());
  ASSERT_NE(nullptr, edit);
  QTest::keyClicks(edit, "typed");
  QTest::keyClick(edit, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_EQ("preset 1", list_->CellText(0, 1));
  EXPECT_EQ("preset 1", seen);
  EXPECT_EQ(1u, Messages(WM_COMBOLIST_GET_VALID_CHARS).size());
}

TEST_F(ComboListTest, ModifiedClicksAndReadOnlyColumnsOpenNoEditor) {
  // Row 2 is already focused, so an unmodified click would open an editor. With Shift or Ctrl
  // held, it must not.
  for (auto mods : {Qt::KeyboardModifiers(Qt::ShiftModifier), Qt::KeyboardModifiers(Qt::ControlModifier)}) {
    Click(2, 1, mods);
    EXPECT_EQ(nullptr, list_->ActiveEditor());
  }
  Click(2, 0);
  Click(2, 0);
  EXPECT_EQ(nullptr, list_->ActiveEditor()) << "column 0 is read-only";
  // A press below the last row hits no cell and is ignored entirely: the selection stays.
  QTest::mouseClick(list_->viewport(), Qt::LeftButton, {}, QPoint(50, 180));
  EXPECT_EQ(list_->topLevelItem(2), list_->currentItem());
}

TEST_F(ComboListTest, ComboColumnAsksTheParentForItemsAndSelectsTheCellsText) {
  int asked = 0;
  // The parent fills the QStringList that lParam points to. wParam is the clicked column, 2.
  hook_ = [&](const Message &m) {
    if (m.msg == WM_COMBOLIST_GET_ITEMS) {
      ++asked;
      EXPECT_EQ(2u, m.wParam);
      *reinterpret_cast<QStringList *>(m.lParam) = answerItems_;
    }
  };
  Click(0, 2);
  Click(0, 2);
  EXPECT_EQ(1, asked);
  auto *combo = dynamic_cast<CInPlaceCombo *>(list_->ActiveEditor());
  ASSERT_NE(nullptr, combo);
  EXPECT_EQ(3, combo->count());
  EXPECT_EQ("Fast", combo->currentText());
  // InPlaceComboRows(3) gives 13 rows. One row is the cell, which leaves 12 for the list, enough
  // to show all three items.
  EXPECT_EQ(12, combo->maxVisibleItems()) << "13 rows with the cell: all three items show";
  combo->setCurrentIndex(0);
  QTest::keyClick(combo, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ("Slow", list_->CellText(0, 2));
}

TEST(InPlaceComboRows, GrowWithTheItemsUpToEleven) {
  // For up to 9 items the count is 10 plus the items (0 gives 10, 3 gives 13, 9 gives 19). From 10
  // items on, it is a flat 11.
  EXPECT_EQ(10, InPlaceComboRows(0));
  EXPECT_EQ(13, InPlaceComboRows(3));
  EXPECT_EQ(19, InPlaceComboRows(9));
  EXPECT_EQ(11, InPlaceComboRows(10));
  EXPECT_EQ(11, InPlaceComboRows(25));
}

TEST_F(ComboListTest, ValidCharactersRestrictTypingAndPasting) {
  list_->m_strValidEditChars = "0123456789.";
  Click(0, 1);
  Click(0, 1);
  auto *edit = dynamic_cast<CInPlaceEdit *>(list_->ActiveEditor());
  ASSERT_NE(nullptr, edit);
  edit->clear();
  // 'a' and ']' are not in m_strValidEditChars and are dropped, which leaves "12.5".
  QTest::keyClicks(edit, "1a2.5]");
  EXPECT_EQ("12.5", edit->text());
  QGuiApplication::clipboard()->setText("3x");
  QTest::keySequence(edit, QKeySequence::Paste);
  EXPECT_EQ("12.5", edit->text()) << "a clipboard text with a refused character is not pasted";
  QGuiApplication::clipboard()->setText("77");
  // A paste is taken whole or not at all: "3x" was refused because of its 'x', while "77" is added
  // to the end.
  QTest::keySequence(edit, QKeySequence::Paste);
  EXPECT_EQ("12.577", edit->text());
}

TEST(ParseHeadings, PairsOfTitleAndWidth) {
  struct Case {
    QString text;
    std::vector<std::pair<QString, int>> want;
  } cases[] = {
      {"Day,60;Hour,20", {{"Day", 60}, {"Hour", 20}}},
      {"no comma at all", {}},
      {"A, 42px;B,-3;C,", {{"A", 42}, {"B", -3}, {"C", 0}}},
      {"A,10;tail without comma", {{"A", 10}}},
  };
  // Pairs are split by ';' and title from width by ','. " 42px" reads as 42, an empty width as 0,
  // and a part with no comma is dropped, so a text without any comma gives no headings.
  for (const Case &c : cases) EXPECT_EQ(c.want, ParseHeadings(c.text)) << c.text.toStdString();
}

// The grid has a day-name column and 24 hour columns over seven day rows. Each uint32_t holds one
// day's hours as bits, bit h for hour h, with one week per kind.
class ScheduleTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    grid_ = new CSortListCtrl(&parent_, 1400);
    grid_->setGeometry(0, 0, 800, 260);
    QString headings = "Day,60";
    for (int h = 0; h < 24; ++h) headings += QString(";%1,28").arg(h);
    EXPECT_EQ(1, grid_->SetHeadings(headings));
    for (const char *day : {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"}) grid_->AddItem({day});
    // Week kind 0 edits record_, kind 1 edits alarm_, and any other kind gets null.
    grid_->m_week = [this](int kind) -> uint32_t * { return kind == 0 ? record_ : kind == 1 ? alarm_ : nullptr; };
    grid_->m_save = [this] { ++saves_; };
    parent_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent_));
  }
  QPoint Cell(int row, int column) {
    const QRect r = grid_->visualItemRect(grid_->topLevelItem(row));
    // The point is 5 pixels into the section, since the hour columns are only 28 pixels wide.
    return QPoint(grid_->header()->sectionViewportPosition(column) + 5, r.center().y());
  }
  void Drag(int row0, int col0, int row1, int col1) {
    QTest::mousePress(grid_->viewport(), Qt::LeftButton, {}, Cell(row0, col0));
    QTest::mouseMove(grid_->viewport(), Cell(row1, col1));
    QTest::mouseRelease(grid_->viewport(), Qt::LeftButton, {}, Cell(row1, col1));
  }
  CSortListCtrl *grid_ = nullptr;
  uint32_t record_[7] = {};
  uint32_t alarm_[7] = {};
  int saves_ = 0;
};

TEST_F(ScheduleTest, HeadingsMakeADayColumnAndTwentyFourHours) {
  // "Day,60" plus 24 hour headings gives 25 columns.
  EXPECT_EQ(25, grid_->m_nColumns);
  EXPECT_EQ(60, grid_->columnWidth(0));
  EXPECT_EQ(28, grid_->columnWidth(24));
  // Column c shows hour c-1, so the last column, 24, is headed "23".
  EXPECT_EQ("23", grid_->headerItem()->text(24));
}

TEST_F(ScheduleTest, AClickFlipsOneHourAndRecoloursIt) {
  record_[2] = 1u << 4;
  // Column 5 is hour 4, which is bit 1<<4 of Tuesday's record_[2].
  QTest::mouseClick(grid_->viewport(), Qt::LeftButton, {}, Cell(2, 5));  // Tuesday, hour 4: set -> cleared
  EXPECT_EQ(0u, record_[2]);
  // A cleared hour shows red text on blue. A set hour shows a red background.
  EXPECT_EQ(QColor(0, 0, 255), grid_->CellBackground(5, 2));
  EXPECT_EQ(QColor(255, 0, 0), grid_->CellTextColour(5, 2));
  QTest::mouseClick(grid_->viewport(), Qt::LeftButton, {}, Cell(2, 5));
  EXPECT_EQ(1u << 4, record_[2]);
  EXPECT_EQ(QColor(255, 0, 0), grid_->CellBackground(5, 2));
  // grab() includes the header, so the viewport point is moved down by the header's height.
  EXPECT_EQ(QColor(255, 0, 0), grid_->grab().toImage().pixelColor(Cell(2, 5) + QPoint(0, grid_->header()->height())));
  // Each flip calls m_save once: two clicks make two saves.
  EXPECT_EQ(2, saves_);
  // A click on a day name flips and saves nothing.
  QTest::mouseClick(grid_->viewport(), Qt::LeftButton, {}, Cell(2, 0));
  EXPECT_EQ(2, saves_);
}

TEST_F(ScheduleTest, DraggingFlipsTheRectangleAndSavesOnce) {
  grid_->m_nWeekKind = 1;
  // Columns 6 to 9 are hours 5 to 8, so bits 5 to 8 (0x1E0) are set for Monday to Wednesday.
  Drag(1, 6, 3, 9);  // Monday hour 5 to Wednesday hour 8
  for (int d = 1; d <= 3; ++d) EXPECT_EQ(0x1E0u, alarm_[d]) << d;
  EXPECT_EQ(0u, alarm_[0] | alarm_[4] | record_[1]);
  EXPECT_EQ(1, saves_);

  // From the day-name column to hour 3 (upwards): hours 0 to 3 of the rows between.
  grid_->m_nWeekKind = 0;
  // A drag that starts in the day-name column counts from hour 0. Rows 5 and 4 get hours 0 to 3,
  // which is 0xF.
  Drag(5, 0, 4, 4);
  EXPECT_EQ(0xFu, record_[4]);
  EXPECT_EQ(0xFu, record_[5]);
  EXPECT_EQ(2, saves_);

  // Another week kind flips nothing but still saves.
  grid_->m_nWeekKind = 2;
  // For kind 2, m_week returns null, so no bits change, yet m_save is still called once.
  Drag(0, 1, 1, 2);
  EXPECT_EQ(0u, record_[0]);
  EXPECT_EQ(3, saves_);
}

}  // namespace
}  // namespace controls_test
