// The data file "autorun.aru" and page bodies: a two-page project saved, loaded as the player and
// as the designer, each page body read from the file the first time it is shown; the new page's
// body byte for byte; damaged files refused with their own messages and numbers.
#include <gtest/gtest.h>

#include <climits>

#include "autorun/globals.h"
#include "autorun/panel_control.h"
#include "autorun/project.h"
#include "byte_builder.h"
#include "platform/byte_order.h"
#include "recording_ui.h"
#include "temp_folder.h"

namespace autorun {
namespace {

class ProjectFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGlobals();
    Globals().projectDir = folder.path();
    ResetProject(false);
  }
  void TearDown() override {
    ResetProject(false);
    ResetGlobals();
  }

  // "Page1" as a new page, and "Second" with a caption, an OnShow action, a menu, a status panel
  // and one child panel on its root.
  void MakeTwoPages() {
    ResetProject(true, &live);
    ResetPage(live, "Second");
    live.onShow.push_back(std::make_unique<AuAction>());
    live.onShow[0]->actionType = 12;
    live.onShow[0]->param1 = "Page1";
    live.mainMenu.push_back(std::make_unique<MenuItem>());
    live.mainMenu[0]->caption = "File";
    live.statusPanels.push_back({0, "Ready", 80});
    live.width = 800;
    auto child = NewAuObject();
    child->name = "Child";
    child->left = 10;
    ASSERT_TRUE(CreateObjectControl(*child, live.rootObject.control.get(), &live, nullptr));
    live.rootObject.children.push_back(std::move(child));
    Project().pages.push_back(std::make_unique<FormData>());
    Project().pages.back()->name = "Second";
    ASSERT_TRUE(StorePage(live, *Project().pages.back()));
    Project().splashScreen = "Page1";
    Project().applicationTitle = "My Disc";
    Project().onStart.push_back(std::make_unique<AuAction>());
    Project().onStart[0]->param2 = "setup.sh";
  }

  std::string DataFile() const { return ProjectFilePath(); }

  TempFolder folder;
  PageForm live;
  RecordingUiScope ui;
};

TEST_F(ProjectFile, NewPageBodyLayout) {
  ResetPage(live, "Page1");
  MemoryStream body;
  ASSERT_TRUE(SavePageToStream(live, &body));
  const Font f;
  Bytes expected;
  expected.i32(0).str("Page1").u8(7).u8(2).u8(0).i32(0).u8(1).u8(0).u8(0).u8(0).i32(0).i32(100).u8(1).i32(10).i32(10);
  expected.str("").i32(0).i32(0).i32(0).i32(19).font(f.name, f.color, f.size, f.charset, f.style).i32(0);
  expected.i32(0).i32(0).i32(696).i32(480);
  // the root object: a Panel without name aligned to the client, with the new page's background
  expected.i32(0).str("").str("").u8(0).u8(1).u8(1).u8(5).u8(0).u8(0).i16(0).i32(0).i32(0).i32(193).i32(193);
  for (int i = 0; i < 7; ++i) expected.i32(0);  // six action lists and no popup items
  expected.i32(0).i32(0).str("").str("").u8(2).u8(1).u8(2).u8(0).i32(0).u8(0).u8(2).i32(kClBtnHighlight).i32(kClBtnShadow);
  expected.i32(kClBtnFace).u8(0).font(f.name, f.color, f.size, f.charset, f.style).i32(0);
  EXPECT_EQ(body.Bytes(), expected.b);
}

