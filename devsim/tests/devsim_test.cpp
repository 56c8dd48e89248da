// The simulator as the capture library meets it: enumeration, EEPROM and provisioning, the
// register protocol with pages, zones and decoder identities, and every injectable fault.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "d2xx.h"
#include "devsim/devsim.h"
#include "platform/clock.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Every out-of-band answer starts with these four bytes. Reply appends the register and value to
// them, and Query checks a reply's first four bytes against them.
const Bytes kAck = {0xFF, 0x00, 0xAC, 0x12};

// Reset runs both before and after each test, so every test starts with nothing attached and
// leaves no devices, handles or faults to the next one.
class DevsimTest : public ::testing::Test {
 protected:
  void SetUp() override { devsim::Reset(); }
  void TearDown() override { devsim::Reset(); }

  // The index counts attached devices in the order the simulator enumerates them. On failure the
  // expectation fails and nullptr comes back, so later calls on it report an invalid handle.
  FT_HANDLE Open(int index) {
    FT_HANDLE handle = nullptr;
    EXPECT_EQ(FT_Open(index, &handle), FT_OK);
    return handle;
  }

  // The bytes are taken by value so a braced list can be passed. The written count is checked only
  // on FT_OK, because the failure cases (an injected write failure, a dropped link) return their
  // status for the caller to compare.
  static FT_STATUS Send(FT_HANDLE handle, Bytes bytes) {
    uint32_t written = 0;
    FT_STATUS status = FT_Write(handle, bytes.data(), static_cast<uint32_t>(bytes.size()), &written);
    if (status == FT_OK) {
      EXPECT_EQ(written, bytes.size());
    }
    return status;
  }
  // A command is five bytes: the sync pair 0x55 0xAA, then chip, register and value. ASSERT in a
  // void helper ends only the helper, not the test.
  static void WriteReg(FT_HANDLE handle, uint8_t chip, uint8_t reg, uint8_t value) {
    ASSERT_EQ(Send(handle, {0x55, 0xAA, chip, reg, value}), FT_OK);
  }
  // A read addresses the chip's number plus one (0x20 becomes 0x21), with a zero value byte. The
  // answer arrives as a Reply of the register read.
  static void ReadReg(FT_HANDLE handle, uint8_t chip, uint8_t reg) {
    ASSERT_EQ(Send(handle, {0x55, 0xAA, static_cast<uint8_t>(chip + 1), reg, 0x00}), FT_OK);
  }
  // Only FT_GetStatus's receive count matters here: the bytes queued for reading. The transmit and
  // event counts are ignored.
  static uint32_t Waiting(FT_HANDLE handle) {
    uint32_t rx = 0, tx = 0, event = 0;
    EXPECT_EQ(FT_GetStatus(handle, &rx, &tx, &event), FT_OK);
    return rx;
  }
  // The buffer is sized to what is waiting and then shrunk to the count FT_Read reports, so the
  // result is exactly the pending bytes, or empty when nothing is queued.
  static Bytes Drain(FT_HANDLE handle) {
    Bytes bytes(Waiting(handle));
    uint32_t got = 0;
    EXPECT_EQ(FT_Read(handle, bytes.data(), static_cast<uint32_t>(bytes.size()), &got), FT_OK);
    bytes.resize(got);
    return bytes;
  }
  // For example, Reply(74, 1) is FF 00 AC 12 4A 01.
  static Bytes Reply(uint8_t reg, uint8_t value) { return {0xFF, 0x00, 0xAC, 0x12, reg, value}; }
  // A read through the protocol: the value, or -1 when no (proper) answer came.
  static int Query(FT_HANDLE handle, uint8_t chip, uint8_t reg) {
    // Drain takes everything queued, not just this answer. A reply still pending from an earlier
    // write would make the check fail, which is why the tests drain after each WriteReg before
    // querying.
    ReadReg(handle, chip, reg);
    Bytes reply = Drain(handle);
    // A reply counts as an answer only if it has exactly six bytes, starts with kAck and names the
    // register asked for. So silence, injected garbage and a wrong-register reply (Reply(3, 5) for
    // register 2) all yield -1.
    if (reply.size() != 6 || !std::equal(kAck.begin(), kAck.end(), reply.begin()) || reply[4] != reg) return -1;
    return reply[5];
  }

