/*
 * Checks the bridge holder `CFTDIObject` against the device-simulator libraries. The shared
 * `Bridge()` is loaded once and ignores any later `Load`. A library lacking a function is refused,
 * and a missing file reports its text through the message-box hook or the debug output. A holder
 * with nothing bound returns status 18 from its wrappers. `ConfigureLink` issues a fixed sequence
 * of simulator calls with fixed arguments and skips the latency step when that slot is empty.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devsim_fixture.h"
#include "ftdi_object.h"
#include "message_box.h"
#include "platform/debug_output.h"
#include "platform/system.h"

namespace vexohw::test {
namespace {

// A holder whose slots a test may empty, as if the library lacked a function at call time.
class HolderWithGaps : public CFTDIObject {
 public:
  // Called after a successful `Load`, so the other slots stay bound and only the emptied function
  // is left out.
  void Empty(Slot slot) { slots_[slot] = nullptr; }
};

TEST(BridgeLibrary, LoadsEveryNameOnceAndKeepsTheFirstLoad) {
  CFTDIObject &bridge = Bridge();
  EXPECT_TRUE(bridge.IsLoaded());
  EXPECT_EQ(plat::ProgramFile("libdevsim.so"), bridge.Path());

  // A second load is a no-op, whatever it is asked to load.
  EXPECT_EQ(1, bridge.Load(plat::ProgramFile("no-such-library.so")));
  EXPECT_EQ(plat::ProgramFile("libdevsim.so"), bridge.Path());
}

TEST(BridgeLibrary, RefusesALibraryWithoutAnUncalledFunction) {
  CFTDIObject holder;
  EXPECT_EQ(0, holder.Load(plat::ProgramFile("libpartial_bridge.so")));
  EXPECT_FALSE(holder.IsLoaded());
  // Names before the missing one were bound and stay bound.
  uint32_t count = 99;
  EXPECT_EQ(FT_OK, holder.CreateDeviceInfoList(&count));
  EXPECT_EQ(0u, count);
}

TEST(BridgeLibrary, MissingFileShowsTheMessageWithoutBlocking) {
  std::vector<std::string> shown;
  MessageBoxHook previous =
      SetMessageBoxHook([&](std::string_view text, std::string_view) { shown.emplace_back(text); });
  // The program folder points at the test temp directory, where the bridge file is not found; the
  // folder is restored before the assertions so a failure cannot leak it to other tests.
  plat::OverrideProgramFolder(::testing::TempDir());
  CFTDIObject holder;
  EXPECT_EQ(0, LoadBridgeLibrary(holder));
  plat::OverrideProgramFolder("");
  SetMessageBoxHook(previous);
  EXPECT_EQ(std::vector<std::string>{"usbflib.dll is no find!"}, shown);
  EXPECT_FALSE(holder.IsLoaded());

  // Without a hook the text goes to the debug output.
  plat::DebugCapture debug;
  ShowMessageBox("usbflib.dll is no find!");
  EXPECT_TRUE(debug.Contains("usbflib.dll is no find!"));
}

// A default-constructed holder has bound nothing, so each wrapper returns 18 instead of calling
// through.
TEST(BridgeLibrary, EmptySlotsReturnStatus18) {
  CFTDIObject empty;
  FT_HANDLE handle = nullptr;
  uint32_t n = 0;
  EXPECT_EQ(18u, empty.Open(0, &handle));
  EXPECT_EQ(18u, empty.CreateDeviceInfoList(&n));
  EXPECT_EQ(18u, empty.Write(handle, "x", 1, &n));
  EXPECT_EQ(18u, empty.CyclePort(handle));
  EXPECT_EQ(18u, empty.WriteEE(handle, 0, 0));
}

class LinkConfiguration : public DevsimTest {};

TEST_F(LinkConfiguration, AppliesItsFiveStepsInOrderAndSkipsAnEmptySlot) {
  struct Case {
    bool withLatencySlot;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {true, {"FT_SetLatencyTimer", "FT_SetUSBParameters", "FT_SetFlowControl", "FT_Purge", "FT_Purge", "FT_SetBitMode"}},
      {false, {"FT_SetUSBParameters", "FT_SetFlowControl", "FT_Purge", "FT_Purge", "FT_SetBitMode"}},
  };
  // Arguments for the full six-call sequence; with the latency slot emptied, each log entry is
  // offset by one, e.g. `log[0]` (`FT_SetUSBParameters`) is compared with `argsByCall[1]` =
  // {65536, 65536}.
  const std::vector<std::vector<uint64_t>> argsByCall = {{2}, {65536, 65536}, {0x100, 0, 0}, {1}, {2}, {0xFF, 0x40}};
  devsim::AddDevice(devsim::CaptureDevice());
  for (const Case &c : cases) {
    HolderWithGaps holder;
    ASSERT_EQ(1, holder.Load(Bridge().Path()));
    if (!c.withLatencySlot) holder.Empty(CFTDIObject::kSetLatencyTimer);
    FT_HANDLE handle = nullptr;
    ASSERT_EQ(FT_OK, holder.Open(0, &handle));
    // Cleared after `Open`, so the log holds only `ConfigureLink`'s calls followed by the
    // `FT_Close` that is popped below.
    devsim::ClearCallLog();
    holder.ConfigureLink(handle);
    holder.Close(handle);

    std::vector<devsim::CallRecord> log = devsim::CallLog();
    log.pop_back();  // FT_Close
    ASSERT_EQ(c.calls.size(), log.size());
    const size_t skipped = c.withLatencySlot ? 0 : 1;
    for (size_t i = 0; i < log.size(); ++i) {
      EXPECT_EQ(c.calls[i], log[i].function);
      EXPECT_EQ(argsByCall[i + skipped], log[i].args) << log[i].function;
    }
  }
}

}  // namespace
}  // namespace vexohw::test
