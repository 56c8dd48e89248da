/*
 * Tests of the log viewer CLOG_FORM against a log table seeded with four lines. They cover which
 * lines and which clear-button state each logged-in user gets, and how the time column is
 * formatted. They check that clearing asks first and leaves a single line. They also check that,
 * in English and Chinese, every cell and header is either whole or carried by its tooltip.
 */
#include "station/users/log_viewer.h"

#include <QApplication>
#include <QDateTime>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "station/core/log_table.h"
#include "users_fixture.h"

namespace station::users::test {
namespace {

class LogViewerTest : public UsersTest {
 protected:
  void SetUp() override {
    UsersTest::SetUp();
    // The four lines are one by admin, two by bob (one with an unparsable time), and one by bobby
    // whose text contains bob. The doubled quote is SQL escaping for a single apostrophe.
    ASSERT_TRUE(db_.ExecDml("insert into LOG_TB(ID,UPDATE_TIME,ADMIN_NAME,LOG_DATA) values "
                            "(0,'2026-03-01 08:15:30','admin','DVR System Run'),"
                            "(1,'2026-03-01 09:00:00','bob','Edit users'),"
                            "(2,'yesterday','bob','line with a broken time'),"
                            "(3,'2026-03-02 10:00:00','bobby','not bob''s')"));
  }
  std::vector<std::string> Column(const CLOG_FORM &viewer, int column) {
    std::vector<std::string> texts;
    for (int r = 0; r < viewer.List()->rowCount(); ++r) texts.push_back(viewer.List()->item(r, column)->text().toStdString());
    return texts;
  }
};

TEST_F(LogViewerTest, AdminReadsEveryLineOthersOnlyTheirOwn) {
  struct Case {
    const char *user;
    std::vector<std::string> events;
    bool canClear;
  };
  // "Bob" sees nothing and bob does not see bobby's line, so a user's lines are matched by exact,
  // case-sensitive name.
  const std::vector<Case> cases = {
      {"admin", {"DVR System Run", "Edit users", "line with a broken time", "not bob's"}, true},
      {"bob", {"Edit users", "line with a broken time"}, false},
      {"Bob", {}, false},
  };
  for (const Case &c : cases) {
    LogIn(c.user);
    // A new viewer is built for each case, because it reads the logged-in user when it is
    // constructed.
    CLOG_FORM viewer(nullptr, db_, config_);
    viewer.show();
    EXPECT_EQ(Column(viewer, 2), c.events) << c.user;
    EXPECT_EQ(viewer.ClearButton()->isEnabled(), c.canClear) << c.user;
  }
  LogIn("bob");
  CLOG_FORM viewer(nullptr, db_, config_);
  viewer.show();
  const QDateTime nine(QDate(2026, 3, 1), QTime(9, 0, 0));
  // A parsable time appears in the default locale's short format; the unparsable one appears as
  // "Invalid DateTime".
  EXPECT_EQ(Column(viewer, 0), (std::vector<std::string>{QLocale().toString(nine, QLocale::ShortFormat).toStdString(),
                                                         "Invalid DateTime"}));
  EXPECT_EQ(Column(viewer, 1), (std::vector<std::string>{"bob", "bob"}));
  EXPECT_EQ(viewer.windowTitle(), "LOG");
}

TEST_F(LogViewerTest, ClearingAsksFirstAndLeavesOneLineSayingWhoClearedIt) {
  LogIn("admin");
  CLOG_FORM viewer(nullptr, db_, config_);
  viewer.show();
  // answer_ is the fixture's reply to the next message box. IDNO must leave both the table and the
  // list untouched.
  answer_ = plat::ui::IDNO;
  QTest::mouseClick(viewer.ClearButton(), Qt::LeftButton);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{LoadResString(3104)});
  EXPECT_EQ(viewer.List()->rowCount(), 4);
  EXPECT_EQ(Shell("SELECT count(*) FROM LOG_TB;"), "4\n");