  // One device as FT_GetDeviceInfoDetail describes it.
  struct Listed {
    uint32_t flags, type, id, location;
    std::string serial, description;
  };
  // FT_CreateDeviceInfoList takes the snapshot, and each detail call indexes into it. The serial
  // and description buffers hold 16 and 64 chars, and the strings are read as NUL-terminated.
  static std::vector<Listed> Enumerate() {
    uint32_t count = 0;
    EXPECT_EQ(FT_CreateDeviceInfoList(&count), FT_OK);
    std::vector<Listed> list;
    for (uint32_t i = 0; i < count; ++i) {
      Listed entry{};
      char serial[16], description[64];
      FT_HANDLE handle = nullptr;
      EXPECT_EQ(FT_GetDeviceInfoDetail(i, &entry.flags, &entry.type, &entry.id, &entry.location, serial,
                                       description, &handle),
                FT_OK);
      entry.serial = serial;
      entry.description = description;
      list.push_back(entry);
    }
    return list;
  }
  // Loads the EEPROM image named by DEVICEHW_IMAGE. If the file cannot be opened, the expectation
  // fails and the words stay all zero.
  static std::array<uint16_t, 128> ImageFile() {
    std::array<uint16_t, 128> words{};
    std::FILE *file = std::fopen(DEVICEHW_IMAGE, "rb");
    EXPECT_NE(file, nullptr) << DEVICEHW_IMAGE;
    if (!file) return words;
    uint8_t bytes[256] = {0};
    EXPECT_EQ(std::fread(bytes, 1, sizeof bytes, file), 256u);
    EXPECT_EQ(std::fgetc(file), EOF);  // exactly 256 bytes
    std::fclose(file);
    // Words are little-endian: bytes 0x34 0x12 at 2w and 2w + 1 give the word 0x1234.
    for (size_t w = 0; w < 128; ++w) words[w] = static_cast<uint16_t>(bytes[2 * w] | bytes[2 * w + 1] << 8);
    return words;
  }
  // What the capture library's provisioning does with the image.
  static void Provision(FT_HANDLE handle, const std::array<uint16_t, 128> &words) {
    // Erase comes first, then all 128 words are written in order. The first failing call stops
    // provisioning there.
    ASSERT_EQ(FT_EraseEE(handle), FT_OK);
    for (uint32_t w = 0; w < 128; ++w) ASSERT_EQ(FT_WriteEE(handle, w, words[w]), FT_OK);
  }
};

// After Reset nothing enumerates, and a handle value the simulator never issued is refused as
// invalid, not as an I/O error.
TEST_F(DevsimTest, NothingAttachedAfterReset) {
  EXPECT_TRUE(Enumerate().empty());
  FT_HANDLE handle = nullptr;
  EXPECT_EQ(FT_Open(0, &handle), FT_DEVICE_NOT_FOUND);
  EXPECT_EQ(FT_Close(reinterpret_cast<FT_HANDLE>(0x1234)), FT_INVALID_HANDLE);
}

// The list keeps AddDevice order: adapter, capture device, adapter, then the configured capture
// device. The configured description is used as given, without the suffix the default one carries.
TEST_F(DevsimTest, EnumerationListsDescriptionsLocationsAndOpenState) {
  devsim::DeviceConfig second = devsim::CaptureDevice();
  second.description = "DUDIR04";
  second.serial = "DU000002";
  second.locationId = 0x2211;
  devsim::AddDevice(devsim::SerialAdapter());
  devsim::DeviceId first = devsim::AddDevice(devsim::CaptureDevice());
  devsim::AddDevice(devsim::SerialAdapter());
  devsim::AddDevice(second);

  auto list = Enumerate();
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].description, "USB Serial Converter");
  EXPECT_EQ(list[0].type, devsim::kSerialBridgeType);
  EXPECT_EQ(list[1].description, "DUDIR04 USB Video Capture");
  EXPECT_EQ(list[1].serial, "DU000001");
  EXPECT_EQ(list[1].type, devsim::kCaptureBridgeType);
  EXPECT_EQ(list[1].id, devsim::kCaptureBridgeId);
  EXPECT_EQ(list[3].description, "DUDIR04");
  EXPECT_EQ(list[3].location, 0x2211u);

  std::array<uint32_t, 16> locations{};
  uint32_t count = 0;
  // The location array gets one entry per device, and nothing is written past the count, so index
  // 4 keeps its zero.
  ASSERT_EQ(FT_ListDevices(locations.data(), &count, FT_LIST_ALL | FT_OPEN_BY_LOCATION), FT_OK);
  ASSERT_EQ(count, 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(locations[i], list[i].location);
  EXPECT_EQ(locations[4], 0u);

  // A device can be open only once. A second FT_Open on it fails, and closing a handle twice makes
  // the second close an invalid handle.
  FT_HANDLE handle = Open(1);
  EXPECT_TRUE(devsim::State(first).open);
  EXPECT_EQ(Enumerate()[1].flags, FT_FLAGS_OPENED);
  FT_HANDLE again = nullptr;
  EXPECT_EQ(FT_Open(1, &again), FT_DEVICE_NOT_OPENED);
  EXPECT_EQ(FT_Close(handle), FT_OK);
  EXPECT_EQ(FT_Close(handle), FT_INVALID_HANDLE);
  EXPECT_FALSE(devsim::State(first).open);
}

