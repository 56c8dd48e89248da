// Action lists of a three-page project written by the data layer and run as the player runs them:
// navigation, sub pages and Exit through the windows, messages through the recording Ui, programs
// and documents started for real (shell-script stand-ins that write down what they were given),
// the wait for a program, the If conditions, CopyFile with its prompt and the full-screen picture.
// Page timers run on a manual clock; the stand-ins report through FIFOs, never after a sleep.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "autorun/globals.h"
#include "autorun/input_controls.h"
#include "autorun/list_controls.h"
#include "autorun/lookup.h"
#include "autorun/project.h"
#include "autorun/shell_actions.h"
#include "autorun/ui/actions.h"
#include "autorun/ui/general_form.h"
#include "autorun/ui/page_window.h"
#include "platform/audio_out.h"
#include "platform/debug_output.h"
#include "platform/registry.h"
#include "recording_ui.h"
#include "temp_folder.h"
#include "ui_test_support.h"

namespace autorun {
namespace {

namespace fs = std::filesystem;
using test::Step;

std::unique_ptr<AuAction> Act(int kind, std::string p1 = {}, std::string p2 = {}, int32_t value = 0, uint8_t option = 0) {
  auto a = std::make_unique<AuAction>();
  a->actionType = static_cast<uint8_t>(kind);
  a->param1 = std::move(p1);
  a->param2 = std::move(p2);
  a->value = value;
  a->option = option;
  return a;
}

AuActions List(std::unique_ptr<AuAction> a) {
  AuActions list;
  list.push_back(std::move(a));
  return list;
}

// A ShowMessage that only records its text: the mark of a sub-list that ran.
std::unique_ptr<AuAction> Mark(const std::string &text) { return Act(kShowMessage, text, "mark", 1); }

std::string ReadText(const std::string &path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteText(const std::string &path, const std::string &text, bool executable = false) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << text;
  if (executable) ::chmod(path.c_str(), 0755);
}

// Reads the FIFO until its writer closes it; empty when no writer came within ten seconds.
std::string ReadFifo(const std::string &path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  std::string text;
  pollfd p{fd, POLLIN, 0};
  while (::poll(&p, 1, 10000) > 0) {
    char buffer[256];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return text;
}

// The recording Ui that answers questions as told.
struct AnsweringUi : RecordingUi {
  AnsweringUi() : scope(this) {}
  Answer Ask(const std::string &text, const std::string &title, bool, MessageIcon icon) override {
    messages.push_back({text, title, icon});
    return answer;
  }
  std::vector<std::string> Marks() const {
    std::vector<std::string> marks;
    for (const auto &m : messages)
      if (m.title == "mark") marks.push_back(m.text);
    return marks;
  }
  Answer answer = Answer::Cancel;
  ScopedUi scope;
};

class Actions : public ::testing::Test {
 protected:
  void SetUp() override {
    test::App();
    ResetGlobals();
    Globals().projectDir = folder / "project";
    fs::create_directories(Globals().projectDir);
    const char *config = std::getenv("XDG_CONFIG_HOME");
    if (config) oldConfig_ = config;
    ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    SetDocumentOpener("");
    PageForm live;
    ResetProject(true, &live);
    const std::string names[] = {"One", "Two", "Three"};
    for (int i = 0; i < 3; ++i) {
      if (i > 0) Project().pages.push_back(std::make_unique<FormData>());
      ResetPage(live, names[i] + " page");
      live.fade = false;
      if (i == 1) CreateObjectAt(&live.rootObject, kGroupBox, 10, &live, 10);
      Project().pages[i]->name = names[i];
      ASSERT_TRUE(StorePage(live, *Project().pages[i]));
    }
    ASSERT_TRUE(SaveProjectFile(ProjectFilePath(), ""));
    ResetProject(false);
    ASSERT_TRUE(LoadProjectFile(ProjectFilePath())) << ui.Texts();
  }
  void TearDown() override {
    while (!OpenPageWindows().empty()) delete OpenPageWindows().back();
    ResetProject(false);
    ResetGlobals();
    SetDocumentOpener("default");
    if (oldConfig_.empty()) {
      ::unsetenv("XDG_CONFIG_HOME");
    } else {
      ::setenv("XDG_CONFIG_HOME", oldConfig_.c_str(), 1);
    }
  }

  PageWindow *OpenMain(int page = 0) {
    auto *main = new PageWindow;
    EXPECT_TRUE(main->LoadPage(page));
    SetMainPageWindow(main);
    main->show();
    Step(clock, 10);
    return main;
  }

  // A stand-in program at the project-relative path: writes each argument on a line of its own,
  // then its working folder, to report (a file, or a FIFO the test reads), then runs tail.
  std::string StandIn(const std::string &relative, const std::string &report, const std::string &tail = "") {
    const std::string path = ProjectPath(relative);
    WriteText(path, "#!/bin/sh\n{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done; pwd; } > '" + report + "'\n" + tail, true);
    return path;
  }

  static void WhenModal(std::function<void()> body) { QTimer::singleShot(0, std::move(body)); }

  TempFolder folder;
  AnsweringUi ui;
  plat::ScopedManualClock clock;
  std::string oldConfig_;
};

TEST(ShellActionParts, ParametersSplitAndQuoteAsACommandLine) {
  const struct {
    const char *text;
    std::vector<std::string> args;
  } cases[] = {
      {"", {}},
      {"  a  b ", {"a", "b"}},
      {"plain \"two words\" \"say \\\"hi\\\"\"", {"plain", "two words", "say \"hi\""}},
      {"C:\\dir\\ \"\" x", {"C:\\dir\\", "", "x"}},
      {"\"ends in\\\\\" next", {"ends in\\", "next"}},
      {"un\"quo ted\"part", {"unquo tedpart"}},
  };
  for (const auto &c : cases) EXPECT_EQ(SplitParameters(c.text), c.args) << c.text;
  for (const std::string name : {"my file.txt", "it's \"quoted\"", "back\\slash\\", "\\\"", ""}) {
    EXPECT_EQ(SplitParameters(QuoteArgument(name) + " x"), (std::vector<std::string>{name, "x"})) << name;
  }
}

TEST(ShellActionParts, PicturesFitTheScreenCentred) {
  const struct {
    int w, h;
    FitRect fit;
  } cases[] = {
      {800, 600, {112, 84, 800, 600}},    // fits: kept
      {2048, 1536, {0, 0, 1024, 768}},    // both larger
      {2000, 500, {0, 256, 1024, 256}},   // only wider
      {500, 1536, {387, 0, 250, 768}},    // only taller
      {3000, 1000, {0, 213, 1024, 341}},  // both larger, still too wide by height
      {0, 0, {511, 383, 1, 1}},           // an empty picture counts as 1 x 1
  };
  for (const auto &c : cases) EXPECT_EQ(FitPictureIntoScreen(1024, 768, c.w, c.h), c.fit) << c.w << "x" << c.h;
}

TEST_F(Actions, PageNavigationIsDeferredAndBounded) {
  const struct {
    int start;
    std::vector<std::pair<int, std::string>> actions;
    int expected;
  } cases[] = {
      {0, {{kNextPage, ""}, {kNextPage, ""}}, 1},  // the second reads the same index
      {2, {{kNextPage, ""}}, 2},
      {0, {{kPreviousPage, ""}}, 0},
      {0, {{kFirstPage, ""}}, 0},
      {1, {{kFirstPage, ""}}, 0},
      {0, {{kLastPage, ""}}, 2},
      {2, {{kPreviousPage, ""}}, 1},
      {0, {{kGoToPage, "Three"}}, 2},
      {0, {{kGoToPage, "three"}}, 0},  // names are compared exactly
      {1, {{kGoToPage, "Missing"}}, 1},
  };
  for (const auto &c : cases) {
    PageWindow *main = OpenMain(c.start);
    AuActions list;
    for (const auto &[kind, name] : c.actions) list.push_back(Act(kind, name));
    ExecuteActions(list, main);
    EXPECT_EQ(main->pageIndex, c.start);  // only the timer switches
    Step(clock, 10);
    EXPECT_EQ(main->pageIndex, c.expected) << c.start << " " << c.actions[0].first;
    delete main;
  }
  // In the designer page actions do nothing, in its preview too.
  Globals().isDesigner = true;
  Globals().previewMode = true;
  PageWindow *main = OpenMain(0);
  ExecuteActions(List(Act(kNextPage)), main);
  ExecuteActions(List(Act(kShowSubPage, "Two")), main);
  Step(clock, 10);
  EXPECT_EQ(main->pageIndex, 0);
  EXPECT_EQ(OpenPageWindows().size(), 1u);
}

TEST_F(Actions, SubPagesOpenAndClose) {
  PageWindow *main = OpenMain();
  AuActions list;
  list.push_back(Act(kShowSubPage, "Missing"));
  list.push_back(Act(kShowSubPage, "Two", "", 500, 1));
  ExecuteActions(list, main);
  ASSERT_EQ(OpenPageWindows().size(), 2u);
  PageWindow *sub = OpenPageWindows().back();
  EXPECT_EQ(sub->pageIndex, 1);
  EXPECT_EQ(sub->closeOnClick, 1);
  EXPECT_EQ(sub->autoCloseTime, 500);
  Step(clock, 10);  // started; its own close is due 500 ms later
  // An object action on an object the page does not have does nothing; on one it has it acts.
  AuObject *box = FindObjectByPath(sub->page(), "GroupBox1");
  ASSERT_NE(box, nullptr);
  ExecuteActions(List(Act(kSetObjectVisible, "", "Nothing")), sub);
  EXPECT_TRUE(box->visible);
  ExecuteActions(List(Act(kSetObjectVisible, "", "GroupBox1")), sub);
  EXPECT_FALSE(box->visible);
  // ClosePage closes the window that runs the list, 10 ms later.
  ExecuteActions(List(Act(kClosePage)), sub);
  EXPECT_TRUE(sub->isVisible());
  Step(clock, 10);
  EXPECT_FALSE(sub->isVisible());
  EXPECT_TRUE(main->isVisible());
}

TEST_F(Actions, ExitInAModalSubPageUnwindsToTheMainWindow) {
  PageWindow *main = OpenMain();
  bool ranInModal = false;
  WhenModal([&] {
    PageWindow *sub = OpenPageWindows().back();
    ASSERT_TRUE(sub->isModal);
    AuActions list;
    list.push_back(Act(kExit));
    list.push_back(Mark("after exit"));  // the list runs to its end
    ExecuteActions(list, sub);
    EXPECT_TRUE(Globals().quitRequested);
    EXPECT_TRUE(sub->timer4.Enabled());
    EXPECT_FALSE(main->timer4.Enabled());
    ranInModal = true;
    Step(clock, 10);  // the modal window closes
  });
  ExecuteActions(List(Act(kShowSubPageModal, "Two")), main);
  EXPECT_TRUE(ranInModal);
  EXPECT_EQ(ui.Marks(), std::vector<std::string>{"after exit"});
  EXPECT_TRUE(main->timer4.Enabled());  // the opening action closes the main window in turn
  EXPECT_EQ(main->timer4.Interval(), 10u);
}

TEST_F(Actions, MessagesRunTheirSubListsByTheAnswer) {
  const struct {
    int32_t value;
    Answer answer;
    MessageIcon icon;
    std::vector<std::string> marks;
  } cases[] = {
      {0, Answer::Yes, MessageIcon::Warning, {}},       // OK boxes never run a sub-list
      {1, Answer::Yes, MessageIcon::Information, {}},
      {2, Answer::Yes, MessageIcon::Error, {}},
      {3, Answer::Yes, MessageIcon::Question, {"yes"}},
      {3, Answer::No, MessageIcon::Question, {"no"}},
      {4, Answer::No, MessageIcon::Question, {"no"}},
      {4, Answer::Cancel, MessageIcon::Question, {}},
      {9, Answer::Yes, MessageIcon::None, {}},
  };
  for (const auto &c : cases) {
    ui.messages.clear();
    ui.answer = c.answer;
    auto message = Act(kShowMessage, "Install now?", "Setup", c.value);
    message->thenActions.push_back(Mark("yes"));
    message->elseActions.push_back(Mark("no"));
    ExecuteShellAction(*message, nullptr);  // a project-level list
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ(ui.messages[0].text, "Install now?");
    EXPECT_EQ(ui.messages[0].title, "Setup");
    EXPECT_EQ(ui.messages[0].icon, c.icon) << c.value;
    EXPECT_EQ(ui.Marks(), c.marks) << c.value;
  }
}

TEST_F(Actions, SoundsPlayOnTheNamedChannel) {
  fs::create_directories(ProjectPath("sounds"));
  const std::string make = "ffmpeg -loglevel error -y -f lavfi -i sine=frequency=440:duration=0.3 -ac 1 -ar 8000 "
                           "-c:a pcm_s16le '" + ProjectPath("sounds/tone.wav") + "'";
  ASSERT_EQ(std::system(make.c_str()), 0);
  plat::ScopedAudioRecording audio;
  GeneralFormData form;
  ExecuteShellAction(*Act(kPlaySound, "sounds\\tone.wav", "[DefaultPlayer2]", 0, 1), nullptr);
  EXPECT_TRUE(form.Player(1).Playing());
  EXPECT_TRUE(form.Loop(1));
  ExecuteShellAction(*Act(kPlaySound, "sounds\\tone.wav", "Music"), nullptr);  // any other name: channel 0
  EXPECT_TRUE(form.Player(0).Playing());
  EXPECT_FALSE(form.Loop(0));
  ExecuteShellAction(*Act(kStopSound, "", "Music"), nullptr);  // stops nothing
  EXPECT_TRUE(form.Player(0).Playing());
  EXPECT_TRUE(form.Player(1).Playing());
  ExecuteShellAction(*Act(kStopSound, "", "[DefaultPlayer1]"), nullptr);
  EXPECT_FALSE(form.Player(0).Playing());
  EXPECT_TRUE(form.Player(1).Playing());
  // No file, or one outside the project: nothing is played.
  const int opens = audio.recording().Opens();
  ExecuteShellAction(*Act(kPlaySound, "", "[DefaultPlayer3]"), nullptr);
  ExecuteShellAction(*Act(kPlaySound, "../sounds/tone.wav", "[DefaultPlayer3]"), nullptr);
  EXPECT_FALSE(form.Player(2).Playing());
  EXPECT_EQ(audio.recording().Opens(), opens);
}

TEST_F(Actions, ProgramsGetTheirArgumentsWhole) {
  const std::string report = folder / "args.txt";
  StandIn("bin/my \"odd\" prog.sh", report);
  // Stored with backslashes; parameters keep their quoting; the start folder is project-relative.
  auto run = Act(kOpenRunFile, "bin\\my \"odd\" prog.sh", "plain \"two words\" \"say \\\"hi\\\"\" it's", 1, 1);
  run->param3 = "bin";
  ExecuteShellAction(*run, nullptr);
  EXPECT_EQ(ReadText(report), "plain\ntwo words\nsay \"hi\"\nit's\n" + ProjectPath("bin") + "\n");
  EXPECT_TRUE(ui.messages.empty()) << ui.Texts();

  // Without waiting: the stand-in reports through a FIFO; an empty start folder is the caller's.
  const std::string fifo = folder / "report.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  StandIn("run.sh", fifo);
  ExecuteShellAction(*Act(kOpenRunFile, "run.sh", "\"a b\""), nullptr);
  EXPECT_EQ(ReadFifo(fifo), "a b\n" + fs::current_path().string() + "\n");

  // Missing, empty or outside the project: the file is not found (empty Param1: nothing at all).
  ExecuteShellAction(*Act(kOpenRunFile, ""), nullptr);
  EXPECT_TRUE(ui.messages.empty());
  for (const char *name : {"missing.sh", "../run.sh", "/bin/sh"}) {
    ui.messages.clear();
    ExecuteShellAction(*Act(kOpenRunFile, name), nullptr);
    ASSERT_EQ(ui.messages.size(), 1u) << name;
    EXPECT_EQ(ui.messages[0].text, "The specified file was not found.");
    EXPECT_EQ(ui.messages[0].title, "Error");
    EXPECT_EQ(ui.messages[0].icon, MessageIcon::Error);
  }
}

TEST_F(Actions, WaitingForAProgramPumpsMessagesUntilItEnds) {
  const std::string fifo = folder / "go.fifo", ended = folder / "ended";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The stand-in waits until told, then ends with code 5.
  StandIn("wait.sh", folder / "args.txt", "read line < '" + fifo + "'\ntouch '" + ended + "'\nexit 5\n");
  bool pumped = false;
  QTimer::singleShot(0, [&] {
    pumped = true;  // the wait processes the application's messages
    EXPECT_FALSE(fs::exists(ended));
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    EXPECT_EQ(::write(fd, "go\n", 3), 3);
    ::close(fd);
  });
  ExecuteShellAction(*Act(kOpenRunFile, "wait.sh", "", 1, 1), nullptr);
  EXPECT_TRUE(pumped);
  EXPECT_TRUE(fs::exists(ended));  // returned only after the program had ended
  EXPECT_TRUE(ui.messages.empty()) << ui.Texts();  // its exit code 5 is no failure
}

TEST_F(Actions, DocumentsOpenWithTheOpenerOrTheRegisteredProgram) {
  WriteText(ProjectPath("docs/read me.abc"), "text");
  // No opener on this system and no registered program: no association.
  ExecuteShellAction(*Act(kOpenRunFile, "docs/read me.abc"), nullptr);
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, "There is no application associated with the given filename extension.");

  // A program registered for the type gets the document as its one parameter.
  const std::string viewer = StandIn("tools/viewer.sh", folder / "viewer.txt");
  ASSERT_EQ(plat::RegCreateKey("HKEY_CLASSES_ROOT\\.abc"), 0);
  ASSERT_EQ(plat::RegSetString("HKEY_CLASSES_ROOT\\.abc", kDefaultValueName, "AbcFile"), 0);
  ASSERT_EQ(plat::RegCreateKey("HKEY_CLASSES_ROOT\\AbcFile\\shell\\open\\command"), 0);
  ASSERT_EQ(plat::RegSetString("HKEY_CLASSES_ROOT\\AbcFile\\shell\\open\\command", kDefaultValueName,
                               "\"" + viewer + "\" \"%1\""), 0);
  ui.messages.clear();
  ExecuteShellAction(*Act(kOpenRunFile, "docs/read me.abc", "ignored", 1, 1), nullptr);
  EXPECT_EQ(ReadText(folder / "viewer.txt"), ProjectPath("docs/read me.abc") + "\n" + ProjectPath("tools") + "\n");
  EXPECT_TRUE(ui.messages.empty()) << ui.Texts();

  // The desktop's opener takes documents, folders, addresses and mail, each as one argument.
  const std::string fifo = folder / "opener.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  SetDocumentOpener(StandIn("tools/opener.sh", fifo));
  const struct {
    int kind;
    const char *param;
    std::string expected;
  } cases[] = {
      {kOpenRunFile, "docs/read me.abc", ProjectPath("docs/read me.abc")},
      {kVisitWebsite, "https://example.test/a b", "https://example.test/a b"},
      {kVisitWebsite, "www.example.test", "http://www.example.test"},  // a bare host is a web site
      {kVisitWebsite, " example.test/page ", "http://example.test/page"},
      {kSendEmail, "sales@example.test", "mailto:sales@example.test"},
      {kBrowse, "", Globals().projectDir},
      {kBrowse, "docs", ProjectPath("docs")},
  };
  for (const auto &c : cases) {
    ExecuteShellAction(*Act(c.kind, c.param), nullptr);
    EXPECT_EQ(ReadFifo(fifo), c.expected + "\n" + fs::current_path().string() + "\n") << c.param;
  }
  EXPECT_TRUE(ui.messages.empty()) << ui.Texts();
}

TEST_F(Actions, ConditionsDecideWhichListRuns) {
  const std::string config = folder / "config";
  fs::create_directories(config + "/Vendor/Sub");
  WriteText(config + "/Vendor/app.ini", "x");
  ASSERT_EQ(plat::RegCreateKey("HKEY_CLASSES_ROOT\\.pdf"), 0);
  ASSERT_EQ(plat::RegSetString("HKEY_CLASSES_ROOT\\.pdf", kDefaultValueName, "PdfFile"), 0);
  ASSERT_EQ(plat::RegCreateKey("HKEY_CLASSES_ROOT\\PdfFile\\shell\\open\\command"), 0);
  ASSERT_EQ(plat::RegSetString("HKEY_CLASSES_ROOT\\PdfFile\\shell\\open\\command", kDefaultValueName, "viewer \"%1\""), 0);
  PageWindow *main = OpenMain(1);  // page Two has GroupBox1
  // Selectable objects on the running page: a list with item 1 current (item 2 also selected, as
  // in a multi-select list), a list view with item 0 selected, a ticked box and an unset radio.
  PageForm &page = main->page();
  auto *list = dynamic_cast<EntryListControl *>(CreateObjectAt(&page.rootObject, kListBox, 0, &page, 0)->control.get());
  ASSERT_NE(list, nullptr);
  for (int i = 0; i < 3; ++i) list->items.push_back(std::make_unique<ListBoxItem>());
  list->itemIndex = 1;
  list->items[2]->selected = true;
  auto *view = dynamic_cast<ListViewControl *>(CreateObjectAt(&page.rootObject, kListView, 0, &page, 0)->control.get());
  ASSERT_NE(view, nullptr);
  for (int i = 0; i < 2; ++i) view->items.push_back(std::make_unique<ListViewItem>());
  view->items[0]->selectedInView = true;
  auto *box = dynamic_cast<CheckControl *>(CreateObjectAt(&page.rootObject, kCheckBox, 0, &page, 0)->control.get());
  ASSERT_NE(box, nullptr);
  box->checked = true;
  ASSERT_NE(CreateObjectAt(&page.rootObject, kRadioButton, 0, &page, 0), nullptr);
  const struct {
    int32_t condition;
    const char *p1, *p2;
    const char *result;  // "then", "else" or "" (undecided)
    bool withWindow = true;
  } cases[] = {
      {kIfFileExists, "[AppData]", "Vendor\\app.ini", "then"},
      {kIfFileExists, "[AppData]", "\\Vendor\\none.ini", "else"},
      {kIfFileExists, "[AppData]\\", "Vendor\\app.ini", ""},  // not a whole token
      {kIfFileExists, "", "Vendor\\app.ini", ""},
      {kIfFileNotExists, "[AppData]", "Vendor/none.ini", "then"},
      {kIfDirectoryExists, "[AppData]", "", "then"},  // the special folder itself
      {kIfDirectoryExists, "[AppData]", "Vendor\\Sub", "then"},
      {kIfDirectoryNotExists, "[AppData]", "Vendor\\Sub", "else"},
      {kIfFileExists, "[BitBucket]", "x", ""},  // no such folder here
      {kIfViewerExists, ".pdf (Portable Document)", "", "then"},
      {kIfViewerExists, "report.pdf words", "", "then"},
      {kIfNoViewer, ".pdf", "", "else"},
      {kIfViewerExists, ".xyz (Unknown)", "", "else"},
      {kIfNoViewer, ".xyz", "", "then"},
      {kIfViewerExists, "pdf", "", ""},
      {kIfWin2000OrLater, "", "", "then"},
      {kIfWinXPOrLater, "", "", "then"},
      {kIfWinVistaOrLater, "", "", "then"},
      {kIfWin64, "", "", sizeof(void *) == 8 ? "then" : "else"},
      {kIfSelected, "GroupBox1", "0", ""},  // not a selectable kind
      {kIfSelected, "ListBox1", "1", "then"},
      {kIfSelected, "ListBox1", "2", "else"},  // only ItemIndex counts
      {kIfNotSelected, "ListBox1", "0", "then"},
      {kIfSelected, "ListBox1", "-1", ""},
      {kIfSelected, "ListBox1", "3", ""},
      {kIfSelected, "ListBox1", "", ""},
      {kIfSelected, "ListBox1", "1x", ""},  // not a number
      {kIfSelected, "ListView1", "0", "then"},
      {kIfNotSelected, "ListView1", "1", "then"},
      {kIfSelected, "ListView1", "2", ""},
      {kIfSelected, "CheckBox1", "whatever", "then"},
      {kIfNotSelected, "CheckBox1", "", "else"},
      {kIfSelected, "RadioButton1", "-1", "else"},
      {kIfSelected, "Missing", "0", ""},
      {kIfSelected, "GroupBox1", "0", "", false},  // no page window: undecided
      {12, "", "", ""},
      {-1, "", "", ""},
  };
  for (const auto &c : cases) {
    ui.messages.clear();
    auto action = Act(kIfThenElse, c.p1, c.p2, c.condition);
    action->thenActions.push_back(Mark("then"));
    action->elseActions.push_back(Mark("else"));
    if (c.withWindow) {
      ExecuteActions(List(std::move(action)), main);
    } else {
      ExecuteShellAction(*action, nullptr);
    }
    const std::vector<std::string> expected = *c.result ? std::vector<std::string>{c.result} : std::vector<std::string>{};
    EXPECT_EQ(ui.Marks(), expected) << c.condition << " " << c.p1 << " " << c.p2;
  }
}

// The packed settings of CopyFile: ten fields, each ended by the character 1.
std::string CopySettings(const std::string &source, const std::string &target, bool overwrite, bool prompt,
                         const std::string &kind, const std::string &open) {
  std::string s;
  for (const std::string &f : {source, target, std::string(overwrite ? "Y" : " "), std::string(prompt ? "Y" : " "),
                               std::string("Copy File"), std::string("Copy it?"), kind, open, std::string("--flag"),
                               std::string("\\")})
    s += f + '\1';
  return s;
}

TEST_F(Actions, CopyFileCopiesAfterThePromptAndOpens) {
  WriteText(ProjectPath("data/setup.txt"), "new");
  WriteText(ProjectPath("data/tree/a.txt"), "a");
  WriteText(ProjectPath("data/tree/sub/b.txt"), "b");
  const std::string target = folder / "target";
  fs::create_directories(target);
  // The file to open reports through a FIFO; the debug output tells whether anything started.
  const std::string opened = folder / "opened.fifo";
  ASSERT_EQ(::mkfifo(opened.c_str(), 0600), 0);
  WriteText(target + "/open.sh", "#!/bin/sh\nprintf '%s\\n' \"$@\" \"$(pwd)\" > '" + opened + "'\n", true);
  bool started = false;
  const auto run = [&](const std::string &settings) {
    ui.messages.clear();
    plat::DebugCapture log;
    ExecuteShellAction(*Act(kCopyFile, settings), nullptr);
    started = log.Contains("autorun: started");
  };

  // Answered NO: nothing copied, nothing opened.
  ui.answer = Answer::No;
  run(CopySettings("data\\setup.txt", target, false, true, "1", "open.sh"));
  EXPECT_FALSE(fs::exists(target + "/setup.txt"));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, "Copy it?");
  EXPECT_EQ(ui.messages[0].title, "Copy File");
  EXPECT_FALSE(started);

