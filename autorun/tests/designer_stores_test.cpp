// The designer's settings file, clipboard and object files: objects copied on one page and pasted
// on another (the clipboard's bytes checked), clamped into a small box and renamed; hostile
// clipboard blocks refused; an object file written, read back byte for byte and refused for
// another kind, another format or a broken record; the settings and the recent list written and
// read by a later window.
#include <QApplication>
#include <QClipboard>
#include <QMimeData>

#include "autorun/startup.h"
#include "autorun/stream.h"
#include "designer_fixture.h"

namespace autorun {
namespace {

using Stores = DesignerFixture;

std::vector<uint8_t> Record(AuObject &object) {
  MemoryStream s;
  EXPECT_TRUE(WriteAuObject(&s, object));
  return s.Bytes();
}

void PutOnClipboard(const std::vector<uint8_t> &block) {
  auto *mime = new QMimeData;
  mime->setData(kObjectsClipboardFormat, QByteArray(reinterpret_cast<const char *>(block.data()), static_cast<qsizetype>(block.size())));
  QApplication::clipboard()->setMimeData(mime);
}

void AppendU32(std::vector<uint8_t> &bytes, uint32_t v) {
  for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<uint8_t>(v >> (8 * b)));
}

TEST_F(Stores, CopyAndPasteBetweenPages) {
  Start();
  Select(PageNode(0)->child(0));  // Panel1 at 10, 10 with GroupBox1
  AuObject &panel = *Root().children[0];
  const std::vector<uint8_t> record = Record(panel);
  Run("Copy");
  const QByteArray got = QApplication::clipboard()->mimeData()->data(kObjectsClipboardFormat);
  std::vector<uint8_t> want;
  AppendU32(want, static_cast<uint32_t>(4 + record.size()));
  AppendU32(want, 1);
  want.insert(want.end(), record.begin(), record.end());
  EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.end()), want);

  Select(PageNode(1));
  window->UpdateEditMenu();
  EXPECT_TRUE(window->Command("Paste")->isEnabled());
  Run("Paste");
  // The pasted panel is selected now, and a panel takes what is pasted: the page is chosen again.
  EXPECT_EQ(window->PrimaryObject(), Root().children.back().get());
  Select(PageNode(1));
  Run("Paste");
  EXPECT_EQ(Names(PageNode(1)), "ScrollBox1 Panel1(GroupBox1) Panel2(GroupBox1)");
  ASSERT_EQ(Root().children.size(), 3u);
  EXPECT_EQ(Root().children[1]->control->left, 8);
  EXPECT_EQ(Root().children[1]->control->top, 8);
  EXPECT_EQ(Root().children[2]->control->left, 16);
  EXPECT_TRUE(Root().children[2]->selected);
  EXPECT_FALSE(Root().children[1]->selected);
  EXPECT_TRUE(window->PageModified());

  // Into a box smaller than the group: it starts inside the box.
  AuObject &box = *Root().children[0];
  box.control->width = 60;
  box.control->height = 50;
  Select(static_cast<QTreeWidgetItem *>(box.treeNode));
  Run("Paste");
  ASSERT_EQ(box.children.size(), 1u);
  EXPECT_EQ(box.children[0]->control->left, 0);
  EXPECT_EQ(box.children[0]->control->top, 0);
  EXPECT_EQ(Names(static_cast<QTreeWidgetItem *>(box.treeNode)), "Panel1(GroupBox1)");

  // Cut copies, then deletes.
  Select(static_cast<QTreeWidgetItem *>(Root().children[2]->treeNode));
  window->UpdateEditMenu();  // as the menu does when it opens
  Run("Cut");
  EXPECT_EQ(Names(PageNode(1)), "ScrollBox1(Panel1(GroupBox1)) Panel1(GroupBox1)");
  EXPECT_TRUE(window->ClipboardHasObjects());

  // A tab sheet alone is not copied: the clipboard keeps what it had.
  const QByteArray had = QApplication::clipboard()->mimeData()->data(kObjectsClipboardFormat);
  AuObject *notebook = CreateObjectAt(&Root(), kTabNotebook, 200, &window->LivePage().page(), 200);
  ASSERT_NE(notebook, nullptr);
  AuObject *sheet = CreateObjectAt(notebook, kTabSheet, 0, &window->LivePage().page(), 0);
  ASSERT_NE(sheet, nullptr);
  window->SyncObjectNodes(PageNode(1), Root());
  Select(static_cast<QTreeWidgetItem *>(sheet->treeNode));
  Run("Copy");
  EXPECT_EQ(QApplication::clipboard()->mimeData()->data(kObjectsClipboardFormat), had);
}