TEST_F(ProjectFile, TwoPagesSavedAndLoaded) {
  MakeTwoPages();
  ASSERT_TRUE(SaveProjectFile(DataFile(), ""));
  EXPECT_EQ(ui.progress, (std::vector<std::string>{"Save Project 0-2", "0", "1", "closed"}));
  EXPECT_FALSE(Globals().projectModified);

  const std::vector<uint8_t> file = ReadFile(DataFile());
  ASSERT_GT(file.size(), 16u);
  EXPECT_EQ(plat::GetLe32(&file[0]), kDataFileMagic);
  EXPECT_EQ(plat::GetLe32(&file[4]), 0u);
  const int32_t n = static_cast<int32_t>(plat::GetLe32(&file[8]));
  ASSERT_GE(n, 1);
  ASSERT_LE(n, 50);
  const size_t text = 12 + 4 * size_t(n);
  EXPECT_EQ(plat::GetLe32(&file[text]), 1u);  // an empty password is the one character #1
  EXPECT_EQ(file[text + 4], 1 ^ n);
  EXPECT_EQ(plat::GetLe32(&file[text + 5]), 1u);  // body version 1

  // The player: pages stay in the file, the object-name trees are not read.
  ResetProject(false);
  ASSERT_TRUE(LoadProjectFile(DataFile())) << ui.Texts();
  MenuProject &p = Project();
  EXPECT_EQ(p.applicationTitle, "My Disc");
  EXPECT_EQ(p.splashScreen, "Page1");
  EXPECT_EQ(p.splashScreenTime, 3000);
  ASSERT_EQ(p.onStart.size(), 1u);
  EXPECT_EQ(p.onStart[0]->param2, "setup.sh");
  ASSERT_EQ(p.pages.size(), 2u);
  EXPECT_EQ(p.pages[0]->name, "Page1");
  EXPECT_EQ(p.pages[1]->name, "Second");
  EXPECT_FALSE(p.pages[1]->stream);
  EXPECT_TRUE(p.pages[1]->objectInfo->name.empty());

  // First show of the second page: its body is read from the file at the table's offset.
  PageForm shown;
  shown.pageModified = true;
  ASSERT_TRUE(LoadPageRecord(*p.pages[1], shown, 0)) << ui.Texts();
  EXPECT_FALSE(shown.pageModified);
  EXPECT_FALSE(p.pages[1]->stream);
  EXPECT_EQ(shown.caption, "Second");
  EXPECT_EQ(shown.width, 800);
  ASSERT_EQ(shown.onShow.size(), 1u);
  EXPECT_EQ(shown.onShow[0]->param1, "Page1");
  ASSERT_EQ(shown.mainMenu.size(), 1u);
  EXPECT_EQ(shown.mainMenu[0]->caption, "File");
  EXPECT_TRUE(shown.statusBarVisible);
  ASSERT_EQ(shown.rootObject.children.size(), 1u);
  EXPECT_EQ(shown.rootObject.children[0]->name, "Child");
  EXPECT_EQ(shown.rootObject.children[0]->control->left, 10);
  EXPECT_EQ(shown.opacity, 0);  // fades in when shown
  EXPECT_TRUE(shown.layered);

  // Shown again with mode 1 inside a window that keeps its frame, size and menu.
  PageForm other;
  ASSERT_TRUE(LoadPageRecord(*p.pages[0], other, 0));
  other.width = 500;
  ASSERT_TRUE(LoadPageRecord(*p.pages[1], other, 1));
  EXPECT_EQ(other.caption, "Second");
  EXPECT_EQ(other.width, 500);
  EXPECT_TRUE(other.mainMenu.empty());
  EXPECT_EQ(other.onShow.size(), 1u);
  EXPECT_EQ(other.rootObject.children.size(), 1u);

  // The designer reads the trees.
  Globals().isDesigner = true;
  ASSERT_TRUE(LoadProjectFile(DataFile()));
  ASSERT_EQ(p.pages[1]->objectInfo->children.size(), 1u);
  EXPECT_EQ(p.pages[1]->objectInfo->children[0]->name, "Child");

  // Saved again from the loaded file: pages never shown are copied byte for byte to new offsets.
  std::vector<std::vector<uint8_t>> oldBodies;
  for (const auto &page : p.pages)
    oldBodies.emplace_back(file.begin() + page->offset, file.begin() + page->offset + page->size);
  const std::string copy = folder / "copy.aru";
  ASSERT_TRUE(SaveProjectFile(copy, DataFile())) << ui.Texts();
  const std::vector<uint8_t> again = ReadFile(copy);
  for (size_t k = 0; k < p.pages.size(); ++k) {
    const FormData &page = *p.pages[k];
    ASSERT_LE(size_t(page.offset) + size_t(page.size), again.size());
    EXPECT_EQ(std::vector<uint8_t>(again.begin() + page.offset, again.begin() + page.offset + page.size), oldBodies[k]);
  }
  EXPECT_EQ(size_t(p.pages[1]->offset + p.pages[1]->size), again.size());
}

