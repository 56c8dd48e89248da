#include "platform/serial_port.h"

#include <gtest/gtest.h>
#include <termios.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "platform/clock.h"
#include "platform/sync.h"
#include "socat_pty.h"

namespace {

using plat::SerialLineSettings;
using plat::SerialParity;
using plat::SerialStatus;
using plat::SerialStopBits;

// Sets or clears an environment value for the lifetime of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char *name, const char *value) : name_(name) {
    if (const char *old = std::getenv(name)) old_ = old, hadOld_ = true;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (hadOld_)
      ::setenv(name_, old_.c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char *name_;
  std::string old_;
  bool hadOld_ = false;
};

TEST(SerialPortNames, MapFollowsSettingThenEnvironmentThenDefault) {
  ScopedEnv env("VEXO_SERIAL_PORTS", " com2 = /dev/ttyUSB0 ;COM3=/dev/pts/9,broken,COM4=");
  plat::SetSerialDevicePath("COM3", "/tmp/set-by-program");
  struct Case {
    const char *name;
    const char *path;
  } cases[] = {
      {"COM1", "/dev/ttyS0"},  {"com12", "/dev/ttyS11"},   {"COM2", "/dev/ttyUSB0"},
      {"COM3", "/tmp/set-by-program"}, {"COM4", "/dev/ttyS3"},  // an empty entry keeps the default
      {"COM0", ""},            {"COM", ""},                {"LPT1", ""},
      {"COM1x", ""},           {"", ""},
  };
  for (const Case &c : cases) EXPECT_EQ(plat::SerialDevicePath(c.name), c.path) << c.name;
  plat::SetSerialDevicePath("COM3", "");
  EXPECT_EQ(plat::SerialDevicePath("COM3"), "/dev/pts/9");
}

TEST(SerialPort, MissingDeviceFailsCleanlyAndTheNextOpenWorks) {
  testpty::SocatPtyPair pty;
  ASSERT_TRUE(pty.Ok());
  plat::SerialPort port;
  plat::SetSerialDevicePath("COM9", "/nonexistent/tty-for-test");
  EXPECT_EQ(port.Open("COM9"), SerialStatus::NoDevice);
  EXPECT_EQ(port.Open("LPT1"), SerialStatus::NoDevice);
  EXPECT_FALSE(port.IsOpen());
  const uint8_t byte = 0x55;
  EXPECT_EQ(port.Write({&byte, 1}, 100), SerialStatus::NotOpen);
  EXPECT_EQ(port.Configure({}), SerialStatus::NotOpen);

  plat::SetSerialDevicePath("COM9", pty.Near());
  ASSERT_EQ(port.Open("COM9"), SerialStatus::Ok);
  EXPECT_EQ(port.DevicePath(), pty.Near());
  plat::SetSerialDevicePath("COM9", "");
}

// Each accepted line setting is what the terminal then reports; each refused one leaves the line
// as it was.
TEST(SerialPort, LineSettingsReachTheTerminalOrAreRefused) {
  testpty::SocatPtyPair pty;
  ASSERT_TRUE(pty.Ok());
  testpty::PtyEnd watcher(pty.Near());  // opened before the port takes it exclusively
  ASSERT_GE(watcher.Fd(), 0);
  plat::SetSerialDevicePath("COM7", pty.Near());
  plat::SerialPort port;
  ASSERT_EQ(port.Open("COM7"), SerialStatus::Ok);

  struct Case {
    SerialLineSettings line;
    SerialStatus status;
    speed_t speed;
    tcflag_t size;
    tcflag_t parity;  // PARENB, PARENB | PARODD or 0
    bool twoStop;
  } cases[] = {
      {{2400, 8, SerialParity::None, SerialStopBits::One}, SerialStatus::Ok, B2400, CS8, 0, false},
      {{1200, 8, SerialParity::None, SerialStopBits::Two}, SerialStatus::Ok, B1200, CS8, 0, true},
      {{115200, 8, SerialParity::None, SerialStopBits::One}, SerialStatus::Ok, B115200, CS8, 0, false},
      // A pseudo-terminal carries 8 bits without parity only: the driver's refusal is reported
      // and the line keeps the settings of the row above.
      {{9600, 7, SerialParity::None, SerialStopBits::One}, SerialStatus::ConfigFailed, B115200, CS8, 0, false},
      {{4800, 8, SerialParity::Even, SerialStopBits::Two}, SerialStatus::ConfigFailed, B115200, CS8, 0, false},
      // Refused before the driver is asked.
      {{9600, 8, SerialParity::None, SerialStopBits::OneAndHalf}, SerialStatus::Unsupported, B115200, CS8, 0, false},
      {{1234, 8, SerialParity::None, SerialStopBits::One}, SerialStatus::Unsupported, B115200, CS8, 0, false},
      {{9600, 9, SerialParity::None, SerialStopBits::One}, SerialStatus::Unsupported, B115200, CS8, 0, false},
      {{9600, 8, static_cast<SerialParity>(3), SerialStopBits::One}, SerialStatus::Unsupported, B115200, CS8, 0, false},
      {{9600, 8, SerialParity::None, static_cast<SerialStopBits>(5)}, SerialStatus::Unsupported, B115200, CS8, 0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.line.baudRate << " " << int(c.line.byteSize) << " "
                                    << int(c.line.parity) << " " << int(c.line.stopBits));
    EXPECT_EQ(port.Configure(c.line), c.status);
    termios tio{};
    ASSERT_EQ(::tcgetattr(watcher.Fd(), &tio), 0);
    EXPECT_EQ(::cfgetospeed(&tio), c.speed);
    EXPECT_EQ(tio.c_cflag & CSIZE, c.size);
    EXPECT_EQ(tio.c_cflag & (PARENB | PARODD), c.parity);
    EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.twoStop);
    EXPECT_EQ(tio.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);  // no newline translation in binary frames
  }
  plat::SetSerialDevicePath("COM7", "");
}