// Eighteen devices are listed, but the array has room for seventeen. The count still reports 18,
// only the first 16 locations are written, and slot 16 stays zero.
TEST_F(DevsimTest, ListingFillsAtMostSixteenLocations) {
  for (int i = 0; i < 18; ++i) devsim::AddDevice(devsim::SerialAdapter());
  std::array<uint32_t, 17> locations{};
  uint32_t count = 0;
  ASSERT_EQ(FT_ListDevices(locations.data(), &count, FT_LIST_ALL | FT_OPEN_BY_LOCATION), FT_OK);
  EXPECT_EQ(count, 18u);
  EXPECT_NE(locations[15], 0u);
  EXPECT_EQ(locations[16], 0u);
}

// A blank device enumerates with the factory description, an empty serial and an unprogrammed user
// area. The provisioned EEPROM is stored at once, but it takes effect only after FT_CyclePort and
// a fresh enumeration. The old handle fails with an I/O error after the cycle.
TEST_F(DevsimTest, ProvisioningABlankDeviceMakesItACaptureDeviceAfterThePortCycle) {
  devsim::DeviceId device = devsim::AddDevice(devsim::BlankCaptureDevice());
  auto list = Enumerate();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].description, devsim::kFactoryDescriptionCapture);
  EXPECT_EQ(list[0].serial, "");

  FT_HANDLE handle = Open(0);
  uint32_t size = 0;
  EXPECT_EQ(FT_EE_UASize(handle, &size), FT_EEPROM_NOT_PROGRAMMED);
  Provision(handle, ImageFile());
  EXPECT_EQ(devsim::Eeprom(device), ImageFile());
  // The new EEPROM counts only after re-enumeration.
  EXPECT_EQ(Enumerate()[0].description, devsim::kFactoryDescriptionCapture);
  EXPECT_EQ(FT_Close(handle), FT_OK);

  handle = Open(0);
  ASSERT_EQ(FT_CyclePort(handle), FT_OK);
  uint32_t rx = 0, tx = 0, event = 0;
  EXPECT_EQ(FT_GetStatus(handle, &rx, &tx, &event), FT_IO_ERROR);
  EXPECT_EQ(FT_Close(handle), FT_OK);

  list = Enumerate();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].description.substr(0, 7), "DUDIR04");
  EXPECT_EQ(devsim::State(device).cyclePortCount, 1);
}

TEST_F(DevsimTest, ReattachAfterAPortCycleTakesTheConfiguredTime) {
  // The tick starts 0x100 ms before the 32-bit wrap, so the 500 ms reattach delay spans the wrap.
  // The device must stay away at 499 ms and return at exactly 500, which tests the elapsed-time
  // comparison across the wrap.
  plat::ScopedManualClock clock(0xFFFFFF00u);  // across the wrap of the tick
  devsim::DeviceConfig config = devsim::CaptureDevice();
  config.reattachDelayMs = 500;
  devsim::DeviceId device = devsim::AddDevice(config);
  FT_HANDLE handle = Open(0);
  ASSERT_EQ(FT_CyclePort(handle), FT_OK);
  EXPECT_EQ(FT_Close(handle), FT_OK);
  EXPECT_TRUE(Enumerate().empty());
  clock->Advance(499);
  EXPECT_TRUE(Enumerate().empty());
  clock->Advance(1);
  EXPECT_EQ(Enumerate().size(), 1u);
  EXPECT_TRUE(devsim::State(device).attached);
}

TEST_F(DevsimTest, AnImageWithAWrongChecksumLeavesTheFactoryDescription) {
  devsim::AddDevice(devsim::BlankCaptureDevice());
  auto words = ImageFile();
  // Flipping bit 0 of word 0x50 breaks the image's checksum. After the port cycle the device
  // therefore keeps its factory description.
  words[0x50] ^= 1;
  FT_HANDLE handle = Open(0);
  Provision(handle, words);
  ASSERT_EQ(FT_CyclePort(handle), FT_OK);
  FT_Close(handle);
  EXPECT_EQ(Enumerate()[0].description, devsim::kFactoryDescriptionCapture);
}

