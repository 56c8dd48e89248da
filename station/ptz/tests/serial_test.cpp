#include "station/ptz/serial.h"

#include <gtest/gtest.h>
#include <termios.h>

#include "platform/debug_output.h"
#include "ptz_test_support.h"

namespace {

using ptztest::Bytes;
using ptztest::CameraLine;
using station::CSerial;

TEST(Serial, OpenOnAnOpenPortKeepsItsLineSettings) {
  CameraLine line(3);
  ASSERT_TRUE(line.pty.Ok());
  testpty::PtyEnd watcher(line.pty.Near());
  CSerial serial;
  ASSERT_TRUE(serial.OpenComPort(3, 2400, 8, 0, 0));
  EXPECT_TRUE(serial.OpenComPort(3, 9600, 8, 0, 2));  // open already: nothing changes
  termios tio{};
  ASSERT_EQ(::tcgetattr(watcher.Fd(), &tio), 0);
  EXPECT_EQ(::cfgetospeed(&tio), B2400);
  EXPECT_EQ(tio.c_cflag & CSTOPB, 0u);

  serial.CloseComPort();
  EXPECT_FALSE(serial.IsOpen());
  ASSERT_TRUE(serial.OpenComPort(3, 9600, 8, 0, 2));  // closed first: the new settings apply
  ASSERT_EQ(::tcgetattr(watcher.Fd(), &tio), 0);
  EXPECT_EQ(::cfgetospeed(&tio), B9600);
  EXPECT_NE(tio.c_cflag & CSTOPB, 0u);
}

// Codes 0 and 2 give one and two stop bits; every other code asks for one and a half, which the
// driver cannot give: the open fails and the debug log says why.
TEST(Serial, StopBitsCodes) {
  CameraLine line(3);
  ASSERT_TRUE(line.pty.Ok());
  testpty::PtyEnd watcher(line.pty.Near());
  struct Case {
    uint8_t code;
    bool opens;
    bool twoStopBits;
  } cases[] = {{0, true, false}, {2, true, true}, {1, false, false}, {3, false, false}, {200, false, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(int(c.code));
    plat::DebugCapture log;
    CSerial serial;
    EXPECT_EQ(serial.OpenComPort(3, 4800, 8, 0, c.code), c.opens);
    EXPECT_EQ(serial.IsOpen(), c.opens);
    EXPECT_EQ(log.Contains("1.5 stop bits"), !c.opens);
    if (c.opens) {
      termios tio{};
      ASSERT_EQ(::tcgetattr(watcher.Fd(), &tio), 0);
      EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.twoStopBits);
    }
  }
}

TEST(Serial, MissingDeviceFailsAndALaterOpenWorks) {
  CameraLine line(4);
  ASSERT_TRUE(line.pty.Ok());
  ptztest::ScopedPortPath missing("COM5", "/nonexistent/ttyPTZ");
  CSerial serial;
  plat::DebugCapture log;
  EXPECT_FALSE(serial.OpenComPort(5, 2400, 8, 0, 0));
  EXPECT_FALSE(serial.IsOpen());
  EXPECT_TRUE(log.Contains("COM5 (/nonexistent/ttyPTZ): no such device"));
  EXPECT_FALSE(serial.OpenComPort(0, 2400, 8, 0, 0));  // "COM0" names no port
  EXPECT_TRUE(serial.OpenComPort(4, 2400, 8, 0, 0));
}

// A frame written while the port is closed is lost and the call still succeeds; what reaches the
// line afterwards is only what was written while open.
TEST(Serial, FrameOnAClosedPortIsDroppedAndReportedAsWritten) {
  CameraLine line(3);
  ASSERT_TRUE(line.pty.Ok());
  CSerial serial;
  const std::vector<uint8_t> lost = Bytes({0xFF, 0x01, 0x00, 0x08, 0x00, 0x20, 0x29});
  EXPECT_TRUE(serial.WriteComPort(lost.data(), static_cast<int>(lost.size())));
  ASSERT_TRUE(serial.OpenComPort(3, 2400, 8, 0, 0));
  const std::vector<uint8_t> sent = Bytes({0xFF, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01});
  EXPECT_TRUE(serial.WriteComPort(sent.data(), static_cast<int>(sent.size())));
  EXPECT_EQ(line.Read(sent.size()), sent);
}

// The frame buffer holds 1023 bytes and a NUL: a longer frame is refused, not written past it.
TEST(Serial, FrameLongerThanTheBufferIsRefused) {
  CameraLine line(3);
  ASSERT_TRUE(line.pty.Ok());
  CSerial serial;
  ASSERT_TRUE(serial.OpenComPort(3, 115200, 8, 0, 0));
  std::vector<uint8_t> big(2048);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
  plat::DebugCapture log;
  EXPECT_FALSE(serial.WriteComPort(big.data(), 1024));
  EXPECT_FALSE(serial.WriteComPort(big.data(), 2048));
  EXPECT_FALSE(serial.WriteComPort(big.data(), -1));
  EXPECT_EQ(log.Count("refused"), 3u);
  ASSERT_TRUE(serial.WriteComPort(big.data(), station::kMaxSerialFrame));
  std::vector<uint8_t> expected(big.begin(), big.begin() + station::kMaxSerialFrame);
  EXPECT_EQ(line.Read(expected.size()), expected);
}

// Buffers are recycled through the spare list: a long run of writes makes no new buffer.
TEST(Serial, WritesReuseThePoolsBuffers) {
  CameraLine line(3);
  ASSERT_TRUE(line.pty.Ok());
  CSerial serial;
  ASSERT_TRUE(serial.OpenComPort(3, 115200, 8, 0, 0));
  const size_t before = CSerial::PoolBuffers();
  EXPECT_EQ(before, station::kSerialPoolStart);
  const std::vector<uint8_t> frame = Bytes({0xA0, 0x01, 0x00, 0x00, 0x00, 0x00, 0xAF, 0x0E});
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(serial.WriteComPort(frame.data(), static_cast<int>(frame.size())));
  EXPECT_EQ(CSerial::PoolBuffers(), before);
  EXPECT_EQ(line.Read(300 * frame.size()).size(), 300 * frame.size());
}

}  // namespace
