// The players the designer writes run where the suite is not installed. A menu is made only through
// the designer's windows (the menu, the inspector, the action editor, Save, the publish dialog and
// the disc burner); each output (the saved project folder, the single file, the files read back
// from the ISO image by xorriso) is copied into an empty folder and started there by itself, with
// nothing of the build in its environment, on a private X server: its main page appears, and a
// click on its button (through the XTest extension, as a user's) opens the sub page. A player that
// cannot run is reported in the designer's message box.
// Our headers first: X11's define None, Status and other plain words as macros.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "autorun/designer/design_surface.h"
#include "autorun/designer/disc_burner.h"
#include "autorun/designer/player_launch.h"
#include "autorun/designer/publishing.h"
#include "autorun/folder_package.h"
#include "autorun/inspector/value_list_editor.h"
#include "autorun/version_info.h"
#include "designer_fixture.h"
#include "xvfb_server.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace autorun {
namespace {

namespace fs = std::filesystem;

// Runs step on the modal dialog that the next action opens, once its loop runs.
void OnDialog(std::function<void(QDialog &)> step) {
  QTimer::singleShot(0, [step] {
    auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    step(*dialog);
  });
}

// Runs step on the dialog of type D once it is the modal one: the publish dialog's disc target turns
// the event loop (layout, drive scan) before the burner's own loop runs.
template <typename D>
void WhenModal(std::function<void(D &)> step) {
  auto *timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, step] {
    if (auto *dialog = dynamic_cast<D *>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      step(*dialog);
    }
  });
  timer->start();
}

template <typename W>
W *Find(QWidget &parent, const char *name) {
  W *widget = parent.findChild<W *>(name);
  EXPECT_NE(widget, nullptr) << name;
  return widget;
}

void Click(QWidget &dialog, const char *name) {
  if (auto *button = Find<QPushButton>(dialog, name)) button->click();
}

void Choose(QWidget &dialog, const char *name, const QString &text) {
  auto *box = Find<QComboBox>(dialog, name);
  ASSERT_TRUE(box);
  const int index = box->findText(text);
  ASSERT_GE(index, 0) << text.toStdString();
  box->setCurrentIndex(index);
}

// What a command prints on its standard output (and error), and whether it succeeded.
std::string Output(const std::string &command, bool *ok = nullptr) {
  std::string out;
  FILE *pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return out;
  char line[1024];
  while (fgets(line, sizeof line, pipe)) out += line;
  const int status = pclose(pipe);
  if (ok) *ok = status == 0;
  return out;
}

// Copies a folder with its files' permissions (an executable stays one).
void CopyTree(const std::string &from, const std::string &to) {
  fs::copy(from, to, fs::copy_options::recursive);
}

// A user's view of an X display: top-level windows by title, and the mouse.
class XDesktop {
 public:
  explicit XDesktop(const std::string &display) : d_(XOpenDisplay(display.c_str())) {
    // A window may be gone by the time a request names it (a map event read late, a tree listed
    // while a window closes): the request just fails, where Xlib's default handler would end the
    // whole test.
    XSetErrorHandler([](::Display *, XErrorEvent *) { return 0; });
    if (d_) XSelectInput(d_, DefaultRootWindow(d_), SubstructureNotifyMask);
  }
  ~XDesktop() {
    if (d_) XCloseDisplay(d_);
  }
  bool Open() const { return d_ != nullptr; }