// The user area holds size bytes (0xA0, 0xA1, ...). A read with four bytes more room still returns
// size bytes, a write of size + 1 is refused, and after a port cycle the description shows the
// image still passes its check.
TEST_F(DevsimTest, UserAreaReadsWhatWasWrittenAndKeepsTheImageValid) {
  devsim::AddDevice(devsim::CaptureDevice());
  FT_HANDLE handle = Open(0);
  uint32_t size = 0;
  ASSERT_EQ(FT_EE_UASize(handle, &size), FT_OK);
  ASSERT_GE(size, 8u);

  Bytes data(size);
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(0xA0 + i);
  ASSERT_EQ(FT_EE_UAWrite(handle, data.data(), size), FT_OK);
  Bytes back(size + 4, 0);
  uint32_t read = 0;
  ASSERT_EQ(FT_EE_UARead(handle, back.data(), size + 4, &read), FT_OK);
  EXPECT_EQ(read, size);
  back.resize(size);
  EXPECT_EQ(back, data);

  Bytes tooLong(size + 1, 1);
  EXPECT_EQ(FT_EE_UAWrite(handle, tooLong.data(), size + 1), FT_INVALID_PARAMETER);

  ASSERT_EQ(FT_CyclePort(handle), FT_OK);
  FT_Close(handle);
  EXPECT_EQ(Enumerate()[0].description, "DUDIR04 USB Video Capture");
}

TEST_F(DevsimTest, WriteEERefusesWordsBeyondTheEeprom) {
  devsim::AddDevice(devsim::CaptureDevice());
  FT_HANDLE handle = Open(0);
  // Word addresses run from 0 to 127; 128 is the first one refused.
  EXPECT_EQ(FT_WriteEE(handle, 128, 0), FT_INVALID_PARAMETER);
  EXPECT_EQ(FT_WriteEE(handle, 127, 0), FT_OK);
}

// A model 4 board with 8 channels. Its board model register answers 4 from the configuration.
TEST_F(DevsimTest, RegisterWritesAreAcknowledgedAndReadBack) {
  devsim::DeviceId device = devsim::AddDevice(devsim::CaptureDevice(4, 8));
  FT_HANDLE handle = Open(0);
  WriteReg(handle, devsim::kControllerChip, 74, 1);
  EXPECT_EQ(Drain(handle), Reply(74, 1));
  EXPECT_EQ(Query(handle, devsim::kControllerChip, 74), 1);
  EXPECT_EQ(Query(handle, devsim::kControllerChip, devsim::kBoardModelRegister), 4);
  EXPECT_EQ(devsim::Register(device, devsim::kControllerChip, 74), 1);

  // The board model register is the device's own: a write is acknowledged and changes nothing.
  WriteReg(handle, devsim::kControllerChip, devsim::kBoardModelRegister, 9);
  EXPECT_EQ(Drain(handle), Reply(devsim::kBoardModelRegister, 9));
  EXPECT_EQ(Query(handle, devsim::kControllerChip, devsim::kBoardModelRegister), 4);

  // No chip at 0x50: no answer at all.
  EXPECT_EQ(Query(handle, 0x50, 0x20), -1);
  WriteReg(handle, 0x50, 0x20, 1);
  EXPECT_EQ(Waiting(handle), 0u);

  // A command split over two writes, after stray bytes, is still one command.
  ASSERT_EQ(Send(handle, {0x13, 0x55, 0xAA, 0x20}), FT_OK);
  EXPECT_EQ(Waiting(handle), 0u);
  ASSERT_EQ(Send(handle, {0x02, 0x07}), FT_OK);
  EXPECT_EQ(Drain(handle), Reply(2, 7));
}

TEST_F(DevsimTest, NoOutOfBandRepliesWhileTheVideoEngineRuns) {
  // The clock is never advanced, so a running engine sends no stream packets. Any byte that shows
  // up would have to be an out-of-band reply.
  plat::ScopedManualClock clock;  // no picture falls due while time stands still
  devsim::DeviceId device = devsim::AddDevice(devsim::CaptureDevice());
  FT_HANDLE handle = Open(0);
  // Value 17 in controller register 0 starts the video engine, and value 16 stops it. In between,
  // the write and read of register 74 queue no reply, yet the write still takes effect.
  WriteReg(handle, devsim::kControllerChip, 0, 17);
  WriteReg(handle, devsim::kControllerChip, 74, 1);
  ReadReg(handle, devsim::kControllerChip, 74);
  EXPECT_EQ(Waiting(handle), 0u);
  EXPECT_EQ(devsim::Register(device, devsim::kControllerChip, 74), 1);
  WriteReg(handle, devsim::kControllerChip, 0, 16);
  EXPECT_EQ(Drain(handle), Reply(0, 16));
}

