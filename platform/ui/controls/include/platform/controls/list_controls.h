// Report lists of the settings pages, the client and the record player:
// - CComboListCtrl: cells edited in place, with a drop-down list (CInPlaceCombo) in the columns the
//   owner names, with an edit box (CInPlaceEdit) in the others except the read-only ones. A click on
//   the focused row opens the editor of the clicked cell; the parent supplies drop-down items on
//   request and hears of every finished edit.
// - CSortListCtrl (header CSortHeaderCtrl): a list with per-cell text and background colours and
//   headings given as one text; its cells are the week schedule grid: a click or a drag over hour
//   cells flips those hours of the chosen week and recolours them.
//
// Messages go to the nearest ancestor widget with a message port (platform/ui/messages.h), sent,
// so the pointers they carry are valid only during the call.
// Threads: user-interface thread only.
#pragma once

#include <QColor>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QStringList>
#include <QTreeWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vexo::controls {

// Sent before a drop-down opens: wParam the column, lParam a QStringList* for the parent to fill.
inline constexpr uint32_t WM_COMBOLIST_GET_ITEMS = 0x83FC;
// Sent after every finished in-place edit, once the text is in the cell: wParam the list's control
// id, lParam a ListEditInfo*. The parent may correct or clear the cell.
inline constexpr uint32_t WM_COMBOLIST_GET_VALID_CHARS = 0x83FD;

struct ListEditInfo {
  class CComboListCtrl *list = nullptr;
  int row = -1;
  int column = -1;
  QString text;
};

// Rows of a drop-down opened on a cell, the cell itself included: the item count plus 10 below 10
// items, else 11.
int InPlaceComboRows(int itemCount);

class CComboListCtrl;

class CInPlaceEdit : public QLineEdit {
 public:
  CInPlaceEdit(CComboListCtrl *list, int row, int column, const QString &validChars, const QString &initialText);
  int m_nRow, m_nColumn;
  int m_bEscape = 0;
  QString m_strValidChars;
  QString m_strInitialText;

 protected:
  void keyPressEvent(QKeyEvent *event) override;
  void focusOutEvent(QFocusEvent *event) override;

 private:
  friend class CComboListCtrl;
  CComboListCtrl *m_list;
  bool m_ended = false;
};

class CInPlaceCombo : public QComboBox {
 public:
  CInPlaceCombo(CComboListCtrl *list, int row, int column, const QStringList &items, const QString &initialText);
  int m_nRow, m_nColumn;
  int m_bEscape = 0;
  QString m_strInitialText;
  QStringList m_items;
  void hidePopup() override;

 protected:
  void keyPressEvent(QKeyEvent *event) override;
  void focusOutEvent(QFocusEvent *event) override;

 private:
  void End();
  friend class CComboListCtrl;
  CComboListCtrl *m_list;
  bool m_ended = false;
};

class CComboListCtrl : public QTreeWidget {
 public:
  explicit CComboListCtrl(QWidget *parent = nullptr, int controlId = 0);
  // An edit still open when the list goes is dropped without reaching the list.
  ~CComboListCtrl() override;

  std::vector<int> m_comboColumns;
  std::vector<int> m_readOnlyColumns;
  QString m_strValidEditChars;  // empty: typing is not restricted

  // Row and column under a point of the viewport; {-1, -1} when no cell is there.
  std::pair<int, int> HitTestCell(const QPoint &viewportPoint) const;
  QString CellText(int row, int column) const;
  void SetCellText(int row, int column, const QString &text);
  // The open in-place editor, if any.
  QWidget *ActiveEditor() const { return m_editor; }

  // The end of an in-place edit (the editors call it when they lose the focus).
  void FinishEdit(int row, int column, const QString &text);

 protected:
  void mousePressEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;

 private:
  bool IsComboColumn(int column) const;
  bool IsReadOnly(int column) const;
  // The cell's rectangle in viewport coordinates after scrolling the column into view.
  QRect CellRect(int row, int column);
  void ShowInPlaceCombo(int row, int column);
  void ShowInPlaceEdit(int row, int column);
  QPointer<QWidget> m_editor;
};

class CSortHeaderCtrl : public QHeaderView {
 public:
  explicit CSortHeaderCtrl(QWidget *parent = nullptr) : QHeaderView(Qt::Horizontal, parent) {}
};

// Heading text pairs: "title,width;title,width;...". Width is the leading decimal number after the
// comma (blanks and a sign allowed; 0 when none). Parsing stops at a pair without a comma.
std::vector<std::pair<QString, int>> ParseHeadings(const QString &text);

class CSortListCtrl : public QTreeWidget {
 public:
  explicit CSortListCtrl(QWidget *parent = nullptr, int controlId = 0);

  // Inserts one centred column per pair; 1 when every column went in.
  int SetHeadings(const QString &text);
  int AddItem(const QStringList &texts);
  void SetCellColour(int column, int row, const QColor &background);
  void InvalidateCell(int column, int row);
  QColor CellBackground(int column, int row) const;
  QColor CellTextColour(int column, int row) const;
  // Row and column under a point of the viewport; {-1, -1} when no cell is there.
  std::pair<int, int> HitTestCell(const QPoint &viewportPoint) const;

  // The schedule grid: row d is weekday d, column c is hour c - 1 (column 0 holds the day names).
  // week(kind) gives the seven day words of the week being edited (0 timed recording, 1 alarm
  // recording), null for another kind; save stores the settings after each change.
  int m_nWeekKind = 0;
  std::function<uint32_t *(int kind)> m_week;
  std::function<void()> m_save;
  int m_nColumns = 0;
  QColor m_crText;
  QColor m_crBack;

 protected:
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void mouseMoveEvent(QMouseEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;

 private:
  void Flip(int column, int row);
  int m_nPressColumn = -1;
  int m_nPressRow = -1;
  CSortHeaderCtrl *m_header;
};

}  // namespace vexo::controls