TEST_F(ProjectFile, PasswordAskedByTheDesignerOnly) {
  MakeTwoPages();
  Project().projectPassword = "Secret";
  ASSERT_TRUE(SaveProjectFile(DataFile(), ""));

  ASSERT_TRUE(LoadProjectFile(DataFile()));  // the player never asks
  EXPECT_TRUE(ui.inputs.empty());
  EXPECT_EQ(Project().projectPassword, "Secret");

  Globals().isDesigner = true;
  ui.inputAnswer = "secret";
  EXPECT_FALSE(LoadProjectFile(DataFile()));
  EXPECT_EQ(ui.inputs, (std::vector<std::string>{"Password: This project is protected by password, please input the password:"}));
  EXPECT_EQ(ui.Texts(), "Password: Invalid Password.\n");
  EXPECT_TRUE(Project().pages.empty());
  ui.inputAnswer = "Secret";
  EXPECT_TRUE(LoadProjectFile(DataFile()));
  EXPECT_EQ(Project().pages.size(), 2u);
}

TEST_F(ProjectFile, PageWithoutBodyToCopyFailsTheSave) {
  ResetProject(false);
  Project().pages.push_back(std::make_unique<FormData>());
  EXPECT_FALSE(SaveProjectFile(DataFile(), ""));
  EXPECT_EQ(ui.Texts(), "Error: System Error, \"OrgStream\" Error!\n");
  EXPECT_EQ(ui.progress.back(), "closed");
}

