// The SMTP exchange against a scripted peer on loopback: the exact bytes of a whole exchange, the
// refusals a real server gives only when provoked (535, 550, ...), the mails refused before the
// server is asked, and the 10-second waits on the manual clock.
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

#include "mail_test_support.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "scripted_smtp_peer.h"
#include "station/mail/alarm_mail.h"
#include "station/mail/base64.h"
#include "station/mail/smtp.h"

namespace station {
namespace {

using Step = ScriptedSmtpPeer::Step;

constexpr char kGreeting[] = "220 peer ESMTP\r\n";
constexpr char kPassword[] = "s3cret-pw";

std::string B64(const std::string &text) { return Base64Encode(text.data(), text.size()); }

// A whole exchange with a server that answers EHLO on several lines, step by step.
std::vector<Step> HappyScript() {
  return {
      {"EHLO 127.0.0.1\r\n", "250-peer\r\n250-SIZE 1000000\r\n250-8BITMIME\r\n250 AUTH LOGIN\r\n"},
      {"AUTH LOGIN\r\n", "334 VXNlcm5hbWU6\r\n"},
      {B64("bob") + "\r\n", "334 UGFzc3dvcmQ6\r\n"},
      {B64(kPassword) + "\r\n", "235 2.7.0 accepted\r\n"},
      {"MAIL FROM:<bob@station.example>\r\n", "250 ok\r\n"},
      {"RCPT TO:<guard@example.org>\r\n", "250 ok\r\n"},
      {"DATA\r\n", "354 go ahead\r\n"},
      {"Date: ", "250 queued\r\n", true},
      {"QUIT\r\n", "221 bye\r\n"},
  };
}

// The happy script's first `count` steps, then `last` in place of the next one.
std::vector<Step> ScriptUntil(size_t count, Step last) {
  std::vector<Step> steps = HappyScript();
  steps.resize(count);
  steps.push_back(std::move(last));
  return steps;
}

class SmtpPeerTest : public ::testing::Test {
 protected:
  SmtpPeerTest() { WriteFileBytes(picture_, PatternBytes(60)); }

  AlarmMailJob Job(uint16_t port) {
    AlarmMailJob job;
    job.port = port;
    job.recipient = "guard@example.org";
    job.subject = "warning!";
    job.body = "CH:3 motion";
    job.attachmentPath = picture_;
    job.channel = 2;
    return job;
  }

  // Sends job through the peer and waits for the peer to see the connection end. A client that
  // is still waiting after 20 s of real time is a failure; the peer then hangs up to free it.
  bool Send(ScriptedSmtpPeer &peer, const AlarmMailJob &job, const MailServerSettings &settings) {
    auto task = std::async(std::launch::async, [&] { return SendAlarmMail(job, settings); });
    if (task.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << "the client still waits for the peer";
      peer.Stop();
    }
    const bool sent = task.get();
    if (peer.Connections() > 0) peer.WaitClosed();
    return sent;
  }

  void ExpectNoSecretLogged() {
    EXPECT_FALSE(log_.Contains(kPassword));
    EXPECT_FALSE(log_.Contains(B64(kPassword)));
  }

  ScopedTimeZone zone_{"CST-8"};
  plat::ScopedManualClock clock_{0, 1'700'000'000'000};  // 15 Nov 2023 06:13:20 in UTC+8
  TempFolder folder_;
  const std::string picture_ = folder_.File("03CH20231115061320-0.jpg");
  const MailServerSettings settings_{"127.0.0.1", "bob@station.example", kPassword};
  plat::DebugCapture log_;
};

TEST(Base64Test, EncodesTheStandardAlphabetWithPadding) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xfb\xff\xbf", "+/+/"},
  };
  for (const auto &[in, out] : cases) EXPECT_EQ(Base64Encode(in.data(), in.size()), out) << in;
}

