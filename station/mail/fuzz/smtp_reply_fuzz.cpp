// The SMTP client's reading of a mail server's replies: the input is everything a server sends on
// one connection before it hangs up (greeting, EHLO lines, the AUTH LOGIN prompts, the envelope's
// and the data's answers), served over a loopback connection while CSmtp sends one alarm mail.
// A mail counts as sent only after the server accepted the password, asked for the data and
// answered it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "loopback_peer.h"
#include "station/mail/smtp.h"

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
  const std::string_view replies(reinterpret_cast<const char *>(data), size);
  if (sent && (replies.find("235") == replies.npos || replies.find("354") == replies.npos)) __builtin_trap();
  return 0;
}