  // Answered YES: copied, then the file to open starts inside the target with its parameters.
  ui.answer = Answer::Yes;
  run(CopySettings(" data\\setup.txt ", target, false, true, "1", "open.sh"));
  EXPECT_EQ(ReadText(target + "/setup.txt"), "new");
  ASSERT_TRUE(started);
  EXPECT_EQ(ReadFifo(opened), "--flag\n" + target + "\n");

  // Already there, overwrite off: no prompt, no copy, still opened.
  WriteText(target + "/setup.txt", "mine");
  run(CopySettings("data\\setup.txt", target, false, true, "1", "open.sh"));
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(ReadText(target + "/setup.txt"), "mine");
  ASSERT_TRUE(started);
  EXPECT_EQ(ReadFifo(opened), "--flag\n" + target + "\n");

  // Overwrite on replaces a read-only copy; an OK prompt shows and goes on.
  ::chmod((target + "/setup.txt").c_str(), 0444);
  run(CopySettings("data\\setup.txt", target, true, true, "0", ""));
  EXPECT_EQ(ReadText(target + "/setup.txt"), "new");
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].icon, MessageIcon::Information);

  // A folder tree; a second copy of it finds every file present and asks nothing.
  run(CopySettings("data/tree", "[AppData]", false, true, "1", ""));
  EXPECT_EQ(ReadText(folder / "config/sub/b.txt"), "b");
  EXPECT_EQ(ReadText(folder / "config/a.txt"), "a");
  EXPECT_EQ(ui.messages.size(), 1u);
  run(CopySettings("data/tree", "[AppData]", false, true, "1", ""));
  EXPECT_TRUE(ui.messages.empty());

  // Sources outside the project, missing sources and short settings do nothing.
  WriteText(folder / "secret.txt", "s");
  for (const std::string &settings : {CopySettings("../secret.txt", target, true, false, "0", ""),
                                      CopySettings("/etc/hostname", target, true, false, "0", ""),
                                      CopySettings("data/none.txt", target, true, true, "0", "open.sh"),
                                      std::string("data/setup.txt\1") + target + "\1Y\1"}) {
    run(settings);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_FALSE(started);
  }
  EXPECT_FALSE(fs::exists(target + "/secret.txt"));
  EXPECT_FALSE(fs::exists(target + "/hostname"));

  // Links inside the project are not followed: not to a file outside, not through a folder link
  // that leads out, not round a loop; a tree's links are neither copied nor missed.
  fs::create_symlink(folder / "secret.txt", ProjectPath("data/secret.txt"));
  fs::create_directory_symlink(folder.path(), ProjectPath("data/out"));
  fs::create_directories(ProjectPath("links"));
  fs::create_directory_symlink(ProjectPath("links"), ProjectPath("links/loop"));
  WriteText(ProjectPath("links/c.txt"), "c");
  fs::create_symlink(folder / "secret.txt", ProjectPath("links/secret.txt"));
  for (const std::string &settings : {CopySettings("data/secret.txt", target, true, false, "0", ""),
                                      CopySettings("data/out/secret.txt", target, true, false, "0", "")}) {
    run(settings);
    EXPECT_FALSE(fs::exists(target + "/secret.txt"));
  }
  const std::string tree = folder / "tree";
  fs::create_directories(tree);
  run(CopySettings("links", tree, false, true, "1", ""));
  EXPECT_EQ(ReadText(tree + "/c.txt"), "c");
  EXPECT_FALSE(fs::exists(tree + "/loop"));
  EXPECT_FALSE(fs::exists(tree + "/secret.txt"));
  EXPECT_EQ(ui.messages.size(), 1u);
  run(CopySettings("links", tree, false, true, "1", ""));  // all present: the links are not missed
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(Actions, FullScreenPictureClosesOnAKey) {
  // A missing picture shows nothing.
  EXPECT_FALSE(RunMediaAction("none.png", kShowImage));
  QImage image(2048, 1536, QImage::Format_RGB32);
  image.fill(Qt::red);
  fs::create_directories(ProjectPath("pics"));
  ASSERT_TRUE(image.save(QString::fromStdString(ProjectPath("pics/big.png"))));
  QRect shown;
  QSize screen;
  QTimer::singleShot(0, [&] {
    QWidget *window = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
      if (w->objectName() == "autorun_full_screen" && w->isVisible()) window = w;
    ASSERT_NE(window, nullptr);
    screen = window->size();
    if (auto *label = window->findChild<QLabel *>("autorun_full_screen_picture")) shown = label->geometry();
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    QApplication::sendEvent(window, &key);
  });
  EXPECT_TRUE(RunMediaAction("pics\\big.png", kShowImage));
  const FitRect fit = FitPictureIntoScreen(screen.width(), screen.height(), 2048, 1536);
  EXPECT_EQ(shown, QRect(fit.left, fit.top, fit.width, fit.height));

  // A media file that does not play still shows its black full-screen window, closed by a key;
  // a missing one or one outside the project shows nothing.
  WriteText(ProjectPath("movie.mpg"), "x");
  bool mediaShown = false;
  QTimer::singleShot(0, [&] {
    for (QWidget *window : QApplication::topLevelWidgets()) {
      if (window->objectName() != "autorun_full_screen" || !window->isVisible()) continue;
      mediaShown = window->findChild<QWidget *>("autorun_full_screen_media") != nullptr;
      QKeyEvent key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
      QApplication::sendEvent(window, &key);
    }
  });
  EXPECT_TRUE(RunMediaAction("movie.mpg", kLaunchMedia));
  EXPECT_TRUE(mediaShown);
  EXPECT_FALSE(RunMediaAction("missing.mpg", kLaunchMedia));
  EXPECT_FALSE(RunMediaAction("../movie.mpg", kLaunchMedia));
}

