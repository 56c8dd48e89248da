// libusbflib.so as the capture library meets it: loaded at run time, every function found by its
// name, and on a machine without a bridge an empty device list rather than an error.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>

#include "d2xx.h"

namespace {

// The exported names the capture library looks up, four per row in six rows;
// ResolvesAllTwentyFourNames walks this array, so a name added here is checked there with no other
// change.
constexpr const char *kNames[] = {
    "FT_Open",           "FT_OpenEx",          "FT_ListDevices",        "FT_Close",
    "FT_Read",           "FT_Write",           "FT_SetFlowControl",     "FT_Purge",
    "FT_SetTimeouts",    "FT_GetStatus",       "FT_SetLatencyTimer",    "FT_SetBitMode",
    "FT_GetBitMode",     "FT_SetUSBParameters", "FT_CreateDeviceInfoList", "FT_GetDeviceInfoList",
    "FT_GetDeviceInfoDetail", "FT_SetEventNotification", "FT_EE_UAWrite", "FT_EE_UARead",
    "FT_EE_UASize",      "FT_CyclePort",       "FT_EraseEE",            "FT_WriteEE"};

class UsbflibLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // RTLD_NOW binds every symbol at load, so a missing dependency fails here rather than at the
    // first call; RTLD_LOCAL keeps the library's symbols out of later global lookups.
    library_ = dlopen(USBFLIB_PATH, RTLD_NOW | RTLD_LOCAL);
    // An assertion failing in SetUp stops the test body, so no test runs with a null library_.
    ASSERT_NE(library_, nullptr) << dlerror();
  }
  void TearDown() override {
    // SetUp may have failed and left library_ null.
    if (library_) dlclose(library_);
  }
  template <typename F>
  F *Get(const char *name) {
    // Callers pass decltype of the header's declaration as F, so each call through the returned
    // pointer uses the header's signature.
    return reinterpret_cast<F *>(dlsym(library_, name));
  }
  void *library_ = nullptr;
};

TEST_F(UsbflibLoadTest, ResolvesAllTwentyFourNames) {
  for (const char *name : kNames) EXPECT_NE(dlsym(library_, name), nullptr) << name;
}

TEST_F(UsbflibLoadTest, NoBridgeAttachedMeansNoDevicesAndNothingToOpen) {
  // Starting at 99 rather than 0 makes a call that leaves count untouched fail the zero check.
  uint32_t count = 99;
  ASSERT_EQ(Get<decltype(FT_CreateDeviceInfoList)>("FT_CreateDeviceInfoList")(&count), FT_OK);
  EXPECT_EQ(count, 0u);

  std::array<uint32_t, 16> locations{};
  // Set back to 99 for the same reason before the second listing.
  count = 99;
  EXPECT_EQ(Get<decltype(FT_ListDevices)>("FT_ListDevices")(locations.data(), &count, FT_LIST_ALL | FT_OPEN_BY_LOCATION),
            FT_OK);
  EXPECT_EQ(count, 0u);

  char serial[16], description[64];
  uint32_t flags, type, id, location;
  FT_HANDLE handle = nullptr;
  // Index 0 is already past the end of an empty device list.
  EXPECT_EQ(Get<decltype(FT_GetDeviceInfoDetail)>("FT_GetDeviceInfoDetail")(0, &flags, &type, &id, &location, serial,
                                                                            description, &handle),
            FT_DEVICE_NOT_FOUND);
  EXPECT_EQ(Get<decltype(FT_Open)>("FT_Open")(0, &handle), FT_DEVICE_NOT_FOUND);
  // A failed open must leave the handle null.
  EXPECT_EQ(handle, nullptr);
}

TEST_F(UsbflibLoadTest, UnknownHandlesAreRefused) {
  // An address FT_Open never handed out; the null handle is refused as well.
  FT_HANDLE bogus = reinterpret_cast<FT_HANDLE>(0x1000);
  uint32_t rx, tx, event;
  EXPECT_EQ(Get<decltype(FT_GetStatus)>("FT_GetStatus")(bogus, &rx, &tx, &event), FT_INVALID_HANDLE);
  EXPECT_EQ(Get<decltype(FT_Close)>("FT_Close")(bogus), FT_INVALID_HANDLE);
  EXPECT_EQ(Get<decltype(FT_Close)>("FT_Close")(nullptr), FT_INVALID_HANDLE);
}

}  // namespace