// Damaged files are refused whole with the failed step's message, by the designer and the player
// alike: a cut file, or one whose page table points outside it, before any page body is read.
TEST_F(ProjectFile, DamagedFilesRefused) {
  MakeTwoPages();
  ASSERT_TRUE(SaveProjectFile(DataFile(), ""));
  const std::vector<uint8_t> good = ReadFile(DataFile());
  const size_t header = 8 + 4 + 4 * plat::GetLe32(&good[8]) + 5;  // N, the fillers and the password
  const size_t body = header;
  // version, "Page1", time, "", time, "", "My Disc", "autorun.exe", "autorun.ico", "CDROM", "", "autorun.aru"
  const size_t afterStrings = body + 4 + 9 + 4 + 4 + 4 + 4 + 11 + 15 + 15 + 9 + 4 + 15;
  // OnStart with one action (param2 "setup.sh"), an empty OnExit
  const size_t pageCount = afterStrings + 4 + (4 + 1 + 4 + 12 + 4 + 1 + 4 + 4 + 4 + 4 + 4) + 4;
  // The page table's offset and size fields: per page version, name, offset, size ("Page1", "Second").
  const size_t offsetAt[2] = {pageCount + 17, pageCount + 39}, sizeAt[2] = {pageCount + 21, pageCount + 43};
  const size_t trees = sizeAt[1] + 4;
  ASSERT_TRUE(LoadProjectFile(DataFile()));
  for (int k = 0; k < 2; ++k) {
    ASSERT_EQ(int32_t(plat::GetLe32(&good[offsetAt[k]])), Project().pages[k]->offset);
    ASSERT_EQ(int32_t(plat::GetLe32(&good[sizeAt[k]])), Project().pages[k]->size);
  }
  const size_t first = size_t(Project().pages[0]->offset), second = size_t(Project().pages[1]->offset);
  ASSERT_EQ(second + size_t(Project().pages[1]->size), good.size());
  ResetProject(false);

  auto patched = [&](size_t at, uint32_t value) {
    std::vector<uint8_t> b = good;
    plat::PutLe32(&b[at], value);
    return b;
  };
  auto cut = [&](size_t size) { return std::vector<uint8_t>(good.begin(), good.begin() + long(size)); };
  const std::string path = DataFile();
  const std::string outside = "Error: No data available (Error Code: 61/5520).\n";
  struct Case {
    const char *name;
    std::vector<uint8_t> bytes;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"empty file", {}, "Error: \"" + path + "\", No data available (Error Code: 61/105).\n"},
      {"wrong magic", patched(0, 0x5389), "File Format: Invalid file format.\n"},
      {"newer format", patched(4, 1),
       "Information: The file is too new to read, maybe you need install newest version of the software.\n"},
      {"filler count beyond the file", patched(8, 0x7FFFFFFF), "Error: No data available (Error Code: 61/5516).\n"},
      {"cut in the fillers", cut(12 + 4 * plat::GetLe32(&good[8]) - 2), "Error: No data available (Error Code: 61/5516).\n"},
      {"body version 2", patched(body, 2), "Data Error: Invalid data, maybe software version problem.\n"},
      {"string longer than the file", patched(body + 4, 0x00FFFFFF), "Error: No data available (Error Code: 61/5210).\n"},
      {"cut in the body", cut(body + 10), "Error: No data available (Error Code: 61/5210).\n"},
      {"page count beyond the file", patched(pageCount, 0x10000000), "Error: No data available (Error Code: 61/5523).\n"},
      {"page entry version 1", patched(pageCount + 4, 1), "Data Error: Invalid data, maybe software version problem.\n"},
      {"page table shorter than its count", cut(pageCount + 8), "Error: No data available (Error Code: 61/5523).\n"},
      {"cut in a page name", cut(pageCount + 14), "Error: No data available (Error Code: 61/5210).\n"},
      {"cut in the object-name trees", cut(trees + 3), outside},
      {"cut where the first body starts", cut(first), outside},
      {"cut inside the first body", cut((first + second) / 2), outside},
      {"cut where the second body starts", cut(second), outside},
      {"cut in the second page's last record", cut(good.size() - 10), outside},
      {"one byte short", cut(good.size() - 1), outside},
      {"second offset past the end", patched(offsetAt[1], uint32_t(good.size())), outside},
      {"first size past the end", patched(sizeAt[0], uint32_t(good.size())), outside},
      {"negative offset", patched(offsetAt[1], 0xFFFFFFF0), outside},
      {"negative size", patched(sizeAt[0], 0xFFFFFFFF), outside},
      {"offset and size past 32 bits", [&] {
         std::vector<uint8_t> b = patched(offsetAt[1], 0x7FFFFFFF);
         plat::PutLe32(&b[sizeAt[1]], 0x7FFFFFFF);
         return b;
       }(), outside},
      {"body inside the page table", patched(offsetAt[0], uint32_t(pageCount)), outside},
  };
  for (const bool designer : {true, false}) {
    Globals().isDesigner = designer;
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.name) + (designer ? " (designer)" : " (player)"));
      RecordingUiScope shown;
      WriteFile(path, c.bytes);
      EXPECT_FALSE(LoadProjectFile(path));
      EXPECT_EQ(shown.Texts(), c.shown);
      for (const auto &m : shown.messages)
        EXPECT_EQ(m.icon, m.title == "Error" ? MessageIcon::Error : MessageIcon::Information);
      EXPECT_TRUE(Project().pages.empty());
    }
    // Every cut length: one message, and nothing of the file kept.
    for (size_t size = 0; size < good.size(); ++size) {
      RecordingUiScope shown;
      WriteFile(path, cut(size));
      ASSERT_FALSE(LoadProjectFile(path)) << size;
      ASSERT_EQ(shown.messages.size(), 1u) << size << "\n" << shown.Texts();
      ASSERT_TRUE(Project().pages.empty()) << size;
      ASSERT_EQ(Project().applicationTitle, "AutoRun CD") << size;
    }
  }

  // A page body whose offset lies past the end of the file.
  RecordingUiScope shown;
  WriteFile(path, good);
  ASSERT_TRUE(LoadProjectFile(path));
  Project().pages[1]->offset = int32_t(good.size() + 100);
  PageForm page;
  EXPECT_FALSE(LoadPageRecord(*Project().pages[1], page, 0));
  EXPECT_EQ(shown.Texts(), "Error: \"" + path + "\", No data available (Error Code: 61/102).\n");
}