TEST_F(DevsimTest, PagedDecoderKeepsOneRegisterFilePerPage) {
  devsim::DeviceId device = devsim::AddDevice(devsim::CaptureDevice(4, 8));
  FT_HANDLE handle = Open(0);
  const uint8_t chip = devsim::kPagedDecoderChip;
  // Register 0xFF selects the page, and 0x68 keeps a separate value on each page. Register's
  // fourth argument reads a given page directly, whatever page is selected.
  WriteReg(handle, chip, 0xFF, 0x10);
  WriteReg(handle, chip, 0x68, 0x10);
  WriteReg(handle, chip, 0xFF, 0x11);
  WriteReg(handle, chip, 0x68, 0x22);
  Drain(handle);
  EXPECT_EQ(Query(handle, chip, 0xFF), 0x11);
  EXPECT_EQ(Query(handle, chip, 0x68), 0x22);
  WriteReg(handle, chip, 0xFF, 0x10);
  Drain(handle);
  EXPECT_EQ(Query(handle, chip, 0x68), 0x10);
  EXPECT_EQ(devsim::Register(device, chip, 0x68, 0x11), 0x22);

  // The log holds all five writes, page selects included, each tagged with the page that was
  // selected when it was made.
  auto writes = devsim::RegisterWrites(device);
  ASSERT_EQ(writes.size(), 5u);
  EXPECT_EQ(writes[1].page, 0x10);
  EXPECT_EQ(writes[1].reg, 0x68);
  EXPECT_EQ(writes[3].page, 0x11);
  EXPECT_EQ(writes[3].value, 0x22);
  devsim::ClearRegisterWrites(device);
  EXPECT_TRUE(devsim::RegisterWrites(device).empty());
}

// Where each board model's decoder identifies itself, as the detection reads it.
struct IdentityCase {
  uint8_t model;
  uint8_t chip;
  uint8_t page;
  uint8_t reg;
  // -1 where the chip is expected to give Query no proper answer.
  int id;
};

TEST_F(DevsimTest, DecoderIdentityPerBoardModel) {
  const IdentityCase cases[] = {
      {5, 0x2C, 4, 0xFD, 0x54},   {11, 0x2C, 4, 0xFD, 0x54},  {14, 0x2C, 4, 0xFD, 0x54},
      {46, 0x2C, 4, 0xFD, 0x54},  {10, 0x3C, 4, 0xFD, 0x74},  {10, 0x2C, 4, 0xFD, 0x74},
      {44, 0x2C, 4, 0xFD, 0x74},  {50, 0x30, 1, 0xF4, 0x83},  {53, 0x30, 1, 0xF4, 0x83},
      {4, 0x30, 0x10, 0x1B, 0x75}, {1, 0x30, 0x10, 0x1B, 0x77}, {16, 0x30, 0x10, 0x1B, 0x77},
      {5, 0x30, 0x10, 0x1B, -1},   // model 5 has no paged decoder: no answer
      {4, 0x2C, 4, 0xFD, -1},
  };
  for (const IdentityCase &c : cases) {
    SCOPED_TRACE(testing::Message() << "model " << int(c.model) << " chip " << std::hex << int(c.chip));
    // Each case starts from scratch with a 4-channel board of its model. The page select's
    // acknowledgement is drained so Query sees only its own reply. Model 10 answers at both 0x3C
    // and 0x2C.
    devsim::Reset();
    devsim::AddDevice(devsim::CaptureDevice(c.model, 4));
    FT_HANDLE handle = Open(0);
    WriteReg(handle, c.chip, 0xFF, c.page);
    Drain(handle);
    EXPECT_EQ(Query(handle, c.chip, c.reg), c.id);
    // The identifier must be tied to its page: one page higher, the same register must not read
    // the same value.
    if (c.id >= 0) {  // on another page the identifier is not there
      WriteReg(handle, c.chip, 0xFF, static_cast<uint8_t>(c.page + 1));
      Drain(handle);
      EXPECT_NE(Query(handle, c.chip, c.reg), c.id);
    }
  }
}

// Going by the identity table, model 46's decoder at 0x2C would answer 0x54. The configured
// decoder entry replaces it, so 0x74 comes back.
TEST_F(DevsimTest, ConfiguredDecoderReplacesTheModelDefault) {
  devsim::DeviceConfig config = devsim::CaptureDevice(46, 4);
  config.decoders = {{0x2C, devsim::DecoderFamily::Paired, 0x74}};
  devsim::AddDevice(config);
  FT_HANDLE handle = Open(0);
  WriteReg(handle, 0x2C, 0xFF, 4);
  Drain(handle);
  EXPECT_EQ(Query(handle, 0x2C, 0xFD), 0x74);
}

