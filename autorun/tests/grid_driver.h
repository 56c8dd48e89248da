// Drives the inspector's grid as a user would: finds rows by label, types into a row's editor and
// picks from its list, then leaves the cell; checks rows and values as tables.
#pragma once

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <string>
#include <utility>
#include <vector>

#include "autorun/inspector/value_list_editor.h"

namespace autorun::test {

using RowTable = std::vector<std::pair<std::string, std::string>>;

// Labels and values from row `first` on.
inline void ExpectGridRows(ValueListEditor &grid, int first, const RowTable &rows) {
  for (size_t i = 0; i < rows.size(); ++i) {
    const int row = first + static_cast<int>(i);
    EXPECT_EQ(grid.Key(row).toStdString(), rows[i].first) << "row " << row;
    EXPECT_EQ(grid.Value(row).toStdString(), rows[i].second) << "row " << row << " " << rows[i].first;
  }
}

// The first row with that label; 0 (and a failure) when there is none.
inline int GridRowOf(ValueListEditor &grid, const std::string &label) {
  for (int row = 1; row < grid.RowCount(); ++row)
    if (grid.Key(row).toStdString() == label) return row;
  ADD_FAILURE() << "no row " << label;
  return 0;
}

inline void TypeIntoRow(ValueListEditor &grid, int row, const std::string &text, bool leave = true) {
  QWidget *editor = grid.ValueEditor(row);
  QLineEdit *line = qobject_cast<QLineEdit *>(editor);
  if (auto *box = qobject_cast<QComboBox *>(editor)) line = box->lineEdit();
  ASSERT_TRUE(line) << "row " << row;
  line->selectAll();
  QTest::keyClick(line, Qt::Key_Delete);
  QTest::keyClicks(line, QString::fromStdString(text));
  if (leave) grid.LeaveCell();
}

inline void PickInRow(ValueListEditor &grid, int row, const std::string &text) {
  auto *box = qobject_cast<QComboBox *>(grid.ValueEditor(row));
  ASSERT_TRUE(box) << "row " << row;
  const int index = box->findText(QString::fromStdString(text));
  ASSERT_GE(index, 0) << text;
  box->setCurrentIndex(index);
  emit box->activated(index);
  grid.LeaveCell();
}

}  // namespace autorun::test
