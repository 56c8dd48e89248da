// The folder package written and read back byte for byte, hostile packages refused without a
// byte written outside the unpack folder, and the single-file player: its layout, its extraction
// in this process and a player made from the built program started as a process of its own.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

#include "autorun/folder_package.h"
#include "autorun/globals.h"
#include "autorun/project.h"
#include "autorun/startup.h"
#include "autorun/version_info.h"
#include "byte_builder.h"
#include "platform/byte_order.h"
#include "platform/system.h"
#include "recording_ui.h"
#include "run_program.h"
#include "temp_folder.h"

namespace autorun {
namespace {

namespace fs = std::filesystem;

// A folder tree as relative path -> bytes ("/" marks a folder).
using Tree = std::map<std::string, std::vector<uint8_t>>;

// The marker value that stands for a folder in a Tree: a one-byte file holding "/" would compare
// equal, so every test tree keeps its files' contents different from this.
const std::vector<uint8_t> kFolderMark = {'/'};

// Entries are made in the map's sorted order, so a file's parent folders are made here when no
// folder entry for them came first.
void MakeTree(const std::string &root, const Tree &tree) {
  for (const auto &[path, bytes] : tree) {
    if (bytes == kFolderMark) {
      fs::create_directories(root + "/" + path);
    } else {
      fs::create_directories(fs::path(root + "/" + path).parent_path());
      WriteFile(root + "/" + path, bytes);
    }
  }
}

// Paths are taken relative to root, so two trees built under different roots compare equal when
// their names, folder marks and file bytes all match; links are followed as the iterator's default
// is.
Tree ReadTree(const std::string &root) {
  Tree tree;
  for (const auto &entry : fs::recursive_directory_iterator(root)) {
    const std::string relative = fs::relative(entry.path(), root).string();
    tree[relative] = entry.is_directory() ? kFolderMark : ReadFile(entry.path().string());
  }
  return tree;
}

std::vector<uint8_t> Noise(size_t n, uint32_t seed) {
  std::vector<uint8_t> bytes(n);
  for (auto &b : bytes) {
    // A linear congruential step; each byte is the top byte of the 32-bit state, so the same n and
    // seed always give the same bytes and two seeds give different files.
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(seed >> 24);
  }
  return bytes;
}

// Each test gets its own temporary folder and a recording UI, so the messages the package code
// shows can be checked as text.
class FolderPackage : public ::testing::Test {
 protected:
  // TMPDIR is saved here because the single-file player tests point it into the temporary folder.
  void SetUp() override {
    ResetGlobals();
    if (const char *tmp = std::getenv("TMPDIR")) tmpdir_ = tmp;
  }
  // TMPDIR is put back as it was, unset when it was unset, and the folder of this process's last
  // extraction is removed before the project and globals are reset.
  void TearDown() override {
    if (tmpdir_.empty()) unsetenv("TMPDIR");
    else setenv("TMPDIR", tmpdir_.c_str(), 1);
    RemoveExtractedFolder();
    ResetProject(false);
    ResetGlobals();
  }
  // Packs into memory; withPlayer is passed straight through to PackFolder, whose handling of the
  // player file is checked in PlayerLeftOutAtTheTopOnly.
  std::vector<uint8_t> Pack(const std::string &folder, bool withPlayer = true) {
    MemoryStream stream;
    EXPECT_TRUE(PackFolder(&stream, folder, withPlayer));
    return stream.Bytes();
  }
  // Unpacks into a fresh folder "into"; true when the package was taken whole.
  bool Unpack(const std::vector<uint8_t> &package) {
    fs::remove_all(folder / "into");
    fs::create_directories(folder / "into");
    MemoryStream stream(package);
    try {
      // Unread bytes after a successful unpack also count as a failure, and a StreamError from a
      // short read is turned into false, so callers see a single refusal result.
      return UnpackFolder(&stream, folder / "into") && stream.Position() == stream.Size();
    } catch (const StreamError &) {
      return false;
    }
  }

