// Alarm mail delivered to a real SMTP server (aiosmtpd on loopback) and read back with Python's
// email package, as the recipient's mail program would: the account chosen, the login it sent,
// the texts, and the picture's bytes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "mail_test_support.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "station/core/config_file.h"
#include "station/core/fixed_text.h"
#include "station/mail/alarm_mail.h"
#include "station/mail/base64.h"
#include "station/mail/smtp.h"
#include "temp_program_folder.h"

namespace station {
namespace {

constexpr char kRecipient[] = "guard@example.org";

// Only the permission bits are kept; a path that cannot be stat'ed gives 0, which no mode check
// accepts.
unsigned FileMode(const std::string &path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// The base64 lines of the attachment as they stand in the received message.
std::vector<std::string> AttachmentLines(const std::string &raw) {
  const std::string start = "Content-Disposition: attachment; filename=\"pattern.bin\"\r\n\r\n";
  const std::string end = std::string("\r\n\r\n--") + kMimeBoundary + "--\r\n";
  const size_t from = raw.find(start);
  const size_t to = raw.find(end);
  // A single "<not found>" line has a length no case expects, so a missing block fails the
  // comparison instead of passing as empty.
  if (from == std::string::npos || to == std::string::npos) return {"<not found>"};
  std::vector<std::string> lines;
  // The added 2 keeps the last base64 line's own CRLF, so every line in the block ends in CRLF and
  // the split loop stops exactly at the block's end. With 108 bytes, the raw text runs
  // "L1\r\nL2\r\n\r\n\r\n--"; the first match of the end marker starts after L2's CRLF, so the
  // lines come out as L1, L2 and an empty one.
  const std::string block = raw.substr(from + start.size(), to - from - start.size() + 2);
  for (size_t at = 0; at < block.size();) {
    const size_t next = block.find("\r\n", at);
    lines.push_back(block.substr(at, next - at));
    at = next + 2;
  }
  return lines;
}

class AlarmMailTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(folder_.Path().empty()); }
  // The built-in account is process-wide state, so each test reloads it from a file the tests
  // never write, leaving no setting from one test to the next.
  void TearDown() override { LoadBuiltInMailAccount(folder_.File("none")); }  // the defaults again

  AlarmMailJob Job(uint16_t port, const std::string &attachment) {
    AlarmMailJob job;
    job.port = port;
    job.recipient = kRecipient;
    job.subject = "warning!";
    job.body = "CH:3 motion";
    job.attachmentPath = attachment;
    job.channel = 2;
    return job;
  }

