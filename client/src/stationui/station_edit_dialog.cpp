/*
 * A dialog that adds a station to the address book or edits the one at the store's selectedIndex,
 * plus the text and number parsing helpers it uses. The constructor builds three groups of line
 * edits and either fills in fixed starting values (add) or copies the selected entry (edit). OK
 * reads and checks the edits, then inserts a new station or updates the entry in place, sets the
 * store's changed flag and accepts. Get is shown only when editing. It saves the same way, then
 * probes the station off the UI thread and puts what the probe returned into the name and channel
 * edits. Callers learn of changes only through the store's changed flag.
 */
#include "client/stationui/station_edit_dialog.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <climits>
#include <string>

#include "client/stream_player.h"
#include "platform/debug_output.h"
#include "platform/ui/message_box.h"
#include "platform/ui/messages.h"
#include "station/core/fixed_text.h"
#include "station_texts.h"

namespace client::stationui {

namespace {

// Every text field is taken to be the size of the name field, and both FieldText and FitTextField
// rely on this.
constexpr size_t kTextFieldBytes = sizeof(StationEntry::name);

// Converts a fixed field through station::TextOf and decodes it as UTF-8.
QString FieldText(const char (&field)[kTextFieldBytes]) {
  const std::string_view text = station::TextOf(field);
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The store and the message boxes take std::string, so texts cross over as UTF-8 bytes.
std::string Utf8(const QString &text) { return text.toUtf8().toStdString(); }

// A text edit that never holds more than its field takes: whatever is typed or pasted beyond it is
// cut at a character boundary.
QLineEdit *TextEdit(QWidget *parent, int id) {
  auto *edit = new QLineEdit(parent);
  plat::ui::SetControlId(edit, id);
  // setText below fires textChanged again, but the fitted text then has the same length and the
  // handler returns at once, so it does not loop.
  QObject::connect(edit, &QLineEdit::textChanged, edit, [edit](const QString &text) {
    const QString fitted = FitTextField(text);
    if (fitted.size() == text.size()) return;
    const int cursor = edit->cursorPosition();
    edit->setText(fitted);
    // The cursor stays where it was unless the shortened text ends before that position.
    edit->setCursorPosition(std::min(cursor, static_cast<int>(fitted.size())));
  });
  return edit;
}

// Plain edits with no input limits. The number checks happen only when OK or Get reads them.
QLineEdit *NumberEdit(QWidget *parent, int id) {
  auto *edit = new QLineEdit(parent);
  plat::ui::SetControlId(edit, id);
  return edit;
}

QGroupBox *Group(QWidget *parent, int id, uint32_t caption) {
  auto *group = new QGroupBox(Text(caption), parent);
  plat::ui::SetControlId(group, id);
  return group;
}

}  // namespace

QString FitTextField(const QString &text) {
  // Measured in UTF-8 bytes, leaving one byte of the field for the terminating zero. Utf8CutLength
  // chooses a cut that does not split a multi-byte character.
  const QByteArray bytes = text.toUtf8();
  const size_t n = station::Utf8CutLength(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())),
                                          kTextFieldBytes - 1);
  // When nothing needs cutting, the original text comes back unchanged.
  if (n == static_cast<size_t>(bytes.size())) return text;
  return QString::fromUtf8(bytes.constData(), static_cast<qsizetype>(n));
}

std::optional<int> ParsePort(const QString &text) {
  const QString digits = text.trimmed();
  // More than five characters cannot be a valid port, and the limit also keeps value from
  // overflowing. For example, " 9600 " gives 9600, while "0", "65536", "+80" and "8a" give
  // nothing.
  if (digits.isEmpty() || digits.size() > 5) return std::nullopt;
  int value = 0;
  for (const QChar c : digits) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    value = value * 10 + (c.unicode() - '0');
  }
  if (value < 1 || value > 65535) return std::nullopt;
  return value;
}

int LeadingNumber(const QString &text) {
  qsizetype i = 0;
  while (i < text.size() && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) negative = text[i++] == QLatin1Char('-');
  long long value = 0;
  for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
    value = value * 10 + (text[i].unicode() - '0');
    // Pinned at INT_MAX + 1 so the loop cannot overflow. The result then clamps to INT_MAX, or to
    // INT_MIN with a minus sign, so "-99999999999" gives INT_MIN.
    if (value > INT_MAX) value = static_cast<long long>(INT_MAX) + 1;  // held, the sign decides below
  }
  if (negative) return value > INT_MAX ? INT_MIN : static_cast<int>(-value);
  return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

