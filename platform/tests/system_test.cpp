/*
 * Tests for the helpers that map Windows names to Linux ones, find the program folder, load shared
 * libraries, allocate aligned memory, capture debug output and raise the descriptor limit. Tests
 * that set an environment value or a folder override reset it before they end, so later tests
 * start from the defaults.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "platform/aligned.h"
#include "platform/debug_output.h"
#include "platform/system.h"

namespace {

// Programs lose .exe and are lowercased; libraries become lib plus the lowercased stem plus .so,
// with the extension matched in any case (Vexohw.DLL).
TEST(Names, WindowsNamesMapToOneLinuxNameEach) {
  struct Case {
    const char *windows, *linux;
    bool library;
  } cases[] = {
      {"Castora.exe", "castora", false},       {"NivoPlayer.exe", "nivoplayer", false},
      {"ReWebrenew.exe", "rewebrenew", false}, {"Farview", "farview", false},
      {"VexoPlayer.dll", "libvexoplayer.so", true}, {"Vexohw.DLL", "libvexohw.so", true},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.library ? plat::LinuxLibraryName(c.windows) : plat::LinuxProgramName(c.windows), c.linux) << c.windows;
}

TEST(Names, TheBridgeLibraryCanBeSwitchedToTheSimulator) {
  // Cleared first so that a value inherited from the caller's environment cannot change the
  // default mapping.
  unsetenv("VEXO_USBFLIB");
  EXPECT_EQ(plat::LinuxLibraryName("usbflib.dll"), "libusbflib.so");
  setenv("VEXO_USBFLIB", "libdevsim.so", 1);
  EXPECT_EQ(plat::LinuxLibraryName("usbflib.dll"), "libdevsim.so");
  // The variable redirects usbflib.dll alone; other libraries keep their usual name.
  EXPECT_EQ(plat::LinuxLibraryName("VexoPlayer.dll"), "libvexoplayer.so");
  unsetenv("VEXO_USBFLIB");
}

TEST(ProgramFolder, IsTheExecutablesFolderUnlessOverridden) {
  char exe[4096] = {};
  // readlink adds no terminator; the zeroed buffer and the size less one leave one in place.
  ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
  std::string path = exe;
  EXPECT_EQ(plat::ProgramFolder(), path.substr(0, path.rfind('/')));
  EXPECT_EQ(plat::ProgramFile("devicehw.dll"), plat::ProgramFolder() + "/devicehw.dll");
  plat::OverrideProgramFolder("/tmp/x/");
  // The trailing slash of the override is not doubled in the joined path.
  EXPECT_EQ(plat::ProgramFile("config.dat"), "/tmp/x/config.dat");
  plat::OverrideProgramFolder("");
  EXPECT_EQ(plat::ProgramFolder(), path.substr(0, path.rfind('/')));
}

TEST(Library, LoadsByPathAndResolvesByName) {
  plat::LibraryHandle missing = plat::LoadLibraryFile("/nonexistent/libnothing.so");
  EXPECT_EQ(missing, nullptr);
  EXPECT_FALSE(plat::LastLibraryError().empty());
  plat::LibraryHandle libc = plat::LoadLibraryFile("libc.so.6");
  ASSERT_NE(libc, nullptr);
  EXPECT_NE(plat::LibrarySymbol(libc, "strlen"), nullptr);
  EXPECT_EQ(plat::LibrarySymbol(libc, "FT_NoSuchFunction"), nullptr);
  plat::FreeLibraryFile(libc);
}

TEST(AlignedAlloc, IsAlignedWithTheDistanceInTheByteInFront) {
  // Sizes around the 64-byte alignment, plus 1920 x 1080 x 2 = 4147200 bytes, one full-size YUY2
  // frame.
  for (size_t size : {size_t(1), size_t(63), size_t(64), size_t(4096), size_t(1920 * 1080 * 2)}) {
    auto *p = static_cast<unsigned char *>(plat::AlignedAlloc(size));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
    EXPECT_GE(p[-1], 1);
    EXPECT_LE(p[-1], 64);
    std::memset(p, 0xAB, size);  // the whole size is usable (ASan checks)
    plat::AlignedFree(p);
  }
  plat::AlignedFree(nullptr);
  // A size that cannot be padded for alignment yields null.
  EXPECT_EQ(plat::AlignedAlloc(SIZE_MAX), nullptr);
}

TEST(DebugOutput, CaptureSeesLinesFromAnyCaller) {
  plat::DebugCapture capture;
  plat::DebugOutput("[QUARN Vexohw] 2026-12-12 10:00:00 first\n");
  plat::DebugOutput("second");
  // A line without a newline gets one appended.
  EXPECT_EQ(capture.Text(), "[QUARN Vexohw] 2026-12-12 10:00:00 first\nsecond\n");
  EXPECT_EQ(capture.Count("first"), 1u);
}

}  // namespace

namespace {
TEST(DescriptorLimit, TheSoftLimitIsRaisedToTheHardOne) {
  rlimit before{};
  ASSERT_EQ(0, ::getrlimit(RLIMIT_NOFILE, &before));
  rlimit lowered = before;
  // Soft limit lowered to 256, or to the hard limit if that is smaller; the function should lift
  // it back to the hard limit and return it.
  lowered.rlim_cur = std::min<rlim_t>(before.rlim_max, 256);
  ASSERT_EQ(0, ::setrlimit(RLIMIT_NOFILE, &lowered));
  EXPECT_EQ(static_cast<unsigned long>(before.rlim_max), plat::RaiseDescriptorLimit());
  rlimit after{};
  ASSERT_EQ(0, ::getrlimit(RLIMIT_NOFILE, &after));
  EXPECT_EQ(before.rlim_max, after.rlim_cur);
  ::setrlimit(RLIMIT_NOFILE, &before);
}
}  // namespace