  // POSIX TZ "CST-8" means UTC+8, since the sign is inverted; the expected Date offset of 28800
  // seconds follows from it.
  ScopedTimeZone zone_{"CST-8"};
  plat::ScopedManualClock clock_{0, 1'700'000'000'000};  // 15 Nov 2023 06:13:20 in UTC+8
  TempProgramFolder folder_;  // "config.dat" and the built-in account's setting file
  plat::DebugCapture log_;
};

TEST_F(AlarmMailTest, MailThroughTheUsersServerArrivesWithThePicture) {
  // The user's account, saved in the station's settings and read back as the station starts.
  StationConfig config{};
  SetDefaultConfig(config, 1033);
  SetText(config.global.szSmtpServer, "127.0.0.1");
  SetText(config.global.szMailFrom, "bob@station.example");
  SetText(config.global.szMailPassword, "s3cret-pw");
  ASSERT_TRUE(SaveStationConfig(config));
  // Both the settings file and its backup hold the mail password, so both must be readable by the
  // owner alone.
  EXPECT_EQ(FileMode(folder_.File(kConfigFileName)), 0600u);
  EXPECT_EQ(FileMode(folder_.File(kConfigBackupName)), 0600u);
  StationConfig loaded{};
  ASSERT_EQ(LoadStationConfig(loaded), ConfigSource::Main);

  const std::string picture = folder_.File("03CH20231115061320-0.jpg");
  ASSERT_TRUE(MakeTestJpeg(picture));
  SmtpSink server("bob", "s3cret-pw");
  ASSERT_TRUE(server.Ready()) << "aiosmtpd did not start";
  ASSERT_TRUE(SendAlarmMail(Job(server.Port(), picture), MailServerSettingsOf(loaded.global))) << log_.Text();

  // The sink logs each AUTH as "LOGIN <login> <password>", decoded from the base64 that AUTH LOGIN
  // sends.
  EXPECT_EQ(server.AuthAttempts(), std::vector<std::string>{"LOGIN bob s3cret-pw"});
  const std::vector<std::string> messages = server.Messages();
  ASSERT_EQ(messages.size(), 1u);
  // The envelope file lists the MAIL FROM address first, then each accepted RCPT TO address.
  EXPECT_EQ(server.Envelope(messages[0]), (std::vector<std::string>{"bob@station.example", kRecipient}));
  const ParsedMail mail = ParseMail(messages[0]);
  ASSERT_TRUE(mail.ok) << mail.defects;
  EXPECT_EQ(mail.defects, "");
  EXPECT_EQ(mail.from, "bob <bob@station.example>");
  EXPECT_EQ(mail.to, kRecipient);
  EXPECT_EQ(mail.subject, "warning!");
  // Epoch seconds of the manual clock, then the zone offset in seconds: 8 h × 3600 = 28800.
  EXPECT_EQ(mail.date, "1700000000 28800");
  EXPECT_EQ(mail.text, "warning!\n\n\nCH:3 motion\n\n");
  ASSERT_EQ(mail.attachments.size(), 1u);
  EXPECT_EQ(mail.attachments[0].name, "03CH20231115061320-0.jpg");
  EXPECT_EQ(mail.attachments[0].type, "application/x-msdownload");
  EXPECT_EQ(mail.attachments[0].bytes, ReadFileBytes(picture));
  const std::string received = folder_.File("received.jpg");
  ASSERT_TRUE(WriteFileBytes(received, mail.attachments[0].bytes));
  // djpeg exits 0 only if the received bytes decode as a whole JPEG.
  EXPECT_EQ(RunProgram({"djpeg", "-outfile", "/dev/null", received}).status, 0);

  // Neither the password nor its base64 form, as sent after the login, may appear in the debug
  // log.
  EXPECT_FALSE(log_.Contains("s3cret-pw"));
  EXPECT_FALSE(log_.Contains(Base64Encode("s3cret-pw", 9)));
}

TEST_F(AlarmMailTest, BuiltInAccountTakesItsPasswordFromAnOwnerOnlySettingOrTheNetworkController) {
  EXPECT_TRUE(LoadBuiltInMailAccount());  // no setting file yet
  EXPECT_EQ(BuiltInMailAccount().password, kDefaultBuiltInMailPassword);
  EXPECT_EQ(AlarmMailJob().password, "pondkiwerux");

  struct Case {
    const char *name;
    unsigned mode;
    const char *fetched;  // what the network controller obtained, or null
    const char *password;
  };
  // A setting that others may read has its password ignored in favour of the default; a password
  // fetched after loading replaces the one from the setting.
  const Case cases[] = {
      {"owner-only setting", 0600, nullptr, "from-setting"},
      {"setting others may read: the default", 0644, nullptr, "pondkiwerux"},
      {"fetched at start-up", 0600, "fetched-pw", "fetched-pw"},
  };
  const std::string picture = folder_.File("pattern.bin");
  ASSERT_TRUE(WriteFileBytes(picture, PatternBytes(1000)));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The login line ends in CRLF while the others end in LF; the expected login "castora" shows
    // the CR is stripped. The comment line must be skipped.
    ASSERT_TRUE(WriteFileBytes(folder_.File(kBuiltInMailAccountFile),
                               "# the maker's account\nserver=127.0.0.1\nlogin=castora\r\n"
                               "sender=alarm@castora.example\npassword=from-setting\n",
                               c.mode));
    ASSERT_TRUE(LoadBuiltInMailAccount());
    if (c.fetched != nullptr) SetBuiltInMailPassword(c.fetched);
    SmtpSink server("castora", c.password);
    ASSERT_TRUE(server.Ready());
    // Empty server settings make the mail go through the built-in account, whose sender comes from
    // the setting file.
    ASSERT_TRUE(SendAlarmMail(Job(server.Port(), picture), MailServerSettings{})) << log_.Text();
    EXPECT_EQ(server.AuthAttempts(), std::vector<std::string>{std::string("LOGIN castora ") + c.password});
    ASSERT_EQ(server.Messages().size(), 1u);
    EXPECT_EQ(server.Envelope(server.Messages()[0])[0], "alarm@castora.example");
    EXPECT_EQ(ParseMail(server.Messages()[0]).from, "castora <alarm@castora.example>");
  }
  // Only the 0644 case warns, so the three loads log the warning once.
  EXPECT_EQ(log_.Count("may be read by others: its password is ignored"), 1u);
  EXPECT_FALSE(log_.Contains("from-setting"));
  EXPECT_FALSE(log_.Contains("fetched-pw"));
}

