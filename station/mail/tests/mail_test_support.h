// Test support for alarm mail: a real SMTP server (aiosmtpd, Debian's python3-aiosmtpd) started on
// loopback for the test, Python's email package to read its messages back as a mail program
// would, ffmpeg to make the JPEG that is attached and djpeg to decode what arrived.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace station {

// A fresh folder under /tmp, removed with everything in it when the object goes.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder &) = delete;
  TempFolder &operator=(const TempFolder &) = delete;
  const std::string &Path() const { return path_; }
  std::string File(const std::string &name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string ReadFileBytes(const std::string &path);
bool WriteFileBytes(const std::string &path, const std::string &bytes, unsigned mode = 0600);
// Deterministic bytes of every value, for attachments whose every byte must arrive.
std::string PatternBytes(size_t size);

// Runs a program (argv[0] a path or a name on PATH) to its end: its exit status (-1 when it could
// not run or did not exit normally) and what it wrote to standard output and error.
struct ProgramResult {
  int status = -1;
  std::string output;
};
ProgramResult RunProgram(const std::vector<std::string> &argv);

// A JPEG picture of ffmpeg's test pattern written to path; false when ffmpeg failed.
bool MakeTestJpeg(const std::string &path);

// aiosmtpd on 127.0.0.1 and a free port, accepting AUTH LOGIN for login and password alone, each
// accepted message kept in a folder of its own. Stopped (its input closed, the process waited
// for) when the object goes.
class SmtpSink {
 public:
  SmtpSink(const std::string &login, const std::string &password);
  ~SmtpSink();
  SmtpSink(const SmtpSink &) = delete;
  SmtpSink &operator=(const SmtpSink &) = delete;

  bool Ready() const { return port_ != 0; }
  uint16_t Port() const { return port_; }
  // The messages received so far, oldest first: the .eml paths.
  std::vector<std::string> Messages() const;
  // The envelope of message path: MAIL FROM, then the recipients.
  std::vector<std::string> Envelope(const std::string &emlPath) const;
  // Every AUTH attempt, "mechanism login password" each.
  std::vector<std::string> AuthAttempts() const;

 private:
  TempFolder folder_;
  pid_t pid_ = -1;
  int input_ = -1;
  uint16_t port_ = 0;
};

// A received message as Python's email package reads it (mime_parts.py).
struct ParsedMail {
  struct Attachment {
    std::string name;
    std::string type;
    std::string bytes;
  };
  bool ok = false;
  std::string from, to, subject, date, defects, text;
  std::vector<std::string> headers;
  std::vector<Attachment> attachments;
};
ParsedMail ParseMail(const std::string &emlPath);

// Switches the process's local time zone (a POSIX TZ text) for the object's lifetime.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char *tz);
  ~ScopedTimeZone();

 private:
  std::string previous_;
  bool hadPrevious_ = false;
};

// The lines of text (split at "\n"; a final empty piece is dropped).
std::vector<std::string> SplitLines(const std::string &text);

}  // namespace station