// The edits as ReadEdits returns them: texts fitted to their fields, ports checked, and the
// channel count parsed leniently.
struct CAddr_Client_Address::Values {
  QString name, user, password, address;
  int viewPort = 0, playbackPort = 0, infoPort = 0, channelCount = 0;
};

CAddr_Client_Address::CAddr_Client_Address(StationStore &store, int mode, QWidget *parent)
    : QDialog(parent), m_store(store), m_mode(mode == kEditStation ? kEditStation : kAddStation) {
  plat::ui::SetControlId(this, 452);
  setWindowTitle(Text(m_mode == kAddStation ? 504 : 505));

  QGroupBox *userInfo = Group(this, 1198, 496);
  auto *userForm = new QFormLayout(userInfo);
  userForm->addRow(Text(498), TextEdit(userInfo, kNameEditId));

  QGroupBox *loginInfo = Group(this, 1200, 497);
  auto *loginForm = new QFormLayout(loginInfo);
  loginForm->addRow(Text(379), TextEdit(loginInfo, kUserEditId));
  QLineEdit *password = TextEdit(loginInfo, kPasswordEditId);
  password->setEchoMode(QLineEdit::Password);  // never shown, copied or cut in clear
  loginForm->addRow(Text(380), password);

  QGroupBox *serviceInfo = Group(this, 1203, 499);
  auto *serviceForm = new QFormLayout(serviceInfo);
  serviceForm->addRow(Text(500), TextEdit(serviceInfo, kAddressEditId));
  serviceForm->addRow(Text(413), NumberEdit(serviceInfo, kViewPortEditId));
  serviceForm->addRow(Text(414), NumberEdit(serviceInfo, kPlaybackPortEditId));
  serviceForm->addRow(Text(415), NumberEdit(serviceInfo, kInfoPortEditId));
  serviceForm->addRow(Text(501), NumberEdit(serviceInfo, kChannelEditId));

  m_get = new QPushButton(Text(492), this);
  plat::ui::SetControlId(m_get, kGetButtonId);
  // With auto-default off, Enter triggers OK rather than Get even when Get has the focus.
  m_get->setAutoDefault(false);
  // Get works on a stored station, so it is hidden when adding.
  m_get->setVisible(m_mode == kEditStation);
  auto *ok = new QPushButton(Text(383), this);
  plat::ui::SetControlId(ok, 1);
  ok->setDefault(true);
  auto *cancel = new QPushButton(Text(384), this);
  plat::ui::SetControlId(cancel, 2);
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(m_get);
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);

  auto *layout = new QVBoxLayout(this);
  layout->addWidget(userInfo);
  layout->addWidget(loginInfo);
  layout->addWidget(serviceInfo);
  layout->addLayout(buttons);

  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(m_get, &QPushButton::clicked, this, [this] { OnGet(); });

  // A new station starts from fixed sample values for the user to overwrite. When editing, an
  // index with no entry leaves the edits empty, and exec then refuses to run.
  if (m_mode == kAddStation) {
    Edit(kNameEditId)->setText("test");
    Edit(kUserEditId)->setText("admin");
    Edit(kAddressEditId)->setText("192.168.1.x");
    Edit(kViewPortEditId)->setText("9600");
    Edit(kPlaybackPortEditId)->setText("9601");
    Edit(kInfoPortEditId)->setText("9602");
    Edit(kChannelEditId)->setText("8");
  } else if (const StationEntry *entry = m_store.At(m_store.selectedIndex)) {
    Fill(*entry);
  }
}

int CAddr_Client_Address::exec() {
  // An edit whose station is gone returns Rejected without the dialog ever being shown.
  if (m_mode == kEditStation && !m_store.At(m_store.selectedIndex)) {
    plat::DebugOutput("station dialog: the station to edit is not in the address book\n");
    return QDialog::Rejected;
  }
  return QDialog::exec();
}

// Finds a child edit by control id. Each id passed here belongs to an edit made in the
// constructor.
QLineEdit *CAddr_Client_Address::Edit(int id) const { return qobject_cast<QLineEdit *>(plat::ui::FindControl(this, id)); }

void CAddr_Client_Address::Fill(const StationEntry &entry) {
  Edit(kNameEditId)->setText(FieldText(entry.name));
  Edit(kUserEditId)->setText(FieldText(entry.user));
  Edit(kPasswordEditId)->setText(FieldText(entry.password));
  Edit(kAddressEditId)->setText(FieldText(entry.address));
  Edit(kViewPortEditId)->setText(QString::number(entry.viewPort));
  Edit(kInfoPortEditId)->setText(QString::number(entry.infoPort));
  Edit(kPlaybackPortEditId)->setText(QString::number(entry.playbackPort));
  Edit(kChannelEditId)->setText(QString::number(entry.channelCount));
}