TEST_F(ProjectFile, VersionZeroBodyTakesDefaults) {
  Bytes file;
  file.u32(kDataFileMagic).u32(0).i32(1).i32(0).str(std::string(1, char(1 ^ 1)));
  file.i32(0).str("T").str("autorun.exe").str("autorun.ico").str("CD").str("").str("autorun.aru").i32(0).i32(0).i32(0);
  WriteFile(DataFile(), file.b);
  Project().splashScreenTime = 1;
  ASSERT_TRUE(LoadProjectFile(DataFile())) << ui.Texts();
  EXPECT_EQ(Project().applicationTitle, "T");
  EXPECT_EQ(Project().splashScreenTime, 3000);
  EXPECT_EQ(Project().exitPageTime, 3000);
  EXPECT_TRUE(Project().pages.empty());
}

TEST_F(ProjectFile, OpacityOfALoadedPage) {
  struct Case {
    bool fade;
    int32_t alpha;
    int opacity;
    bool layered;
  };
  // A stored alpha far outside its percent range is held at full or no opacity.
  const Case cases[] = {{false, 100, 255, false}, {false, 50, 127, true}, {true, 100, 0, true},
                        {false, 167772260, 255, true}, {false, -5, 0, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.alpha);
    ResetPage(live, "P");
    live.fade = c.fade;
    live.alpha = c.alpha;
    MemoryStream body;
    ASSERT_TRUE(SavePageToStream(live, &body));
    body.Seek(0);
    PageForm shown;
    ASSERT_TRUE(LoadPageFromStream(shown, &body, 0));
    EXPECT_EQ(shown.opacity, c.opacity);
    EXPECT_EQ(shown.layered, c.layered);
  }
}

TEST_F(ProjectFile, Placement) {
  ScreenAreas areas{{0, 0, 1920, 1080}, {0, 30, 1920, 1080}, {-1280, 0, 1920, 1080}};
  struct Case {
    uint8_t position, by;
    int32_t margin;
    int32_t left, top, width, height;
  };
  const std::vector<Case> cases = {
      {0, 0, 5, 5 + 20, 5 + 40, 696, 480},     {1, 0, 0, 612, 300, 696, 480},
      {6, 1, 10, 10, 40, 696, 1030},           {8, 1, 10, 1920 - 696 - 10, 40, 696, 1030},
      {9, 0, 4, 4, 1080 - 480 - 4, 1912, 480}, {12, 2, 0, 1920 - 696, 1080 - 480, 696, 480},
      {13, 2, 0, -1280, 600, 696, 480},        {14, 0, 0, 7, 7, 696, 480},
      // margins far beyond any screen, as a damaged file may hold, are held to the 32-bit range
      {6, 0, 0x7FFFFFF0, 0x7FFFFFF0, 0x7FFFFFF0, 696, INT32_MIN},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(int(c.position));
    PageForm page;
    page.position = c.position;
    page.positionBy = c.by;
    page.positionMargin = c.margin;
    page.pageLeft = 20;
    page.pageTop = 40;
    page.left = page.top = 7;
    page.pageWindowState = 2;
    ApplyPagePosition(page, areas);
    EXPECT_EQ(page.left, c.left);
    EXPECT_EQ(page.top, c.top);
    EXPECT_EQ(page.width, c.width);
    EXPECT_EQ(page.height, c.height);
    EXPECT_EQ(page.windowState, 2);
  }
}

}  // namespace
}  // namespace autorun
