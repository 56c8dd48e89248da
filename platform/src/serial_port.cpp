/*
 * Turns a port name such as "COM3" into a device path and drives that device as a serial line. A
 * name is looked up in the in-process overrides first, then in the VEXO_SERIAL_PORTS environment
 * variable, then mapped to /dev/ttyS<n-1>. SerialPort::Open opens the device non-blocking and
 * exclusive, Configure puts it in raw mode with the requested framing and checks the driver kept
 * it, and Write sends everything and then waits for the output queue to empty, both against one
 * deadline on the process clock. Configure records the baud rate that Drain uses to pace its
 * sleeps.
 */
#include "platform/serial_port.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>

#include "platform/clock.h"
#include "platform/socket.h"
#include "platform/sync.h"

namespace plat {
namespace {

// Names are matched upper-cased and trimmed, so " com1" and "COM1" find the same entry.
std::string Upper(std::string_view text) {
  std::string out(text);
  for (char &c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string Trim(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return std::string(text.substr(begin, end - begin));
}

// g_mapMutex guards the overrides map, which is built on first use inside Overrides().
std::mutex g_mapMutex;
std::map<std::string, std::string> &Overrides() {
  static std::map<std::string, std::string> overrides;
  return overrides;
}

// The entry for name in VEXO_SERIAL_PORTS, read at each lookup so a change takes effect at once.
bool FromEnvironment(const std::string &name, std::string *path) {
  const char *list = std::getenv("VEXO_SERIAL_PORTS");
  if (!list) return false;
  std::string_view rest(list);
  // Entries are split at ',' or ';' and each is NAME=path with both sides trimmed; entries without
  // '=' are skipped. With "com1=/dev/ttyUSB0; COM2 = /dev/ttyACM0", COM2 gives /dev/ttyACM0.
  while (!rest.empty()) {
    size_t cut = rest.find_first_of(",;");
    std::string_view entry = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    size_t eq = entry.find('=');
    if (eq == std::string_view::npos) continue;
    if (Upper(Trim(entry.substr(0, eq))) == name) {
      *path = Trim(entry.substr(eq + 1));
      // The first entry with the name decides: an empty path there ends the search with false, so
      // "COM1=;COM1=/dev/x" falls back to the default path.
      return !path->empty();
    }
  }
  return false;
}

// "COMn" with n >= 1 -> "/dev/ttyS<n-1>".
std::string DefaultPath(const std::string &name) {
  // Only "COM" followed by one to three digits passes, so "COM10" gives /dev/ttyS9, while "COM0"
  // and "COM1000" give no path.
  if (name.size() < 4 || name.compare(0, 3, "COM") != 0 || name.size() > 6) return {};
  unsigned number = 0;
  for (size_t i = 3; i < name.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return {};
    number = number * 10 + static_cast<unsigned>(name[i] - '0');
  }
  if (number == 0) return {};
  return "/dev/ttyS" + std::to_string(number - 1);
}

struct BaudCode {
  uint32_t rate;
  speed_t code;
};
// A rate missing from this table is refused rather than rounded to a near one.
constexpr BaudCode kBaudCodes[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},       {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

bool BaudCodeOf(uint32_t rate, speed_t *code) {
  for (const BaudCode &b : kBaudCodes)
    if (b.rate == rate) {
      *code = b.code;
      return true;
    }
  return false;
}

tcflag_t SizeFlag(uint8_t byteSize) {
  switch (byteSize) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    // Configure accepts byte sizes 5 to 8 only, so the default is reached for 8.
    default: return CS8;
  }
}

uint32_t RemainingMs(uint64_t deadlineMs, uint64_t nowMs) {
  // The deadline Write uses for an infinite timeout stays infinite.
  if (deadlineMs == std::numeric_limits<uint64_t>::max()) return kInfinite;
  // Callers check now < deadline first. A finite wait is capped at kInfinite - 1 so that it is
  // never read as an infinite one.
  return static_cast<uint32_t>(std::min<uint64_t>(deadlineMs - nowMs, kInfinite - 1));
}

}  // namespace

std::string SerialDevicePath(std::string_view portName) {
  std::string name = Upper(Trim(portName));
  {
    std::lock_guard<std::mutex> lock(g_mapMutex);
    auto it = Overrides().find(name);
    if (it != Overrides().end()) return it->second;
  }
  std::string path;
  if (FromEnvironment(name, &path)) return path;
  return DefaultPath(name);
}

void SetSerialDevicePath(std::string_view portName, std::string_view devicePath) {
  std::lock_guard<std::mutex> lock(g_mapMutex);
  std::string name = Upper(Trim(portName));
  // An empty device path removes the override, so lookups fall back to the environment and the
  // default.
  if (devicePath.empty())
    Overrides().erase(name);
  else
    Overrides()[name] = std::string(devicePath);
}

const char *SerialStatusText(SerialStatus status) {
  switch (status) {
    case SerialStatus::Ok: return "ok";
    case SerialStatus::NotOpen: return "port not open";
    case SerialStatus::NoDevice: return "no such device";
    case SerialStatus::OpenFailed: return "device cannot be opened";
    case SerialStatus::Unsupported: return "line setting not supported";
    case SerialStatus::ConfigFailed: return "device refused the line settings";
    case SerialStatus::WriteFailed: return "write failed";
    case SerialStatus::TimedOut: return "write timed out";
  }
  return "unknown";
}

SerialStatus SerialPort::Open(std::string_view portName) {
  // Reopening first closes any earlier descriptor, dropping its exclusive hold.
  Close();
  std::string path = SerialDevicePath(portName);
  if (path.empty()) return SerialStatus::NoDevice;
  int fd;
  do {
    // O_NOCTTY keeps the device from becoming the controlling terminal, and O_NONBLOCK lets Write
    // meet its deadline by waiting for room itself.
    fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  // A missing device is told apart from one that exists but cannot be opened.
  if (fd < 0) return (errno == ENOENT || errno == ENXIO || errno == ENODEV) ? SerialStatus::NoDevice : SerialStatus::OpenFailed;
  // The port is ours alone while open, as a COM port opened without sharing.
  if (::isatty(fd)) ::ioctl(fd, TIOCEXCL);
  fd_ = fd;
  path_ = std::move(path);
  return SerialStatus::Ok;
}

SerialStatus SerialPort::Configure(const SerialLineSettings &line) {
  if (fd_ < 0) return SerialStatus::NotOpen;
  speed_t speed;
  // termios has one and two stop bits only; a line asked for one and a half is refused rather
  // than given a framing the camera would not expect.
  if (line.stopBits != SerialStopBits::One && line.stopBits != SerialStopBits::Two) return SerialStatus::Unsupported;
  // A parity value above 2 is refused as Unsupported.
  if (!BaudCodeOf(line.baudRate, &speed) || line.byteSize < 5 || line.byteSize > 8 ||
      static_cast<uint8_t>(line.parity) > 2)
    return SerialStatus::Unsupported;

  termios before{};
  if (::tcgetattr(fd_, &before) != 0) return SerialStatus::ConfigFailed;
  termios tio = before;
  ::cfmakeraw(&tio);
  tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  tio.c_cflag |= SizeFlag(line.byteSize) | CLOCAL | CREAD;
  if (line.parity != SerialParity::None) tio.c_cflag |= PARENB;
  if (line.parity == SerialParity::Odd) tio.c_cflag |= PARODD;
  if (line.stopBits == SerialStopBits::Two) tio.c_cflag |= CSTOPB;
  tio.c_iflag &= ~(IXON | IXOFF | IXANY);
  // With VMIN and VTIME at 0 a read returns at once with what is there.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0) return SerialStatus::Unsupported;
  if (::tcsetattr(fd_, TCSANOW, &tio) != 0) return SerialStatus::ConfigFailed;
  // tcsetattr succeeds when any part was taken: check that the framing and speed all were (a
  // pseudo-terminal, for one, carries 8 bits without parity only), else put the old ones back.
  termios check{};
  // PARODD is compared only when parity is on, since without parity its bit has no effect on the
  // line.
  const tcflag_t framing = CSIZE | PARENB | CSTOPB | ((tio.c_cflag & PARENB) ? PARODD : 0);
  if (::tcgetattr(fd_, &check) != 0 || (check.c_cflag & framing) != (tio.c_cflag & framing) ||
      ::cfgetospeed(&check) != speed) {
    ::tcsetattr(fd_, TCSANOW, &before);
    return SerialStatus::ConfigFailed;
  }
  // The rate is kept only once the driver is seen to use it; Drain paces its sleeps by it.
  baudRate_ = line.baudRate;
  return SerialStatus::Ok;
}

SerialStatus SerialPort::Write(std::span<const uint8_t> bytes, uint32_t timeoutMs) {
  if (fd_ < 0) return SerialStatus::NotOpen;
  Clock &clock = CurrentClock();
  const uint64_t start = clock.NowMs();
  // One deadline covers writing and the drain that follows.
  const uint64_t deadline = timeoutMs == kInfinite ? std::numeric_limits<uint64_t>::max() : start + timeoutMs;
  size_t done = 0;
  while (done < bytes.size()) {
    // A short write resumes from done on the next round.
    ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      uint64_t now = clock.NowMs();
      // The wait for room is a readiness wait on the process clock (it serves any descriptor).
      int ready = now >= deadline ? kSocketTimeout : WaitSocket(fd_, kSocketWritable, RemainingMs(deadline, now));
      if (ready == kSocketError) break;
      // A wait that ends before the deadline, as a capped one can, loops back to try the write
      // again.
      if (ready == kSocketTimeout && clock.NowMs() >= deadline) {
        ::tcflush(fd_, TCOFLUSH);
        return SerialStatus::TimedOut;
      }
      continue;
    }
    // A write of 0 bytes or any other error ends the loop and reports WriteFailed below.
    break;
  }
  if (done < bytes.size()) {
    ::tcflush(fd_, TCOFLUSH);
    return SerialStatus::WriteFailed;
  }
  return Drain(deadline);
}

// tcdrain has no time limit; the output queue is watched instead, sleeping about as long as the
// queued bytes take on the line.
SerialStatus SerialPort::Drain(uint64_t deadlineMs) {
  Clock &clock = CurrentClock();
  for (;;) {
    int queued = 0;
    // An empty queue, or an ioctl the device refuses, ends the drain with Ok.
    if (::ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued <= 0) return SerialStatus::Ok;
    uint64_t now = clock.NowMs();
    if (now >= deadlineMs) {
      ::tcflush(fd_, TCOFLUSH);
      return SerialStatus::TimedOut;
    }
    // Ten bits per byte: 960 bytes at 9600 baud give 960*10*1000/9600 + 1 = 1001 ms, slept as at
    // most 1000 ms and never past the deadline; the +1 keeps the sleep above zero and
    // max(baudRate_, 1) avoids dividing by zero.
    uint64_t lineMs = static_cast<uint64_t>(queued) * 10 * 1000 / std::max<uint32_t>(baudRate_, 1) + 1;
    Sleep(std::min<uint32_t>(static_cast<uint32_t>(std::min<uint64_t>(lineMs, 1000)), RemainingMs(deadlineMs, now)));
  }
}

void SerialPort::Close() {
  if (fd_ >= 0) {
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
  }
  // Closing a closed port only resets the fields.
  fd_ = -1;
  path_.clear();
}

}  // namespace plat
