// Small pieces the network page and its dialogs share: controls made with their template ids and
// string-table texts, the services' calls with the missing-service stand-in, the user lists, the
// messages of our own, and numbers from the system's random source.
//
// Threads: UI thread (RandomBelow: any thread).
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QTableWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/controls/captions.h"
#include "station/net/central_server_client.h"
#include "station/netui/net_ui_services.h"

namespace station::netui::detail {

inline constexpr uint32_t kCaptionWarning = 491;  // "Waring"

QString Res(uint32_t id);
// A message box with an OK button.
void Box(QWidget *parent, const std::string &text, uint32_t captionId);
void Box(QWidget *parent, uint32_t textId, uint32_t captionId);

QPushButton *MakeButton(QWidget *parent, int id, uint32_t textId);
QLabel *MakeLabel(QWidget *parent, int id, uint32_t textId);
// An edit that takes at most maxBytes - 1 characters (the field's size less its terminator; the
// field itself still cuts at a UTF-8 boundary); masked for passwords.
QLineEdit *MakeEdit(QWidget *parent, int id, int fieldBytes, bool masked = false);
std::string Text(const QLineEdit *edit);

// The link-label look: notify style, red, bold, Arial 12, underlined, hand cursor.
void StyleLinkLabel(vexo::controls::CLabel *label);

// Our own texts beyond the string table, in the user-interface language.
enum class OwnText { PortRange, ConfirmRemove };
std::string OwnString(OwnText which);

// The services' calls; an empty hook logs once that the service is missing and fails.
bool Save(const NetUiServices &s);
void Log(const NetUiServices &s, const std::string &text);
// Logs "[station name]" and the text, marks the station offline and saves.
void GoOffline(const NetUiServices &s, uint32_t textId);
int CallOr(const std::function<int()> &hook, const char *name, int failure);
void CallOr(const std::function<void()> &hook, const char *name);

// A list with grid lines, a tick box in the first column of each row and whole-row selection; the
// columns' string ids and widths.
QTableWidget *MakeCheckList(QWidget *parent, int id, std::initializer_list<std::pair<uint32_t, int>> columns);
// A user list with the columns NO, ID, Name.
QTableWidget *MakeUserList(QWidget *parent, int id, int idWidth, int nameWidth);
void FillUserList(QTableWidget *list, const std::vector<net::RemoteUserRow> &rows);
// The user numbers of the ticked rows in row order, read from the ID column; rows whose number is
// not a positive decimal are skipped.
std::vector<uint32_t> TickedUserNumbers(const QTableWidget *list);
// The user number of a row; 0 when the ID column holds no positive decimal.
uint32_t RowUserNumber(const QTableWidget *list, int row);

// A uniform number below n from the system's random source (getrandom).
uint32_t RandomBelow(uint32_t n);

}  // namespace station::netui::detail