TEST_F(Stores, HostileClipboardBlocksAreRefused) {
  Start();
  Select(PageNode(0)->child(0));
  std::vector<uint8_t> record = Record(*Root().children[0]);
  auto block = [](uint32_t n, uint32_t count, std::vector<uint8_t> rest) {
    std::vector<uint8_t> b;
    AppendU32(b, n);
    AppendU32(b, count);
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
  };
  std::vector<uint8_t> half(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(record.size() / 2));
  std::vector<uint8_t> badVersion = record;
  badVersion[0] = 7;
  const struct {
    const char *name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"too short", {1, 0, 0}},
      {"length past the end", block(4 + static_cast<uint32_t>(record.size()) + 100, 1, record)},
      {"count past the bytes", block(4 + static_cast<uint32_t>(record.size()), 0x7FFFFFFF, record)},
      {"record cut short", block(4 + static_cast<uint32_t>(half.size()), 1, half)},
      {"second record missing", block(4 + static_cast<uint32_t>(record.size()), 2, record)},
      {"unknown version", block(4 + static_cast<uint32_t>(record.size()), 1, badVersion)},
  };
  Select(PageNode(1));
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ui.messages.clear();
    PutOnClipboard(c.bytes);
    Run("Paste");
    // A failed record leaves nothing behind; records read before it stay, as pasted.
    const size_t expected = std::string(c.name) == "second record missing" ? 2 : 1;
    EXPECT_EQ(Root().children.size(), expected);
    EXPECT_EQ(PageNode(1)->childCount(), static_cast<int>(expected));
    for (auto &child : Root().children) EXPECT_NE(child->control, nullptr);
    EXPECT_FALSE(ui.messages.empty());
    while (Root().children.size() > 1) {  // back to the page as it was
      Select(static_cast<QTreeWidgetItem *>(Root().children.back()->treeNode));
      Run("Delete");
    }
    Select(PageNode(1));
  }
}

