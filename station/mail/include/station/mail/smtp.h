// CSmtp: the station's small SMTP client. It sends one message per SmtpSend over plain SMTP with
// AUTH LOGIN (no TLS): a text part and base64 attachments in a MIME multipart body.
//
// Threads and lifetime: an object belongs to the thread that sends with it and lives for one
// send. SmtpSend opens and closes its own connection, so no socket outlives the call. Every wait
// on the server (connect, each reply byte, each piece sent) is bounded by kSmtpWaitMs, and the
// whole exchange by its deadline (kSmtpExchangeMs and the attachments' allowance), both on the
// process clock (platform/clock.h), so a test's ManualClock decides when it times out. A stop
// event (SetStop, signalled from any thread) ends the exchange at its next wait.
//
// Failures end the attempt without QUIT and are written to the debug log (station_helpers.h)
// with the server's reply; the login and the password are never logged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/socket.h"
#include "platform/sync.h"

namespace station {

// The MIME boundary of every message.
inline constexpr const char *kMimeBoundary = "__MESSAGE__ID__54yg6f6h6y456345";
// The longest wait for the server in any one step.
inline constexpr uint32_t kSmtpWaitMs = 10000;
// The whole exchange, from the connect to the reply after the data, may take this long, and one
// more second for every kSmtpSlowestBytesPerSecond of attachments: a server that trickles its
// replies cannot hold a mail (and the mails queued behind it) for longer.
inline constexpr uint64_t kSmtpExchangeMs = 30000;
inline constexpr uint64_t kSmtpSlowestBytesPerSecond = 16384;
// A reply line is read up to its line feed or this many bytes.
inline constexpr size_t kSmtpReplyLimit = 10240;
// The attachments together, counted with their low 10 bits cleared, may not exceed this.
inline constexpr uint64_t kSmtpAttachmentLimit = 5242880;
// Attachments go out in base64 lines of this many bytes (72 characters), and are sent once about
// this many bytes of lines (raw bytes + 2 each) have gathered.
inline constexpr size_t kAttachmentPiece = 54;
inline constexpr size_t kAttachmentSendBytes = 5120;

inline constexpr int kSmtpPriorityHigh = 2;
inline constexpr int kSmtpPriorityNormal = 3;
inline constexpr int kSmtpPriorityLow = 4;

class CSmtp {
 public:
  CSmtp() = default;
  ~CSmtp();
  CSmtp(const CSmtp &) = delete;
  CSmtp &operator=(const CSmtp &) = delete;

  // MAIL FROM address and the address in "From:".
  void SetSenderAddress(std::string address) { senderAddress_ = std::move(address); }
  // Display name in "From:".
  void SetSenderName(std::string name) { senderName_ = std::move(name); }
  void SetSubject(std::string subject) { subject_ = std::move(subject); }
  void SetLogin(std::string login) { login_ = std::move(login); }
  void SetPassword(std::string password) { password_ = std::move(password); }
  // Host name or dotted IPv4 address; also the EHLO argument.
  void SetServer(std::string server) { server_ = std::move(server); }
  // 0: the port of the service "mail" in the services database, else 25.
  void SetPort(uint16_t port) { port_ = port; }
  // Signalled (by any thread) to end the send at its next wait; null: none. Kept by the caller
  // for the whole send.
  void SetStop(plat::Event *stop) { stop_ = stop; }
  // kSmtpPriorityHigh, kSmtpPriorityNormal (the default) or kSmtpPriorityLow.
  void SetPriority(int priority) { priority_ = priority; }
  // A recipient with an empty name; nothing for a null address.
  void AddRecipient(const char *address);
  // A file to attach, by path; its name in the mail is the text after the last '\' or '/'.
  void AddAttachment(std::string path) { attachments_.push_back(std::move(path)); }
  // One line of the message text. A text with line breaks becomes several lines.
  void AddBodyLine(std::string_view line);

  // Sends the message: true once the server accepted it (250 after the data). Blocks for the
  // exchange: at most kSmtpWaitMs per wait and the exchange's deadline in all, less on a stop.
  bool SmtpSend();

 private:
  struct Recipient {
    std::string name;
    std::string address;
  };
  struct OpenAttachment;

  bool OpenAttachments(std::vector<OpenAttachment> &files);
  bool SmtpConnect();
  // Waits until the socket is ready for want within a step's wait and the deadline; the ready
  // mask, or 0 once the attempt failed (timeoutText names the step's time-out in the log).
  int Await(int want, const char *timeoutText);
  bool SendBuffer();
  bool SendText(std::string text);
  bool ReadReply();
  int ReplyCode() const;
  bool Expect(int code, const char *step);
  bool ExpectAfter250s(int code, const char *step);
  bool Authenticate();
  bool SendEnvelope();
  bool SendAttachment(const OpenAttachment &file);
  std::string BuildHeader() const;
  bool Fail(const char *format, ...) __attribute__((format(printf, 2, 3)));

  std::string senderAddress_;
  std::string senderName_;
  std::string subject_;
  std::string login_;
  std::string password_;
  std::string server_;
  uint16_t port_ = 0;
  int priority_ = kSmtpPriorityNormal;
  std::string send_;   // the command or data chunk being sent
  std::string reply_;  // the last reply line
  plat::Socket socket_;
  plat::Event *stop_ = nullptr;
  uint64_t deadlineMs_ = 0;
  uint64_t exchangeMs_ = 0;
  std::vector<Recipient> recipients_;
  std::vector<std::string> attachments_;
  std::vector<std::string> bodyLines_;
};

}  // namespace station
