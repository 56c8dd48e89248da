// The inspector's grid: a two-column name/value list ("Name" / "Value") whose value column edits in
// place. Each row carries its item settings (read-only flag, edit style, pick list), from which the
// grid makes the row's editor: a line, a line with an ellipsis button, or a pick list. Rows are
// numbered from 1; row 0 is the title row. The grid reports three events: a change of its strings
// (each keystroke, each pick, and every value written by code), the validation of the cell being
// left, and the press of the current row's ellipsis button. User-interface thread only.
#pragma once

#include <QColor>
#include <QFont>
#include <QStringList>
#include <QTableWidget>

#include <functional>
#include <optional>

namespace autorun {

// A row's item settings.
enum class ValueEditStyle { Simple, Ellipsis, PickList };
struct ValueItemProp {
  bool readOnly = false;
  ValueEditStyle editStyle = ValueEditStyle::Simple;
  QStringList pickList;
};

class ValueListEditor : public QTableWidget {
 public:
  using EditStyle = ValueEditStyle;
  using ItemProp = ValueItemProp;

  explicit ValueListEditor(QWidget *parent = nullptr);
  ~ValueListEditor() override;

  // Appends a row and returns its number.
  int InsertRow(const QString &key, const QString &value, const ItemProp &prop = {});
  // Removes every row but the title row.
  void Clear();
  // Rows including the title row, as the grid counts them (so the next appended row's number).
  int RowCount() const { return rowCount() + 1; }
  QString Key(int row) const;
  QString Value(int row) const;
  // Writes a value; a text that differs changes the grid's strings.
  void SetValue(int row, const QString &value);
  const ItemProp &ItemProps(int row) const;
  // The row whose value cell is current (0: none).
  int Row() const { return currentRow_; }
  void SetRow(int row);
  // Leaves the current cell as a user would: validates it when it was edited.
  void LeaveCell();
  // The editor widget of a row's value (a QLineEdit or a QComboBox), and its ellipsis button.
  QWidget *ValueEditor(int row) const;
  QWidget *EllipsisButton(int row) const;
  // Cell painting: a colour swatch before the value text, or the value drawn in a font (on silver
  // when the font's colour is the grid's background); nullopt draws plainly.
  void SetValueColor(int row, std::optional<QColor> color);
  void SetValueFont(int row, std::optional<QFont> font, QColor color = {});
  // The icon drawn before a row's name (group heads and row 1).
  void SetRowIcon(int row, const QIcon &icon);

  std::function<void()> OnStringsChange;
  std::function<void(int row, const QString &key, const QString &value)> OnValidate;
  std::function<void()> OnEditButtonClick;
  std::function<void(int row)> OnSelectCell;

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  struct RowState {
    ItemProp prop;
    QString value;
    bool edited = false;
  };
  void MakeEditor(int row);
  void UserChanged(int row, const QString &text);
  void Enter(int row);
  void ShowCurrentRow();
  int RowOf(QObject *widget) const;

  std::vector<RowState> rows_;  // index row - 1
  int currentRow_ = 0;
  bool writing_ = false;
};

}  // namespace autorun