  // Waits until a window titled title is shown (or a minute passes without it); its top left
  // corner on the screen.
  bool WaitForWindow(const std::string &title, int *x, int *y) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < deadline) {
      if (Shown(title, x, y)) return true;
      pollfd readable{ConnectionNumber(d_), POLLIN, 0};
      if (XPending(d_) == 0) poll(&readable, 1, 1000);
      while (XPending(d_) > 0) {
        XEvent event;
        XNextEvent(d_, &event);
        // A title set after the window was mapped is seen too.
        if (event.type == MapNotify) XSelectInput(d_, event.xmap.window, PropertyChangeMask);
      }
    }
    return false;
  }
  void Click(int x, int y) {
    XTestFakeMotionEvent(d_, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(d_, 1, True, CurrentTime);
    XTestFakeButtonEvent(d_, 1, False, CurrentTime);
    XFlush(d_);
  }
  // A key typed into the shown window titled title (given the input focus first: there is no
  // window manager to give it); false when no such window is shown.
  bool TypeInto(const std::string &title, KeySym key) {
    int x = 0, y = 0;
    ::Window window = 0;
    if (!Shown(title, &x, &y, &window)) return false;
    XSetInputFocus(d_, window, RevertToParent, CurrentTime);
    const KeyCode code = XKeysymToKeycode(d_, key);
    XTestFakeKeyEvent(d_, code, True, CurrentTime);
    XTestFakeKeyEvent(d_, code, False, CurrentTime);
    XFlush(d_);
    return true;
  }

 private:
  bool Shown(const std::string &title, int *x, int *y, ::Window *shown = nullptr) {
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    bool found = false;
    titles_.clear();
    if (!XQueryTree(d_, DefaultRootWindow(d_), &root, &parent, &children, &count)) return false;
    for (unsigned i = 0; i < count && !found; ++i) {
      XWindowAttributes attributes;
      if (!XGetWindowAttributes(d_, children[i], &attributes) || attributes.map_state != IsViewable) continue;
      XTextProperty name{};
      if (!XGetWMName(d_, children[i], &name) || !name.value) continue;
      const std::string text(reinterpret_cast<const char *>(name.value), name.nitems);
      titles_ += " \"" + text + "\"";
      found = text == title;
      XFree(name.value);
      ::Window child = 0;
      if (found) XTranslateCoordinates(d_, children[i], root, 0, 0, x, y, &child);
      if (found && shown) *shown = children[i];
    }
    if (children) XFree(children);
    return found;
  }

 public:
  // The titles of the windows shown at the last look (for a failure's message).
  const std::string &Titles() const { return titles_; }

 private:
  std::string titles_;

  ::Display *d_;
};