TEST(SerialPort, EveryByteValueArrivesUnchangedAtTheFarEnd) {
  testpty::SocatPtyPair pty;
  ASSERT_TRUE(pty.Ok());
  testpty::PtyEnd far(pty.Far());
  plat::SetSerialDevicePath("COM8", pty.Near());
  plat::SerialPort port;
  ASSERT_EQ(port.Open("COM8"), SerialStatus::Ok);
  ASSERT_EQ(port.Configure({9600, 8, SerialParity::None, SerialStopBits::One}), SerialStatus::Ok);
  std::vector<uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(255 - i);  // 0x0A, 0x0D, 0x11, 0x13 among them
  ASSERT_EQ(port.Write(all, 2000), SerialStatus::Ok);
  EXPECT_EQ(far.Read(all.size()), all);
  plat::SetSerialDevicePath("COM8", "");
}

// The far end never reads, so the line fills up; the write gives up when its time-out passes on
// the process clock instead of blocking its caller for ever.
TEST(SerialPort, WriteOnALineThatNeverDrainsTimesOut) {
  plat::ScopedManualClock clock(0, 1'700'000'000'000, /*sleepAdvances=*/false);
  testpty::SocatPtyPair pty;
  ASSERT_TRUE(pty.Ok());
  testpty::PtyEnd far(pty.Far());  // held open, never read
  plat::SetSerialDevicePath("COM6", pty.Near());
  plat::SerialPort port;
  ASSERT_EQ(port.Open("COM6"), SerialStatus::Ok);
  ASSERT_EQ(port.Configure({2400, 8, SerialParity::None, SerialStopBits::One}), SerialStatus::Ok);

  std::vector<uint8_t> flood(4 << 20, 0x5A);
  std::atomic<int> result{-1};
  plat::Thread writer;
  ASSERT_TRUE(writer.Start("serial writer", [&] { result = static_cast<int>(port.Write(flood, 3000)); }));
  while (clock->WaitingThreads() == 0) std::this_thread::yield();  // blocked on a full line
  clock->Advance(2999);
  EXPECT_EQ(result.load(), -1);
  clock->Advance(1);
  writer.Join();
  EXPECT_EQ(result.load(), static_cast<int>(SerialStatus::TimedOut));
  plat::SetSerialDevicePath("COM6", "");
}

}  // namespace
