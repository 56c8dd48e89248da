/*
 * Tests device enumeration and provisioning against the device simulator, through the bridge the
 * fixture gives. Enumeration is expected to accept only devices whose description begins with the
 * exact prefix, recording each one's bridge index and location in tables of eight entries, with -1
 * for the rest, plus a list entry per device, all rebuilt on every call. Provisioning is expected
 * to write the program folder's devicehw.dll, padded or cut to 128 words, into the first
 * unprogrammed capture device only. It then cycles that device's port, also after a failed erase
 * or write. A swapped write function lets one word fail.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "d2xx.h"
#include "device_enumerator.h"
#include "devsim_fixture.h"
#include "platform/system.h"
#include "temp_folder.h"

namespace vexohw::test {
namespace {

// table_ and list_ live across calls, so a second enumeration also checks that old entries are
// overwritten.
class Enumeration : public DevsimTest {
 protected:
  int Enumerate() { return EnumerateDevices(&Bridge(), table_, list_); }
  DeviceTable table_;
  std::vector<CDeviceListEntry> list_;
};

// Only the description differs from a normal capture device, so acceptance depends on the
// description alone.
devsim::DeviceConfig CaptureWithDescription(const std::string &description) {
  devsim::DeviceConfig config = devsim::CaptureDevice();
  config.description = description;
  return config;
}

// The prefix check is case-sensitive, anchored at the first character and needs all seven
// characters. Anything after them, as in "DUDIR04x", is still accepted.
TEST_F(Enumeration, AcceptsOnlyDescriptionsBeginningWithTheExactPrefix) {
  struct Case {
    const char *description;
    bool accepted;
  };
  const Case cases[] = {
      {"DUDIR04", true},
      {"DUDIR04 USB Video Capture", true},
      {"DUDIR04x", true},
      {"dudir04 USB Video Capture", false},
      {"DUDIR0", false},
      {"DUDIR", false},
      {" DUDIR04", false},
      {"", false},
  };
  for (const Case &c : cases) {
    // Resetting per case leaves a single device, which must land in slot 0 or nowhere.
    devsim::Reset();
    devsim::AddDevice(CaptureWithDescription(c.description));
    EXPECT_EQ(c.accepted ? 1 : 0, Enumerate()) << '"' << c.description << '"';
    EXPECT_EQ(c.accepted ? 0 : -1, table_.deviceIndex[0]) << '"' << c.description << '"';
  }
}

// Serial adapters at indexes 0 and 2 show that the table stores bridge indexes (1, 3), not
// positions among capture devices.
TEST_F(Enumeration, FillsTheTablesWithTheCaptureDevicesOnly) {
  devsim::AddDevice(devsim::SerialAdapter());
  const devsim::DeviceId first = devsim::AddDevice(devsim::CaptureDevice());
  devsim::AddDevice(devsim::SerialAdapter());
  const devsim::DeviceId second = devsim::AddDevice(devsim::CaptureDevice());

  ASSERT_EQ(2, Enumerate());
  EXPECT_EQ(2, table_.accepted);
  const std::array<int32_t, 8> expectedIndexes = {1, 3, -1, -1, -1, -1, -1, -1};
  EXPECT_EQ(expectedIndexes, table_.deviceIndex);
  const std::array<int32_t, 8> expectedLocations = {static_cast<int32_t>(devsim::State(first).locationId),
                                                    static_cast<int32_t>(devsim::State(second).locationId),
                                                    -1, -1, -1, -1, -1, -1};
  EXPECT_EQ(expectedLocations, table_.location);
  ASSERT_EQ(2u, list_.size());
  EXPECT_EQ("DUDIR04", list_[0].description);
  EXPECT_EQ("DUDIR04", list_[0].serial);
  EXPECT_EQ(devsim::kCaptureBridgeId, list_[0].id);
  EXPECT_EQ(1, list_[0].ftdiIndex);
  EXPECT_EQ(3, list_[1].ftdiIndex);

  // The next enumeration starts afresh.
  devsim::RemoveDevice(first);
  ASSERT_EQ(1, Enumerate());
  // After the removal, the second device moves to bridge index 2 and slot 1 goes back to -1.
  EXPECT_EQ(2, table_.deviceIndex[0]);
  EXPECT_EQ(-1, table_.deviceIndex[1]);
  EXPECT_EQ(-1, table_.location[1]);
}

TEST_F(Enumeration, StaysInsideItsTablesWithManyDevices) {
  // 26 bridge devices (more than the 16 locations the listing gives) of which 10 are capture
  // devices (more than the 8 table entries), at every second index from 6 on: the accepted ones
  // sit at indexes 6 to 20, on both sides of the listed locations.
  std::vector<devsim::DeviceId> capture;
  for (int i = 0; i < 26; ++i) {
    // Capture devices go at i = 6, 8, ... 24, which makes ten. Only the first eight (6 to 20) fit
    // the table.
    if (i >= 6 && i % 2 == 0 && capture.size() < 10)
      capture.push_back(devsim::AddDevice(devsim::CaptureDevice()));
    else
      devsim::AddDevice(devsim::SerialAdapter());
  }
  ASSERT_EQ(8, Enumerate());
  EXPECT_EQ(8u, list_.size());
  for (size_t k = 0; k < 8; ++k) {
    EXPECT_EQ(static_cast<int32_t>(6 + 2 * k), table_.deviceIndex[k]);
    EXPECT_EQ(static_cast<int32_t>(devsim::State(capture[k]).locationId), table_.location[k]) << k;
  }
  // Lookups past either end give -1.
  EXPECT_EQ(-1, table_.DeviceIndexAt(8));
  EXPECT_EQ(-1, table_.DeviceIndexAt(-1));
}

TEST_F(Enumeration, WithoutABridgeFindsNothing) {
  devsim::AddDevice(devsim::CaptureDevice());
  EXPECT_EQ(0, EnumerateDevices(nullptr, table_, list_));
  EXPECT_TRUE(list_.empty());
}

// --- Provisioning ---------------------------------------------------------------------------

class Provisioning : public DevsimTest {
 protected:
  void SetUp() override {
    DevsimTest::SetUp();
    // Points the image lookup at the temporary folder. TearDown sets it back before the fixture's
    // own teardown.
    plat::OverrideProgramFolder(folder_.Path());
  }
  void TearDown() override {
    plat::OverrideProgramFolder("");
    DevsimTest::TearDown();
  }
  // Writes an image of `size` bytes whose byte i is (i * 7 + 3) & 0xFF.
  void WriteImage(size_t size) {
    std::ofstream out(folder_.File("devicehw.dll"), std::ios::binary | std::ios::trunc);
    for (size_t i = 0; i < size; ++i) out.put(static_cast<char>((i * 7 + 3) & 0xFF));
  }
  // Little-endian word w of the image. Bytes past its end count as 0, the padding. Word 0 is
  // 0x0A03, and for a 100-byte image word 50 is 0.
  static uint16_t ImageWord(size_t w, size_t size) {
    auto byte = [&](size_t i) { return i < size ? static_cast<uint16_t>((i * 7 + 3) & 0xFF) : uint16_t{0}; };
    return static_cast<uint16_t>(byte(2 * w) | (byte(2 * w + 1) << 8));
  }
  TempFolder folder_;
};

TEST_F(Provisioning, WritesTheImagePaddedOrCutTo256Bytes) {
  // 100 is short and even, and 101 leaves the last word half filled. 256 fits exactly and 300 must
  // be cut.
  for (size_t size : {size_t{100}, size_t{101}, size_t{256}, size_t{300}}) {
    devsim::Reset();
    const devsim::DeviceId blank = devsim::AddDevice(devsim::BlankCaptureDevice());
    WriteImage(size);
    EXPECT_EQ(0, ProvisionDevice(&Bridge())) << size;
    const std::array<uint16_t, 128> eeprom = devsim::Eeprom(blank);
    for (size_t w = 0; w < 128; ++w) ASSERT_EQ(ImageWord(w, std::min<size_t>(size, 256)), eeprom[w]) << size << " word " << w;
    EXPECT_EQ(1, devsim::State(blank).cyclePortCount) << size;
  }
}

TEST_F(Provisioning, WithoutAnImageTouchesNoDevice) {
  devsim::AddDevice(devsim::BlankCaptureDevice());
  // With the log cleared, any simulator call made by ProvisionDevice would show.
  devsim::ClearCallLog();
  EXPECT_EQ(-1, ProvisionDevice(&Bridge()));
  EXPECT_TRUE(devsim::CallLog().empty());
}

// Provisioning writes a whole EEPROM: only an unprogrammed capture device may receive it.
TEST_F(Provisioning, WritesOnlyIntoAnUnprogrammedCaptureDevice) {
  devsim::DeviceConfig blankSerial = devsim::SerialAdapter();
  blankSerial.blankEeprom = true;
  devsim::DeviceConfig foreignOnCaptureBridge = devsim::BlankCaptureDevice();
  foreignOnCaptureBridge.blankEeprom = false;
  foreignOnCaptureBridge.description = "Another maker's device";
  foreignOnCaptureBridge.serial = "AM123456";

  struct Case {
    const char *name;
    std::vector<devsim::DeviceConfig> devices;
    int target;  // position of the device that must receive the image, -1: none
  };
  const std::vector<Case> cases = {
      {"serial adapter only", {devsim::SerialAdapter()}, -1},
      {"blank serial adapter", {blankSerial}, -1},
      {"programmed capture device", {devsim::CaptureDevice()}, -1},
      {"programmed device on the capture bridge", {foreignOnCaptureBridge}, -1},
      {"blank capture device behind a serial adapter", {devsim::SerialAdapter(), devsim::BlankCaptureDevice()}, 1},
      {"first of two blank capture devices", {devsim::BlankCaptureDevice(), devsim::BlankCaptureDevice()}, 0},
  };
  WriteImage(256);
  for (const Case &c : cases) {
    devsim::Reset();
    std::vector<devsim::DeviceId> ids;
    for (const auto &config : c.devices) ids.push_back(devsim::AddDevice(config));
    std::vector<std::array<uint16_t, 128>> before;
    // Snapshots tell which EEPROM changed.
    for (auto id : ids) before.push_back(devsim::Eeprom(id));

    EXPECT_EQ(c.target >= 0 ? 0 : -1, ProvisionDevice(&Bridge())) << c.name;
    for (size_t i = 0; i < ids.size(); ++i) {
      const bool target = static_cast<int>(i) == c.target;
      EXPECT_EQ(target, devsim::Eeprom(ids[i]) != before[i]) << c.name << ", device " << i;
      EXPECT_EQ(target ? 1 : 0, devsim::State(ids[i]).cyclePortCount) << c.name << ", device " << i;
    }
    if (c.target < 0) {
      EXPECT_TRUE(Calls("FT_EraseEE").empty()) << c.name;
      EXPECT_TRUE(Calls("FT_WriteEE").empty()) << c.name;
    }
  }
}

// A holder whose FT_WriteEE fails at one word, as a device might mid-way.
uint32_t g_failingWord = 0;
FT_STATUS (*g_realWriteEE)(FT_HANDLE, uint32_t, uint16_t) = nullptr;
FT_STATUS WriteEEFailingAtOneWord(FT_HANDLE handle, uint32_t word, uint16_t value) {
  if (word == g_failingWord) return FT_EEPROM_WRITE_FAILED;
  return g_realWriteEE(handle, word, value);
}
class HolderWithFailingWrite : public CFTDIObject {
 public:
  explicit HolderWithFailingWrite(uint32_t word) { g_failingWord = word; }
  // Resolves as usual, then swaps the write slot for the failing one, keeping the original to
  // forward to.
  int Resolve() override {
    if (!CFTDIObject::Resolve()) return 0;
    g_realWriteEE = reinterpret_cast<decltype(g_realWriteEE)>(slots_[kWriteEE]);
    slots_[kWriteEE] = reinterpret_cast<void *>(&WriteEEFailingAtOneWord);
    return 1;
  }
};

TEST_F(Provisioning, AFailedEraseOrWriteStillCyclesThePort) {
  WriteImage(256);
  {  // the erase fails
    const devsim::DeviceId blank = devsim::AddDevice(devsim::BlankCaptureDevice());
    // The failing erase must stop provisioning before any write.
    devsim::InjectFault(blank, devsim::Fault::EepromFailure);
    EXPECT_EQ(-1, ProvisionDevice(&Bridge()));
    EXPECT_TRUE(Calls("FT_WriteEE").empty());
    EXPECT_EQ(1, devsim::State(blank).cyclePortCount);
  }
  {  // word 5 fails: words 0 to 4 are written, the rest stay erased
    devsim::Reset();
    const devsim::DeviceId blank = devsim::AddDevice(devsim::BlankCaptureDevice());
    HolderWithFailingWrite holder(5);
    ASSERT_EQ(1, holder.Load(Bridge().Path()));
    EXPECT_EQ(-1, ProvisionDevice(&holder));
    const std::array<uint16_t, 128> eeprom = devsim::Eeprom(blank);
    // Words 0 to 4 written and the rest still 0xFFFF show that writing stops at the first failure.
    for (size_t w = 0; w < 5; ++w) EXPECT_EQ(ImageWord(w, 256), eeprom[w]);
    for (size_t w = 5; w < 128; ++w) EXPECT_EQ(0xFFFF, eeprom[w]) << w;
    EXPECT_EQ(1, devsim::State(blank).cyclePortCount);
  }
}

// The start-up path: nothing found, provision, and the device is found on the next enumeration.
TEST_F(Provisioning, AProvisionedDeviceIsFoundByTheNextEnumeration) {
  const std::filesystem::path shipped = std::filesystem::path(Bridge().Path()).parent_path() / "devicehw.dll";
  ASSERT_TRUE(std::filesystem::exists(shipped)) << "the build makes " << shipped;
  // The shipped image, built next to the bridge library, is the one provisioning writes.
  std::filesystem::copy_file(shipped, folder_.File("devicehw.dll"));
  devsim::AddDevice(devsim::SerialAdapter());
  devsim::AddDevice(devsim::BlankCaptureDevice());

  DeviceTable table;
  std::vector<CDeviceListEntry> list;
  // A blank device is not accepted until provisioning gives it the capture description. It is then
  // found at bridge index 1, behind the serial adapter.
  ASSERT_EQ(0, EnumerateDevices(&Bridge(), table, list));
  EXPECT_EQ(0, ProvisionDevice(&Bridge()));
  ASSERT_EQ(1, EnumerateDevices(&Bridge(), table, list));
  EXPECT_EQ(1, table.deviceIndex[0]);
}

}  // namespace
}  // namespace vexohw::test
