// The output hot keys on a real X server (Xvfb), pressed through the server's test extension as a
// keyboard would.
#include "station/alarm/output_hotkeys.h"

// gtest first: X11's headers define None and other plain words as macros.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/debug_output.h"
#include "x11_keys.h"
#include "xvfb_server.h"

namespace station {
namespace {

using test::PressKey;

struct Presses {
  void Add(int id) {
    { std::lock_guard<std::mutex> h(m); ids.push_back(id); }
    cv.notify_all();
  }
  // Waits for the reading thread (not for time on the station's clock).
  bool WaitCount(size_t n) {
    std::unique_lock<std::mutex> h(m);
    return cv.wait_for(h, std::chrono::seconds(60), [&] { return ids.size() >= n; });
  }
  std::mutex m;
  std::condition_variable cv;
  std::vector<int> ids;
};

// DISPLAY names the display for the object's life (the hot keys open $DISPLAY).
class ScopedDisplay {
 public:
  explicit ScopedDisplay(const std::string &name) {
    const char *previous = std::getenv("DISPLAY");
    had_ = previous != nullptr;
    if (had_) saved_ = previous;
    setenv("DISPLAY", name.c_str(), 1);
  }
  ~ScopedDisplay() {
    if (had_)
      setenv("DISPLAY", saved_.c_str(), 1);
    else
      unsetenv("DISPLAY");
  }

 private:
  bool had_ = false;
  std::string saved_;
};

TEST(OutputHotkeysTest, KeysAloneOrWithCtrlAsTheOptionsSay) {
  Xvfb server;
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  ScopedDisplay display(server.Display());
  ::Display *keyboard = XOpenDisplay(nullptr);
  ASSERT_NE(nullptr, keyboard);

  GlobalConfig config{};
  config.anHotkeyOptions[0] = 1;  // Up alone
  config.anHotkeyOptions[1] = 0;  // Ctrl + Down
  config.anHotkeyOptions[2] = 1;  // F11 alone
  config.anHotkeyOptions[4] = 2;  // Ctrl + F10
  Presses presses;
  OutputHotkeys hotkeys([&](int id) { presses.Add(id); });
  ASSERT_TRUE(hotkeys.RegisterOutputHotkeys(config));
  EXPECT_TRUE(hotkeys.RegisterOutputHotkeys(config));  // already registered

  // Presses that are not hot keys come first; the marker (Up alone) proves they were read.
  const struct {
    KeySym key;
    bool ctrl;
    int id;  // 0: not a hot key
  } cases[] = {{XK_Down, false, 0}, {XK_F10, false, 0}, {XK_Up, true, 0},  {XK_F11, true, 0},
               {XK_Up, false, 2024}, {XK_Down, true, 2025}, {XK_F11, false, 2026}, {XK_F10, true, 2027}};
  for (const auto &c : cases) PressKey(keyboard, c.key, c.ctrl);
  ASSERT_TRUE(presses.WaitCount(4));
  EXPECT_EQ((std::vector<int>{2024, 2025, 2026, 2027}), presses.ids);

  hotkeys.UnregisterOutputHotkeys();
  EXPECT_FALSE(hotkeys.Registered());
  PressKey(keyboard, XK_Up, false);
  // Registered again: the keys come back.
  ASSERT_TRUE(hotkeys.RegisterOutputHotkeys(config));
  PressKey(keyboard, XK_F11, false);
  ASSERT_TRUE(presses.WaitCount(5));
  EXPECT_EQ(2026, presses.ids.back());
  EXPECT_EQ(5u, presses.ids.size());
  hotkeys.UnregisterOutputHotkeys();
  XCloseDisplay(keyboard);
}

TEST(OutputHotkeysTest, NoDisplayNoHotkeys) {
  ScopedDisplay display(":9999");
  OutputHotkeys hotkeys([](int) {});
  EXPECT_FALSE(hotkeys.RegisterOutputHotkeys(GlobalConfig{}));
  EXPECT_FALSE(hotkeys.Registered());
}

// Xlib's default for a broken connection ends the process from whichever thread meets it: the
// reading thread or the unregistering one.
TEST(OutputHotkeysTest, AnXServerThatEndsLeavesTheProcessRunning) {
  Xvfb server;
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  ScopedDisplay display(server.Display());
  OutputHotkeys hotkeys([](int) {});
  ASSERT_TRUE(hotkeys.RegisterOutputHotkeys(GlobalConfig{}));
  plat::DebugCapture log;
  server.End();
  hotkeys.UnregisterOutputHotkeys();  // returns: the reading thread has ended
  EXPECT_FALSE(hotkeys.Registered());
  EXPECT_EQ(log.Count("the connection to the X display had broken"), 1u) << log.Text();
  EXPECT_FALSE(hotkeys.RegisterOutputHotkeys(GlobalConfig{}));  // the display is gone
}

}  // namespace
}  // namespace station