TEST_F(AlarmMailTest, TextsAndAttachmentsArriveAsWritten) {
  const std::string line72(72, '?');  // a full 54-byte piece
  struct Case {
    const char *name;
    std::string subject, body;
    size_t size;
    std::string expectSubject, expectText;
    std::vector<size_t> lineLengths;
  };
  // 54 bytes encode to 72 base64 characters. 100 bytes give 54 + 46, so 72 and 16 × 4 = 64. 108
  // bytes give 108 / 54 + 1 = 3 pieces, the last one empty. 0 bytes give a single empty line, and
  // 54 give {72, 0}. The UTF-8 subject is longer than one encoded word, yet it arrives whole
  // because the cuts fall between characters.
  const Case cases[] = {
      {"100 bytes: a full and a shorter line", "warning!", "CH:1 Video Loss！", 100, "warning!",
       "warning!\n\n\nCH:1 Video Loss！\n\n", {72, 64}},
      {"108 bytes: two full lines and an empty one; empty subject", "", ".", 108, "", "\n\n\n.\n\n", {72, 72, 0}},
      {"empty file; UTF-8 subject and text", "报警 warning 报警报警报警报警报警报警报警报警报警报警", "通道:3 发生移动侦测报警！", 0,
       "报警 warning 报警报警报警报警报警报警报警报警报警报警",
       "报警 warning 报警报警报警报警报警报警报警报警报警报警\n\n\n通道:3 发生移动侦测报警！\n\n", {0}},
      {"line breaks in the texts stay text", "a\r\nBcc: spy@example.org", "x\r\n.\r\nRSET", 54,
       "a  Bcc: spy@example.org", "a\nBcc: spy@example.org\n\n\nx\n.\nRSET\n\n", {72, 0}},
  };
  const std::string path = folder_.File("pattern.bin");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteFileBytes(path, PatternBytes(c.size)));
    SmtpSink server("bob", "pw");
    ASSERT_TRUE(server.Ready());
    AlarmMailJob job = Job(server.Port(), path);
    job.subject = c.subject;
    job.body = c.body;
    ASSERT_TRUE(SendAlarmMail(job, {"127.0.0.1", "bob@station.example", "pw"})) << log_.Text();
    ASSERT_EQ(server.Messages().size(), 1u);
    // Only the sender and kRecipient: the line breaks in the subject or body added no recipient.
    EXPECT_EQ(server.Envelope(server.Messages()[0]).size(), 2u);  // nobody added by a text

    const ParsedMail mail = ParseMail(server.Messages()[0]);
    ASSERT_TRUE(mail.ok) << mail.defects;
    EXPECT_EQ(mail.defects, "");
    EXPECT_EQ(mail.subject, c.expectSubject);
    EXPECT_EQ(mail.text, c.expectText);
    EXPECT_EQ(std::count(mail.headers.begin(), mail.headers.end(), "Bcc"), 0);
    ASSERT_EQ(mail.attachments.size(), 1u);
    EXPECT_EQ(mail.attachments[0].bytes, PatternBytes(c.size));

    const std::string raw = ReadFileBytes(server.Messages()[0]);
    if (c.subject.empty()) {
      // An empty subject still goes out as a header, with two blanks after the colon.
      EXPECT_NE(raw.find("\r\nSubject:  \r\n"), std::string::npos);
    }
    std::vector<size_t> lengths;
    for (const std::string &line : AttachmentLines(raw)) lengths.push_back(line.size());
    EXPECT_EQ(lengths, c.lineLengths);
  }
}

