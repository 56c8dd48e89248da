// Loads the capture library before any test runs: it picks its USB bridge from the program folder
// when it is loaded, and tests later pretend the program lives in a temporary folder.
#include <gtest/gtest.h>

#include "recording_fixture.h"

namespace {

class CaptureLibraryEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_TRUE(station::test::Library().Complete()); }
};

[[maybe_unused]] const auto *const kEnvironment = ::testing::AddGlobalTestEnvironment(new CaptureLibraryEnvironment);

}  // namespace