  answer_ = plat::ui::IDYES;
  QTest::mouseClick(viewer.ClearButton(), Qt::LeftButton);
  // After IDYES, the table holds only the line recording admin's clear.
  EXPECT_EQ(Shell("SELECT ADMIN_NAME, LOG_DATA FROM LOG_TB;"), "admin|Clear log\n");
  EXPECT_EQ(Column(viewer, 2), std::vector<std::string>{"Clear log"});

  // The line is new each time the viewer opens.
  AppendLogEntry(db_, "admin", "later");
  // Showing the viewer again reloads it from the table, so the newly appended line appears.
  viewer.hide();
  viewer.show();
  EXPECT_EQ(Column(viewer, 2), (std::vector<std::string>{"Clear log", "later"}));
}

// In either language, in the locale's own date format and the font a desktop of that language
// gives (a Chinese one the taller lines of its CJK font), every cell is shown whole (broken at word
// boundaries within its cell) or carries its whole text as the tooltip, and every column title is
// whole or its column's tooltip. (The Chinese date once showed as "2026/12/14 ···".)
TEST_F(LogViewerTest, EveryTextIsWholeOrItsTooltipInBothLanguages) {
  // A fifth line adds a longer text and a wider time, to test the column widths.
  ASSERT_TRUE(db_.ExecDml("insert into LOG_TB(ID,UPDATE_TIME,ADMIN_NAME,LOG_DATA) values "
                          "(4,'2026-12-14 21:31:07','operator','Record all channels, start')"));
  LogIn("admin");
  const QFont font = QApplication::font();
  const struct {
    uint32_t language;
    QLocale locale;
    QFont font;
  } cases[] = {{kLangEnglish, QLocale(QLocale::English, QLocale::UnitedStates), font},
               {kLangSimplifiedChinese, QLocale(QLocale::Chinese, QLocale::China),
                QFont(QStringLiteral("WenQuanYi Micro Hei"), font.pointSize())}};
  // The locale and the application font are process-wide, so they are saved here and restored
  // after the loop.
  const QLocale before;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.locale.name().toStdString());
    SetUiLanguage(c.language);
    QLocale::setDefault(c.locale);
    QApplication::setFont(c.font);
    CLOG_FORM viewer(nullptr, db_, config_);
    viewer.show();
    const QTableWidget *list = viewer.List();
    ASSERT_EQ(list->rowCount(), 5);
    std::vector<std::string> cut;
    const QFontMetrics metrics(list->font());
    for (int column = 0; column < list->columnCount(); ++column) {
      const int width = list->columnWidth(column);
      const QTableWidgetItem *title = list->horizontalHeaderItem(column);
      // A header wider than its column minus 8 pixels of padding counts as cut unless its tooltip
      // is the same text.
      if (QFontMetrics(list->horizontalHeader()->font()).horizontalAdvance(title->text()) > width - 8 &&
          title->toolTip() != title->text())
        cut.push_back("title: " + title->text().toStdString());
      for (int row = 0; row < list->rowCount(); ++row) {
        const QTableWidgetItem *item = list->item(row, column);
        // The room is the cell's width minus padding and its actual height. A cell is cut when its
        // word-wrapped text overflows that room in either direction and the cell has no tooltip
        // with its text.
        const QRect room(0, 0, width - 8, list->visualRect(list->indexFromItem(item)).height());
        const QRect needed = metrics.boundingRect(room, Qt::TextWordWrap, item->text());
        if (item->toolTip() != item->text() && (needed.width() > room.width() || needed.height() > room.height()))
          cut.push_back("cell: " + item->text().toStdString());
      }
    }
    EXPECT_EQ(cut, std::vector<std::string>{});
    // The day of the added line, in the locale's short format.
    EXPECT_EQ(list->item(4, 0)->text(), c.locale.toString(QDateTime(QDate(2026, 12, 14), QTime(21, 31, 7)), QLocale::ShortFormat));
  }
  QLocale::setDefault(before);
  QApplication::setFont(font);
  SetUiLanguage(kLangEnglish);
}

}  // namespace
}  // namespace station::users::test
