// What the login panel, the user dialogs, the users page and the log viewer share: message boxes
// with string-table texts, the length limits of the login fields, the string ids they use, and the
// rule by which their lists show every text whole.
//
// Threads: the user-interface thread.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class QTableWidget;

#include <cstdint>
#include <string>

namespace station::users {

namespace text {
inline constexpr uint32_t kWarning = 491;           // "Waring": the caption of every refusal
inline constexpr uint32_t kLoginRefused = 495;
inline constexpr uint32_t kSelectUser = 634;
inline constexpr uint32_t kCannotDeleteAdmin = 633;
inline constexpr uint32_t kRegisterFailed = 636;
inline constexpr uint32_t kNameExists = 637;
inline constexpr uint32_t kNameEmpty = 638;
inline constexpr uint32_t kNameTooLong = 3101;
inline constexpr uint32_t kPasswordTooLong = 3102;
inline constexpr uint32_t kAskDeleteUser = 3103;
inline constexpr uint32_t kAskClearLog = 3104;
}  // namespace text

// The string-table entry of id in the user-interface language.
QString Res(uint32_t id);

// A message box of the string-table texts; the button pressed.
int ShowStringBox(QWidget *parent, uint32_t textId, uint32_t captionId, unsigned type);

// UTF-8 bytes of an edit's text: what the store and the fixed-size fields take.
std::string Utf8(const QString &text);

// Refuses, with a message under "Waring", a name longer than the current-user field or a password
// longer than the remembered-password field holds. An empty name or password passes. True when
// both fit.
bool FitsLoginFields(QWidget *parent, const std::string &name, const std::string &password);

// Appends a row of texts, one per column from the first. A text wider than its column (a long
// description, camera name or date) breaks into lines at word boundaries and its row grows to
// hold them; the text is the cell's tooltip too, as a word wider than the column still cannot be
// shown whole.
void AppendRow(QTableWidget *list, const QStringList &texts);

}  // namespace station::users
