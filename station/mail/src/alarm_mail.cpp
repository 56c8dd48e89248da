#include "station/mail/alarm_mail.h"

#include <cstring>
#include <mutex>
#include <optional>

#include "platform/system.h"
#include "station/core/config_file.h"
#include "station/core/fixed_text.h"
#include "station/core/setting_file.h"
#include "station/core/station_helpers.h"
#include "station/mail/smtp.h"

namespace station {
namespace {

// The maker's account. Its host lies in a domain reserved for examples, so a station whose
// setting file was never written fails to resolve it instead of mailing a stranger.
MailAccount DefaultBuiltInAccount() {
  return {"smtp.castora.example", "castora.alarm", "castora.alarm@castora.example", kDefaultBuiltInMailPassword};
}

struct BuiltInState {
  std::mutex mutex;
  MailAccount account = DefaultBuiltInAccount();
  std::optional<std::string> fetchedPassword;
};

BuiltInState &BuiltIn() {
  static BuiltInState state;
  return state;
}

}  // namespace

MailAccount BuiltInMailAccount() {
  BuiltInState &state = BuiltIn();
  std::lock_guard lock(state.mutex);
  MailAccount account = state.account;
  if (state.fetchedPassword) account.password = *state.fetchedPassword;
  return account;
}

bool LoadBuiltInMailAccount(const std::string &path) {
  const std::string file = path.empty() ? plat::ProgramFile(kBuiltInMailAccountFile) : path;
  MailAccount account = DefaultBuiltInAccount();
  const SettingFile setting = ReadSettingFile(file);
  for (const auto &[key, value] : setting.values) {
    if (key == "server") account.server = value;
    else if (key == "login") account.login = value;
    else if (key == "sender") account.sender = value;
    // Like the other files that hold a secret the station sends, the password must be readable by
    // its owner alone; a wider file still gives the host and the names.
    else if (key == "password" && setting.ownerOnly) account.password = value;
    else if (key == "password") LogDebug("%s may be read by others: its password is ignored\n", file.c_str());
  }
  const bool ok = setting.readable;
  if (!ok) LogDebug("%s cannot be read: the built-in mail account keeps its defaults\n", file.c_str());
  else if (setting.found) LogDebug("%s: built-in mail account on %s\n", file.c_str(), account.server.c_str());
  BuiltInState &state = BuiltIn();
  std::lock_guard lock(state.mutex);
  if (ok) state.account = std::move(account);
  state.fetchedPassword.reset();
  return ok;
}

void SetBuiltInMailPassword(std::string_view password) {
  BuiltInState &state = BuiltIn();
  std::lock_guard lock(state.mutex);
  state.fetchedPassword = std::string(password);
}

AlarmMailJob::AlarmMailJob() {
  MailAccount account = BuiltInMailAccount();
  server = std::move(account.server);
  login = std::move(account.login);
  password = std::move(account.password);
  sender = std::move(account.sender);
}

MailServerSettings MailServerSettingsOf(const GlobalConfig &config) {
  plat::CsLock lock(StationConfigLock());
  return {std::string(TextOf(config.szSmtpServer)), std::string(TextOf(config.szMailFrom)),
          std::string(TextOf(config.szMailPassword))};
}

plat::CriticalSection &MailSendLock() {
  static plat::CriticalSection lock;
  return lock;
}

bool SendAlarmMail(AlarmMailJob job, const MailServerSettings &settings, plat::Event *stop) {
  plat::CsLock lock(MailSendLock());
  if (stop != nullptr && stop->IsSignalled()) {
    LogDebug("SMTP: alarm mail of channel %d not sent: the station stops\n", job.channel + 1);
    return false;
  }
  if (settings.server.empty()) {
    MailAccount account = BuiltInMailAccount();
    job.server = std::move(account.server);
    job.login = std::move(account.login);
    job.sender = std::move(account.sender);
    job.password = std::move(account.password);
  } else {
    job.server = settings.server;
    job.sender = settings.sender;
    job.password = settings.password;
    job.login = job.sender.substr(0, job.sender.find('@'));
    if (job.sender.find('@') == std::string::npos) job.login.clear();
  }

  CSmtp smtp;
  smtp.SetPort(static_cast<uint16_t>(job.port));
  smtp.SetServer(job.server);
  smtp.SetLogin(job.login);
  smtp.SetPassword(job.password);
  smtp.SetSenderName(job.login);
  smtp.SetSenderAddress(job.sender);
  smtp.SetSubject(job.subject);
  smtp.AddRecipient(job.recipient.c_str());
  smtp.SetPriority(kSmtpPriorityNormal);
  smtp.SetStop(stop);
  for (const std::string &line : {job.subject, std::string(), std::string(), job.body, std::string(), std::string()}) {
    smtp.AddBodyLine(line);
  }
  // A video-loss alarm of a channel that never had a motion picture has nothing to attach: its
  // mail still tells of the loss, as text alone.
  if (!job.attachmentPath.empty()) smtp.AddAttachment(job.attachmentPath);
  const bool sent = smtp.SmtpSend();
  if (sent) LogDebug("SMTP %s: alarm mail of channel %d sent\n", job.server.c_str(), job.channel + 1);
  return sent;
}

}  // namespace station
