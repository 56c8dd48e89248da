/*
 * Implements the log viewer dialog. The constructor builds a read-only three-column table with
 * Clear and OK buttons, showEvent refills the table and enables Clear for the admin user only, and
 * OnClear clears the log through the log table and refills. Both paths read through FillList,
 * which empties the table before it touches the database, so a failed open leaves an empty list
 * rather than stale rows. The logged-in user is read from the global config's text field at each
 * call, never cached.
 */
#include "station/users/log_viewer.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/ui/message_box.h"
#include "platform/ui/messages.h"
#include "platform/ui/static_text.h"
#include "station/core/fixed_text.h"
#include "station/core/log_table.h"
#include "station/core/string_table.h"
#include "station/core/user_store.h"
#include "user_messages.h"

namespace station::users {
namespace {

constexpr uint32_t kClearLogText = 652;  // "Clear log": the button and the line the clearing leaves

QString FromUtf8(const std::string &text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

// Parses the stored text with the matching Qt pattern; any text that doesn't fit it, an empty one
// included, gives an invalid time and so the fixed text. A valid time is shown in the default
// locale's short form.
QString LogTimeText(std::string_view stored) {
  const QDateTime time = QDateTime::fromString(QString::fromUtf8(stored.data(), static_cast<qsizetype>(stored.size())),
                                               QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  if (!time.isValid()) return QStringLiteral("Invalid DateTime");
  return QLocale().toString(time, QLocale::ShortFormat);
}

CLOG_FORM::CLOG_FORM(QWidget *parent, StationDb &db, StationConfig &config)
    : QDialog(parent), db_(db), config_(config) {
  // The customer skin 3 has a caption of its own.
  setWindowTitle(config_.global.nSkinVariant == 3 ? QStringLiteral("系统操作日志") : Res(403));
  auto *layout = new QVBoxLayout(this);
  list_ = new QTableWidget(0, 3, this);
  plat::ui::SetControlId(list_, log_id::kList);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->verticalHeader()->hide();
  // The resource id and starting width of each column (time, user, text); the last column also
  // stretches to fill the table.
  const std::array<std::pair<uint32_t, int>, 3> columns = {{{404, 100}, {405, 100}, {406, 500}}};
  for (int c = 0; c < 3; ++c) {
    list_->setHorizontalHeaderItem(c, new QTableWidgetItem(Res(columns[static_cast<size_t>(c)].first)));
    list_->setColumnWidth(c, columns[static_cast<size_t>(c)].second);
  }
  list_->horizontalHeader()->setStretchLastSection(true);
  plat::ui::TipCutHeaders(list_);
  layout->addWidget(list_);
  auto *buttons = new QHBoxLayout;
  clear_ = new QPushButton(Res(kClearLogText), this);
  plat::ui::SetControlId(clear_, log_id::kClear);
  // Clear is not auto-default, so Enter presses OK, the default button; Clear stays disabled until
  // showEvent has checked the user.
  clear_->setAutoDefault(false);
  clear_->setEnabled(false);
  ok_ = new QPushButton(Res(383), this);
  plat::ui::SetControlId(ok_, log_id::kOk);
  ok_->setDefault(true);
  buttons->addWidget(clear_);
  buttons->addStretch();
  buttons->addWidget(ok_);
  layout->addLayout(buttons);
  resize(760, 480);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(clear_, &QPushButton::clicked, this, [this] { OnClear(); });
}

std::string CLOG_FORM::LoggedInUser() const { return std::string(TextOf(config_.global.szUser)); }

void CLOG_FORM::showEvent(QShowEvent *event) {
  FillList();
  clear_->setEnabled(LoggedInUser() == kAdminUser);
  QDialog::showEvent(event);
}

void CLOG_FORM::FillList() {
  list_->setRowCount(0);
  if (!db_.OpenStationDb()) return;
  for (const LogRow &row : ReadLogEntries(db_, LoggedInUser())) {
    AppendRow(list_, {LogTimeText(row.time), FromUtf8(row.user), FromUtf8(row.text)});
  }
}

void CLOG_FORM::OnClear() {
  // Nothing happens unless the user answers Yes.
  if (ShowStringBox(this, text::kAskClearLog, text::kWarning, plat::ui::MB_YESNO | plat::ui::MB_ICONQUESTION) !=
      plat::ui::IDYES)
    return;
  const std::string user = LoggedInUser();
  // The clearing line is added only when the database opened and ClearLog succeeded; the list is
  // read again either way.
  if (db_.OpenStationDb() && ClearLog(db_, user)) AppendLogEntry(db_, user, LoadResString(kClearLogText));
  FillList();
}

}  // namespace station::users
