// The SMTP client's reading of a mail server's replies: the input is everything a server sends on
// one connection before it hangs up (greeting, EHLO lines, the AUTH LOGIN prompts, the envelope's
// and the data's answers), served over a loopback connection while CSmtp sends one alarm mail.
// A mail counts as sent only after the server, in that order, accepted the password, asked for the
// data and took it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "loopback_peer.h"
#include "station/mail/smtp.h"

namespace {

// True when the server's reply lines (each up to its line feed or kSmtpReplyLimit bytes) hold a
// 235 (password taken), a later 354 (data asked for) and a later 250 (data taken).
bool AcceptedInOrder(std::string_view replies) {
  const char *wanted[] = {"235", "354", "250"};
  size_t next = 0;
  while (!replies.empty() && next < 3) {
    size_t length = replies.find('\n');
    length = length == replies.npos ? replies.size() : length + 1;
    if (length > station::kSmtpReplyLimit) length = station::kSmtpReplyLimit;
    if (replies.starts_with(wanted[next])) ++next;
    replies.remove_prefix(length);
  }
  return next == 3;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzzpeer::Peer().Serve({std::vector<uint8_t>(data, data + size)});
  station::CSmtp smtp;
  smtp.SetServer("127.0.0.1");
  smtp.SetPort(fuzzpeer::Peer().Port());
  smtp.SetSenderAddress("station@example.invalid");
  smtp.SetSenderName("Station");
  smtp.SetSubject("Alarm");
  smtp.SetLogin("station");
  smtp.SetPassword("secret");
  smtp.AddRecipient("a@example.invalid");
  smtp.AddRecipient("b@example.invalid");
  smtp.AddBodyLine("Motion on channel 1");
  const bool sent = smtp.SmtpSend();
  fuzzpeer::Peer().Finish();
  if (sent && !AcceptedInOrder(std::string_view(reinterpret_cast<const char *>(data), size))) __builtin_trap();
  return 0;
}
