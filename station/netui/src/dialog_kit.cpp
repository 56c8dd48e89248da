/*
 * Implements the shared helpers of the network page and its dialogs. Factories tag each control
 * with its control id and string-table text. The service wrappers turn an empty hook into a
 * failure that is logged once per name. The tick-box user lists are filled from server rows and
 * read back as user numbers from their ID column. RandomBelow draws uniform numbers from
 * getrandom.
 */
#include "dialog_kit.h"

#include <sys/random.h>

#include <QHeaderView>

#include <cerrno>
#include <mutex>
#include <random>
#include <set>

#include "platform/ui/message_box.h"
#include "platform/ui/messages.h"
#include "station/core/fixed_text.h"
#include "station/core/station_helpers.h"
#include "station/core/string_table.h"

namespace station::netui::detail {

QString Res(uint32_t id) { return QString::fromStdString(LoadResString(id)); }

void Box(QWidget *parent, const std::string &text, uint32_t captionId) {
  plat::ui::MessageBox(parent, text, LoadResString(captionId), plat::ui::MB_OK);
}

void Box(QWidget *parent, uint32_t textId, uint32_t captionId) { Box(parent, LoadResString(textId), captionId); }

QPushButton *MakeButton(QWidget *parent, int id, uint32_t textId) {
  auto *button = new QPushButton(Res(textId), parent);
  // With auto-default off, a focused button does not become the dialog's default, so Enter does
  // not press whichever button last had focus.
  button->setAutoDefault(false);
  plat::ui::SetControlId(button, id);
  return button;
}

QLabel *MakeLabel(QWidget *parent, int id, uint32_t textId) {
  auto *label = new QLabel(Res(textId), parent);
  plat::ui::SetControlId(label, id);
  return label;
}

QLineEdit *MakeEdit(QWidget *parent, int id, int fieldBytes, bool masked) {
  auto *edit = new QLineEdit(parent);
  // The limit counts QString characters: a 64-byte field, as the e-mail edit uses, takes up to 63.
  edit->setMaxLength(fieldBytes - 1);
  if (masked) edit->setEchoMode(QLineEdit::Password);
  plat::ui::SetControlId(edit, id);
  return edit;
}

std::string Text(const QLineEdit *edit) { return edit->text().toStdString(); }

void StyleLinkLabel(vexo::controls::CLabel *label) {
  label->m_bNotify = true;
  label->m_crText = QColor(255, 0, 0);  // COLORREF 255
  label->SetFontBold();
  label->SetFontName(QStringLiteral("Arial"));
  label->SetFontSize();
  label->SetFontUnderline();
  label->SetCursor(QCursor(Qt::PointingHandCursor));
}

std::string OwnString(OwnText which) {
  const bool chinese = UiLanguage() == kLangSimplifiedChinese;
  switch (which) {
    case OwnText::PortRange:
      return chinese ? "端口必须是 1 到 65535 之间的数字" : "A port must be a number from 1 to 65535";
    case OwnText::ConfirmRemove:
      return chinese ? "从本机删除所勾选的远程用户？" : "Remove the ticked remote users from this DVR?";
  }
  // This is reached only for a value outside the enum, and it yields an empty text.
  return {};
}

namespace {

void LogMissing(const char *name) {
  static std::mutex lock;
  static std::set<std::string> said;
  std::lock_guard<std::mutex> hold(lock);
  // The set is static and guarded by the mutex, so each name is logged once per process, by
  // whichever thread reports it first; later calls for the same name stay silent.
  if (said.insert(name).second) LogDebug("network page: %s missing, fails \n", name);
}

}  // namespace

bool Save(const NetUiServices &s) {
  // With no hook this returns false, so callers that check the result see a missing saver as a
  // failed save.
  if (!s.saveConfig) {
    LogMissing("saving the configuration");
    return false;
  }
  return s.saveConfig();
}

void Log(const NetUiServices &s, const std::string &text) {
  if (!s.appendLog) return LogMissing("the log table");
  s.appendLog(text);
}

void GoOffline(const NetUiServices &s, uint32_t textId) {
  GlobalConfig &g = s.config->global;
  // The name is read before bNetwork is cleared and saved; for a station named 00000042 the line
  // starts with "[00000042]".
  Log(s, "[" + std::string(TextOf(g.szStationName)) + "]" + LoadResString(textId));
  g.bNetwork = 0;
  Save(s);
}

// The failure value is chosen at each call site, because what counts as failure differs between
// hooks.
int CallOr(const std::function<int()> &hook, const char *name, int failure) {
  if (!hook) {
    LogMissing(name);
    return failure;
  }
  return hook();
}

void CallOr(const std::function<void()> &hook, const char *name) {
  if (!hook) return LogMissing(name);
  hook();
}

QTableWidget *MakeCheckList(QWidget *parent, int id, std::initializer_list<std::pair<uint32_t, int>> columns) {
  auto *list = new QTableWidget(0, static_cast<int>(columns.size()), parent);
  plat::ui::SetControlId(list, id);
  QStringList headers;
  for (const auto &column : columns) headers << Res(column.first);
  list->setHorizontalHeaderLabels(headers);
  // The columns list is walked a second time in the same order, so header i gets width i.
  int c = 0;
  for (const auto &column : columns) list->setColumnWidth(c++, column.second);
  list->setShowGrid(true);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->verticalHeader()->hide();
  return list;
}

QTableWidget *MakeUserList(QWidget *parent, int id, int idWidth, int nameWidth) {
  return MakeCheckList(parent, id, {{386, 80}, {387, idWidth}, {388, nameWidth}});
}

void FillUserList(QTableWidget *list, const std::vector<net::RemoteUserRow> &rows) {
  // clearContents deletes the old items before the count is set, so a shorter list keeps no stale
  // rows.
  list->clearContents();
  list->setRowCount(static_cast<int>(rows.size()));
  for (size_t i = 0; i < rows.size(); ++i) {
    const int r = static_cast<int>(i);
    auto *position = new QTableWidgetItem(QString::number(rows[i].position));
    // Only the first column can be ticked, and each row starts unticked; TickedUserNumbers reads
    // the tick from here and the number from column 1.
    position->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    position->setCheckState(Qt::Unchecked);
    list->setItem(r, 0, position);
    list->setItem(r, 1, new QTableWidgetItem(QString::number(rows[i].number)));
    list->setItem(r, 2, new QTableWidgetItem(QString::fromStdString(rows[i].name)));
  }
}

uint32_t RowUserNumber(const QTableWidget *list, int row) {
  const QTableWidgetItem *item = list->item(row, 1);
  if (!item) return 0;
  bool ok = false;
  // The text is parsed as base 10: "17" gives 17, while "0", "abc" and "4294967296" all give 0,
  // which callers treat as no user.
  const qulonglong number = item->text().toULongLong(&ok, 10);
  return ok && number > 0 && number <= 0xFFFFFFFFull ? static_cast<uint32_t>(number) : 0;
}

std::vector<uint32_t> TickedUserNumbers(const QTableWidget *list) {
  std::vector<uint32_t> numbers;
  for (int row = 0; row < list->rowCount(); ++row) {
    const QTableWidgetItem *tick = list->item(row, 0);
    if (!tick || tick->checkState() != Qt::Checked) continue;
    if (const uint32_t number = RowUserNumber(list, row)) numbers.push_back(number);
  }
  return numbers;
}

uint32_t RandomBelow(uint32_t n) {
  // Rejection sampling keeps the numbers uniform.
  const uint32_t limit = UINT32_MAX - UINT32_MAX % n;
  for (;;) {
    uint32_t value = 0;
    const ssize_t got = ::getrandom(&value, sizeof value, 0);
    // When a signal interrupts the call before any bytes arrive, the loop tries again.
    if (got < 0 && errno == EINTR) continue;
    // Any other error or short read falls back to std::random_device for this draw only; the next
    // pass calls getrandom again.
    if (got != static_cast<ssize_t>(sizeof value)) {
      // Without the system call (a very old kernel): the library's device-backed source.
      LogDebug("network page: getrandom failed (%d), reading the random device \n", errno);
      value = std::random_device{}();
    }
    if (value < limit) return value % n;
  }
}

}  // namespace station::netui::detail
