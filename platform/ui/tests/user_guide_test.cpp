// A Help button hands the user guide to the desktop's opener; where the guide cannot be shown that
// way the user gets a message box naming its path. A Help menu's web or mail address the same way,
// its box naming the address. Stand-in openers are small shell scripts.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/ui/message_box.h"
#include "platform/ui/test_app.h"
#include "platform/ui/user_guide.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path &path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class UserGuideTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::ui::test::App();
    char pattern[] = "/tmp/user_guide_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::create_directory(dir_ / "empty_path");
    guide_ = (dir_ / "help" / "guide.html").string();
    fs::create_directory(dir_ / "help");
    std::ofstream(guide_) << "<html><body>guide</body></html>\n";
    path_ = std::getenv("PATH");
    previous_ = plat::ui::SetMessageBoxHook([this](const std::string &text, const std::string &caption, unsigned) {
      boxes_.push_back(caption + ": " + text);
      return plat::ui::IDOK;
    });
  }
  void TearDown() override {
    plat::ui::SetMessageBoxHook(previous_);
    ::setenv("PATH", path_.c_str(), 1);
    plat::SetDocumentOpener("default");
    fs::remove_all(dir_);
  }
  // A stand-in opener: writes the argument it was given beside itself and ends with status.
  std::string Opener(int status) {
    const fs::path script = dir_ / ("opener" + std::to_string(status) + ".sh");
    std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$1\" > \"" << (dir_ / "opened").string() << "\"\nexit "
                          << status << "\n";
    fs::permissions(script, fs::perms::owner_all);
    return script.string();
  }
  // Runs the event loop until the opener's watch (a child of the parent) is gone.
  static bool WatchEnds(QWidget &parent) {
    const QDeadlineTimer bound(60000);
    while (!parent.children().isEmpty() && !bound.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return parent.children().isEmpty();
  }

  fs::path dir_;
  std::string guide_, path_;
  std::vector<std::string> boxes_;
  plat::ui::MessageBoxHook previous_;
};

TEST_F(UserGuideTest, OpensTheGuideOrNamesItsPathInABox) {
  const struct {
    const char *name;
    std::string opener;  // "default": xdg-open looked up in a PATH without it
    bool guideThere, started;
    const char *reason;  // in the box; empty: no box
  } cases[] = {
      {"the opener shows the guide", Opener(0), true, true, ""},
      {"no xdg-open in PATH", "default", true, false, "No program to open documents (xdg-open) was found"},
      {"no opener set", "", true, false, "No program to open documents (xdg-open) was found"},
      {"the opener finds no viewer", Opener(3), true, true, "could not show the user guide (status 3)"},
      {"the opener cannot be started", (dir_ / "missing-opener").string(), true, false, "could not be started"},
      {"the guide is missing", Opener(0), false, false, "The user guide was not found."},
  };
  ::setenv("PATH", (dir_ / "empty_path").c_str(), 1);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    boxes_.clear();
    fs::remove(dir_ / "opened");
    const std::string guide = c.guideThere ? guide_ : (dir_ / "help" / "other.html").string();
    plat::SetDocumentOpener(c.opener);
    QWidget parent;
    EXPECT_EQ(plat::ui::OpenUserGuide(&parent, guide, "Help"), c.started);
    ASSERT_TRUE(WatchEnds(parent));
    if (c.started) {
      EXPECT_EQ(ReadAll(dir_ / "opened"), guide);  // handed over as one argument
    }
    if (*c.reason == '\0') {
      EXPECT_TRUE(boxes_.empty()) << boxes_.front();
      continue;
    }
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_NE(boxes_[0].find(c.reason), std::string::npos) << boxes_[0];
    EXPECT_NE(boxes_[0].find("Help: "), std::string::npos) << boxes_[0];
    EXPECT_NE(boxes_[0].find("The user guide is here:\n" + guide), std::string::npos) << boxes_[0];
  }
}

TEST_F(UserGuideTest, OpensAnAddressOrNamesItInABox) {
  const struct {
    const char *name;
    std::string opener;  // "default": xdg-open looked up in a PATH without it
    const char *address;
    bool started;
    const char *reason;  // in the box; empty: no box
  } cases[] = {
      {"the opener shows the page", Opener(0), "https://www.example.org/a b?c=1&d", true, ""},
      {"no xdg-open in PATH", "default", "mailto:support@example.org", false,
       "No program to open documents (xdg-open) was found, so the address cannot be opened."},
      {"the opener finds no program", Opener(4), "mailto:support@example.org", true,
       "The desktop's opener could not open the address (status 4)."},
      {"the opener cannot be started", (dir_ / "missing-opener").string(), "https://www.example.org/", false,
       "could not be started"},
  };
  ::setenv("PATH", (dir_ / "empty_path").c_str(), 1);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    boxes_.clear();
    fs::remove(dir_ / "opened");
    plat::SetDocumentOpener(c.opener);
    QWidget parent;
    EXPECT_EQ(plat::ui::OpenAddress(&parent, c.address, "Designer"), c.started);
    ASSERT_TRUE(WatchEnds(parent));
    if (c.started) {
      EXPECT_EQ(ReadAll(dir_ / "opened"), c.address);  // handed over as one argument
    }
    if (*c.reason == '\0') {
      EXPECT_TRUE(boxes_.empty()) << boxes_.front();
      continue;
    }
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_NE(boxes_[0].find(c.reason), std::string::npos) << boxes_[0];
    EXPECT_NE(boxes_[0].find(std::string("Designer: ")), std::string::npos) << boxes_[0];
    EXPECT_NE(boxes_[0].find(std::string("The address is:\n") + c.address), std::string::npos) << boxes_[0];
  }
}

}  // namespace
