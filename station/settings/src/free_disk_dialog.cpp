/*
 * A modal dialog that edits the minimum free space kept on record drives. It shows the value in
 * whole megabytes and writes it back through the caller's reference only when OK accepts a valid
 * number.
 */
#include "station/settings/free_disk_dialog.h"

#include "page_helpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/messages.h"
#include "station/core/station_helpers.h"
#include "station/core/string_table.h"
#include "station/settings/settings_rules.h"

namespace station::settings {

CFree_disk_Set::CFree_disk_Set(uint64_t &minFree, QWidget *parent) : QDialog(parent), m_minFree(minFree) {
  setWindowTitle(ResText(401));
  auto *label = new QLabel(ResText(402), this);
  plat::ui::SetControlId(label, 1142);
  // The reserve is shown rounded down to whole megabytes, so 1.5 MB of bytes shows as 1.
  m_edit = new QLineEdit(QString::number(WholeMegabytes(m_minFree)), this);
  plat::ui::SetControlId(m_edit, 1041);
  auto *ok = new QPushButton(ResText(383), this);
  plat::ui::SetControlId(ok, 1);
  ok->setDefault(true);
  auto *row = new QHBoxLayout;
  row->addWidget(label);
  row->addWidget(m_edit);
  row->addWidget(new QLabel("MB", this));
  auto *layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addWidget(ok, 0, Qt::AlignRight);
  connect(ok, &QPushButton::clicked, this, [this] { OnOk(); });
}

void CFree_disk_Set::OnOk() {
  // Text that is no number is refused (the dialog stays open) rather than read as a reserve of 0.
  const std::optional<uint64_t> bytes = ReserveBytes(m_edit->text().toStdString());
  if (!bytes) return RefuseReserve(this);
  // The caller's variable changes only here, after a valid entry; leaving the dialog any other way
  // keeps it as it was.
  m_minFree = *bytes;
  accept();
}

}  // namespace station::settings