TEST_F(DevsimTest, BlockCommandFillsTheKind131DecoderPage) {
  devsim::DeviceId device = devsim::AddDevice(devsim::CaptureDevice(52, 4));
  FT_HANDLE handle = Open(0);
  WriteReg(handle, 0x30, 0xFF, 3);
  Drain(handle);
  // Chip byte 0x80 marks a block: start register 0x00 and count 0xFE, followed by 254 data bytes.
  // It is acknowledged once, as Reply(0x00, 0xFE).
  Bytes block = {0x55, 0xAA, 0x80, 0x00, 0xFE};
  for (int i = 0; i < 254; ++i) block.push_back(static_cast<uint8_t>(i ^ 0x5A));
  ASSERT_EQ(Send(handle, block), FT_OK);
  EXPECT_EQ(Drain(handle), Reply(0x00, 0xFE));
  // The data lands on the selected page 3 only, so page 2 stays zero. Register r gets r ^ 0x5A:
  // 0x5A at 0, and 253 ^ 0x5A at 253.
  EXPECT_EQ(devsim::Register(device, 0x30, 0, 3), 0x5A);
  EXPECT_EQ(devsim::Register(device, 0x30, 253, 3), 253 ^ 0x5A);
  EXPECT_EQ(devsim::Register(device, 0x30, 0, 2), 0);
  ASSERT_EQ(devsim::BlockWrites(device).size(), 1u);
  EXPECT_EQ(devsim::BlockWrites(device)[0].size(), 254u);
}

TEST_F(DevsimTest, DeviceInformationZoneReadsThroughTheZoneMemory) {
  devsim::DeviceConfig config = devsim::CaptureDevice(4, 8);
  config.infoZone.hardwareNumber = 0x01020304;
  config.infoZone.name = "ABCDEFG";
  devsim::AddDevice(config);
  FT_HANDLE handle = Open(0);
  Bytes zone;
  // Zone memory answers at chip 0x40. Addresses 32 to 52 cover the information zone.
  for (int address = 32; address < 53; ++address) zone.push_back(static_cast<uint8_t>(Query(handle, 0x40, address)));
  // Bytes 40..43 are the hardware number little-endian (04 03 02 01), and 44..47 are its bitwise
  // complement (FB FC FD FE). The name follows at 48.
  Bytes expected = {'K', 'Z', 4, 8, 0, 0, 4, 1, 4, 3, 2, 1, 0xFB, 0xFC, 0xFD, 0xFE, 'A', 'B', 'C', 'D', 'E'};
  EXPECT_EQ(zone, expected);
  EXPECT_EQ(Query(handle, 0x40, 53), 0);  // the name has no more than 5 bytes

  // Zone memory takes writes anywhere, address 0 included (where the clock goes).
  WriteReg(handle, 0x40, 0, 23);
  Drain(handle);
  EXPECT_EQ(Query(handle, 0x40, 0), 23);
}

// breakComplement keeps the 'K' marker but spoils the number/complement pair. A zone that is not
// present leaves all 256 bytes zero.
TEST_F(DevsimTest, InvalidZonesAreAsConfigured) {
  devsim::DeviceConfig broken = devsim::CaptureDevice();
  broken.infoZone.breakComplement = true;
  devsim::DeviceConfig none = devsim::CaptureDevice();
  none.infoZone.present = false;
  devsim::DeviceId b = devsim::AddDevice(broken);
  devsim::DeviceId n = devsim::AddDevice(none);
  auto zone = devsim::ZoneMemory(b);
  uint32_t number = 0, complement = 0;
  std::memcpy(&number, &zone[40], 4);
  std::memcpy(&complement, &zone[44], 4);
  EXPECT_EQ(zone[32], 'K');
  EXPECT_NE(~number, complement);
  EXPECT_EQ(devsim::ZoneMemory(n), (std::array<uint8_t, 256>{}));
}

TEST_F(DevsimTest, ReplyFaultsAreObservable) {
  devsim::DeviceId device = devsim::AddDevice(devsim::CaptureDevice());
  FT_HANDLE handle = Open(0);

  // A count of 1 arms the fault for one command. The swallowed write is neither answered nor
  // carried out, and the repeat goes through.
  devsim::InjectFault(device, devsim::Fault::NoAcknowledge, 1);
  WriteReg(handle, 0x20, 2, 5);
  EXPECT_EQ(Waiting(handle), 0u);
  EXPECT_EQ(devsim::Register(device, 0x20, 2), 0) << "a swallowed command is not carried out";
  WriteReg(handle, 0x20, 2, 5);  // armed once only
  EXPECT_EQ(Drain(handle), Reply(2, 5));

  devsim::InjectFault(device, devsim::Fault::WrongRegister, 1);
  ReadReg(handle, 0x20, 2);
  // The reply names register 3 instead of 2 but carries the true value 5, so Query would take it
  // as no answer.
  EXPECT_EQ(Drain(handle), Reply(3, 5));

  // With a count of 2, the write's reply and the next Query's reply are both replaced by junk,
  // while the write itself still happens. Only the third exchange is normal.
  devsim::InjectFault(device, devsim::Fault::Garbage, 2);
  WriteReg(handle, 0x20, 2, 6);
  EXPECT_EQ(Drain(handle), (Bytes{0xA5, 0x5A, 0x01, 0x02, 0x03, 0x04}));
  EXPECT_EQ(devsim::Register(device, 0x20, 2), 6) << "the command itself was carried out";
  EXPECT_EQ(Query(handle, 0x20, 2), -1);
  EXPECT_EQ(Query(handle, 0x20, 2), 6);

  // Without a count the fault stays until ClearFaults.
  devsim::InjectFault(device, devsim::Fault::NoAcknowledge);  // until cleared
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Query(handle, 0x20, 2), -1);
  devsim::ClearFaults(device);
  EXPECT_EQ(Query(handle, 0x20, 2), 6);
}

