// The frames of every command in every protocol, as they arrive at the far end of a camera line,
// and the moving flag each command leaves.
#include <gtest/gtest.h>

#include "platform/debug_output.h"
#include "ptz_test_support.h"
#include "station/ptz/ptz_control.h"

namespace {

using ptztest::Bytes;
using ptztest::CameraLine;
using ptztest::SetPtz;
using station::CPtzControl;
using station::PTZ_PELCO_D;
using station::PTZ_PELCO_D1;
using station::PTZ_PELCO_P;

using Command = void (CPtzControl::*)(int);

// For each case, channel 0 gets the case's protocol, address and speed, and the preset number is
// set. A priming command puts the moving flag in the opposite state, and its frame is read off.
// The command then runs, and the test checks its exact bytes and the flag it leaves.
TEST(PtzFrames, EveryCommandInEveryProtocolArrivesByteExact) {
  CameraLine line(1);
  ASSERT_TRUE(line.pty.Ok());
  station::StationConfig config{};
  // The controller is built once, and the loop changes config afterwards. The cases pass only if
  // each change reaches the commands that follow it.
  CPtzControl ptz(config);

  struct Case {
    int protocol;
    // In the rows, address 261 goes out as 0x05 and speed 320 as 0x40, their low bytes.
    int address;  // low 8 bits go out
    int speed;    // low 8 bits go out
    Command command;
    // With Pelco-D, presets 33 to 255 go out as command bytes 0x02 0xFF, with byte 4 = preset - 33
    // and byte 5 = 0 for go-to, 1 for set. So 255 gives 0xDE. Preset 256 wraps to 0 and uses the
    // plain command, and clear preset keeps the plain 0x05 form. Pelco-D1 and Pelco-P send the low
    // byte unchanged.
    int preset;  // low 8 bits go out; Pelco-D extends presets above 32
    // The Pelco-D checksum is the low byte of the sum of bytes 1 to 5: 0x01+0x00+0x08+0x00+0x20 =
    // 0x29. The Pelco-P frame ends with 0xAF and an XOR of bytes 0 to 6: 0xA0^0x01^0x10^0x20^0xAF
    // = 0x3E.
    std::vector<uint8_t> frame;
    // Stop clears the flag. With Pelco-D1, go-to and set preset leave it clear while clear preset
    // sets it. Every other command sets it.
    bool moving;
  } cases[] = {
      {PTZ_PELCO_D, 1, 32, &CPtzControl::PtzTiltUp, 1, {0xFF, 0x01, 0x00, 0x08, 0x00, 0x20, 0x29}, true},
      {PTZ_PELCO_D, 1, 32, &CPtzControl::PtzTiltDown, 1, {0xFF, 0x01, 0x00, 0x10, 0x00, 0x20, 0x31}, true},
      {PTZ_PELCO_D, 1, 32, &CPtzControl::PtzPanLeft, 1, {0xFF, 0x01, 0x00, 0x04, 0x20, 0x00, 0x25}, true},
      {PTZ_PELCO_D, 1, 32, &CPtzControl::PtzPanRight, 1, {0xFF, 0x01, 0x00, 0x02, 0x20, 0x00, 0x23}, true},
      {PTZ_PELCO_D, 1, 32, &CPtzControl::PtzLeftUp, 1, {0xFF, 0x01, 0x00, 0x0C, 0x20, 0x20, 0x4D}, true},
      {PTZ_PELCO_D, 1, 32, &CPtzControl::PtzRightUp, 1, {0xFF, 0x01, 0x00, 0x0A, 0x20, 0x20, 0x4B}, true},
      {PTZ_PELCO_D, 1, 32, &CPtzControl::PtzLeftDown, 1, {0xFF, 0x01, 0x00, 0x14, 0x20, 0x20, 0x55}, true},
      {PTZ_PELCO_D, 1, 32, &CPtzControl::PtzRightDown, 1, {0xFF, 0x01, 0x00, 0x12, 0x20, 0x20, 0x53}, true},
      {PTZ_PELCO_D, 1, 32, &CPtzControl::PtzZoomIn, 1, {0xFF, 0x01, 0x00, 0x20, 0x00, 0x00, 0x21}, true},
      {PTZ_PELCO_D, 1, 32, &CPtzControl::PtzZoomOut, 1, {0xFF, 0x01, 0x00, 0x40, 0x00, 0x00, 0x41}, true},
      {PTZ_PELCO_D, 1, 32, &CPtzControl::PtzFocusFar, 1, {0xFF, 0x01, 0x00, 0x80, 0x00, 0x00, 0x81}, true},
      {PTZ_PELCO_D, 1, 32, &CPtzControl::PtzFocusNear, 1, {0xFF, 0x01, 0x01, 0x00, 0x00, 0x00, 0x02}, true},
      {PTZ_PELCO_D, 1, 32, &CPtzControl::PtzIrisOpen, 1, {0xFF, 0x01, 0x02, 0x00, 0x00, 0x00, 0x03}, true},
      {PTZ_PELCO_D, 1, 32, &CPtzControl::PtzIrisClose, 1, {0xFF, 0x01, 0x04, 0x00, 0x00, 0x00, 0x05}, true},
      {PTZ_PELCO_D, 1, 32, &CPtzControl::PtzStop, 1, {0xFF, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01}, false},
      {PTZ_PELCO_P, 1, 32, &CPtzControl::PtzTiltUp, 1, {0xA0, 0x01, 0x00, 0x10, 0x00, 0x20, 0xAF, 0x3E}, true},
      {PTZ_PELCO_P, 1, 32, &CPtzControl::PtzTiltDown, 1, {0xA0, 0x01, 0x00, 0x08, 0x00, 0x20, 0xAF, 0x26}, true},
      {PTZ_PELCO_P, 1, 32, &CPtzControl::PtzPanLeft, 1, {0xA0, 0x01, 0x00, 0x04, 0x20, 0x00, 0xAF, 0x2A}, true},
      {PTZ_PELCO_P, 1, 32, &CPtzControl::PtzPanRight, 1, {0xA0, 0x01, 0x00, 0x02, 0x20, 0x00, 0xAF, 0x2C}, true},
      {PTZ_PELCO_P, 1, 32, &CPtzControl::PtzLeftUp, 1, {0xA0, 0x01, 0x00, 0x14, 0x20, 0x20, 0xAF, 0x1A}, true},
      {PTZ_PELCO_P, 1, 32, &CPtzControl::PtzRightUp, 1, {0xA0, 0x01, 0x00, 0x12, 0x20, 0x20, 0xAF, 0x1C}, true},
      {PTZ_PELCO_P, 1, 32, &CPtzControl::PtzLeftDown, 1, {0xA0, 0x01, 0x00, 0x0C, 0x20, 0x20, 0xAF, 0x02}, true},
      {PTZ_PELCO_P, 1, 32, &CPtzControl::PtzRightDown, 1, {0xA0, 0x01, 0x00, 0x0A, 0x20, 0x20, 0xAF, 0x04}, true},
      {PTZ_PELCO_P, 1, 32, &CPtzControl::PtzZoomIn, 1, {0xA0, 0x01, 0x00, 0x40, 0x00, 0x00, 0xAF, 0x4E}, true},
      {PTZ_PELCO_P, 1, 32, &CPtzControl::PtzZoomOut, 1, {0xA0, 0x01, 0x00, 0x20, 0x00, 0x00, 0xAF, 0x2E}, true},
      {PTZ_PELCO_P, 1, 32, &CPtzControl::PtzFocusFar, 1, {0xA0, 0x01, 0x01, 0x00, 0x00, 0x00, 0xAF, 0x0F}, true},
      {PTZ_PELCO_P, 1, 32, &CPtzControl::PtzFocusNear, 1, {0xA0, 0x01, 0x02, 0x00, 0x00, 0x00, 0xAF, 0x0C}, true},
      {PTZ_PELCO_P, 1, 32, &CPtzControl::PtzIrisOpen, 1, {0xA0, 0x01, 0x04, 0x00, 0x00, 0x00, 0xAF, 0x0A}, true},
      {PTZ_PELCO_P, 1, 32, &CPtzControl::PtzIrisClose, 1, {0xA0, 0x01, 0x08, 0x00, 0x00, 0x00, 0xAF, 0x06}, true},
      {PTZ_PELCO_P, 1, 32, &CPtzControl::PtzStop, 1, {0xA0, 0x01, 0x00, 0x00, 0x00, 0x00, 0xAF, 0x0E}, false},
      {PTZ_PELCO_D1, 7, 20, &CPtzControl::PtzTiltUp, 1, {0xFF, 0x07, 0x00, 0x08, 0x00, 0x14, 0x23}, true},
      {PTZ_PELCO_D1, 7, 20, &CPtzControl::PtzZoomOut, 1, {0xFF, 0x07, 0x00, 0x40, 0x00, 0x00, 0x47}, true},
      {PTZ_PELCO_D1, 7, 20, &CPtzControl::PtzStop, 1, {0xFF, 0x07, 0x00, 0x00, 0x00, 0x00, 0x07}, false},
      {PTZ_PELCO_D, 255, 63, &CPtzControl::PtzLeftUp, 1, {0xFF, 0xFF, 0x00, 0x0C, 0x3F, 0x3F, 0x89}, true},
      {PTZ_PELCO_P, 255, 63, &CPtzControl::PtzLeftUp, 1, {0xA0, 0xFF, 0x00, 0x14, 0x3F, 0x3F, 0xAF, 0xE4}, true},
      {PTZ_PELCO_D, 261, 320, &CPtzControl::PtzRightDown, 1, {0xFF, 0x05, 0x00, 0x12, 0x40, 0x40, 0x97}, true},
      {PTZ_PELCO_D, 9, 32, &CPtzControl::PtzSetPreset, 1, {0xFF, 0x09, 0x00, 0x03, 0x00, 0x01, 0x0D}, true},
      {PTZ_PELCO_D, 9, 32, &CPtzControl::PtzGotoPreset, 32, {0xFF, 0x09, 0x00, 0x07, 0x00, 0x20, 0x30}, true},
      {PTZ_PELCO_D, 9, 32, &CPtzControl::PtzGotoPreset, 33, {0xFF, 0x09, 0x02, 0xFF, 0x00, 0x00, 0x0A}, true},
      {PTZ_PELCO_D, 9, 32, &CPtzControl::PtzSetPreset, 33, {0xFF, 0x09, 0x02, 0xFF, 0x00, 0x01, 0x0B}, true},
      {PTZ_PELCO_D, 9, 32, &CPtzControl::PtzGotoPreset, 255, {0xFF, 0x09, 0x02, 0xFF, 0xDE, 0x00, 0xE8}, true},
      {PTZ_PELCO_D, 9, 32, &CPtzControl::PtzSetPreset, 255, {0xFF, 0x09, 0x02, 0xFF, 0xDE, 0x01, 0xE9}, true},
      {PTZ_PELCO_D, 9, 32, &CPtzControl::PtzGotoPreset, 256, {0xFF, 0x09, 0x00, 0x07, 0x00, 0x00, 0x10}, true},
      {PTZ_PELCO_D, 9, 32, &CPtzControl::PtzSetPreset, 256, {0xFF, 0x09, 0x00, 0x03, 0x00, 0x00, 0x0C}, true},
      {PTZ_PELCO_D, 9, 32, &CPtzControl::PtzClearPreset, 50, {0xFF, 0x09, 0x00, 0x05, 0x00, 0x32, 0x40}, true},
      {PTZ_PELCO_D, 9, 32, &CPtzControl::PtzClearPreset, 33, {0xFF, 0x09, 0x00, 0x05, 0x00, 0x21, 0x2F}, true},
      {PTZ_PELCO_D1, 9, 32, &CPtzControl::PtzGotoPreset, 40, {0xFF, 0x09, 0x00, 0x07, 0x00, 0x28, 0x38}, false},
      {PTZ_PELCO_D1, 9, 32, &CPtzControl::PtzSetPreset, 40, {0xFF, 0x09, 0x00, 0x03, 0x00, 0x28, 0x34}, false},
      {PTZ_PELCO_D1, 9, 32, &CPtzControl::PtzGotoPreset, 256, {0xFF, 0x09, 0x00, 0x07, 0x00, 0x00, 0x10}, false},
      {PTZ_PELCO_D1, 9, 32, &CPtzControl::PtzClearPreset, 50, {0xFF, 0x09, 0x00, 0x05, 0x00, 0x32, 0x40}, true},
      {PTZ_PELCO_P, 9, 32, &CPtzControl::PtzSetPreset, 40, {0xA0, 0x09, 0x00, 0x03, 0x00, 0x28, 0xAF, 0x2D}, true},
      {PTZ_PELCO_P, 9, 32, &CPtzControl::PtzGotoPreset, 33, {0xA0, 0x09, 0x00, 0x07, 0x00, 0x21, 0xAF, 0x20}, true},
      {PTZ_PELCO_P, 9, 32, &CPtzControl::PtzClearPreset, 50, {0xA0, 0x09, 0x00, 0x05, 0x00, 0x32, 0xAF, 0x31}, true},
      {PTZ_PELCO_P, 9, 32, &CPtzControl::PtzGotoPreset, 256, {0xA0, 0x09, 0x00, 0x07, 0x00, 0x00, 0xAF, 0x01}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "protocol " << c.protocol << " address " << c.address << " speed " << c.speed
                                    << " preset " << c.preset << " frame[3] " << int(c.frame[3]));
    // SetPtz also resets the line settings to the same 2400 bit/s defaults each time, so only
    // protocol, address and speed vary between cases.
    SetPtz(config.channels[0], c.protocol, c.address, c.speed);
    ptz.SetPreset(c.preset);
    // First put the moving flag in the state opposite to the one the command must leave.
    if (c.moving)
      ptz.PtzStop(0);
    else
      ptz.PtzZoomIn(0);
    // The priming frame is in the case's protocol: 8 bytes for Pelco-P and 7 otherwise. Reading it
    // off means the next read starts at the command's frame.
    const size_t before = c.protocol == PTZ_PELCO_P ? 8 : 7;
    // ASSERT stops the test on a short read, because every later comparison would be shifted.
    ASSERT_EQ(line.Read(before).size(), before);
    (ptz.*c.command)(0);
    EXPECT_EQ(line.Read(c.frame.size()), c.frame);
    EXPECT_EQ(ptz.Moving(), c.moving);
    // The commands record the last channel they were given.
    EXPECT_EQ(ptz.Channel(), 0);
  }
  // The last case sets 256. SetPreset's value survives every command run after it.
  EXPECT_EQ(ptz.Preset(), 256);  // the commands never change the preset number
}

// Where a command sends nothing, the next frame on the line is the one sent after it; the moving
// flag follows the command's rule all the same.
TEST(PtzFrames, NothingIsSentForABadProtocolAMissingPortOrPresetsWithPtzControlOff) {
  CameraLine line(1);
  ASSERT_TRUE(line.pty.Ok());
  // COM6 is the name of channel index 5, since CameraLine(1) is COM1 for index 0. Pointing it at a
  // missing path makes the MissingPort open fail.
  ptztest::ScopedPortPath missing("COM6", "/nonexistent/ttyPTZ");
  station::StationConfig config{};
  // Channel 0 is Pelco-D address 1 on COM1, and its stop frame has checksum 0x01.
  SetPtz(config.channels[0], PTZ_PELCO_D, 1);  // the channel whose stop frame follows each case
  CPtzControl ptz(config);
  const std::vector<uint8_t> follower = Bytes({0xFF, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01});

  enum Setup { BadProtocol, MissingPort, OneAndAHalfStopBits, PtzControlOff };
  struct Case {
    Setup setup;
    Command command;
    bool movingBefore;
    bool movingAfter;
  } cases[] = {
      {BadProtocol, &CPtzControl::PtzZoomIn, false, true},
      {BadProtocol, &CPtzControl::PtzGotoPreset, true, true},
      {BadProtocol, &CPtzControl::PtzSetPreset, false, false},
      {MissingPort, &CPtzControl::PtzStop, true, false},
      {MissingPort, &CPtzControl::PtzGotoPreset, true, true},
      {MissingPort, &CPtzControl::PtzGotoPreset, false, false},
      {MissingPort, &CPtzControl::PtzClearPreset, false, true},
      {MissingPort, &CPtzControl::PtzPanLeft, false, true},
      {OneAndAHalfStopBits, &CPtzControl::PtzTiltUp, false, true},
      {PtzControlOff, &CPtzControl::PtzSetPreset, false, false},
      {PtzControlOff, &CPtzControl::PtzGotoPreset, true, true},
      {PtzControlOff, &CPtzControl::PtzClearPreset, false, false},
      {PtzControlOff, &CPtzControl::PtzAutoScan, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "setup " << c.setup << " before " << c.movingBefore);
    station::ChannelConfig &ch = config.channels[1];
    // Channel 1 is reset every case to Pelco-P address 2 on COM1, so one setup's change does not
    // carry into the next.
    SetPtz(ch, PTZ_PELCO_P, 2);
    // Protocol 3 matches none of Pelco-D, Pelco-D1 or Pelco-P.
    if (c.setup == BadProtocol) ch.nPtzProtocol = 3;
    if (c.setup == MissingPort) ch.nComIndex = 5;
    // Stop-bits index 1 asks for one and a half stop bits, which the port cannot configure, so the
    // open fails.
    if (c.setup == OneAndAHalfStopBits) ch.nStopBitsIndex = 1;
    if (c.setup == PtzControlOff) ch.bPtzControl = 0;
    plat::DebugCapture log;
    // Stopping channel 0 also clears the moving flag, so each case starts from "not moving".
    ptz.PtzStop(0);
    ASSERT_EQ(line.Read(follower.size()), follower);
    if (c.movingBefore) ptz.PtzZoomIn(1);  // sends nothing either, but sets the flag
    // With PTZ control off, only the preset and auto-scan commands are held back; the zoom frame
    // still goes out and must be read off here.
    if (c.movingBefore && c.setup == PtzControlOff) {
      ASSERT_EQ(line.Read(8).size(), 8u);  // that one did go out
    }
    (ptz.*c.command)(1);
    // For PtzAutoScan with control off, no scan may have started.
    EXPECT_FALSE(ptz.AutoScanRunning());
    // The flag follows each command's own rule even when nothing is sent. Zoom and pan set it,
    // stop clears it, and go-to keeps it. Set preset leaves it clear, and clear preset sets it
    // except when PTZ control is off.
    EXPECT_EQ(ptz.Moving(), c.movingAfter);
    ptz.PtzStop(0);
    // If the command had sent any bytes, they would come before the follower and this comparison
    // would fail.
    EXPECT_EQ(line.Read(follower.size()), follower);
    // Each reason is logged only for its own setup: the 1.5 stop bits message appears only there,
    // and "PTZ control is off" only for PtzControlOff.
    EXPECT_EQ(log.Contains("1.5 stop bits"), c.setup == OneAndAHalfStopBits);
    EXPECT_EQ(log.Contains("PTZ control is off"), c.setup == PtzControlOff);
  }
}

}  // namespace
