// Static texts break lines at word boundaries; a text the label cannot show whole keeps its full
// text as the tooltip.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QTreeWidget>

#include "platform/ui/static_text.h"
#include "platform/ui/test_app.h"

namespace {

using plat::ui::test::App;

TEST(StaticText, WrapsAtWordsAndKeepsWhatDoesNotFitAsTheTooltip) {
  App();
  struct Case {
    const char *name;
    int width, height;
    QString text;
    bool wrapped, tooltip;
  } cases[] = {
      {"fits on one line", 300, 20, "Disk", false, false},
      {"two words on two lines", 70, 60, "Normal Quality", true, false},
      {"too many lines for the height", 70, 14, "Normal Quality Normal Quality", false, true},
      {"one word wider than the label", 70, 60, "Disk:/srv/recordings/station-one/", false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QLabel label;
    label.resize(c.width, c.height);
    plat::ui::SetStaticText(&label, c.text);
    EXPECT_EQ(c.text, label.text());
    EXPECT_EQ(c.wrapped, label.wordWrap());
    EXPECT_EQ(c.tooltip ? c.text : QString(), label.toolTip());
  }
}

// A column title the header cannot show whole is the column's tooltip, in trees and tables, and
// stays so as the columns are resized.
TEST(StaticText, ColumnTitlesTooWideForTheirColumnAreTheirTooltip) {
  App();
  QTreeWidget tree;
  QTableWidget table(0, 2);
  tree.setColumnCount(2);
  tree.header()->setStretchLastSection(false);
  tree.setHeaderLabels({"No", "Stay in seconds"});
  table.setHorizontalHeaderLabels({"No", "Stay in seconds"});
  const struct {
    QAbstractItemView *list;
    QHeaderView *header;
  } lists[] = {{&tree, tree.header()}, {&table, table.horizontalHeader()}};
  for (const auto &l : lists) {
    SCOPED_TRACE(l.list->metaObject()->className());
    QAbstractItemModel &model = *l.list->model();
    const auto tip = [&](int column) { return model.headerData(column, Qt::Horizontal, Qt::ToolTipRole).toString(); };
    l.header->setMinimumSectionSize(1);
    l.header->resizeSection(0, 60);
    l.header->resizeSection(1, 30);
    plat::ui::TipCutHeaders(l.list);
    EXPECT_TRUE(plat::ui::HeaderTitleFits(l.header, 0));
    EXPECT_FALSE(plat::ui::HeaderTitleFits(l.header, 1));
    EXPECT_EQ(QString(), tip(0));
    EXPECT_EQ("Stay in seconds", tip(1));
    l.header->resizeSection(1, 300);
    l.header->resizeSection(0, 10);
    EXPECT_EQ("No", tip(0));
    EXPECT_EQ(QString(), tip(1));
  }
}

}  // namespace