// A video-loss alarm of a channel that had no motion picture yet has no attachment path: the
// mail goes out as text alone; a path that names no file still stops it.
TEST_F(AlarmMailTest, AMailWithoutPictureGoesOutAsTextAndAMissingPictureStopsIt) {
  struct Case {
    const char *name;
    std::string path;
    bool sent;
  };
  const Case cases[] = {{"no picture yet", "", true}, {"a picture gone", folder_.File("gone.jpg"), false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SmtpSink server("bob", "pw");
    ASSERT_TRUE(server.Ready());
    AlarmMailJob job = Job(server.Port(), c.path);
    job.body = "CH:3 Video Loss！";
    EXPECT_EQ(SendAlarmMail(job, {"127.0.0.1", "bob@station.example", "pw"}), c.sent) << log_.Text();
    ASSERT_EQ(server.Messages().size(), c.sent ? 1u : 0u);
    if (!c.sent) continue;
    const ParsedMail mail = ParseMail(server.Messages()[0]);
    ASSERT_TRUE(mail.ok) << mail.defects;
    EXPECT_EQ(mail.defects, "");
    // (the end of the data adds one more empty line to a mail of text alone)
    EXPECT_EQ(mail.text, mail.subject + "\n\n\nCH:3 Video Loss！\n\n\n\n");
    EXPECT_TRUE(mail.attachments.empty());
  }
  EXPECT_TRUE(log_.Contains("cannot open attachment"));
}

TEST_F(AlarmMailTest, AttachmentsUpToTheLimitAreSentAndOneByteMoreIsNot) {
  struct Case {
    size_t size;
    bool sent;
  };
  // The total is rounded down to whole KiB before the comparison, so 5243903 counts as 5242880 and
  // passes, while 5243904 stays 5243904 and is refused.
  const Case cases[] = {{5243903, true}, {5243904, false}};  // 5 MiB + 1 KiB - 1, 5 MiB + 1 KiB
  const std::string path = folder_.File("pattern.bin");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.size);
    ASSERT_TRUE(WriteFileBytes(path, PatternBytes(c.size)));
    SmtpSink server("bob", "pw");
    ASSERT_TRUE(server.Ready());
    EXPECT_EQ(SendAlarmMail(Job(server.Port(), path), {"127.0.0.1", "bob@station.example", "pw"}), c.sent);
    ASSERT_EQ(server.Messages().size(), c.sent ? 1u : 0u);
    if (c.sent) {
      const ParsedMail mail = ParseMail(server.Messages()[0]);
      ASSERT_EQ(mail.attachments.size(), 1u);
      EXPECT_TRUE(mail.attachments[0].bytes == ReadFileBytes(path));
    } else {
      // Attachment sizes are checked before the server is contacted, so a refused mail never
      // reaches AUTH.
      EXPECT_TRUE(server.AuthAttempts().empty());  // the server was never asked
    }
  }
  EXPECT_TRUE(log_.Contains("mail not sent: attachments of 5243904 bytes exceed the limit"));
}

}  // namespace
}  // namespace station