std::optional<CAddr_Client_Address::Values> CAddr_Client_Address::ReadEdits() {
  Values values;
  values.name = FitTextField(Edit(kNameEditId)->text());
  values.user = FitTextField(Edit(kUserEditId)->text());
  values.password = FitTextField(Edit(kPasswordEditId)->text());
  values.address = FitTextField(Edit(kAddressEditId)->text());
  // The channel count takes any leading number, including 0 or a negative, without a warning. Only
  // the ports are validated.
  values.channelCount = LeadingNumber(Edit(kChannelEditId)->text());
  const std::pair<int, int *> ports[] = {
      {kViewPortEditId, &values.viewPort}, {kPlaybackPortEditId, &values.playbackPort}, {kInfoPortEditId, &values.infoPort}};
  // Ports are checked in view, playback, info order. The first bad one gets the warning and the
  // focus, with its text selected, and no values are returned.
  for (const auto &[id, target] : ports) {
    const std::optional<int> port = ParsePort(Edit(id)->text());
    if (!port) {
      plat::ui::MessageBox(this, Utf8(Text(521)), Utf8(Text(490)), plat::ui::MB_OK | plat::ui::MB_ICONEXCLAMATION);
      Edit(id)->setFocus();
      Edit(id)->selectAll();
      return std::nullopt;
    }
    *target = *port;
  }
  return values;
}

void CAddr_Client_Address::Apply(const Values &values, StationEntry &entry) {
  // SetText copies into the fixed fields, which FitTextField has already cut to fit.
  station::SetText(entry.name, Utf8(values.name));
  station::SetText(entry.user, Utf8(values.user));
  station::SetText(entry.password, Utf8(values.password));
  station::SetText(entry.address, Utf8(values.address));
  entry.viewPort = values.viewPort;
  entry.playbackPort = values.playbackPort;
  entry.infoPort = values.infoPort;
  entry.channelCount = values.channelCount;
}

void CAddr_Client_Address::TellWriteFailed() {
  plat::ui::MessageBox(this, Utf8(Text(523)), Utf8(Text(490)), plat::ui::MB_OK | plat::ui::MB_ICONERROR);
}

void CAddr_Client_Address::OnOK() {
  const std::optional<Values> values = ReadEdits();
  if (!values) return;
  if (m_mode == kAddStation) {
    // Any result from InsertStation other than 1 counts as a failed write.
    if (m_store.InsertStation(Utf8(values->name), Utf8(values->user), Utf8(values->password), Utf8(values->address),
                              values->channelCount, values->viewPort, values->playbackPort, values->infoPort) != 1)
      TellWriteFailed();
  } else {
    StationEntry *entry = m_store.At(m_store.selectedIndex);
    // If the entry vanished while the dialog was open, the dialog closes as cancelled and changed
    // is not set here.
    if (!entry) return reject();
    Apply(*values, *entry);
    // The entry in memory already holds the new values even if the database write fails.
    if (!m_store.UpdateStation(m_store.selectedIndex)) TellWriteFailed();
  }
  // The list is refilled from what the database holds, whether the write went through or not.
  m_store.changed = 1;
  accept();
}

void CAddr_Client_Address::OnGet() {
  // Get is hidden when adding, and this check keeps it inert there too.
  if (m_mode != kEditStation) return;
  const std::optional<Values> values = ReadEdits();
  if (!values) return;
  StationEntry *entry = m_store.At(m_store.selectedIndex);
  if (!entry) return;
  Apply(*values, *entry);
  if (!m_store.UpdateStation(m_store.selectedIndex)) TellWriteFailed();
  m_store.changed = 1;  // the database changed even if the dialog is cancelled now

  // Off the user-interface thread, on a copy: the dialog stays responsive meanwhile.
  StationEntry probed = *entry;
  // probed serves as both the input and the output of the probe, so the stored entry is not
  // touched by it.
  const int result = ProbeStationOffThread(probed, &probed);
  // Each of three outcomes gets its own message: 0, -6, and every other result.
  const uint32_t text = result == 0 ? 507 : result == -6 ? 509 : 510;
  plat::ui::MessageBox(this, Utf8(Text(text)), Utf8(Text(508)), plat::ui::MB_OK | plat::ui::MB_ICONINFORMATION);
  // A successful probe brings the station's own name and channel count; OK stores them.
  Edit(kNameEditId)->setText(FieldText(probed.name));
  Edit(kChannelEditId)->setText(QString::number(probed.channelCount));
}

}  // namespace client::stationui