  // Empty when TMPDIR was unset at SetUp.
  std::string tmpdir_;
  TempFolder folder;
  RecordingUiScope ui;
};

// Each case is packed from a fresh source folder and unpacked into a fresh one, and the two trees
// must match, folders, empty files and names included.
TEST_F(FolderPackage, PacksAndUnpacksByteForByte) {
  struct Case {
    const char *name;
    Tree tree;
  };
  const std::vector<Case> cases = {
      {"empty folder", {}},
      {"nested folders",
       {{"a", kFolderMark},
        {"a/b/c/d", kFolderMark},
        {"a/b/one.txt", {'1'}},
        {"a/empty.bin", {}},
        {".hidden", {'h'}},
        {"z.aru", {0, 1, 2, 3}}}},
      {"a large file", {{"media/film.bin", Noise(3 * 1024 * 1024 + 7, 11)}}},
      {"non-ASCII names", {{"Präsentation", kFolderMark}, {"Präsentation/说明.txt", {'x'}}, {"ñ é.txt", {}}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder / "source");
    fs::create_directories(folder / "source");
    MakeTree(folder / "source", c.tree);
    const std::vector<uint8_t> package = Pack(folder / "source");
    ASSERT_TRUE(Unpack(package)) << ui.Texts();
    EXPECT_EQ(ReadTree(folder / "into"), ReadTree(folder / "source"));
  }
  EXPECT_TRUE(ui.messages.empty()) << ui.Texts();

  // The two smallest layouts, field by field.
  fs::remove_all(folder / "source");
  fs::create_directories(folder / "source");
  // The layout is: folder count, each folder's name and its own contents in the same layout, then
  // file count and each file's name, length and bytes; an empty folder is two zero 32-bit counts,
  // 8 bytes.
  EXPECT_EQ(Pack(folder / "source"), std::vector<uint8_t>(8, 0));
  EXPECT_TRUE(IsFolderEmpty(folder / "source"));
  fs::create_directories(folder / "source/sub");
  // One empty subfolder "sub": folder count 1, its name, then its own zero folder and file counts,
  // then the top's zero file count.
  EXPECT_EQ(Pack(folder / "source"), Bytes().u32(1).str("sub").u32(0).u32(0).u32(0).b);
  EXPECT_FALSE(IsFolderEmpty(folder / "source"));
  // A folder that does not exist counts as empty.
  EXPECT_TRUE(IsFolderEmpty(folder / "none"));
}

// The player is recognised by its exact name and only at the top: "AUTORUN" and "sub/autorun" are
// ordinary files.
TEST_F(FolderPackage, PlayerLeftOutAtTheTopOnly) {
  ASSERT_EQ(PlayerFileName(), "autorun");
  MakeTree(folder / "source",
           {{"autorun", {'p'}}, {"AUTORUN", {'P'}}, {"sub/autorun", {'s'}}, {"autorun.aru", {'d'}}});
  fs::create_symlink(folder / "source/autorun.aru", folder / "source/link.aru");
  fs::create_directory_symlink(folder / "source/sub", folder / "source/linked-folder");
  std::vector<std::string> files, folders;
  // The file list comes back sorted by byte, so "AUTORUN" comes before "autorun.aru", and the
  // top-level "autorun" is not in it.
  ListFolder(folder / "source", false, false, files);
  EXPECT_EQ(files, (std::vector<std::string>{"AUTORUN", "autorun.aru", "link.aru"}));
  ListFolder(folder / "source", true, false, folders);
  EXPECT_EQ(folders, (std::vector<std::string>{"sub"}));  // a linked folder is not descended

  // Without the player, the link to a file is packed as a plain file holding its target's bytes,
  // and the linked folder is not packed at all.
  ASSERT_TRUE(Unpack(Pack(folder / "source", false)));
  EXPECT_EQ(ReadTree(folder / "into"), (Tree{{"AUTORUN", {'P'}},
                                             {"autorun.aru", {'d'}},
                                             {"link.aru", {'d'}},
                                             {"sub", kFolderMark},
                                             {"sub/autorun", {'s'}}}));
  // With the player asked for, the package holds a top-level "autorun" entry again.
  ASSERT_TRUE(Unpack(Pack(folder / "source", true)));
  EXPECT_EQ(ReadTree(folder / "into").count("autorun"), 1u);

  // Removes a tree that holds links; only the removal of the source itself is checked here.
  DeleteFolderTree(folder / "source");
  EXPECT_FALSE(fs::exists(folder / "source"));
}

// A file outside the unpack folder is checked after every case, so a refused package must also
// have left it untouched.
TEST_F(FolderPackage, HostilePackagesRefused) {
  fs::create_directories(folder / "outside");
  WriteFile(folder / "outside/victim", {'v'});
  const std::string outside = folder / "outside";

  MakeTree(folder / "source", {{"a/b.txt", {'b'}}, {"c.txt", {'c', 'c'}}});
  const std::vector<uint8_t> good = Pack(folder / "source");
  // Every cut of a good package is refused.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    // Cut 0 is the empty package; every shorter prefix must fail, whether by a false result, a
    // StreamError or bytes left unread.
    EXPECT_FALSE(Unpack(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(cut))));
  }

