// Start-up: the mode decision from the built program's own version block and file name, the
// designer's search for its project folder, the data file at start and its change while the
// player runs; the path helpers and the fixed message texts.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "autorun/folder_package.h"
#include "autorun/globals.h"
#include "autorun/project.h"
#include "autorun/startup.h"
#include "autorun/text_controls.h"
#include "autorun/version_info.h"
#include "platform/debug_output.h"
#include "platform/system.h"
#include "recording_ui.h"
#include "temp_folder.h"

namespace autorun {
namespace {

// HOME is saved because tests point it at the temporary folder with setenv; TearDown restores it
// and clears the project and the globals.
class Startup : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetGlobals();
    if (const char *home = std::getenv("HOME")) home_ = home;
  }
  void TearDown() override {
    setenv("HOME", home_.c_str(), 1);
    ResetProject(false);
    ResetGlobals();
  }
  std::string home_;
  TempFolder folder;
  RecordingUiScope ui;
};

TEST_F(Startup, ModeFromVersionTextAndFileName) {
  struct Case {
    const char *original, *file;
    RunMode mode;
  };
  // Designer mode needs the original name, after trimming spaces, in its exact case, and the file
  // name equal to its stem in any case. Any other non-blank original gives the folder player; a
  // blank or all-space one gives the single-file player.
  const Case cases[] = {
      {"Cantiva.exe", "cantiva", RunMode::Designer},
      {" Cantiva.exe ", "CANTIVA", RunMode::Designer},
      {"Cantiva.exe", "menu", RunMode::FolderPlayer},
      {"cantiva.exe", "CANTIVA", RunMode::FolderPlayer},
      {"autorun.exe", "autorun", RunMode::FolderPlayer},
      {"               ", "autorun", RunMode::SingleFilePlayer},
      {"", "cantiva", RunMode::SingleFilePlayer},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.original) + " / " + c.file);
    EXPECT_EQ(DecideMode(c.original, c.file), c.mode);
  }
}

// Copies of the shipped program under other names and with other texts in their version block.
TEST_F(Startup, ModeOfTheBuiltProgram) {
  // The built program itself, whose version block the cases below copy and rewrite.
  const std::string shipped = plat::ProgramFile("autorun");
  ASSERT_TRUE(FileExists(shipped));
  VersionTexts texts;
  ASSERT_TRUE(ReadVersionTexts(shipped, texts));
  EXPECT_EQ(texts.originalFilename, "autorun.exe   ");  // padded for the designer's rewrite
  EXPECT_FALSE(GetFileVersionText(shipped).empty());
  EXPECT_EQ(DecideModeOfProgram(shipped), RunMode::FolderPlayer);

  struct Case {
    const char *name, *original;
    RunMode mode;
  };
  const Case cases[] = {
      {"cantiva", "Cantiva.exe", RunMode::Designer},
      {"CANTIVA", "Cantiva.exe", RunMode::Designer},
      {"menu", "Cantiva.exe", RunMode::FolderPlayer},
      {"Cantiva", "cantiva.exe", RunMode::FolderPlayer},
      {"autorun", "               ", RunMode::SingleFilePlayer},
  };
  const auto size = std::filesystem::file_size(shipped);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string copy = folder / c.name;
    std::filesystem::copy_file(shipped, copy, std::filesystem::copy_options::overwrite_existing);
    VersionTexts changed = texts;
    changed.originalFilename = c.original;
    ASSERT_TRUE(WriteVersionTexts(copy, changed));
    // The texts are rewritten in place, so the file keeps its size.
    EXPECT_EQ(std::filesystem::file_size(copy), size);
    EXPECT_EQ(GetOriginalFilename(copy), c.original);
    EXPECT_EQ(DecideModeOfProgram(copy), c.mode);
    // InitRuntime sets the mode flags and takes the copy's own folder as appDir.
    EXPECT_EQ(InitRuntime(copy), c.mode);
    EXPECT_EQ(Globals().isDesigner, c.mode == RunMode::Designer);
    EXPECT_EQ(Globals().isSingleFileMode, c.mode == RunMode::SingleFilePlayer);
    EXPECT_EQ(Globals().appDir, folder.path());
  }

  // A file without version texts: no texts, and so the single-file player.
  WriteFile(folder / "plain", {0x7F, 'E', 'L', 'F', 2, 1, 1, 0});
  // The bytes begin an ELF header but carry no version block, so no original name is found, the
  // single-file player is chosen and writing texts into it fails.
  EXPECT_EQ(GetOriginalFilename(folder / "plain"), "");
  EXPECT_EQ(DecideModeOfProgram(folder / "plain"), RunMode::SingleFilePlayer);
  EXPECT_FALSE(WriteVersionTexts(folder / "plain", texts));
  std::string description, company, legal;
  Picture icon;
  EXPECT_FALSE(GetExeInfo(folder / "missing", description, company, legal, icon));
  EXPECT_TRUE(GetExeInfo(shipped, description, company, legal, icon));
  // The description comes back trimmed of the padding kept in the version block.
  EXPECT_EQ(description, Trim(texts.fileDescription));
}