TEST_F(Stores, ObjectFilesRoundTripAndRefuseWhatTheyCannotHold) {
  Start();
  Select(PageNode(0)->child(0));
  AuObject &panel = *Root().children[0];
  const std::string first = folder / "panel.cso", second = folder / "again.cso";
  ui.fileAnswer = first;
  Run("Save Object to File");
  std::vector<uint8_t> want;
  AppendU32(want, 0x05811BCF);
  want.push_back(kPanel);
  const std::vector<uint8_t> record = Record(panel);
  want.insert(want.end(), record.begin(), record.end());
  EXPECT_EQ(ReadFile(first), want);

  // Read over an object that has changed: it takes the file's content but keeps its name.
  panel.name = "Renamed";
  panel.control->left = 300;
  Select(PageNode(0)->child(0)->child(0));
  Run("Delete");
  Select(PageNode(0)->child(0));
  ASSERT_TRUE(panel.children.empty());
  ui.fileAnswer = first;
  Run("Load Object from File");
  EXPECT_EQ(panel.name, "Renamed");
  EXPECT_EQ(panel.control->left, 10);
  EXPECT_EQ(Names(PageNode(0)), "Panel1(GroupBox1)");  // the node keeps its caption until renamed
  EXPECT_TRUE(window->PageModified());
  panel.name = "Panel1";
  ui.fileAnswer = second;
  Run("Save Object to File");
  EXPECT_EQ(ReadFile(second), ReadFile(first));

  // Refusals leave the object as it was.
  std::vector<uint8_t> otherMagic = want, broken(want.begin(), want.begin() + 40);
  otherMagic[0] ^= 1;
  WriteFile(folder / "magic.cso", otherMagic);
  WriteFile(folder / "broken.cso", broken);
  const struct {
    std::string file;
    bool onBox;
    std::string message;
  } refusals[] = {
      {folder / "missing.cso", false, "Error: File does not exists \"" + (folder / "missing.cso") + "\"!\n"},
      {folder / "magic.cso", false, "Error: File format error.\n"},
      {first, true, "Object Type: Can not load Panel object file to ScrollBox object!\n"},
  };
  for (const auto &r : refusals) {
    SCOPED_TRACE(r.file);
    ui.messages.clear();
    Select(r.onBox ? PageNode(1)->child(0) : PageNode(0)->child(0));
    AuObject &target = *window->PrimaryObject();
    const std::vector<uint8_t> before = Record(target);
    ui.fileAnswer = r.file;
    Run("Load Object from File");
    EXPECT_EQ(ui.Texts(), r.message);
    EXPECT_EQ(Record(target), before);
  }
  // A record cut short: the failure is shown and the object is put back whole.
  Select(PageNode(0)->child(0));
  ui.messages.clear();
  ui.fileAnswer = folder / "broken.cso";
  Run("Load Object from File");
  EXPECT_NE(ui.Texts().find("Error: Load object from file failed!"), std::string::npos);
  EXPECT_EQ(Record(*window->PrimaryObject()), record);
  EXPECT_EQ(Names(PageNode(0)), "Panel1(GroupBox1)");
}

TEST_F(Stores, SettingsAndRecentListAreWrittenAndReadBack) {
  const std::string ini = folder / "app/Cantiva.ini";
  WriteFile(ini, {});
  std::string text = "[settings]\r\nGridSizeX=12\r\nGRIDSIZEY=abc\r\nBackgroundColor=255\r\n[Recent]\r\nName3=Old\r\nFolder3=/discs/old\r\n";
  WriteFile(ini, std::vector<uint8_t>(text.begin(), text.end()));
  Start();
  EXPECT_TRUE(window->displayGrid);
  EXPECT_EQ(Globals().gridSizeX, 12);
  EXPECT_EQ(Globals().gridSizeY, 8);  // not a number: the default stays
  EXPECT_EQ(window->designerBackColor, 255u);
  EXPECT_EQ(window->recent[3].folder, "/discs/old");

  window->Command("Display Grid")->trigger();  // the mark goes off
  EXPECT_FALSE(window->displayGrid);
  EXPECT_EQ(ReadIniString(ini, "SETTINGS", "DISPLAYGRID", ""), "0");
  window->Command("Snap to Grid")->trigger();
  EXPECT_EQ(ReadIniString(ini, "SETTINGS", "SNAPTOGRID", ""), Globals().snapToGrid ? "1" : "0");
  const bool snap = Globals().snapToGrid;

  // A save of the project in entry 3 moves it to the front; the entries before it move down.
  window->recent[0] = {"A", "/discs/a"};
  window->AddRecentProject("New Title", "/DISCS/OLD");
  EXPECT_EQ(window->recent[0].name, "New Title");
  EXPECT_EQ(window->recent[1].folder, "/discs/a");
  EXPECT_TRUE(window->recent[4].folder.empty());
  window->close();
  window.reset();
  Globals().gridSizeX = 8;
  Globals().snapToGrid = !snap;
  Open();
  EXPECT_FALSE(window->displayGrid);
  EXPECT_FALSE(window->Command("Display Grid")->isChecked());
  EXPECT_EQ(Globals().snapToGrid, snap);
  EXPECT_EQ(Globals().gridSizeX, 12);
  EXPECT_EQ(window->recent[0].name, "New Title");
  EXPECT_EQ(window->recent[1].folder, "/discs/a");
  EXPECT_EQ(window->recent[3].folder, "");
}

}  // namespace
}  // namespace autorun