  Bytes deep;
  // A chain of folders each holding one folder named "d", nested deeper than kMaxPackageDepth,
  // followed by zero counts to close them.
  for (int i = 0; i <= kMaxPackageDepth + 1; ++i) deep.u32(1).str("d");
  for (int i = 0; i <= kMaxPackageDepth + 2; ++i) deep.u32(0);

  struct Case {
    const char *name;
    std::vector<uint8_t> package;
    std::function<void()> prepare;
  };
  // Each case is a hand-built package that breaks one rule, with an optional step that lays a link
  // inside the unpack folder before it is read.
  const std::vector<Case> cases = {
      {"folder count beyond the data", Bytes().u32(0xFFFFFFFF).u32(0).b, {}},
      {"file count beyond the data", Bytes().u32(0).u32(0x20000000).str("x").u32(0).b, {}},
      {"file length beyond the data", Bytes().u32(0).u32(1).str("x").u32(1000).raw({1, 2}).b, {}},
      {"name length beyond the data", Bytes().u32(0).u32(1).u32(0x7FFFFFF0).raw({'x', 0, 0, 0, 0}).b, {}},
      {"../ file name", Bytes().u32(0).u32(1).str("../outside/victim").u32(1).u8('X').b, {}},
      {".. folder name", Bytes().u32(1).str("..").u32(0).u32(1).str("new").u32(0).u32(0).b, {}},
      {"absolute file name", Bytes().u32(0).u32(1).str(outside + "/victim").u32(1).u8('X').b, {}},
      {"name with a folder", Bytes().u32(1).str("a/../../outside").u32(0).u32(0).u32(0).b, {}},
      {"name with a zero byte", Bytes().u32(0).u32(1).str(std::string("x\0y", 3)).u32(0).b, {}},
      {"empty name", Bytes().u32(0).u32(1).str("").u32(0).b, {}},
      {"nested too deep", deep.b, {}},
      {"file over a link", Bytes().u32(0).u32(1).str("victim").u32(1).u8('X').b,
       [&] { fs::create_symlink(folder / "outside/victim", folder / "into/victim"); }},
      {"folder over a link", Bytes().u32(1).str("out").u32(0).u32(1).str("new").u32(1).u8('X').u32(0).b,
       [&] { fs::create_directory_symlink(outside, folder / "into/out"); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(folder / "into");
    fs::create_directories(folder / "into");
    // Links are laid after the folder is made fresh, so "victim" or "out" inside it points
    // outside.
    if (c.prepare) c.prepare();
    MemoryStream stream(c.package);
    bool refused = false;
    try {
      // Unlike Unpack, bytes left unread are not checked here: every case must be refused by
      // UnpackFolder itself or by a StreamError.
      refused = !UnpackFolder(&stream, folder / "into");
    } catch (const StreamError &) {
      refused = true;
    }
    EXPECT_TRUE(refused);
    // The outside folder must still hold only the victim with its single 'v', whatever path the
    // case tried.
    EXPECT_EQ(ReadTree(outside), (Tree{{"victim", {'v'}}}));
    EXPECT_FALSE(fs::exists(folder / "new"));
    EXPECT_FALSE(fs::exists(folder / "into/x"));  // nothing is made for a length that lies
  }
}

// Works on the built program beside the tests, so these tests need that program to have been
// built.
class SingleFilePlayer : public FolderPackage {
 protected:
  void SetUp() override {
    FolderPackage::SetUp();
    shipped = plat::ProgramFile("autorun");
    ASSERT_TRUE(FileExists(shipped));
    fs::create_directories(folder / "tmp");
    // Extraction folders are made under TMPDIR, pointed into the test's own folder so they can be
    // listed and their removal checked.
    setenv("TMPDIR", (folder / "tmp").c_str(), 1);
  }
  // A project folder with a one-page data file, some files, and the folder player beside them.
  void MakeProject() {
    fs::create_directories(folder / "project");
    ASSERT_TRUE(SaveOnePageProject(folder / "project"));
    MakeTree(folder / "project", {{"media/intro.bin", Noise(70000, 3)}, {"readme.txt", {'r'}}});
    fs::copy_file(shipped, folder / "project/autorun");
  }
  std::string shipped;
};

// The player file is the program's bytes, the package, and a last 4-byte little-endian field
// holding where the package starts, which is the program's length.
TEST_F(SingleFilePlayer, LayoutAndExtraction) {
  MakeProject();
  const std::string player = folder / "menu";
  ASSERT_TRUE(WriteSingleFilePlayer(shipped, folder / "project", player)) << ui.Texts();

  const std::vector<uint8_t> bytes = ReadFile(player);
  const uint64_t programSize = fs::file_size(shipped);
  ASSERT_GT(bytes.size(), programSize + 4);
  EXPECT_EQ(plat::GetLe32(bytes.data() + bytes.size() - 4), programSize);
  // The stored original file name is kept at its length but overwritten with blanks, so it trims
  // to nothing.
  EXPECT_EQ(Trim(GetOriginalFilename(player)), "");
  EXPECT_FALSE(GetOriginalFilename(player).empty());  // blanks over the stored text
  // The mode is told from the file's own bytes, not from its name "menu".
  EXPECT_EQ(DecideModeOfProgram(player), RunMode::SingleFilePlayer);
  EXPECT_TRUE(fs::status(player).permissions() == fs::status(shipped).permissions());

  // Extraction makes a folder named from "Cantiva" under TMPDIR, readable only by its owner, and
  // records it as the folder to remove at exit.
  const std::string unpacked = ExtractPlayerToTemp(player);
  ASSERT_FALSE(unpacked.empty()) << ui.Texts();
  EXPECT_EQ(unpacked, ExtractedFolder());
  EXPECT_EQ(fs::path(unpacked).parent_path(), fs::path(folder / "tmp"));
  EXPECT_EQ(fs::path(unpacked).filename().string().rfind("Cantiva", 0), 0u);
  EXPECT_EQ(fs::status(unpacked).permissions() & fs::perms::all, fs::perms::owner_all);
  // The project without its folder player, and the single-file player's own copy beside it.
  Tree expected = ReadTree(folder / "project");
  // The project's "autorun" entry, the folder player copied in by MakeProject, is expected to hold
  // the single-file player's own bytes after extraction.
  expected["autorun"] = bytes;
  EXPECT_EQ(ReadTree(unpacked), expected);

  // Two extractions make two folders; each run removes only its own.
  const std::string second = ExtractPlayerToTemp(player);
  ASSERT_FALSE(second.empty());
  EXPECT_NE(second, unpacked);
  RemoveExtractedFolder();
  EXPECT_FALSE(fs::exists(second));
  EXPECT_TRUE(fs::exists(unpacked));
  EXPECT_TRUE(ui.messages.empty()) << ui.Texts();
}

// Each case appends a forged trailer, packed folder and last 4-byte start position, to a copy of
// the program.
TEST_F(SingleFilePlayer, FailedExtractions) {
  const std::string cut = folder / "cut";
  const uint64_t programLength = fs::file_size(shipped);
  struct Case {
    const char *name;
    std::vector<uint8_t> trailer;
    const char *message;
  };
  const std::vector<Case> cases = {
      {"position past the end", Bytes().u32(0).u32(0).i32(0x7FFFFFF0).b, "No data available (Error Code: 61/103)."},
      {"negative position", Bytes().u32(0).u32(0).i32(-8).b, "No data available (Error Code: 61/103)."},
      {"package reaching into the position", Bytes().u32(0).u32(1).str("x").i32(0).b,
       "No data available (Error Code: 61/103)."},
      {"bad name", Bytes().u32(0).u32(1).str("../x").u32(0).i32(0).b, "Invalid argument (Error Code: 22/103)."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The program copied by the file system, the trailer appended: the program is tens of
    // megabytes under the sanitizers, too many to copy through memory for every case.
    std::vector<uint8_t> trailer = c.trailer;
    // A stored position of 0 stands for the true one: the program part's length.
    if (plat::GetLe32(trailer.data() + trailer.size() - 4) == 0)
      plat::PutLe32(trailer.data() + trailer.size() - 4, static_cast<uint32_t>(programLength));
    fs::copy_file(shipped, cut, fs::copy_options::overwrite_existing);
    std::ofstream(cut, std::ios::binary | std::ios::app)
        .write(reinterpret_cast<const char *>(trailer.data()), static_cast<std::streamsize>(trailer.size()));
    ui.messages.clear();
    EXPECT_EQ(ExtractPlayerToTemp(cut), "");
    ASSERT_EQ(ui.messages.size(), 1u);
    // The message names the "autorun" path inside the extraction folder, followed by the system
    // error text and codes.
    EXPECT_EQ(ui.messages[0].text, "\"" + ExtractedFolder() + "/autorun\", " + c.message);
    // The failed extraction's folder is still removed at exit, and nothing else.
    const std::string made = ExtractedFolder();
    EXPECT_TRUE(fs::exists(made));
    RemoveExtractedFolder();
    EXPECT_FALSE(fs::exists(made));
    EXPECT_TRUE(fs::exists(cut));
  }

  // The player written over itself would be emptied before it is read: refused, left whole.
  ui.messages.clear();
  const auto cutBytes = ReadFile(cut);
  fs::create_directories(folder / "project");
  // Writing to the same path as the source player is refused, and the file keeps every byte it
  // had.
  EXPECT_FALSE(WriteSingleFilePlayer(cut, folder / "project", cut));
  EXPECT_EQ(ui.Texts(), "Error: Text file busy (Error Code: 26/5301).\n");
  EXPECT_EQ(ReadFile(cut), cutBytes);

  ui.messages.clear();
  EXPECT_EQ(ExtractPlayerToTemp(folder / "missing"), "");
  EXPECT_EQ(ui.Texts(), "Error: No such file or directory (Error Code: 2/5508).\n");
  ui.messages.clear();
  // A TMPDIR that does not exist makes the extraction folder impossible to create, which is
  // reported with its own code.
  setenv("TMPDIR", (folder / "no-such-folder").c_str(), 1);
  EXPECT_EQ(ExtractPlayerToTemp(cut), "");
  EXPECT_EQ(ui.Texts(), "Error: No such file or directory (Error Code: 2/5507).\n");
}

// The built program made into a single-file player and started on its own: it recognises its
// mode, unpacks its project, loads the data file and removes the folder when it ends.
TEST_F(SingleFilePlayer, StartsAsItsOwnProcess) {
  MakeProject();
  const std::string player = folder / "menu";
  ASSERT_TRUE(WriteSingleFilePlayer(shipped, folder / "project", player)) << ui.Texts();

  // The child process gets its own TMPDIR so its extraction folder lands where the test can look
  // for it afterwards.
  RunningProgram run(player, {"TMPDIR=" + (folder / "tmp")});
  EXPECT_TRUE(run.ReadUntil("the single-file player's project is unpacked into " + (folder / "tmp") + "/Cantiva"))
      << run.log();
  EXPECT_TRUE(run.ReadUntil("page Start shown")) << run.log();
  EXPECT_EQ(run.Stop(), 0) << run.log();
  // Only folders named from "Cantiva" are checked for, since other runtime folders may stay in
  // TMPDIR after the player exits.
  for (const auto &entry : fs::directory_iterator(folder / "tmp"))  // Qt may leave its runtime folder
    EXPECT_NE(entry.path().filename().string().rfind("Cantiva", 0), 0u) << entry.path() << " left behind";
}

}  // namespace
}  // namespace autorun