TEST_F(Startup, DesignerProjectFolder) {
  const std::string ini = folder / "app";
  std::filesystem::create_directories(ini);
  std::filesystem::create_directories(folder / "fromini");
  std::filesystem::create_directories(folder / "project");
  WriteFile(folder / "project/autorun.aru", {});
  // Cantiva.ini is looked up in appDir, and its [Start] DefaultPath is the fallback folder.
  Globals().appDir = ini;
  const std::string iniText = "[Start]\nDefaultPath = " + (folder / "fromini") + "\n";
  WriteFile(ini + "/Cantiva.ini", std::vector<uint8_t>(iniText.begin(), iniText.end()));

  struct Case {
    const char *name;
    std::vector<std::string> args;
    std::string expected;
  };
  // A folder, even with a trailing slash, is used as it is; a file gives its own folder; a path
  // that does not exist falls back to the ini's folder. None of these asks the user, so chosen is
  // cleared.
  const std::vector<Case> cases = {
      {"no argument: the ini's folder", {}, folder / "fromini"},
      {"a folder", {folder / "project/"}, folder / "project"},
      {"a file inside a project folder", {folder / "project/autorun.aru"}, folder / "project"},
      {"a path that does not exist", {folder / "nothing"}, folder / "fromini"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    bool chosen = true;
    ASSERT_TRUE(FindDesignerProjectDir(c.args, chosen));
    EXPECT_FALSE(chosen);
    EXPECT_EQ(Globals().projectDir, c.expected);
  }
  EXPECT_TRUE(ui.messages.empty());

  // Without a usable folder the user is asked; picking none ends the program.
  std::filesystem::remove(ini + "/Cantiva.ini");
  // HOME points at the temporary folder, so the documents lookup sees only what this test creates.
  setenv("HOME", folder.path().c_str(), 1);
  bool chosen = false;
  EXPECT_FALSE(FindDesignerProjectDir({}, chosen));
  EXPECT_TRUE(chosen);
  EXPECT_EQ(ui.Texts(), "Project Folder: The default project folder does not exist.\n");
  EXPECT_EQ(ui.browsed, (std::vector<std::string>{"Select Project Folder"}));
  // A picked folder ends the question and becomes projectDir.
  ui.browseAnswer = folder / "project";
  EXPECT_TRUE(FindDesignerProjectDir({}, chosen));
  EXPECT_EQ(Globals().projectDir, folder / "project");
  // The documents folder's sample projects come before asking.
  std::filesystem::create_directories(folder / "Documents/Cantiva Studio Projects/CDROM");
  EXPECT_TRUE(FindDesignerProjectDir({}, chosen));
  EXPECT_FALSE(chosen);
  EXPECT_EQ(Globals().projectDir, folder / "Documents/Cantiva Studio Projects/CDROM");
}

TEST_F(Startup, DataFileAtStartAndItsChange) {
  Globals().appDir = folder.path();
  // In folder mode the player's project folder is appDir.
  SetPlayerProjectDir();
  EXPECT_EQ(Globals().projectDir, folder.path());
  // A missing data file is reported; passing true keeps the same failure silent.
  EXPECT_FALSE(LoadStartupProject(false));
  EXPECT_EQ(ui.Texts(), "Information: AutoRun CD Data file does not exist.\n");
  ui.messages.clear();
  EXPECT_FALSE(LoadStartupProject(true));
  EXPECT_TRUE(ui.messages.empty());

  ResetProject(false);
  ASSERT_TRUE(SaveProjectFile(ProjectFilePath(), ""));
  // Both timestamps are fixed so the file has a known modification time when loaded; a later time
  // then counts as a change.
  struct timespec times[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, ProjectFilePath().c_str(), times, 0), 0);
  ASSERT_TRUE(LoadStartupProject(false)) << ui.Texts();
  EXPECT_FALSE(DataFileChanged());
  times[1].tv_sec += 5;  // the file replaced while the player runs
  ASSERT_EQ(utimensat(AT_FDCWD, ProjectFilePath().c_str(), times, 0), 0);
  EXPECT_TRUE(DataFileChanged());

  // The test program carries no package: the single-file player's extraction refuses it, says so
  // and leaves no project folder; its temporary folder goes at exit.
  Globals().isSingleFileMode = true;
  ui.messages.clear();
  SetPlayerProjectDir();
  EXPECT_EQ(Globals().projectDir, "");
  ASSERT_EQ(ui.messages.size(), 1u);
  // The refusal text ends in the error code 103.
  EXPECT_NE(ui.messages[0].text.find("/103)."), std::string::npos) << ui.Texts();
  // The temporary extraction folder exists even after the refusal, until RemoveExtractedFolder
  // deletes it.
  const std::string extracted = ExtractedFolder();
  EXPECT_TRUE(FolderExists(extracted));
  RemoveExtractedFolder();
  EXPECT_FALSE(FolderExists(extracted));
}