TEST_F(SmtpPeerTest, WholeExchangeIsSentByteForByte) {
  ScriptedSmtpPeer peer(kGreeting, HappyScript());
  ASSERT_NE(peer.Port(), 0);
  ASSERT_TRUE(Send(peer, Job(peer.Port()), settings_));
  EXPECT_EQ(peer.Mismatch(), "");

  const std::string bytes = PatternBytes(60);
  const std::string expected =
      "EHLO 127.0.0.1\r\n"
      "AUTH LOGIN\r\n" +
      B64("bob") + "\r\n" + B64(kPassword) +
      "\r\n"
      "MAIL FROM:<bob@station.example>\r\n"
      "RCPT TO:<guard@example.org>\r\n"
      "DATA\r\n"
      "Date: 15 Nov 2023 06:13:20 +0800\r\n"
      "From: bob <bob@station.example>\r\n"
      "X-Priority: 3 (Normal)\r\n"
      "To: <guard@example.org>\r\n"
      "Subject: warning!\r\n"
      "MIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=\"__MESSAGE__ID__54yg6f6h6y456345\"\r\n"
      "\r\n"
      "--__MESSAGE__ID__54yg6f6h6y456345\r\n"
      "Content-type: text/plain; charset=US-ASCII\r\n"
      "Content-Transfer-Encoding: 7bit\r\n"
      "\r\n"
      "warning!\r\n\r\n\r\nCH:3 motion\r\n\r\n\r\n"
      "--__MESSAGE__ID__54yg6f6h6y456345\r\n"
      "Content-Type: application/x-msdownload; name=\"03CH20231115061320-0.jpg\"\r\n"
      "Content-Transfer-Encoding: base64\r\n"
      "Content-Disposition: attachment; filename=\"03CH20231115061320-0.jpg\"\r\n"
      "\r\n" +
      Base64Encode(bytes.data(), 54) + "\r\n" + Base64Encode(bytes.data() + 54, 6) +
      "\r\n"
      "\r\n--__MESSAGE__ID__54yg6f6h6y456345--\r\n"
      "\r\n.\r\n"
      "QUIT\r\n";
  EXPECT_EQ(peer.Received(), expected);
  EXPECT_TRUE(log_.Contains("alarm mail of channel 3 sent"));
  ExpectNoSecretLogged();
}

