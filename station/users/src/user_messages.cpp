/*
 * Helpers shared by the user screens: string-table texts as QString, message boxes whose text and
 * caption are string ids, UTF-8 conversion, the byte-length check of the login fields, and table
 * rows that show their texts whole.
 */
#include "user_messages.h"

#include <QFontMetrics>
#include <QTableWidget>

#include "platform/ui/message_box.h"
#include "station/core/string_table.h"
#include "station/core/user_store.h"

namespace station::users {

QString Res(uint32_t id) { return QString::fromStdString(LoadResString(id)); }

int ShowStringBox(QWidget *parent, uint32_t textId, uint32_t captionId, unsigned type) {
  return plat::ui::MessageBox(parent, LoadResString(textId), LoadResString(captionId), type);
}

std::string Utf8(const QString &text) { return text.toStdString(); }

bool FitsLoginFields(QWidget *parent, const std::string &name, const std::string &password) {
  // Sizes are counted in bytes, so 21 CJK characters of 3 UTF-8 bytes each count as 63. The name
  // is checked first, so when both fields are too long, only the name message appears.
  if (name.size() > kMaxUserNameBytes) {
    ShowStringBox(parent, text::kNameTooLong, text::kWarning, plat::ui::MB_OK);
    return false;
  }
  if (password.size() > kMaxPasswordBytes) {
    ShowStringBox(parent, text::kPasswordTooLong, text::kWarning, plat::ui::MB_OK);
    return false;
  }
  return true;
}

void AppendRow(QTableWidget *list, const QStringList &texts) {
  const int row = list->rowCount();
  list->insertRow(row);
  const QFontMetrics metrics(list->font());
  for (int column = 0; column < texts.size(); ++column) {
    auto *item = new QTableWidgetItem(texts[column]);
    // The 8 pixels allow for cell padding. Only a text wider than what remains gets a tooltip.
    if (metrics.horizontalAdvance(item->text()) > list->columnWidth(column) - 8) item->setToolTip(item->text());
    list->setItem(row, column, item);
  }
  const int height = list->rowHeight(row);
  list->resizeRowToContents(row);
  // resizeRowToContents may make a row shorter than the default height; the old height is
  // restored, so a row only ever grows.
  if (list->rowHeight(row) < height) list->setRowHeight(row, height);
}

}  // namespace station::users