TEST_F(Startup, PathsAndSpecialFolders) {
  // Exactly one slash joins the parts, and an empty part on either side gives an empty result.
  EXPECT_EQ(JoinPath("/p/", "x.txt"), "/p/x.txt");
  EXPECT_EQ(JoinPath("/p", "/x.txt"), "/p/x.txt");
  EXPECT_EQ(JoinPath("", "x"), "");
  EXPECT_EQ(JoinPath("/p", ""), "");
  // Gives the rest of the path, starting with a slash, when it lies inside the base. The match is
  // case-sensitive and on whole folder names, so /P2 is not inside /P; the base itself gives "/",
  // and an empty base gives "".
  EXPECT_EQ(MakeRelativePath("/P", "/P/sub"), "/sub");
  EXPECT_EQ(MakeRelativePath("/P", "/p/sub"), "");  // another folder on a case-sensitive system
  EXPECT_EQ(MakeRelativePath("/P", "/P2/sub"), "");
  EXPECT_EQ(MakeRelativePath("/P/", "/P/sub"), "/sub");
  EXPECT_EQ(MakeRelativePath("/P", "/P"), "/");
  EXPECT_EQ(MakeRelativePath("/P", "/D/x"), "");
  EXPECT_EQ(MakeRelativePath("", "/D/x"), "");

  Globals().projectDir = folder.path();
  // Backslashes become slashes and a leading slash stays inside the project. A path that climbs
  // above it with ".." or names a drive gives "".
  EXPECT_EQ(ProjectPath("docs\\readme.txt"), folder / "docs/readme.txt");
  EXPECT_EQ(ProjectPath("..\\..\\etc\\passwd"), "");
  EXPECT_EQ(ProjectPath("docs/../../x"), "");
  EXPECT_EQ(ProjectPath("C:\\x.txt"), "");
  EXPECT_EQ(ProjectPath("/etc/passwd"), folder / "etc/passwd");

  WriteFile(folder / "a.txt", {'o', 'n', 'e', '\n', 't', 'w', 'o'});
  std::string text;
  EXPECT_TRUE(LoadProjectText(text, "a.txt"));
  // Line ends become CR LF, and one is added after the last line even when the file has none.
  EXPECT_EQ(text, "one\r\ntwo\r\n");
  EXPECT_FALSE(LoadProjectText(text, "none.txt"));
  Picture picture;
  WriteFile(folder / "p.bmp", {'B', 'M', 0, 0});
  EXPECT_TRUE(LoadProjectPicture(picture, "p.bmp"));
  EXPECT_EQ(picture.className, "TBitmap");
  // A file that is not a picture fails and leaves the picture empty rather than holding the last
  // one.
  EXPECT_FALSE(LoadProjectPicture(picture, "a.txt"));
  EXPECT_TRUE(picture.Empty());

  ASSERT_EQ(SpecialFolders().size(), 57u);
  EXPECT_STREQ(SpecialFolders()[56].name, "ComputersNearMe");
  EXPECT_EQ(SpecialFolders()[56].csidl, 61);
  setenv("HOME", "/home/disc", 1);
  EXPECT_EQ(ExpandSpecialFolder("[Desktop]"), "/home/disc/Desktop");
  // Names are matched in their exact case and only inside brackets.
  EXPECT_EQ(ExpandSpecialFolder("[desktop]"), "");
  EXPECT_EQ(ExpandSpecialFolder("[]"), "");
  EXPECT_EQ(ExpandSpecialFolder("Desktop"), "");
  EXPECT_EQ(GetSpecialFolderPath(0x80 | 5), "/home/disc/Documents");  // only the low 7 bits count
}

