/*
 * Test helpers for the mail tests: temporary folders, byte-exact file reading and writing,
 * repeatable pattern bytes, and external programs run with posix_spawn, their standard output and
 * error captured through a pipe. SmtpSink runs a Python aiosmtpd script in its own temporary
 * folder. It learns the listening port from the script's output, then reads the results back from
 * the files the script writes there: .eml messages, matching .env envelopes and auth.log.
 * ParseMail runs a second Python script that writes each header, the text and each numbered
 * attachment into files of a temporary folder. ScopedTimeZone sets TZ and restores it when it
 * ends.
 */
#include "mail_test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ready_port.h"

extern char **environ;

namespace station {
namespace {

constexpr const char *kPython = "/usr/bin/python3";  // Debian's, with python3-aiosmtpd

// Scripts are looked up in the folder named by MAIL_TEST_SCRIPTS.
std::string Script(const char *name) { return std::string(MAIL_TEST_SCRIPTS) + "/" + name; }

// Starts argv with its standard input from `input` (-1: none) and its output into `output`.
pid_t Spawn(const std::vector<std::string> &argv, int input, int output) {
  // Standard output and standard error both go to `output`. The pipes are made with O_CLOEXEC, so
  // the child keeps only the descriptors duplicated onto 0, 1 and 2. posix_spawnp searches PATH,
  // and a failed start gives -1.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input >= 0) posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output, STDERR_FILENO);
  std::vector<char *> args;
  for (const std::string &arg : argv) args.push_back(const_cast<char *>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

}  // namespace

TempFolder::TempFolder() {
  char pattern[] = "/tmp/vexo-mail-XXXXXX";
  // If mkdtemp fails, path_ stays empty; the tests check Path() for that.
  if (::mkdtemp(pattern) != nullptr) path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // The error_code form keeps the destructor from throwing when removal fails.
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::string ReadFileBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool WriteFileBytes(const std::string &path, const std::string &bytes, unsigned mode) {
  // The open mode applies only when the file is created and is masked by the umask, so fchmod sets
  // the exact mode even on a file left by an earlier case.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return false;
  const bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  ::fchmod(fd, mode);
  ::close(fd);
  return ok;
}

std::string PatternBytes(size_t size) {
  std::string bytes(size, '\0');
  // A fixed-seed xorshift32 gives the same bytes for a size on every call, and each shorter result
  // is a prefix of a longer one.
  uint32_t x = 2463534242u;
  for (char &b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<char>(x);
  }
  return bytes;
}

ProgramResult RunProgram(const std::vector<std::string> &argv) {
  ProgramResult result;
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return result;
  const pid_t pid = Spawn(argv, -1, pipeFds[1]);
  ::close(pipeFds[1]);
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) result.output.append(buffer, static_cast<size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

bool MakeTestJpeg(const std::string &path) {
  return RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=352x288:rate=1",
                     "-frames:v", "1", "-y", path})
             .status == 0;
}

SmtpSink::SmtpSink(const std::string &login, const std::string &password) {
  ::signal(SIGPIPE, SIG_IGN);
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0) return;
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    return;
  }
  pid_ = Spawn({kPython, Script("smtp_sink.py"), folder_.Path(), login, password}, in[0], out[1]);
  ::close(in[0]);
  ::close(out[1]);
  // The write end of the child's input stays open until the destructor closes it, and the
  // destructor's wait relies on the script ending once that input closes.
  input_ = in[1];
  // "READY <port>" comes once the server listens (after any warnings); the end of the output
  // before it is a failure.
  if (pid_ > 0) port_ = plat::test::ReadReadyPort(out[0]);
  ::close(out[0]);
}

SmtpSink::~SmtpSink() {
  if (input_ >= 0) ::close(input_);
  if (pid_ > 0) {
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

std::vector<std::string> SmtpSink::Messages() const {
  std::vector<std::string> paths;
  std::error_code ignored;
  for (const auto &entry : std::filesystem::directory_iterator(folder_.Path(), ignored)) {
    if (entry.path().extension() == ".eml") paths.push_back(entry.path().string());
  }
  // Sorting by name gives a fixed order across directory listings.
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::vector<std::string> SmtpSink::Envelope(const std::string &emlPath) const {
  // The envelope file has the message's name with ".eml" (4 characters) replaced by ".env".
  return SplitLines(ReadFileBytes(emlPath.substr(0, emlPath.size() - 4) + ".env"));
}

std::vector<std::string> SmtpSink::AuthAttempts() const { return SplitLines(ReadFileBytes(folder_.File("auth.log"))); }

ParsedMail ParseMail(const std::string &emlPath) {
  ParsedMail mail;
  TempFolder parts;
  const ProgramResult run = RunProgram({kPython, Script("mime_parts.py"), emlPath, parts.Path()});
  // If the script fails, ok stays false and defects holds its output, so the tests can print the
  // reason.
  if (run.status != 0) {
    mail.defects = run.output;
    return mail;
  }
  mail.ok = true;
  mail.from = ReadFileBytes(parts.File("from"));
  mail.to = ReadFileBytes(parts.File("to"));
  mail.subject = ReadFileBytes(parts.File("subject"));
  mail.date = ReadFileBytes(parts.File("date"));
  mail.defects = ReadFileBytes(parts.File("defects"));
  mail.text = ReadFileBytes(parts.File("text"));
  mail.headers = SplitLines(ReadFileBytes(parts.File("headers")));
  // Attachments are numbered from 1, and collection stops at the first number without a .name
  // file.
  for (int n = 1; std::filesystem::exists(parts.File(std::to_string(n) + ".name")); ++n) {
    const std::string base = parts.File(std::to_string(n));
    mail.attachments.push_back({ReadFileBytes(base + ".name"), ReadFileBytes(base + ".type"), ReadFileBytes(base + ".bin")});
  }
  return mail;
}

ScopedTimeZone::ScopedTimeZone(const char *tz) {
  if (const char *old = std::getenv("TZ")) {
    previous_ = old;
    hadPrevious_ = true;
  }
  ::setenv("TZ", tz, 1);
  ::tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
  if (hadPrevious_) {
    ::setenv("TZ", previous_.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

std::vector<std::string> SplitLines(const std::string &text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // A final newline adds no empty line and an empty text gives no lines; a CR before the newline
  // is kept in the line.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace station
