// Shared set-up of the capture tests: the capture code loads the device simulator as its bridge
// library from the program folder (the same libdevsim.so the test links, so one instance), and
// time runs on a manual clock.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "devsim/devsim.h"
#include "ftdi_object.h"
#include "platform/clock.h"

namespace vexohw::test {

// The bridge holder of the test process, loaded once as the capture library loads it.
inline CFTDIObject &Bridge() {
  static CFTDIObject *bridge = [] {
    setenv("VEXO_USBFLIB", "libdevsim.so", 1);
    auto *b = new CFTDIObject;
    EXPECT_EQ(1, LoadBridgeLibrary(*b)) << plat::LastLibraryError();
    return b;
  }();
  return *bridge;
}

class DevsimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Bridge().IsLoaded());
    devsim::Reset();
  }
  void TearDown() override { devsim::Reset(); }

  // Calls of the given function in the simulator's log.
  static std::vector<devsim::CallRecord> Calls(const std::string &function) {
    std::vector<devsim::CallRecord> out;
    for (auto &call : devsim::CallLog())
      if (call.function == function) out.push_back(call);
    return out;
  }

  plat::ScopedManualClock clock_;
};

}  // namespace vexohw::test