// The folder browser below the project folder: where it starts, what a choice gives back.
TEST_F(Startup, SelectProjectSubfolderBrowsesBelowTheProject) {
  Globals().projectDir = folder.path();
  std::filesystem::create_directories(folder / "docs/sub");
  const std::string project = folder.path();
  const struct {
    const char *relative, *title;
    // Blank titles show "Select Folder". Browsing starts at project plus the trimmed relative path
    // when that folder exists, otherwise at the project itself. A choice inside the project is
    // returned as a relative path without a trailing slash; a cancel or a folder outside leaves
    // relative unchanged and returns false.
    std::string answer;  // the folder the user picks; empty for a cancel
    bool chosen;
    std::string result, titleShown, from;
  } cases[] = {
      {" /docs ", "", project + "/docs/sub/", true, "/docs/sub", "Select Folder", project + "/docs"},
      {"\\docs\\sub", "Copy here", "", false, "\\docs\\sub", "Copy here", project + "/docs/sub"},
      {"missing", "", "", false, "missing", "Select Folder", project},
      {"..\\..", "", "", false, "..\\..", "Select Folder", project},
      {"", "", project + "/", true, "/", "Select Folder", project},
      {"/docs", "", project + "2/elsewhere", false, "/docs", "Select Folder", project + "/docs"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.relative);
    ui.browsed.clear();
    ui.browsedFrom.clear();
    ui.browseAnswer = c.answer;
    std::string relative = c.relative;
    EXPECT_EQ(SelectProjectSubfolder(relative, c.title), c.chosen);
    EXPECT_EQ(relative, c.result);
    EXPECT_EQ(ui.browsed, std::vector<std::string>{c.titleShown});
    EXPECT_EQ(ui.browsedFrom, std::vector<std::string>{c.from + " below " + project});
  }
}

// A rich text file is loaded as it is, after the document is emptied; the designer loads nothing.
TEST_F(Startup, LoadProjectRichTextKeepsTheBytes) {
  Globals().projectDir = folder.path();
  // Mixed line ends are kept as they are, unlike LoadProjectText, so the document matches the file
  // byte for byte.
  const std::string rtf = "{\\rtf1 one\r\n\\par two\n\\par}";
  WriteFile(folder / "doc.rtf", std::vector<uint8_t>(rtf.begin(), rtf.end()));
  RichTextControl rich;
  EXPECT_TRUE(LoadProjectRichText(rich, "doc.rtf"));
  EXPECT_EQ(rich.document, rtf);
  EXPECT_FALSE(LoadProjectRichText(rich, "missing.rtf"));
  // A failed load still empties the document, as does a refused path below.
  EXPECT_EQ(rich.document, "");
  rich.document = "kept?";
  EXPECT_FALSE(LoadProjectRichText(rich, "..\\doc.rtf"));
  EXPECT_EQ(rich.document, "");
  Globals().isDesigner = true;
  // Outside preview the designer loads nothing but still empties the document.
  EXPECT_FALSE(LoadProjectRichText(rich, "doc.rtf"));
  EXPECT_EQ(rich.document, "");
  Globals().previewMode = true;  // the designer's preview plays as the player does
  EXPECT_TRUE(LoadProjectRichText(rich, "doc.rtf"));
  EXPECT_EQ(rich.document, rtf);
}

TEST_F(Startup, MessageTexts) {
  // errno 5 gives the "Input/output error" text and the first code; the second code is the one
  // each caller passes.
  SetLastSystemError(5);
  ShowLastError(5209);
  ShowPathError(104, "/disc/autorun.aru");
  ShowFolderNotFound("/disc/x");
  ShowDataError();
  ASSERT_EQ(ui.messages.size(), 4u);
  EXPECT_EQ(ui.Texts(),
            "Error: Input/output error (Error Code: 5/5209).\n"
            "Error: \"/disc/autorun.aru\", Input/output error (Error Code: 5/104).\n"
            "Error: Directory \"/disc/x\" not found\n"
            "Data Error: Invalid data, maybe software version problem.\n");
  EXPECT_EQ(ui.messages[0].icon, MessageIcon::Error);
  // The data error is shown with the information icon, while the system errors use the error icon.
  EXPECT_EQ(ui.messages[3].icon, MessageIcon::Information);

  // With no user interface installed a message goes to the debug output and a question is cancelled.
  ScopedUi none(nullptr);
  plat::DebugCapture log;
  ShowDataError();
  EXPECT_TRUE(log.Contains("Data Error: Invalid data, maybe software version problem."));
  // A question then returns an empty optional, the same as a cancel.
  EXPECT_FALSE(CurrentUi().InputBox("Password", "?", ""));
}

}  // namespace
}  // namespace autorun