TEST_F(DevsimTest, LateReplyArrivesAfterItsDelayAndSurvivesAPurge) {
  plat::ScopedManualClock clock(1000);
  devsim::DeviceId device = devsim::AddDevice(devsim::CaptureDevice());
  FT_HANDLE handle = Open(0);
  // The reply to the next command is held back for 40 ms, and the second command's reply queues
  // behind it. A purge at 39 ms cannot remove replies not yet in the receive queue, so both arrive
  // together, in order, at 40 ms.
  devsim::InjectFault(device, devsim::Fault::LateReply, 1, 40);
  WriteReg(handle, 0x20, 2, 9);
  WriteReg(handle, 0x20, 3, 1);  // queued behind the late one
  EXPECT_EQ(Waiting(handle), 0u);
  clock->Advance(39);
  EXPECT_EQ(FT_Purge(handle, FT_PURGE_RX), FT_OK);
  EXPECT_EQ(Waiting(handle), 0u);
  clock->Advance(1);
  Bytes both = Reply(2, 9);
  Bytes second = Reply(3, 1);
  both.insert(both.end(), second.begin(), second.end());
  EXPECT_EQ(Drain(handle), both);
}

TEST_F(DevsimTest, CallFailuresAreObservable) {
  devsim::DeviceId device = devsim::AddDevice(devsim::CaptureDevice());
  FT_HANDLE handle = Open(0);
  uint32_t rx = 0, tx = 0, event = 0, count = 0;
  uint8_t buffer[8];

  // Each call fault with a count of 1 fails one call. The failed write is not carried out, so the
  // register stays 0 until the retry.
  devsim::InjectFault(device, devsim::Fault::WriteFailure, 1);
  EXPECT_EQ(Send(handle, {0x55, 0xAA, 0x20, 2, 1}), FT_IO_ERROR);
  EXPECT_EQ(devsim::Register(device, 0x20, 2), 0);
  WriteReg(handle, 0x20, 2, 1);

  devsim::InjectFault(device, devsim::Fault::StatusFailure, 1);
  EXPECT_EQ(FT_GetStatus(handle, &rx, &tx, &event), FT_IO_ERROR);
  EXPECT_EQ(FT_GetStatus(handle, &rx, &tx, &event), FT_OK);
  // The six bytes are the acknowledgement of the retried write, which the failed status call left
  // in place.
  EXPECT_EQ(rx, 6u);

  devsim::InjectFault(device, devsim::Fault::ReadFailure, 1);
  // The failed read consumes nothing: the next read still gets all six bytes.
  EXPECT_EQ(FT_Read(handle, buffer, 6, &count), FT_IO_ERROR);
  EXPECT_EQ(FT_Read(handle, buffer, 6, &count), FT_OK);
  EXPECT_EQ(count, 6u);

  // With a count of 2, the erase and the first word write both fail, and word 0 keeps its old
  // value. The third EEPROM call succeeds.
  devsim::InjectFault(device, devsim::Fault::EepromFailure, 2);
  EXPECT_EQ(FT_EraseEE(handle), FT_EEPROM_ERASE_FAILED);
  EXPECT_EQ(FT_WriteEE(handle, 0, 0x1234), FT_EEPROM_WRITE_FAILED);
  EXPECT_NE(devsim::Eeprom(device)[0], 0x1234);
  EXPECT_EQ(FT_WriteEE(handle, 0, 0x1234), FT_OK);
}

