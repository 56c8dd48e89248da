/*
 * Tests the driver's register link against a simulated capture device, checking return codes, the
 * exact bytes of each FT_Write, the order of driver calls on the link and the elapsed ticks. Each
 * command is five bytes: 0x55 0xAA, a chip byte, a register and a value; reads use the chip byte
 * plus one, as 0x20 becomes 0x21. The fixture opens one device per test, or per table case, and
 * clears the call log and register-write record first. Table-driven tests reopen the device for
 * every case so faults and logs from one case cannot leak into the next.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "device_enumerator.h"
#include "devsim_fixture.h"
#include "platform/debug_output.h"
#include "video_hardware_driver.h"

namespace vexohw::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Fixture that gives each test a freshly enumerated and opened driver for the simulated device,
// with the helpers that read back what crossed the link.
class RegisterProtocol : public DevsimTest {
 protected:
  // Opens the stock capture device, so every test starts with a live link to it.
  void SetUp() override {
    DevsimTest::SetUp();
    Open(devsim::CaptureDevice());
  }
  // Rebuilds the simulated world from scratch: reset, one device, enumeration that must find
  // exactly that device, then an opened link. The logs are cleared last so the traffic from
  // opening never appears in a test's expectations. An ASSERT here only returns from Open, so
  // callers continue even if it fails.
  void Open(const devsim::DeviceConfig &config) {
    devsim::Reset();
    device_ = devsim::AddDevice(config);
    std::vector<CDeviceListEntry> list;
    ASSERT_EQ(1, EnumerateDevices(&Bridge(), table_, list));
    driver_ = std::make_unique<CVideoHardwareDriver>(&Bridge(), 0);
    ASSERT_EQ(1, driver_->OpenLink(table_, list[0].description));
    // The call log covers every simulated function, and Functions reads it in call order.
    devsim::ClearCallLog();
    devsim::ClearRegisterWrites(device_);
  }
  // The bytes of every FT_Write since the log was last cleared.
  static std::vector<Bytes> Sent() {
    std::vector<Bytes> out;
    for (auto &call : Calls("FT_Write")) out.push_back(call.data);
    return out;
  }
  // Names of every logged call in order, used to check the framing, such as the two purges that
  // come before a write.
  static std::vector<std::string> Functions() {
    std::vector<std::string> out;
    for (auto &call : devsim::CallLog()) out.push_back(call.function);
    return out;
  }
  // Register writes the simulator recorded on one chip, in the order they arrived, so multi-byte
  // writes can be checked byte by byte.
  std::vector<devsim::RegisterWrite> Writes(uint8_t chip) {
    std::vector<devsim::RegisterWrite> out;
    for (auto &w : devsim::RegisterWrites(device_))
      if (w.chip == chip) out.push_back(w);
    return out;
  }

  // Starts as kNoDevice until Open adds the device; Open replaces it on every call.
  devsim::DeviceId device_ = devsim::kNoDevice;
  DeviceTable table_;
  // Recreated by each Open, which also destroys the driver from the previous case.
  std::unique_ptr<CVideoHardwareDriver> driver_;
};

// The stored value 0x41 and the single five-byte frame show that the write reached the chip
// exactly once.
TEST_F(RegisterProtocol, WritesAndReadsOutOfBandWithPaging) {
  EXPECT_EQ(1, driver_->WriteDeviceRegister(0x20, 0x02, 0x41));
  EXPECT_EQ(0x41, devsim::Register(device_, 0x20, 0x02));
  const std::vector<std::string> framing = {"FT_Purge", "FT_Purge", "FT_Write"};
  const std::vector<std::string> functions = Functions();
  // At least four calls are needed: two purges and the write, then whatever waits for the
  // acknowledge.
  ASSERT_GE(functions.size(), 4u);
  EXPECT_EQ(framing, std::vector<std::string>(functions.begin(), functions.begin() + 3));
  EXPECT_EQ((std::vector<Bytes>{{0x55, 0xAA, 0x20, 0x02, 0x41}}), Sent());

  // The value is seeded in the simulator, so 27 can only come back through the read command.
  devsim::SetRegister(device_, 0x20, 0x30, 27);
  devsim::ClearCallLog();
  uint8_t value = 0;
  EXPECT_EQ(1, driver_->ReadDeviceRegister(0x20, 0x30, value));
  EXPECT_EQ(27, value);
  EXPECT_EQ((std::vector<Bytes>{{0x55, 0xAA, 0x21, 0x30, 0x00}}), Sent());

  // The paged decoder answers from the page selected through register 0xFF.
  ASSERT_EQ(1, driver_->WriteDeviceRegister(0x30, 0xFF, 0x10));
  EXPECT_EQ(1, driver_->ReadDeviceRegister(0x30, 0x1B, value));
  // Register 0x1B gives 0x75 on page 0x10. After the switch to page 0x11 the same register keeps
  // its own value, and page 0x10 still shows 0x75.
  EXPECT_EQ(0x75, value);  // model 4 carries decoder 0x75
  ASSERT_EQ(1, driver_->WriteDeviceRegister(0x30, 0xFF, 0x11));
  ASSERT_EQ(1, driver_->WriteDeviceRegister(0x30, 0x1B, 0x5A));
  EXPECT_EQ(0x5A, devsim::Register(device_, 0x30, 0x1B, 0x11));
  EXPECT_EQ(0x75, devsim::Register(device_, 0x30, 0x1B, 0x10));
}

// Selects which of the four driver routines a table case runs: the retrying or single write and
// read.
enum class Routine { kWrite, kWriteOnce, kRead, kReadOnce };

// Each case checks the result, the number of commands sent, an optional debug line and the exact
// elapsed time. For example, a write that never gets an acknowledge takes 3 attempts of 11 polls
// at 1 + 5 ms, plus two 10 ms gaps: 198 + 20 = 218 ms. A read with no answer takes 3 × 3 × (3 + 5)
// + 20 = 92 ms.
TEST_F(RegisterProtocol, RetriesAndFailuresOnTheLink) {
  // One row of the table. Its result is the routine's return code: the single routines return -1
  // on a write, read or status failure, while the retrying ones return 0.
  struct Case {
    const char *name;
    Routine routine;
    devsim::Fault fault;
    // With 1 the fault hits only the first attempt: "one lost command" then succeeds on its second
    // of two commands.
    int times;
    int result;
    size_t commands;      // FT_Write calls made
    const char *logged;   // a debug line that must appear, or null
    int ms = -1;          // time the routine spends polling and pausing, -1: not checked
  };
  using F = devsim::Fault;
  const Case cases[] = {
      {"write: no acknowledge", Routine::kWrite, F::NoAcknowledge, -1, 0, 3, nullptr, 3 * 11 * (1 + 5) + 2 * 10},
      {"write: one lost command", Routine::kWrite, F::NoAcknowledge, 1, 1, 2, nullptr},
      {"write: garbage", Routine::kWrite, F::Garbage, -1, 0, 3, "write error A5  5A  1  2  3  4 6"},
      {"write: acknowledge naming another register", Routine::kWrite, F::WrongRegister, -1, 1, 1, nullptr},
      {"write: write failure", Routine::kWrite, F::WriteFailure, -1, 0, 1, nullptr},
      {"write: read failure", Routine::kWrite, F::ReadFailure, -1, 0, 1, nullptr},
      {"write: status failure", Routine::kWrite, F::StatusFailure, -1, 0, 3, nullptr},
      {"write: late reply", Routine::kWrite, F::LateReply, -1, 1, 1, nullptr},
      {"single write: no acknowledge", Routine::kWriteOnce, F::NoAcknowledge, -1, 0, 1, nullptr, 11 * (1 + 5)},
      {"single write: write failure", Routine::kWriteOnce, F::WriteFailure, -1, -1, 1, nullptr},
      {"single write: read failure", Routine::kWriteOnce, F::ReadFailure, -1, -1, 1, nullptr},
      {"read: acknowledge of another register", Routine::kRead, F::WrongRegister, -1, 0, 3,
       "Read Error[1] FF  0  AC  12  31"},
      {"read: one acknowledge of another register", Routine::kRead, F::WrongRegister, 1, 1, 2, "Read Error[1]"},
      {"read: garbage", Routine::kRead, F::Garbage, -1, 0, 3, "Read Error[2] A5  5A  1  2  3  4 6"},
      {"read: no answer", Routine::kRead, F::NoAcknowledge, -1, 0, 3, nullptr, 3 * 3 * (3 + 5) + 2 * 10},
      {"read: status failure", Routine::kRead, F::StatusFailure, -1, 0, 1, nullptr},
      {"single read: no answer", Routine::kReadOnce, F::NoAcknowledge, -1, 0, 1, nullptr, 3 * 3},
      // The single read pauses its further 5 ms only after a poll that found bytes.
      {"single read: acknowledge of another register", Routine::kReadOnce, F::WrongRegister, -1, 0, 1, nullptr,
       (3 + 5) + 3 + 3},
      {"single read: status failure", Routine::kReadOnce, F::StatusFailure, -1, -1, 1, nullptr},
  };
  // Every case reopens the device and seeds register 0x30 with 27, so the read cases can tell
  // success (27) from failure.
  for (const Case &c : cases) {
    Open(devsim::CaptureDevice());
    devsim::SetRegister(device_, 0x20, 0x30, 27);
    devsim::InjectFault(device_, c.fault, c.times, 20);
    plat::DebugCapture debug;
    uint8_t value = 0;
    // 99 is not a return code any routine produces, so a case whose routine was never called
    // cannot pass.
    int result = 99;
    const uint32_t start = plat::TickCount();
    switch (c.routine) {
      case Routine::kWrite: result = driver_->WriteDeviceRegister(0x20, 0x30, 5); break;
      case Routine::kWriteOnce: result = driver_->WriteRegisterOnce(0x20, 0x30, 5); break;
      case Routine::kRead: result = driver_->ReadDeviceRegister(0x20, 0x30, value); break;
      case Routine::kReadOnce: result = driver_->ReadRegisterOnce(0x20, 0x30, value); break;
    }
    EXPECT_EQ(c.result, result) << c.name;
    EXPECT_EQ(c.commands, Calls("FT_Write").size()) << c.name;
    if (c.ms >= 0) {
      // Ticks are compared exactly, so one extra or missing pause in a retry loop fails the case.
      EXPECT_EQ(static_cast<uint32_t>(c.ms), plat::TickCount() - start) << c.name;
    }
    if (c.logged) {
      EXPECT_TRUE(debug.Contains(c.logged)) << c.name << "\n" << debug.Text();
    }
    if (c.routine == Routine::kRead || c.routine == Routine::kReadOnce) {
      // Failed reads must leave 0xFF in the output rather than the untouched 0 or the seeded 27.
      EXPECT_EQ(result == 1 ? 27 : 0xFF, value) << c.name;
    }
  }
}

// Each call is tried in three refused states: stopping, register access off and link down. The
// expected codes differ by routine: the retrying routines return 0, and the one-shot routines
// mostly return -1 when stopping or when the link is down.
TEST_F(RegisterProtocol, GatesRefuseWithoutTouchingTheLink) {
  struct Case {
    const char *name;
    std::function<int(CVideoHardwareDriver &)> call;
    int stopping, accessOff, linkDown;
  };
  // Zeroed block of the driver's block size. WriteBlock is only refused here, so its contents are
  // never sent.
  const uint8_t block[kBlockDataBytes] = {};
  const Case cases[] = {
      {"WriteDeviceRegister", [](auto &d) { return d.WriteDeviceRegister(0x20, 1, 1); }, 0, 0, 0},
      {"ReadDeviceRegister", [](auto &d) { uint8_t v; return d.ReadDeviceRegister(0x20, 1, v); }, 0, 0, 0},
      {"WriteRegisterOnce", [](auto &d) { return d.WriteRegisterOnce(0x20, 1, 1); }, -1, 0, -1},
      {"ReadRegisterOnce", [](auto &d) { uint8_t v; return d.ReadRegisterOnce(0x20, 1, v); }, -1, 0, -1},
      {"WriteBlock", [&](auto &d) { return d.WriteBlock(block); }, 0, 0, 0},
      {"SelectPageNoAck", [](auto &d) { return d.SelectPageNoAck(0x10); }, -1, 0, -1},
      {"RequestStatus", [](auto &d) { return d.RequestStatus(0x50); }, -1, 0, -1},
      {"QueryRegister", [](auto &d) { int v; return d.QueryRegister(0x30, 1, v); }, -1, 0, -1},
      {"WriteZoneByte", [](auto &d) { return d.WriteZoneByte(40, 1); }, -1, 0, -1},
      {"ReadZoneByte", [](auto &d) { uint8_t v; return d.ReadZoneByte(40, v); }, 0, 0, -1},
  };
  // Each state is switched back on right after its call, so only one gate is closed at a time.
  for (const Case &c : cases) {
    driver_->SetStopRequested(true);
    EXPECT_EQ(c.stopping, c.call(*driver_)) << c.name << " while stopping";
    driver_->SetStopRequested(false);

    driver_->SetRegisterAccess(false);
    EXPECT_EQ(c.accessOff, c.call(*driver_)) << c.name << " with register access off";
    driver_->SetRegisterAccess(true);

    driver_->SetLinkUp(false);
    EXPECT_EQ(c.linkDown, c.call(*driver_)) << c.name << " with the link down";
    driver_->SetLinkUp(true);
  }
  // No case may send anything in any refused state.
  EXPECT_TRUE(Calls("FT_Write").empty());

  // With register access off the retrying write still spends its three attempts.
  driver_->SetRegisterAccess(false);
  const uint32_t start = plat::TickCount();
  // Access off sends nothing, yet the write still pays two 10 ms gaps between its three attempts:
  // 20 ms.
  EXPECT_EQ(0, driver_->WriteDeviceRegister(0x20, 1, 1));
  EXPECT_EQ(20u, plat::TickCount() - start);
}

// While video is enabled, every command goes out as one FT_Write with no purge and no wait, and no
// ticks pass. Reads therefore fail with 0xFF, the zone read leaves its output untouched, and
// RequestStatus returns -1 even though its frame is sent.
TEST_F(RegisterProtocol, WhileStreamingSendsWithoutPurgeOrWaiting) {
  driver_->EnableVideo(1);
  EXPECT_TRUE(driver_->DeviceEnabled());
  // Enabling video sets controller register 0 to 17; disabling sets it back to 16.
  EXPECT_EQ(17, devsim::Register(device_, 0x20, 0));
  devsim::ClearCallLog();
  devsim::SetRegister(device_, 0x20, 0x30, 27);
  const uint32_t start = plat::TickCount();

  uint8_t value = 0;
  uint8_t zoneValue = 0x33;
  EXPECT_EQ(1, driver_->WriteDeviceRegister(0x20, 2, 5));
  EXPECT_EQ(0, driver_->ReadDeviceRegister(0x20, 0x30, value));
  EXPECT_EQ(0xFF, value);
  EXPECT_EQ(1, driver_->WriteRegisterOnce(0x20, 3, 6));
  EXPECT_EQ(1, driver_->ReadZoneByte(40, zoneValue));
  EXPECT_EQ(0x33, zoneValue);
  EXPECT_EQ(-1, driver_->RequestStatus(0x50));

  EXPECT_EQ(plat::TickCount(), start);
  // Exactly five calls, all writes: no purge or status poll slipped in between them.
  EXPECT_EQ(std::vector<std::string>(5, "FT_Write"), Functions());
  EXPECT_EQ((std::vector<Bytes>{{0x55, 0xAA, 0x20, 2, 5},
                                {0x55, 0xAA, 0x21, 0x30, 0},
                                {0x55, 0xAA, 0x20, 3, 6},
                                {0x55, 0xAA, 0x41, 40, 0},
                                {0x55, 0xAA, 0x51, 0x20, 0}}),
            Sent());

  // Back out of streaming the next command purges the replies that piled up, then waits again.
  driver_->EnableVideo(0);
  // Once out of streaming, the read again returns the seeded 27 through the waiting path.
  EXPECT_FALSE(driver_->DeviceEnabled());
  EXPECT_EQ(16, devsim::Register(device_, 0x20, 0));
  EXPECT_EQ(1, driver_->ReadDeviceRegister(0x20, 0x30, value));
  EXPECT_EQ(27, value);
  devsim::ClearCallLog();
  EXPECT_EQ(-1, driver_->RequestStatus(0x50));  // not streaming: nothing is sent
  EXPECT_TRUE(Calls("FT_Write").empty());
}

// QueryRegister works only while streaming. It sends a read frame for chip 0x30 (0x31) and takes
// the value from the report the driver was given, not from a reply.
TEST_F(RegisterProtocol, QueryRegisterTakesTheValueFromTheStreamReport) {
  int value = 0;
  EXPECT_EQ(-1, driver_->QueryRegister(0x30, 0x1B, value));  // not streaming
  EXPECT_TRUE(Calls("FT_Write").empty());

  driver_->EnableVideo(1);
  devsim::ClearCallLog();
  driver_->SetRegisterReport(0x30, 0x1B, 0x77);
  EXPECT_EQ(1, driver_->QueryRegister(0x30, 0x1B, value));
  EXPECT_EQ(0x77, value);
  EXPECT_EQ((std::vector<Bytes>{{0x55, 0xAA, 0x31, 0x1B, 0}}), Sent());

  const uint32_t start = plat::TickCount();
  EXPECT_EQ(-1, driver_->QueryRegister(0x30, 0x1C, value));  // the report names another register
  EXPECT_EQ(0xFF, value);
  // A report for another register makes the query give up after 2100 ticks with 0xFF.
  EXPECT_EQ(2100u, plat::TickCount() - start);
}

// The expected addresses fit ((zone + 1) × 32 + offset) mod 256: zone 6 offset 31 gives 255 and
// zone 7 offset 0 wraps to 0. Zone 2 offset 3 gives 99, which is where HELLO lands below.
TEST_F(RegisterProtocol, ZonesAddressTheMemoryModulo256) {
  struct Case {
    int zone, offset;
    uint8_t address;
  };
  const Case cases[] = {{0, 0, 32}, {0, 20, 52}, {1, 0, 64}, {6, 31, 255}, {7, 0, 0}, {7, 31, 31}};
  uint8_t value = 0x10;
  for (const Case &c : cases) {
    // A new value for each case, so a stale byte from an earlier case cannot pass as a match.
    ++value;
    EXPECT_EQ(c.address, CVideoHardwareDriver::ZoneAddress(c.zone, c.offset, 0));
    EXPECT_EQ(0, driver_->WriteZone(c.zone, c.offset, 1, &value));
    EXPECT_EQ(value, devsim::ZoneMemory(device_)[c.address]) << c.zone << "/" << c.offset;
    const uint8_t *read = driver_->ReadZone(c.zone, c.offset, 1);
    ASSERT_NE(nullptr, read);
    EXPECT_EQ(value, read[0]) << c.zone << "/" << c.offset;
  }

  const uint8_t text[] = {'H', 'E', 'L', 'L', 'O'};
  EXPECT_EQ(0, driver_->WriteZone(2, 3, 5, text));
  const std::array<uint8_t, 256> memory = devsim::ZoneMemory(device_);
  // The five bytes sit at addresses 99 to 103 in order.
  EXPECT_EQ(Bytes(text, text + 5), Bytes(memory.begin() + 99, memory.begin() + 104));
}

// 128 bytes is the most a zone transfer accepts. Lengths of 129, 255 and -1 are refused before
// anything is sent, as -1 for writes and null for reads.
TEST_F(RegisterProtocol, ZoneLengthsBeyondTheBufferAreRefused) {
  std::vector<uint8_t> data(255, 0xAB);
  devsim::ClearCallLog();
  EXPECT_EQ(-1, driver_->WriteZone(0, 0, 129, data.data()));
  EXPECT_EQ(-1, driver_->WriteZone(0, 0, 255, data.data()));
  EXPECT_EQ(-1, driver_->WriteZone(0, 0, -1, data.data()));
  EXPECT_EQ(nullptr, driver_->ReadZone(0, 0, 129));
  EXPECT_EQ(nullptr, driver_->ReadZone(0, 0, -1));
  EXPECT_TRUE(Calls("FT_Write").empty());

  EXPECT_EQ(0, driver_->WriteZone(1, 0, 128, data.data()));
  const uint8_t *read = driver_->ReadZone(1, 0, 128);
  ASSERT_NE(nullptr, read);
  EXPECT_EQ(Bytes(128, 0xAB), Bytes(read, read + 128));
}

TEST_F(RegisterProtocol, ZoneRoutinesStopOnALinkFailure) {
  devsim::InjectFault(device_, devsim::Fault::StatusFailure);
  const uint8_t value = 1;
  EXPECT_EQ(-1, driver_->WriteZone(0, 0, 1, &value));
  EXPECT_EQ(nullptr, driver_->ReadZone(0, 0, 4));
  // Two commands in total: each routine stops after its first failed exchange instead of going on
  // through its length.
  EXPECT_EQ(2u, Calls("FT_Write").size());
}

// A broken or missing info zone, or a channel count of 0, 9 or 255, is rejected. The fallback then
// depends on the decoder kind: 119 gives 4 channels on model 1, while 117 and 120 give 8 channels
// on model 4. Only a valid zone prints the "HW Version:" line.
TEST_F(RegisterProtocol, DeviceInformationZoneIsCheckedBeforeUse) {
  struct Case {
    const char *name;
    std::function<void(devsim::InfoZone &)> edit;
    int decoderKind;
    int channels;
    uint8_t model;
    bool valid;
  };
  const Case cases[] = {
      {"valid, 8 channels", [](auto &) {}, 119, 8, 4, true},
      {"valid, 4 channels on model 27", [](auto &z) { z.type[1] = 4; z.versionMajor = 27; }, 119, 4, 27, true},
      {"complement broken, kind 119", [](auto &z) { z.breakComplement = true; }, 119, 4, 1, false},
      {"complement broken, kind 117", [](auto &z) { z.breakComplement = true; }, 117, 8, 4, false},
      {"no zone, kind 119", [](auto &z) { z.present = false; }, 119, 4, 1, false},
      {"no zone, kind 120", [](auto &z) { z.present = false; }, 120, 8, 4, false},
      {"zero channels", [](auto &z) { z.type[1] = 0; z.versionMajor = 9; }, 120, 8, 4, false},
      {"more channels than a device has", [](auto &z) { z.type[1] = 9; z.versionMajor = 9; }, 119, 4, 1, false},
      {"255 channels", [](auto &z) { z.type[1] = 0xFF; z.versionMajor = 9; }, 117, 8, 4, false},
  };
  // The zone is edited before Open, so the device is created with it.
  for (const Case &c : cases) {
    devsim::DeviceConfig config = devsim::CaptureDevice();
    c.edit(config.infoZone);
    Open(config);
    driver_->SetDecoderKind(c.decoderKind);
    plat::DebugCapture debug;
    EXPECT_EQ(c.channels, driver_->ReadDeviceInfo()) << c.name;
    EXPECT_EQ(c.model, driver_->BoardModel()) << c.name;
    EXPECT_EQ(c.valid, driver_->InfoZone().valid) << c.name;
    EXPECT_EQ(c.valid, debug.Contains("HW Version:")) << c.name;
  }

  Open(devsim::CaptureDevice());
  plat::DebugCapture debug;
  ASSERT_EQ(8, driver_->ReadDeviceInfo());
  // The stock zone prints this exact line and fills the number text and name fields.
  EXPECT_TRUE(debug.Contains("TYPE:0408-00:00-HW Version:4.1:DVR01\n")) << debug.Text();
  EXPECT_EQ("HW NUM:00000001", driver_->InfoZone().numberText);
  EXPECT_EQ("DVR01", driver_->InfoZone().name);
}

// 259 bytes are sent: the five-byte header, with 0xFE (254) as its value byte, followed by the 254
// data bytes.
TEST_F(RegisterProtocol, BlockWriteCarries254Bytes) {
  uint8_t block[kBlockDataBytes];
  for (size_t i = 0; i < kBlockDataBytes; ++i) block[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(1, driver_->WriteBlock(block));
  ASSERT_EQ(1u, devsim::BlockWrites(device_).size());
  EXPECT_EQ(Bytes(block, block + kBlockDataBytes), devsim::BlockWrites(device_)[0]);
  const Bytes sent = Sent().at(0);
  ASSERT_EQ(259u, sent.size());
  EXPECT_EQ((Bytes{0x55, 0xAA, 0x80, 0x00, 0xFE}), Bytes(sent.begin(), sent.begin() + 5));
}

// Each case lists the (register, value) pairs expected on chip 0x20, in order. The channel-mask
// registers fit 8 + 12 × group, low byte first. Groups 8 and -1 write nothing.
TEST_F(RegisterProtocol, ControllerOperationsWriteTheirRegisters) {
  using W = std::pair<uint8_t, uint8_t>;  // register, value on the controller
  struct Case {
    const char *name;
    std::function<void(CVideoHardwareDriver &)> call;
    std::vector<W> writes;
  };
  const Case cases[] = {
      {"ResetVideoEngine", [](auto &d) { d.ResetVideoEngine(); }, {{0, 0}, {0, 16}}},
      {"StartStream(1)", [](auto &d) { d.StartStream(1); }, {{74, 0}, {74, 1}}},
      {"StartStream(0)", [](auto &d) { d.StartStream(0); }, {{74, 0}}},
      {"PeriodicRefresh", [](auto &d) { d.PeriodicRefresh(); }, {{75, 1}}},
      {"WriteTransferMode group 3", [](auto &d) { d.WriteTransferMode(3, 0x41, 5); }, {{2, 0x41}}},
      {"SetTransferMode group 4", [](auto &d) { d.SetTransferMode(4, 0x41, 5); }, {{3, 5}}},
      {"SetChannelMask group 1", [](auto &d) { d.SetChannelMask(1, 0x11223344); },
       {{20, 0x44}, {21, 0x33}, {22, 0x22}, {23, 0x11}}},
      {"SetChannelMask group 7", [](auto &d) { d.SetChannelMask(7, 0xAABBCCDD); },
       {{92, 0xDD}, {93, 0xCC}, {94, 0xBB}, {95, 0xAA}}},
      {"SetChannelMask group 8", [](auto &d) { d.SetChannelMask(8, 0xFFFFFFFF); }, {}},
      {"SetChannelMask group -1", [](auto &d) { d.SetChannelMask(-1, 0xFFFFFFFF); }, {}},
  };
  for (const Case &c : cases) {
    devsim::ClearRegisterWrites(device_);
    c.call(*driver_);
    std::vector<W> got;
    for (auto &w : Writes(0x20)) got.emplace_back(w.reg, w.value);
    EXPECT_EQ(c.writes, got) << c.name;
  }
  // One of the operations above must have armed the supervisor, which stays armed afterwards.
  EXPECT_TRUE(driver_->SupervisorArmed());

  driver_->SetLinkUp(false);
  devsim::ClearRegisterWrites(device_);
  // With the link down, a mode write reaches no register.
  driver_->WriteTransferMode(0, 1, 1);
  EXPECT_TRUE(Writes(0x20).empty());
}

// The page select is sent blind: a single FT_Write with no purge, no wait and no elapsed ticks. A
// write failure is still reported as -1.
TEST_F(RegisterProtocol, PageSelectWithoutAcknowledgeNeitherPurgesNorWaits) {
  const uint32_t start = plat::TickCount();
  EXPECT_EQ(1, driver_->SelectPageNoAck(0x12));
  EXPECT_EQ(plat::TickCount(), start);
  EXPECT_EQ(std::vector<std::string>{"FT_Write"}, Functions());
  EXPECT_EQ((std::vector<Bytes>{{0x55, 0xAA, 0x30, 0xFF, 0x12}}), Sent());
  devsim::InjectFault(device_, devsim::Fault::WriteFailure);
  EXPECT_EQ(-1, driver_->SelectPageNoAck(0x12));
}

}  // namespace
}  // namespace vexohw::test
