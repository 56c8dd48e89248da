// Alarm mail: the per-channel mail record the alarm worker fills, the choice of mail account
// (the user's SMTP server, else the maker's built-in account) and the send of one alarm message
// with its picture attached.
//
// Threads: SendAlarmMail runs on a short-lived mail thread per alarm; MailSendLock lets one send
// run at a time, so messages go out one after the other; each send has a deadline, so a slow
// server holds the ones behind it for a bounded time, and the caller's stop event ends it. The job is taken by value: the alarm
// worker copies the channel's record while it holds its AlarmMailLock and hands the copy to the
// thread, so a later alarm of the channel refills the record without touching a send in progress.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/sync.h"
#include "station/core/station_config.h"
#include "stationfiles/station_files.h"

namespace station {

inline constexpr int kDefaultSmtpPort = 25;

// The built-in account's password when its setting is absent.
inline constexpr const char *kDefaultBuiltInMailPassword = "pondkiwerux";
// The built-in account's setting file in the program folder: "key=value" lines with the keys
// server, login, sender and password; '#' starts a comment line. A password is taken only from a
// file that its owner alone may read.
inline constexpr const char *kBuiltInMailAccountFile = stationfiles::kBuiltInMailAccount;

// A mail account: where to submit and how to log in.
struct MailAccount {
  std::string server;
  std::string login;
  std::string sender;
  std::string password;
};

// The built-in account as it stands: the setting file's values over the defaults, and the
// password the network controller obtained at start-up when it set one. Thread-safe.
MailAccount BuiltInMailAccount();
// Reads the setting file (path empty: kBuiltInMailAccountFile in the program folder). A missing
// file keeps the defaults; each key present replaces its default. Clears a password set by
// SetBuiltInMailPassword. False, with the defaults kept, when the file exists but cannot be read.
// Called by the station at start-up, before the network controller runs.
bool LoadBuiltInMailAccount(const std::string &path = {});
// The password the network controller fetched for the built-in account; it replaces the
// setting's password until the next LoadBuiltInMailAccount.
void SetBuiltInMailPassword(std::string_view password);

// One channel's mail record (one per channel inside the alarm worker).
struct AlarmMailJob {
  AlarmMailJob();  // port 25, the built-in account's server, login, password and sender

  int port = kDefaultSmtpPort;  // used as u16
  std::string server;
  std::string login;
  std::string password;
  std::string sender;
  std::string recipient;
  std::string subject;
  std::string body;
  std::string attachmentPath;
  std::string attachmentName;  // filled by the worker; not used for sending
  int channel = 0;             // 0-based
};

// The user's mail settings of GlobalConfig, copied out for one send.
struct MailServerSettings {
  std::string server;    // empty: the built-in account
  std::string sender;    // sender address
  std::string password;  // sender password
};
// Copies the mail settings of config under StationConfigLock; the settings page writes them
// under the same lock, so a copy is never half old, half new.
MailServerSettings MailServerSettingsOf(const GlobalConfig &config);

// Held for the whole of each SendAlarmMail.
plat::CriticalSection &MailSendLock();

// Sends job's alarm message: through settings.server with the sender address, its part before
// the first '@' as login and the sender password, or, when settings.server is empty, through the
// built-in account. The text is the subject, two empty lines, the body and two empty lines; the
// job's attachment (an empty path is refused before the server is asked). True when the server
// accepted the message; every failure is in the debug log. stop (may be null), once signalled,
// ends the send at its next wait, and a send that was waiting for its turn gives up unsent.
bool SendAlarmMail(AlarmMailJob job, const MailServerSettings &settings, plat::Event *stop = nullptr);

}  // namespace station