TEST_F(DevsimTest, LinkDropFailsTheHandleUntilTheDeviceIsOpenedAgain) {
  devsim::DeviceId other = devsim::AddDevice(devsim::SerialAdapter());
  devsim::DeviceId device = devsim::AddDevice(devsim::CaptureDevice());
  FT_HANDLE handle = Open(1);
  // A dropped link makes the open handle fail with I/O errors and removes the device from the
  // attached list. Closing that handle still succeeds.
  devsim::DropLink(device);
  uint32_t rx = 0, tx = 0, event = 0;
  EXPECT_EQ(FT_GetStatus(handle, &rx, &tx, &event), FT_IO_ERROR);
  EXPECT_EQ(Send(handle, {0x55, 0xAA, 0x20, 2, 1}), FT_IO_ERROR);
  EXPECT_EQ(devsim::AttachedDevices(), std::vector<devsim::DeviceId>{other});
  EXPECT_EQ(FT_Close(handle), FT_OK);

  // Restored, the device comes back at the same place in the list and location, and a new open
  // reaches its registers again.
  devsim::RestoreLink(device);
  auto list = Enumerate();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].location, devsim::State(device).locationId);
  handle = Open(1);
  EXPECT_EQ(Query(handle, 0x20, devsim::kBoardModelRegister), 4);

  // Removing a device with an open handle makes that handle fail with an I/O error.
  devsim::RemoveDevice(device);
  EXPECT_EQ(FT_GetStatus(handle, &rx, &tx, &event), FT_IO_ERROR);
  EXPECT_EQ(Enumerate().size(), 1u);
}

TEST_F(DevsimTest, SerialAdapterTakesBytesAndNeverAnswers) {
  devsim::AddDevice(devsim::SerialAdapter());
  FT_HANDLE handle = Open(0);
  // The adapter takes the written bytes but queues nothing, so the read gets no answer.
  EXPECT_EQ(Query(handle, 0x20, devsim::kBoardModelRegister), -1);
}

TEST_F(DevsimTest, CallLogRecordsCallsWithTheirDeviceArgumentsAndBytes) {
  devsim::DeviceId device = devsim::AddDevice(devsim::CaptureDevice());
  FT_HANDLE handle = Open(0);
  FT_SetLatencyTimer(handle, 2);
  WriteReg(handle, 0x20, 0, 17);
  // A call on a null handle is logged too, with FT_INVALID_HANDLE and no device. The four entries
  // show the log holds only FT_ calls, not the simulator's own functions.
  FT_Purge(nullptr, 1);
  auto log = devsim::CallLog();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].function, "FT_Open");
  EXPECT_EQ(log[0].device, device);
  EXPECT_EQ(log[0].handle, handle);
  EXPECT_EQ(log[1].function, "FT_SetLatencyTimer");
  EXPECT_EQ(log[1].args, std::vector<uint64_t>{2});
  EXPECT_EQ(log[2].function, "FT_Write");
  EXPECT_EQ(log[2].data, (Bytes{0x55, 0xAA, 0x20, 0, 17}));
  EXPECT_EQ(log[3].status, FT_INVALID_HANDLE);
  EXPECT_EQ(log[3].device, devsim::kNoDevice);
  devsim::ClearCallLog();
  EXPECT_TRUE(devsim::CallLog().empty());
}

TEST_F(DevsimTest, ResetInvalidatesHandles) {
  devsim::AddDevice(devsim::CaptureDevice());
  FT_HANDLE handle = Open(0);
  devsim::Reset();
  uint32_t rx = 0, tx = 0, event = 0;
  // After Reset the old handle counts as invalid, not as a failed device.
  EXPECT_EQ(FT_GetStatus(handle, &rx, &tx, &event), FT_INVALID_HANDLE);
}

// Two writers and two readers run on two devices at once. Each writer sends 200 commands in order,
// so the last value, 199, must end up in its own register: no command may be lost, torn or routed
// to the other device.
TEST_F(DevsimTest, ConcurrentCallersOnSeveralDevices) {
  devsim::DeviceId a = devsim::AddDevice(devsim::CaptureDevice());
  devsim::DeviceId b = devsim::AddDevice(devsim::CaptureDevice());
  FT_HANDLE ha = Open(0), hb = Open(1);
  auto hammer = [](FT_HANDLE handle, uint8_t reg) {
    for (int i = 0; i < 200; ++i) {
      uint8_t command[5] = {0x55, 0xAA, 0x20, reg, static_cast<uint8_t>(i)};
      uint32_t n = 0;
      FT_Write(handle, command, 5, &n);
    }
  };
  auto drain = [&](FT_HANDLE handle) {
    uint8_t buffer[64];
    for (int i = 0; i < 400; ++i) {
      uint32_t rx = 0, tx = 0, event = 0, n = 0;
      FT_GetStatus(handle, &rx, &tx, &event);
      // Reads at most the 64-byte buffer each time. The status and read results are not checked;
      // the readers only run concurrently with the writers.
      FT_Read(handle, buffer, rx < sizeof buffer ? rx : sizeof buffer, &n);
    }
  };
  std::thread t1(hammer, ha, 10), t2(hammer, hb, 11), t3(drain, ha), t4(drain, hb);
  t1.join(), t2.join(), t3.join(), t4.join();
  EXPECT_EQ(devsim::Register(a, 0x20, 10), 199);
  EXPECT_EQ(devsim::Register(b, 0x20, 11), 199);
}

}  // namespace