// Packed LaunchSlideShow settings: nine fields, each ended by the character 1.
std::string SlideSettings(const std::vector<std::string> &fields) {
  std::string s;
  for (const std::string &f : fields) s += f + '\1';
  return s;
}

TEST_F(Actions, SlideShowStepsThroughTheFolderOnTheClock) {
  fs::create_directories(ProjectPath("slides"));
  const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
  for (int i = 0; i < 3; ++i) {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(colours[i]);
    ASSERT_TRUE(image.save(QString::fromStdString(ProjectPath("slides/" + std::to_string(i) + ".png"))));
  }
  WriteText(ProjectPath("slides/notes.txt"), "not a picture");
  const std::string make = "ffmpeg -loglevel error -y -f lavfi -i sine=frequency=440:duration=0.2 -ac 1 -ar 8000 "
                           "-c:a pcm_s16le '" + ProjectPath("music.wav") + "'";
  ASSERT_EQ(std::system(make.c_str()), 0);
  plat::ScopedAudioRecording audio;

  const auto run = [&](bool loop, std::vector<std::string> &seen) {
    QTimer::singleShot(0, [&] {
      QWidget *window = nullptr;
      for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == "autorun_full_screen" && w->isVisible()) window = w;
      ASSERT_NE(window, nullptr);
      auto *label = window->findChild<QLabel *>("autorun_slide");
      ASSERT_NE(label, nullptr);
      for (int step = 0; step < 4; ++step) {
        seen.push_back(fs::path(label->property("file").toString().toStdString()).filename().string());
        // Stretched over the window, each picture's own colour.
        EXPECT_EQ(label->geometry(), window->rect());
        EXPECT_EQ(label->pixmap().toImage().pixelColor(5, 5), colours[seen.back()[0] - '0']);
        Step(clock, 2000);  // the interval, 2 s
      }
      QMouseEvent click(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(label, &click);
    });
    EXPECT_TRUE(RunMediaAction(SlideSettings({"slides", loop ? "Y" : " ", "0", "2", "10", "10", "2", "0", "music.wav"}),
                               kLaunchSlideShow));
  };
  std::vector<std::string> once, looping;
  run(false, once);
  EXPECT_EQ(once, (std::vector<std::string>{"0.png", "1.png", "2.png", "2.png"}));  // the last one stays
  run(true, looping);
  EXPECT_EQ(looping, (std::vector<std::string>{"0.png", "1.png", "2.png", "0.png"}));
  EXPECT_EQ(audio.recording().Opens(), 2);  // the music, once per show

  // Settings cut short, a missing folder, a folder outside the project, a field that is no number.
  for (const std::string &settings : {SlideSettings({"slides", "Y", "0"}),
                                      SlideSettings({"none", "Y", "0", "2", "10", "10", "2", "0", ""}),
                                      SlideSettings({"../", "Y", "0", "2", "10", "10", "2", "0", ""}),
                                      SlideSettings({"slides", "Y", "0", "2", "10", "10", "two", "0", ""})}) {
    EXPECT_FALSE(RunMediaAction(settings, kLaunchSlideShow));
  }
}

}  // namespace
}  // namespace autorun
