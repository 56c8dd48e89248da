// CAddr_Client_Address (dialog 452): adds a station to the address book or edits the store's
// selected one, and in edit mode probes the station with the edits' address, port, user and
// password (the Get button).
//
// Texts are held to the 31 bytes of their fields while typed, cut at a character boundary; the
// password edit never shows its text in clear. The three ports must be whole numbers from 1 to
// 65535: OK and Get refuse anything else with a message and leave the dialog open.
//
// Threads: UI thread; Get blocks it while the probe talks to the station (up to its time-outs).
// Lifetime: one modal run; the store outlives it.
#pragma once

#include <QDialog>
#include <QString>

#include <optional>

#include "client/station_store.h"

class QLineEdit;
class QPushButton;

namespace client::stationui {

// The dialog's modes, set by its creator before it is shown.
inline constexpr int kAddStation = 0;
inline constexpr int kEditStation = 1;

// Control ids of the dialog's edits and the Get button.
inline constexpr int kNameEditId = 1196;
inline constexpr int kUserEditId = 1042;
inline constexpr int kPasswordEditId = 1043;
inline constexpr int kAddressEditId = 1044;
inline constexpr int kViewPortEditId = 1045;
inline constexpr int kPlaybackPortEditId = 1048;
inline constexpr int kInfoPortEditId = 1046;
inline constexpr int kChannelEditId = 1047;
inline constexpr int kGetButtonId = 1001;

// The longest prefix of text that fits a 32-byte text field: at most 31 bytes of UTF-8, never
// ending inside a character.
QString FitTextField(const QString &text);
// A port typed into an edit: a whole decimal number from 1 to 65535 (blanks around it allowed);
// nothing otherwise.
std::optional<int> ParsePort(const QString &text);
// The leading decimal number of text (blanks and a sign first allowed), 0 when there is none;
// held to the int range.
int LeadingNumber(const QString &text);

class CAddr_Client_Address : public QDialog {
 public:
  CAddr_Client_Address(StationStore &store, int mode, QWidget *parent = nullptr);

  // In edit mode a selected index outside the list opens nothing: a log line and Rejected.
  int exec() override;

  QLineEdit *Edit(int id) const;
  QPushButton *GetButton() const { return m_get; }
  int Mode() const { return m_mode; }

 private:
  struct Values;
  // The edits' values; nothing (after telling the user) when a port is not valid.
  std::optional<Values> ReadEdits();
  // Writes values into entry's fields.
  static void Apply(const Values &values, StationEntry &entry);
  void Fill(const StationEntry &entry);
  void OnOK();
  void OnGet();
  void TellWriteFailed();

  StationStore &m_store;
  int m_mode;
  QPushButton *m_get = nullptr;
};

}  // namespace client::stationui