TEST_F(SmtpPeerTest, RefusalEndsTheAttemptAtOnceWithoutQuit) {
  struct Case {
    const char *name;
    std::string greeting;
    std::vector<Step> steps;
    const char *logged;
  };
  const Case cases[] = {
      {"greeting", "554 busy\r\n", {}, "greeting refused: 554 busy"},
      {"EHLO", kGreeting, ScriptUntil(0, {"EHLO", "502 no\r\n"}), "EHLO refused: 502 no"},
      {"AUTH LOGIN after the rest of EHLO", kGreeting, ScriptUntil(1, {"AUTH LOGIN\r\n", "504 unknown\r\n"}),
       "AUTH LOGIN refused: 504 unknown"},
      {"login", kGreeting, ScriptUntil(2, {B64("bob"), "535 5.7.8 no such user\r\n"}), "login refused: 535"},
      {"password", kGreeting, ScriptUntil(3, {B64(kPassword), "535 5.7.8 credentials invalid\r\n"}),
       "password refused: 535 5.7.8 credentials invalid"},
      {"MAIL FROM", kGreeting, ScriptUntil(4, {"MAIL FROM", "553 not yours\r\n"}), "MAIL FROM refused: 553"},
      {"recipient", kGreeting, ScriptUntil(5, {"RCPT TO", "550 5.1.1 no such mailbox\r\n"}),
       "every recipient was refused"},
      {"DATA", kGreeting, ScriptUntil(6, {"DATA", "554 no data\r\n"}), "DATA refused: 554"},
      {"message", kGreeting, ScriptUntil(7, {"Date: ", "552 too big\r\n", true}), "end of data refused: 552 too big"},
      {"hang-up", kGreeting, ScriptUntil(0, {"EHLO", "", false, false, true}), "the server closed the connection"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSmtpPeer peer(c.greeting, c.steps);
    EXPECT_FALSE(Send(peer, Job(peer.Port()), settings_));
    EXPECT_EQ(peer.Mismatch(), "");
    EXPECT_EQ(peer.LinesRead(), static_cast<int>(c.steps.size()));
    // Nothing follows the refused command: no QUIT, no wait for a further reply.
    EXPECT_EQ(peer.AfterScript(), "");
    EXPECT_TRUE(log_.Contains(std::string("mail not sent: ") + c.logged)) << log_.Text();
  }
  EXPECT_TRUE(log_.Contains("recipient guard@example.org refused: 550 5.1.1 no such mailbox"));
  ExpectNoSecretLogged();
}

TEST_F(SmtpPeerTest, MissingOrUnsafeFieldsStopBeforeTheirCommand) {
  struct Case {
    const char *name;
    MailServerSettings settings;
    std::string recipient;
    size_t stepsAnswered;  // of the happy script, before the client gives up
    const char *logged;
  };
  const Case cases[] = {
      {"sender without an at sign: no login", {"127.0.0.1", "bob", kPassword}, "guard@example.org", 2, "no login"},
      {"no password", {"127.0.0.1", "bob@station.example", ""}, "guard@example.org", 3, "no password"},
      {"line break in the sender", {"127.0.0.1", "bob@station.example>\r\nRSET", kPassword}, "guard@example.org", 4,
       "the sender address holds a line break"},
      {"line break in the recipient", settings_, "guard@example.org>\r\nRCPT TO:<spy@example.org", 5,
       "a recipient address holds a line break"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSmtpPeer peer(kGreeting, ScriptUntil(c.stepsAnswered, {"never sent", ""}));
    AlarmMailJob job = Job(peer.Port());
    job.recipient = c.recipient;
    EXPECT_FALSE(Send(peer, job, c.settings));
    EXPECT_EQ(peer.LinesRead(), static_cast<int>(c.stepsAnswered));
    EXPECT_EQ(peer.Received().find("RSET"), std::string::npos);
    EXPECT_EQ(peer.Received().find("spy@"), std::string::npos);
    EXPECT_TRUE(log_.Contains(std::string("mail not sent: ") + c.logged)) << log_.Text();
  }
}

TEST_F(SmtpPeerTest, AttachmentThatCannotGoOutWholeIsRefusedBeforeTheServerIsAsked) {
  const std::string large = folder_.File("large.jpg");
  ASSERT_EQ(::truncate(WriteFileBytes(large, "") ? large.c_str() : "", 5243904), 0);
  struct Case {
    std::string path;
    std::string logged;
  };
  const Case cases[] = {
      {folder_.File("missing.jpg"), "cannot open attachment " + folder_.File("missing.jpg") + ": No such file"},
      {folder_.Path(), "attachment " + folder_.Path() + " is not a regular file"},
      {large, "attachments of 5243904 bytes exceed the limit"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    ScriptedSmtpPeer peer(kGreeting, HappyScript());
    AlarmMailJob job = Job(peer.Port());
    job.attachmentPath = c.path;
    EXPECT_FALSE(Send(peer, job, settings_));
    EXPECT_EQ(peer.Connections(), 0);
    EXPECT_TRUE(log_.Contains("mail not sent: " + c.logged)) << log_.Text();
  }
}

TEST_F(SmtpPeerTest, OneRefusedRecipientOfTwoLeavesTheOtherHisMail) {
  std::vector<Step> steps = ScriptUntil(5, {"RCPT TO:<nobody@example.org>", "550 no such mailbox\r\n"});
  steps.push_back({"RCPT TO:<guard@example.org>", "250 ok\r\n"});
  for (size_t i = 6; i < HappyScript().size(); ++i) steps.push_back(HappyScript()[i]);
  ScriptedSmtpPeer peer(kGreeting, steps);

  CSmtp smtp;
  smtp.SetServer("127.0.0.1");
  smtp.SetPort(peer.Port());
  smtp.SetLogin("bob");
  smtp.SetPassword(kPassword);
  smtp.SetSenderAddress("bob@station.example");
  smtp.AddRecipient("nobody@example.org");
  smtp.AddRecipient(nullptr);
  smtp.AddRecipient("guard@example.org");
  smtp.AddBodyLine("motion");
  EXPECT_TRUE(smtp.SmtpSend());
  peer.WaitClosed();
  EXPECT_EQ(peer.Mismatch(), "");
  EXPECT_NE(peer.Received().find("To: <nobody@example.org>,<guard@example.org>\r\n"), std::string::npos);
  // No attachment: a plain text message without MIME parts.
  EXPECT_EQ(peer.Received().find("multipart"), std::string::npos);
  EXPECT_NE(peer.Received().find("MIME-Version: 1.0\r\nContent-type: text/plain; charset=US-ASCII\r\n"
                                 "Content-Transfer-Encoding: 7bit\r\n\r\nmotion\r\n\r\n.\r\n"),
            std::string::npos);
}

// Waits until the peer has done all it will (ready()), then moves the clock on by one wait's
// length whenever the client waits on it, until the send ends.
bool SendIntoSilence(plat::ManualClock &clock, const std::function<bool()> &ready, const std::function<bool()> &send) {
  auto task = std::async(std::launch::async, send);
  while (task.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    if (ready() && clock.WaitingThreads() > 0) clock.Advance(kSmtpWaitMs);
    std::this_thread::yield();
  }
  return task.get();
}

TEST_F(SmtpPeerTest, SilentServerIsGivenUpAfterTenSecondsOfEachWait) {
  struct Case {
    const char *name;
    std::string greeting;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"greeting", "", {}},
      {"EHLO", kGreeting, ScriptUntil(0, {"EHLO", ""})},
      {"password", kGreeting, ScriptUntil(3, {B64(kPassword), ""})},
      {"end of data", kGreeting, ScriptUntil(7, {"Date: ", "", true})},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSmtpPeer peer(c.greeting, c.steps);
    const uint64_t start = clock_->NowMs();
    auto ready = [&] { return peer.Connections() == 1 && peer.LinesRead() == static_cast<int>(c.steps.size()); };
    EXPECT_FALSE(SendIntoSilence(clock_.clock(), ready, [&] { return SendAlarmMail(Job(peer.Port()), settings_); }));
    EXPECT_GE(clock_->NowMs() - start, kSmtpWaitMs);
    EXPECT_TRUE(log_.Contains("mail not sent: no reply within 10000 ms")) << log_.Text();
    peer.WaitClosed();
    EXPECT_EQ(peer.AfterScript(), "");
  }
}

TEST_F(SmtpPeerTest, ReplyJustInsideTheWaitIsTaken) {
  std::vector<Step> steps = HappyScript();
  steps[0].hold = true;  // EHLO is answered once the test lets it
  ScriptedSmtpPeer peer(kGreeting, steps);
  auto task = std::async(std::launch::async, [&] { return SendAlarmMail(Job(peer.Port()), settings_); });
  while (!(peer.LinesRead() == 1 && clock_->WaitingThreads() > 0)) std::this_thread::yield();
  clock_->Advance(kSmtpWaitMs - 1);
  peer.Release();
  EXPECT_TRUE(task.get());
  EXPECT_EQ(peer.Mismatch(), "");
}

// A loopback listener that accepts the client and then does only what the test does with it.
struct RawPeer {
  RawPeer() {
    listener = plat::Socket::Tcp();
    listener.SetReuseAddress(true);
    listener.Bind("127.0.0.1", 0);
    listener.Listen(4);
  }
  // Whether a connection waits to be accepted within waitMs of real time (the test's clock
  // stands still).
  bool Pending(int waitMs) {
    pollfd p{listener.Fd(), POLLIN, 0};
    return ::poll(&p, 1, waitMs) == 1;
  }
  plat::Socket Accept() { return Pending(20000) ? listener.Accept() : plat::Socket(); }
  plat::Socket listener;
};

// A server that sends its greeting a byte every 2 s and never ends the line: the mail is given up
// once the whole exchange's deadline passes, though each byte came well inside a wait; the mail
// queued behind it then goes out to a sound server (aiosmtpd).
TEST_F(SmtpPeerTest, DribbledGreetingIsGivenUpAtTheDeadlineAndTheNextMailGoesOut) {
  SmtpSink sound("bob", kPassword);
  ASSERT_TRUE(sound.Ready()) << "aiosmtpd did not start";
  RawPeer slow;
  AlarmMailJob textOnly = Job(slow.listener.LocalPort());
  textOnly.attachmentPath.clear();  // the deadline is kSmtpExchangeMs exactly
  const uint64_t start = clock_->NowMs();
  auto first = std::async(std::launch::async, [&] { return SendAlarmMail(textOnly, settings_); });
  plat::Socket server = slow.Accept();
  ASSERT_TRUE(server.Valid());
  auto next = std::async(std::launch::async, [&] { return SendAlarmMail(Job(sound.Port()), settings_); });
  const std::string greeting = "220 " + std::string(200, 's');
  size_t sent = 0;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Time moves on at most one step past the deadline, by when the first mail must have given up:
  // once it has, the next one waits on the clock for its server's replies, and a step taken for
  // it while the first one's end is still on its way would run out its wait.
  while (first.wait_for(std::chrono::seconds(0)) != std::future_status::ready &&
         clock_->NowMs() - start < kSmtpExchangeMs + 2000 && std::chrono::steady_clock::now() < limit) {
    // The first mail waits on the clock; the next one waits for its turn, not on the clock.
    if (!clock_->AwaitWaiters(1, std::chrono::milliseconds(100))) continue;
    if (sent < greeting.size() && server.Send(&greeting[sent], 1) == 1) ++sent;
    if (!clock_->AwaitWaiters(1, std::chrono::milliseconds(100))) continue;
    clock_->Advance(2000);
  }
  ASSERT_EQ(first.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_FALSE(first.get());
  // Given up within one step of the deadline (a byte's wake-up may reach the client only after
  // the step's advance), while every byte came 2 s after the last.
  const uint64_t elapsed = clock_->NowMs() - start;
  EXPECT_GE(elapsed, kSmtpExchangeMs);
  EXPECT_LE(elapsed, kSmtpExchangeMs + 2000);
  EXPECT_LT(sent, greeting.size());
  EXPECT_TRUE(log_.Contains("mail not sent: the exchange took longer than 30000 ms")) << log_.Text();

  ASSERT_EQ(next.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_TRUE(next.get()) << log_.Text();
  EXPECT_EQ(sound.Messages().size(), 1u);
  EXPECT_EQ(clock_->NowMs() - start, elapsed);  // it went out without time moving on
}

// A stop ends the mail a silent server holds and the mail waiting for its turn, which never
// connects; the clock stands still throughout.
TEST_F(SmtpPeerTest, StopEndsTheMailUnderWayAndTheOneWaitingForItsTurn) {
  RawPeer silent;
  plat::Event stop(true);
  auto first = std::async(std::launch::async, [&] { return SendAlarmMail(Job(silent.listener.LocalPort()), settings_, &stop); });
  plat::Socket server = silent.Accept();
  ASSERT_TRUE(server.Valid());
  auto second = std::async(std::launch::async, [&] { return SendAlarmMail(Job(silent.listener.LocalPort()), settings_, &stop); });
  const uint64_t before = clock_->NowMs();
  stop.Set();
  ASSERT_EQ(first.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  ASSERT_EQ(second.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_FALSE(first.get());
  EXPECT_FALSE(second.get());
  EXPECT_EQ(clock_->NowMs(), before);
  EXPECT_TRUE(log_.Contains("mail not sent: the station stops")) << log_.Text();
  EXPECT_TRUE(log_.Contains("alarm mail of channel 3 not sent: the station stops")) << log_.Text();
  EXPECT_FALSE(silent.Pending(0)) << "the mail waiting for its turn connected";
}

}  // namespace
}  // namespace station