// A program started with only the display and a home folder of its own in its environment, its
// error output kept in a file.
class LonePlayer {
 public:
  LonePlayer(const std::string &program, const std::string &display, const std::string &home,
             const std::vector<std::string> &extraEnv = {})
      : log_(home + "/player.log") {
    std::vector<std::string> env = {"DISPLAY=" + display, "HOME=" + home};
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char *> envp, argv = {const_cast<char *>(program.c_str()), nullptr};
    for (std::string &e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      // The player ends with the test even when the test dies before its destructors run: left
      // behind, it would hold the test runner's output pipe open until the runner's time-out.
      // Its own output goes to its log, not to that pipe.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != parent) _exit(127);
      const int in = open("/dev/null", O_RDONLY);
      const int out = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (in < 0 || out < 0 || dup2(in, 0) != 0 || dup2(out, 1) != 1 || dup2(out, 2) != 2 || chdir(home.c_str()) != 0)
        _exit(127);
      execve(program.c_str(), argv.data(), envp.data());
      _exit(127);
    }
  }
  ~LonePlayer() { Stop(); }
  bool Started() const { return pid_ > 0; }
  // Ends it by SIGTERM (its orderly exit): the exit status, or -1 for an end of another kind.
  int Stop() {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Waits up to timeoutMs for it to end by itself: the exit status, or -1 when it is still running
  // or ended otherwise.
  int WaitForExit(int timeoutMs) {
    if (pid_ <= 0) return -1;
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    if (fd >= 0) {
      pollfd ended{fd, POLLIN, 0};
      poll(&ended, 1, timeoutMs);
      close(fd);
    }
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Log() const { return Output("cat '" + log_ + "'"); }

 private:
  std::string log_;
  pid_t pid_ = -1;
};

class PublishedPlayer : public DesignerFixture {
 protected:
  // Gives the selected object's OnClick one action of kind, with the page list's choice when given.
  void OneAction(const QString &kind, const QString &page) {
    OnDialog([kind, page](QDialog &actions) {
      Click(actions, "addButton");
      Choose(actions, "kindList", kind);
      if (!page.isEmpty()) Choose(actions, "listA", page);
      Click(actions, "okButton");
    });
    PressRow("OnClick");
    EXPECT_EQ(Grid().Value(RowOf("OnClick")).toStdString(), "[Actions]");
  }

  // Starts the player at program alone: its main page shows, a click on its button opens the sub
  // page, SIGTERM ends it with status 0.
  void PlaysAlone(const std::string &program, const std::string &what) {
    SCOPED_TRACE(what);
    bool ok = false;
    const std::string libraries = Output("ldd '" + program + "'", &ok);
    EXPECT_TRUE(ok) << libraries;
    EXPECT_EQ(libraries.find("not found"), std::string::npos) << libraries;
    EXPECT_EQ(libraries.find(plat::ProgramFolder()), std::string::npos) << libraries;
    TempFolder home;
    LonePlayer player(program, server.Display(), home.path());
    ASSERT_TRUE(player.Started());
    int x = 0, y = 0;
    ASSERT_TRUE(desktop.WaitForWindow("Tour Menu", &x, &y))
        << "shown:" << desktop.Titles() << ", player ended: " << player.WaitForExit(0) << "\n" << player.Log();
    desktop.Click(x + goCentre.x(), y + goCentre.y());
    EXPECT_TRUE(desktop.WaitForWindow("More Details", &x, &y)) << "shown:" << desktop.Titles() << "\n" << player.Log();
    EXPECT_EQ(player.Stop(), 0) << player.Log();
  }

  station::Xvfb server;
  XDesktop desktop{server.Display()};
  QPoint goCentre;
};

TEST_F(PublishedPlayer, EveryOutputOfTheDesignerPlaysInAnEmptyFolderWithACleanEnvironment) {
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  ASSERT_TRUE(desktop.Open());
  TempFolder targets;
  Open();
  Globals().appVersionText = GetFileVersionText(window->programPath);
  ui.browseAnswer = folder.path();
  Run("New Project");
  ASSERT_EQ(window->CurrentPage(), 0) << ui.Texts();
  TypeRow("Caption", "Tour Menu");
  Run("Add Page");
  ASSERT_EQ(Project().pages.size(), 2u);
  TypeRow("PageName", "Sub");
  TypeRow("Caption", "More Details");
  Select(PageNode(0));
  AuObject *text = Place(kLabel, 20, 120);
  ASSERT_TRUE(text);
  TypeRow("Caption", "Welcome aboard");
  AuObject *go = Place(kButton, 20, 20);
  ASSERT_TRUE(go);
  TypeRow("Caption", "Go");
  OneAction("ShowSubPage", "Sub");
  goCentre = QPoint(go->control->left + go->control->width / 2, go->control->top + go->control->height / 2);
  ASSERT_TRUE(Place(kButton, 150, 20));
  TypeRow("Caption", "Quit");
  OneAction("Exit", "");
  Run("Save");
  EXPECT_FALSE(window->IsProjectModified());
  EXPECT_TRUE(ui.messages.empty()) << ui.Texts();

  // The folder target, then the single file (its "launch it?" answered by a stand-in that only
  // notes the file; the real start is the test below), then the ISO file from the burner.
  const std::string usb = targets / "usb";
  fs::create_directory(usb);
  ui.browseAnswer = usb;
  {
    PublishDialog dialog(*window);
    dialog.FolderTarget()->setChecked(true);
    dialog.Ok();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  }
  const std::string exe = targets / "menu.exe";
  ui.fileAnswer = exe;
  ui.answers = {Answer::Yes};
  std::string launched;
  window->startPlayer = [&launched](const std::string &file) {
    launched = file;
    return true;
  };
  {
    PublishDialog dialog(*window);
    dialog.SingleFileTarget()->setChecked(true);
    dialog.Ok();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  }
  EXPECT_EQ(launched, exe);
  const std::string iso = targets / "menu.iso";
  ui.fileAnswer = iso;
  WhenModal<BurnerDialog>([](BurnerDialog &burner) {
    burner.Button("Save ISO File...")->click();
    burner.Button("Close")->click();
  });
  {
    PublishDialog dialog(*window);
    dialog.DiscTarget()->setChecked(true);
    dialog.Ok();
  }
  EXPECT_EQ(ui.messages.back().text, "Save ISO image completed!") << ui.Texts();
  window.reset();

  // The ISO lists the player as a program anyone may run, the data as read-only.
  bool ok = false;
  const std::string listed = Output("xorriso -indev '" + iso + "' -lsdl '/*'", &ok);
  ASSERT_TRUE(ok) << listed;
  EXPECT_NE(listed.find("-r-xr-xr-x"), std::string::npos) << listed;
  for (const std::string &line : {std::string("'/") + PlayerFileName() + "'", std::string("'/autorun.aru'")}) {
    const size_t at = listed.find(line);
    ASSERT_NE(at, std::string::npos) << listed;
    const std::string mode = listed.substr(listed.rfind('\n', at) + 1, 10);
    EXPECT_EQ(mode, line.find("aru") == std::string::npos ? "-r-xr-xr-x" : "-r--r--r--") << listed;
  }

  // Each output alone in an empty folder.
  TempFolder lone;
  CopyTree(folder.path(), lone / "saved");
  PlaysAlone(lone / "saved/" + PlayerFileName(), "the saved project folder");
  CopyTree(usb, lone / "usb");
  PlaysAlone(lone / "usb/" + PlayerFileName(), "the folder target");
  fs::create_directory(lone / "single");
  fs::copy_file(exe, lone / "single/menu.exe");
  PlaysAlone(lone / "single/menu.exe", "the single file");
  const std::string disc = lone / "disc";
  const std::string extracted = Output("xorriso -osirrox on -indev '" + iso + "' -extract / '" + disc + "'", &ok);
  ASSERT_TRUE(ok) << extracted;
  PlaysAlone(disc + "/" + PlayerFileName(), "the files of the ISO image");
  Output("chmod -R u+w '" + disc + "'");
}

// A data file cut short (inside its first page): the folder player, started alone, shows the
// load's message and no page, and ends with status 0 once the user closes the message.
TEST_F(PublishedPlayer, ACutDataFileIsRefusedWithItsMessage) {
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  ASSERT_TRUE(desktop.Open());
  WriteProject();
  ASSERT_TRUE(LoadProjectFile(ProjectFilePath()));
  const FormData &first = *Project().pages[0];
  std::vector<uint8_t> bytes = ReadFile(ProjectFilePath());
  bytes.resize(size_t(first.offset + first.size / 2));
  ResetProject(false);
  TempFolder lone;
  WriteFile(lone / "autorun.aru", bytes);
  const std::string program = lone / PlayerFileName();
  fs::copy_file(plat::ProgramFile("autorun"), program);
  TempFolder home;
  LonePlayer player(program, server.Display(), home.path(), {"VEXO_DEBUG_STDERR=1"});
  ASSERT_TRUE(player.Started());
  int x = 0, y = 0;
  ASSERT_TRUE(desktop.WaitForWindow("Error", &x, &y)) << player.Log();
  // Return presses the message's OK; typed again while the message is still there (a key that
  // came before the message took the focus is lost).
  int status = -1;
  for (int tries = 0; tries < 60 && status < 0 && desktop.TypeInto("Error", XK_Return); ++tries)
    status = player.WaitForExit(1000);
  if (status < 0) status = player.WaitForExit(60000);
  EXPECT_EQ(status, 0) << player.Log();
  const std::string log = player.Log();
  EXPECT_NE(log.find("message box Error: No data available (Error Code: 61/5520)."), std::string::npos) << log;
  EXPECT_EQ(log.find("autorun: page "), std::string::npos) << log;  // no page shown
}

// Players that cannot run or end badly are reported in a message box with the end of their error
// output; a player that ends well or is ended by the user is not.
class PlayerLaunch : public DesignerFixture {};

TEST_F(PlayerLaunch, APlayerThatCannotRunIsReportedInAMessageBox) {
  Open();
  struct Case {
    std::string script;  // empty: a file without execute permission
    std::string message;
  } cases[] = {
      {"echo \"menu: error while loading shared libraries: libx.so: cannot open shared object file\" >&2; exit 127",
       "Error: The player \"P\" could not be started.\n\nmenu: error while loading shared libraries: libx.so: cannot "
       "open shared object file\n"},
      {"", "Error: The player \"P\" could not be started: Permission denied.\n"},
      {"echo broken >&2; exit 3", "Error: The player \"P\" ended with exit status 3.\n\nbroken\n"},
      {"kill -SEGV $$", "Error: The player \"P\" ended on signal 11.\n"},
      {"echo fine >&2; exit 0", ""},
      {"kill -TERM $$", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.script);
    const std::string player = folder / "player";
    fs::remove(player);
    std::ofstream(player) << "#!/bin/sh\n" << c.script << "\n";
    fs::permissions(player, c.script.empty() ? fs::perms(0644) : fs::perms(0755));
    ui.messages.clear();
    window->LaunchPlayer(player);
    // The watch ends once the player's end is handled.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (window->findChild<QObject *>("playerWatch") && std::chrono::steady_clock::now() < deadline) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1000);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::string expected = c.message;
    for (size_t at; (at = expected.find("\"P\"")) != std::string::npos;) expected.replace(at, 3, "\"" + player + "\"");
    EXPECT_EQ(ui.Texts(), expected);
  }
  // Only the tail of a long error output is shown, from a whole line.
  std::string output;
  for (int i = 0; i < 400; ++i) output += "line " + std::to_string(i) + "\n";
  const std::string message = PlayerEndMessage("p", CLD_EXITED, 1, output);
  EXPECT_EQ(message.find("line 0\n"), std::string::npos);
  EXPECT_NE(message.find("\n\nline "), std::string::npos);
  EXPECT_EQ(message.substr(message.size() - 8), "line 399");
}

}  // namespace
}  // namespace autorun
