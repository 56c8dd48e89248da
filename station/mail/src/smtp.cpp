#include "station/mail/smtp.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <arpa/inet.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "platform/clock.h"
#include "station/core/fixed_text.h"
#include "station/core/station_helpers.h"
#include "station/mail/base64.h"

namespace station {

struct CSmtp::OpenAttachment {
  std::string name;
  std::unique_ptr<FILE, int (*)(FILE *)> file{nullptr, &std::fclose};
  uint64_t size = 0;
};

namespace {

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

bool IsAscii(std::string_view text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

// A header text on one line: line breaks become blanks (they would start a header of their own).
// Text beyond ASCII goes out as RFC 2047 encoded words of whole UTF-8 characters, each word short
// enough for a line of its own.
std::string HeaderText(std::string_view text) {
  std::string flat(text);
  for (char &c : flat) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  if (IsAscii(flat)) return flat;
  constexpr size_t kWordBytes = 45;  // 60 base64 characters, 72 with the word's markers
  std::string out;
  std::string_view rest = flat;
  while (!rest.empty()) {
    size_t n = Utf8CutLength(rest, kWordBytes);
    if (n == 0) n = std::min(rest.size(), kWordBytes);  // not UTF-8: cut anywhere
    if (!out.empty()) out += "\r\n ";
    out += "=?UTF-8?B?" + Base64Encode(rest.data(), n) + "?=";
    rest.remove_prefix(n);
  }
  return out;
}

// The name of an attached file: the text after the last backslash or slash of its path.
std::string AttachmentName(const std::string &path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A reply line for the log: without its line end, control characters shown as '?'.
std::string Printable(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  std::string out(line.substr(0, 200));
  for (char &c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return out;
}

uint16_t DefaultMailPort() {
  servent entry;
  servent *found = nullptr;
  char buffer[1024];
  if (::getservbyname_r("mail", "tcp", &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
    return ntohs(static_cast<uint16_t>(found->s_port));
  }
  return 25;
}

// "+hhmm" / "-hhmm": how far local time on the process clock is from UTC.
std::string ZoneText(int64_t epochSeconds, const plat::LocalDateTime &local) {
  std::tm fields{};
  fields.tm_year = local.year - 1900;
  fields.tm_mon = local.month - 1;
  fields.tm_mday = local.day;
  fields.tm_hour = local.hour;
  fields.tm_min = local.minute;
  fields.tm_sec = local.second;
  const long offsetMinutes = static_cast<long>((::timegm(&fields) - epochSeconds) / 60);
  const long magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
  char text[8];
  std::snprintf(text, sizeof text, "%c%02ld%02ld", offsetMinutes < 0 ? '-' : '+', magnitude / 60 % 100, magnitude % 60);
  return text;
}

}  // namespace

CSmtp::~CSmtp() {
  // The password leaves no copy behind in freed memory.
  if (!password_.empty()) ::explicit_bzero(password_.data(), password_.size());
  if (!send_.empty()) ::explicit_bzero(send_.data(), send_.size());
}

void CSmtp::AddRecipient(const char *address) {
  if (address != nullptr) recipients_.push_back({"", address});
}

void CSmtp::AddBodyLine(std::string_view line) {
  // A line break inside a line would let the text end the data early ("\r\n.\r\n"): each piece
  // becomes a line of its own.
  size_t start = 0;
  for (;;) {
    const size_t end = line.find_first_of("\r\n", start);
    bodyLines_.emplace_back(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return;
    start = end + 1;
    if (line[end] == '\r' && start < line.size() && line[start] == '\n') ++start;
  }
}

bool CSmtp::Fail(const char *format, ...) {
  char message[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  LogDebug("SMTP %s:%u: mail not sent: %s\n", server_.c_str(), static_cast<unsigned>(port_), message);
  socket_.Close();
  return false;
}

bool CSmtp::SmtpSend() {
  // Attachments are checked before the server is contacted, so a mail that cannot go out whole
  // never starts a DATA phase the server would have to throw away.
  std::vector<OpenAttachment> files;
  if (!OpenAttachments(files)) return false;
  uint64_t attached = 0;
  for (const OpenAttachment &file : files) attached += file.size;
  exchangeMs_ = kSmtpExchangeMs + attached * 1000 / kSmtpSlowestBytesPerSecond;
  deadlineMs_ = plat::CurrentClock().NowMs() + exchangeMs_;
  if (port_ == 0) port_ = DefaultMailPort();
  if (!SmtpConnect()) return false;
  if (!ReadReply() || !Expect(220, "greeting")) return false;
  if (!SendText("EHLO " + server_ + "\r\n") || !ReadReply() || !Expect(250, "EHLO")) return false;
  if (!Authenticate() || !SendEnvelope()) return false;
  if (!SendText("DATA\r\n") || !ReadReply() || !ExpectAfter250s(354, "DATA")) return false;

  if (!SendText(BuildHeader())) return false;
  if (bodyLines_.empty() && !SendText(" \r\n")) return false;
  for (const std::string &line : bodyLines_) {
    // A line starting with a full stop gets a second one (RFC 5321 transparency), so "." alone
    // cannot end the data and the recipient reads the line as written.
    if (!SendText((line.starts_with('.') ? "." : "") + line + "\r\n")) return false;
  }
  for (const OpenAttachment &file : files) {
    if (!SendAttachment(file)) return false;
  }
  if (!files.empty() && !SendText(std::string("\r\n--") + kMimeBoundary + "--\r\n")) return false;
  if (!SendText("\r\n.\r\n") || !ReadReply() || !Expect(250, "end of data")) return false;

  // The message is accepted; QUIT is a courtesy whose answer changes nothing.
  if (SendText("QUIT\r\n")) ReadReply();
  socket_.Close();
  return true;
}

bool CSmtp::OpenAttachments(std::vector<OpenAttachment> &files) {
  uint64_t total = 0;
  for (const std::string &path : attachments_) {
    if (path.empty()) return Fail("no attachment (empty path)");
    OpenAttachment file;
    file.name = HeaderText(AttachmentName(path));
    file.file.reset(std::fopen(path.c_str(), "rbe"));
    struct stat st;
    if (!file.file) return Fail("cannot open attachment %s: %s", path.c_str(), std::strerror(errno));
    if (::fstat(::fileno(file.file.get()), &st) != 0 || !S_ISREG(st.st_mode)) {
      return Fail("attachment %s is not a regular file", path.c_str());
    }
    file.size = static_cast<uint64_t>(st.st_size);
    total += file.size;
    if ((total & ~uint64_t{1023}) > kSmtpAttachmentLimit) {
      return Fail("attachments of %llu bytes exceed the limit", static_cast<unsigned long long>(total));
    }
    files.push_back(std::move(file));
  }
  return true;
}

bool CSmtp::SmtpConnect() {
  if (stop_ != nullptr && stop_->IsSignalled()) return Fail("the station stops");
  std::string address = server_;
  if (!plat::IsDottedIpv4(server_) && !plat::ResolveIpv4(server_, &address)) return Fail("cannot resolve the server");
  socket_ = plat::Socket::Tcp();
  if (!socket_.Valid()) return Fail("no socket");
  if (plat::ConnectWithin(socket_, address, port_, kSmtpWaitMs, stop_)) return true;
  if (errno == ETIMEDOUT) return Fail("no connection within %u ms", kSmtpWaitMs);
  if (errno == ECANCELED) return Fail("the station stops");
  return Fail("cannot connect: %s", std::strerror(errno));
}

int CSmtp::Await(int want, const char *timeoutText) {
  const uint64_t now = plat::CurrentClock().NowMs();
  const uint64_t left = deadlineMs_ > now ? deadlineMs_ - now : 0;
  // The step's own wait, or what is left of the exchange when that is shorter.
  const bool cut = left < kSmtpWaitMs;
  const int ready = left == 0 ? plat::kSocketTimeout
                              : plat::WaitSocket(socket_.Fd(), want, cut ? static_cast<uint32_t>(left) : kSmtpWaitMs, stop_);
  if (ready > 0) return ready;
  if (ready == plat::kSocketWoken) return Fail("the station stops");
  if (ready == plat::kSocketTimeout && cut) {
    return Fail("the exchange took longer than %llu ms", static_cast<unsigned long long>(exchangeMs_));
  }
  if (ready == plat::kSocketTimeout) return Fail("%s within %u ms", timeoutText, kSmtpWaitMs);
  return Fail("cannot wait for the server");
}

bool CSmtp::SendBuffer() {
  size_t done = 0;
  while (done < send_.size()) {
    const long sent = socket_.Send(send_.data() + done, send_.size() - done);
    if (sent > 0) {
      done += static_cast<size_t>(sent);
      continue;
    }
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (Await(plat::kSocketWritable, "the server took nothing") == 0) return false;
      continue;
    }
    return Fail("send failed: %s", std::strerror(errno));
  }
  return true;
}

bool CSmtp::SendText(std::string text) {
  if (!send_.empty()) ::explicit_bzero(send_.data(), send_.size());
  send_ = std::move(text);
  return SendBuffer();
}

bool CSmtp::ReadReply() {
  reply_.clear();
  while (reply_.size() < kSmtpReplyLimit) {
    char c;
    const long n = socket_.Receive(&c, 1);
    if (n == 1) {
      reply_.push_back(c);
      if (c == '\n') return true;
      continue;
    }
    if (n == 0) return Fail("the server closed the connection");
    if (errno != EAGAIN && errno != EWOULDBLOCK) return Fail("receive failed: %s", std::strerror(errno));
    if (Await(plat::kSocketReadable, "no reply") == 0) return false;
  }
  return true;
}

int CSmtp::ReplyCode() const {
  int code = 0;
  for (size_t i = 0; i < 3 && i < reply_.size() && reply_[i] >= '0' && reply_[i] <= '9'; ++i) code = code * 10 + (reply_[i] - '0');
  return code;
}

bool CSmtp::Expect(int code, const char *step) {
  if (ReplyCode() == code) return true;
  return Fail("%s refused: %s", step, Printable(reply_).c_str());
}

// After EHLO the server may still be sending the rest of a multi-line 250 answer.
bool CSmtp::ExpectAfter250s(int code, const char *step) {
  while (ReplyCode() == 250) {
    if (!ReadReply()) return false;
  }
  return Expect(code, step);
}

bool CSmtp::Authenticate() {
  if (!SendText("AUTH LOGIN\r\n") || !ReadReply() || !ExpectAfter250s(334, "AUTH LOGIN")) return false;
  if (login_.empty()) return Fail("no login");
  if (!SendText(Base64Encode(login_.data(), login_.size()) + "\r\n") || !ReadReply() || !Expect(334, "login")) return false;
  if (password_.empty()) return Fail("no password");
  if (!SendText(Base64Encode(password_.data(), password_.size()) + "\r\n")) return false;
  do {
    if (!ReadReply()) return false;
  } while (ReplyCode() == 334);
  return Expect(235, "password");
}

bool CSmtp::SendEnvelope() {
  if (senderAddress_.empty()) return Fail("no sender address");
  // An address is a command argument: a line break in it would start a command of its own.
  if (HasLineBreak(senderAddress_)) return Fail("the sender address holds a line break");
  if (!SendText("MAIL FROM:<" + senderAddress_ + ">\r\n") || !ReadReply() || !Expect(250, "MAIL FROM")) return false;
  if (recipients_.empty()) return Fail("no recipient");
  size_t accepted = 0;
  for (const Recipient &recipient : recipients_) {
    if (HasLineBreak(recipient.address)) return Fail("a recipient address holds a line break");
    if (!SendText("RCPT TO:<" + recipient.address + ">\r\n") || !ReadReply()) return false;
    if (ReplyCode() == 250) {
      ++accepted;
    } else {
      LogDebug("SMTP %s:%u: recipient %s refused: %s\n", server_.c_str(), static_cast<unsigned>(port_),
               recipient.address.c_str(), Printable(reply_).c_str());
    }
  }
  if (accepted == 0) return Fail("every recipient was refused");
  return true;
}

std::string CSmtp::BuildHeader() const {
  static constexpr const char *kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const int64_t epochSeconds = plat::CurrentClock().EpochMs() / 1000;
  const plat::LocalDateTime now = plat::LocalTimeOf(epochSeconds * 1000);
  char date[64];
  std::snprintf(date, sizeof date, "Date: %d %s %d %02d:%02d:%02d %s\r\n", now.day, kMonths[(now.month + 11) % 12],
                now.year, now.hour, now.minute, now.second, ZoneText(epochSeconds, now).c_str());
  std::string header = date;
  // The addresses were checked for line breaks before the envelope went out.
  header += "From: " + HeaderText(senderName_) + " <" + senderAddress_ + ">\r\n";
  header += priority_ == kSmtpPriorityHigh  ? "X-Priority: 2 (High)\r\n"
            : priority_ == kSmtpPriorityLow ? "X-Priority: 4 (Low)\r\n"
                                            : "X-Priority: 3 (Normal)\r\n";
  header += "To: ";
  for (size_t i = 0; i < recipients_.size(); ++i) {
    if (i > 0) header += ",";
    header += HeaderText(recipients_[i].name) + "<" + recipients_[i].address + ">";
  }
  header += "\r\n";
  header += subject_.empty() ? std::string("Subject:  \r\n") : "Subject: " + HeaderText(subject_) + "\r\n";
  header += "MIME-Version: 1.0\r\n";
  if (!attachments_.empty()) {
    header += std::string("Content-Type: multipart/mixed; boundary=\"") + kMimeBoundary + "\"\r\n\r\n--" + kMimeBoundary + "\r\n";
  }
  bool asciiText = true;
  for (const std::string &line : bodyLines_) asciiText = asciiText && IsAscii(line);
  // The station's texts are UTF-8; only a text that is plain ASCII is declared as such.
  header += asciiText ? "Content-type: text/plain; charset=US-ASCII\r\nContent-Transfer-Encoding: 7bit\r\n\r\n"
                      : "Content-type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n";
  return header;
}

bool CSmtp::SendAttachment(const OpenAttachment &file) {
  std::string part = std::string("--") + kMimeBoundary + "\r\n";
  part += "Content-Type: application/x-msdownload; name=\"" + file.name + "\"\r\n";
  part += "Content-Transfer-Encoding: base64\r\n";
  part += "Content-Disposition: attachment; filename=\"" + file.name + "\"\r\n\r\n";
  if (!SendText(std::move(part))) return false;

  FILE *in = file.file.get();
  std::rewind(in);
  std::string lines;
  size_t gathered = 0;
  uint64_t left = file.size;
  // size / 54 + 1 pieces: a size that is a multiple of 54 ends with an empty line.
  for (uint64_t piece = 0; piece <= file.size / kAttachmentPiece; ++piece) {
    unsigned char bytes[kAttachmentPiece];
    const size_t want = static_cast<size_t>(std::min<uint64_t>(left, kAttachmentPiece));
    if (std::fread(bytes, 1, want, in) != want) return Fail("attachment %s shrank while it was sent", file.name.c_str());
    left -= want;
    lines += Base64Encode(bytes, want) + "\r\n";
    gathered += want + 2;
    if (gathered >= kAttachmentSendBytes) {
      if (!SendText(std::move(lines))) return false;
      lines.clear();
      gathered = 0;
    }
  }
  return lines.empty() || SendText(std::move(lines));
}

}  // namespace station
