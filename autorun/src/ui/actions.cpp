/*
 * Carries out the actions of an autorun project. ExecuteAction handles closing, page navigation
 * and window state against the PageWindow itself, passes the other page actions to
 * ExecuteObjectAction, and passes everything else to ExecuteShellAction. ExecuteShellAction
 * launches files and links, plays sounds, shows pages and messages, and evaluates If/Then/Else
 * conditions, whose sub-lists run back through the same path. A launch that waits keeps the event
 * loop running behind a modal wait dialog. The full-screen image, media and slide-show actions
 * each run a local loop in a borderless window until it closes. Exit only sets
 * Globals().quitRequested, which ExecuteAction reads afterwards to decide which window to close.
 */
#include "autorun/ui/actions.h"

#include <QApplication>
#include <QEventLoop>
#include <QFont>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <QWidget>

#include <sys/syscall.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>

#include "autorun/globals.h"
#include "autorun/input_controls.h"
#include "autorun/list_controls.h"
#include "autorun/lookup.h"
#include "autorun/media_controls.h"
#include "autorun/messages.h"
#include "autorun/object_kinds.h"
#include "autorun/project.h"
#include "autorun/shell_actions.h"
#include "autorun/sound_player.h"
#include "autorun/ui/message_timer.h"
#include "autorun/ui/general_form.h"
#include "autorun/ui/media_views.h"
#include "autorun/ui/object_actions.h"
#include "autorun/ui/object_views.h"
#include "autorun/ui/page_window.h"
#include "platform/debug_output.h"
#include "platform/process.h"

namespace autorun {
namespace fs = std::filesystem;
namespace {

// Runs a sub-list (Then/Else) through the window's executor, or without a window when there is
// none. A window that goes away while the list runs (a page it opened closed it) leaves the rest
// of the list to the shell executor instead of a freed window.
void RunSubList(const AuActions &list, PageWindow *window) {
  // The QPointer turns null once the window is destroyed, so every step checks it before using the
  // window again.
  QPointer<PageWindow> guard(window);
  for (const auto &action : list) {
    if (window && guard) {
      ExecuteAction(*window, action.get());
    } else if (action) {
      // The remaining actions still run, without a window. A null entry is skipped here, while
      // ExecuteAction rejects a null action itself.
      ExecuteShellAction(*action, nullptr);
    }
  }
}

void CloseIn10ms(PageWindow &window) {
  // Does not close anything directly; it starts the window's timer4 with a 10 ms interval, leaving
  // the rest to that timer rather than acting inside the running action.
  window.timer4.SetInterval(10);
  window.timer4.SetEnabled(true);
}

// Maps the three default player names to channels 0–2 and any other name to -1. PlaySound turns -1
// into channel 0, while StopSound passes -1 on unchanged.
int SoundChannel(const std::string &name) {
  if (name == "[DefaultPlayer1]") return 0;
  if (name == "[DefaultPlayer2]") return 1;
  if (name == "[DefaultPlayer3]") return 2;
  return -1;
}

// A project path, or the project folder itself for an empty text.
std::string ProjectPathOrFolder(const std::string &relative) {
  return relative.empty() ? Globals().projectDir : ProjectPath(relative);
}

void Navigate(PageWindow &window, int kind, const std::string &name) {
  // Does nothing in the designer. Relative moves need a valid neighbour. With 5 pages and the
  // window on index 4, Next and Last find no target. On index 0, Previous and First find none. A
  // pageIndex of -1 moves nowhere. GoToPage needs a name that FindPageByName resolves to 0 or
  // more.
  if (Globals().isDesigner) return;
  const int n = static_cast<int>(Project().pages.size());
  const int index = window.pageIndex;
  int target = -1;
  switch (kind) {
    case kGoToPage: target = FindPageByName(name); break;
    case kNextPage: if (index >= 0 && index < n - 1) target = index + 1; break;
    case kPreviousPage: if (index >= 1) target = index - 1; break;
    case kFirstPage: if (index >= 1) target = 0; break;
    case kLastPage: if (index >= 0 && index != n - 1) target = n - 1; break;
    default: break;
  }
  if (target >= 0) window.GoToPage(target);
}

void ShowMessageAction(const AuAction &action, PageWindow *window) {
  struct Style { MessageIcon icon; int buttons; };  // buttons: 0 OK, 1 YES NO, 2 YES NO CANCEL
  static const Style styles[] = {{MessageIcon::Warning, 0}, {MessageIcon::Information, 0}, {MessageIcon::Error, 0},
                                 {MessageIcon::Question, 1}, {MessageIcon::Question, 2}};
  // Values 0–4 choose Warning, Information or Error with OK, or Question with Yes/No or with
  // Yes/No/Cancel. Any other value gives a plain OK box without an icon.
  const bool known = action.value >= 0 && action.value <= 4;
  const Style style = known ? styles[action.value] : Style{MessageIcon::None, 0};
  if (style.buttons == 0) {
    CurrentUi().MessageBox(action.param1, action.param2, style.icon);
    return;
  }
  const Answer answer = CurrentUi().Ask(action.param1, action.param2, style.buttons == 2, style.icon);
  // Only Yes runs Then and only No runs Else, so Cancel runs neither list.
  if (answer == Answer::Yes) RunSubList(action.thenActions, window);
  if (answer == Answer::No) RunSubList(action.elseActions, window);
}

void ShowPageAction(const AuAction &action, PageWindow *window) {
  if (Globals().isDesigner) return;
  const int index = FindPageByName(action.param1);
  if (index < 0) return;
  // ShowSubPage gives mode 0, ShowSubPageModal 1 and ShowFullScreenBackground 2. Any other kind
  // gives 3; the only other kind ExecuteShellAction sends here is the login page.
  const int mode = action.actionType == kShowSubPage ? 0 : action.actionType == kShowSubPageModal ? 1
                   : action.actionType == kShowFullScreenBackground ? 2 : 3;
  if (mode == 3) {
    // Only the login mode uses the result: passing runs Then and failing runs Else. The action's
    // option and value are not passed in this mode.
    const bool passed = ShowPageWindow(index, 3, 0, 0);
    RunSubList(passed ? action.thenActions : action.elseActions, window);
    return;
  }
  ShowPageWindow(index, mode, action.option, action.value);
}

void SetApplicationMinimized(bool minimized) {
  for (QWidget *w : QApplication::topLevelWidgets()) {
    // Windows that are hidden and not minimized are left alone. Restoring touches only minimized
    // windows, so visible normal ones are not shown again.
    if (!w->isVisible() && !w->isMinimized()) continue;
    if (minimized) {
      w->showMinimized();
    } else if (w->isMinimized()) {
      w->showNormal();
    }
  }
}

// The system's version as the conditions ask for it: this is a current system, newer than every
// version they name.
struct SystemVersion { int major = 10, minor = 0; };

bool Is64BitSystem() {
  // A 64-bit build answers at once. A 32-bit build asks uname and accepts any machine name
  // containing "64", such as x86_64 or aarch64.
  if (sizeof(void *) == 8) return true;
  utsname name{};
  return ::uname(&name) == 0 && std::string(name.machine).find("64") != std::string::npos;
}

// A whole decimal number (an item index, a setting), converted strictly; none for other text.
std::optional<int64_t> DecimalNumber(const std::string &text) {
  int64_t k = 0;
  const char *end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, k);
  // from_chars accepts no leading blank or '+', so " 7", "+7", "7a" and "" all give none, as does
  // a value beyond int64. "-3" converts, and callers reject it with their own range checks.
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return k;
}

// Whether the object, or its item k (Param2), is selected or checked; false when that cannot be
// told (another kind, no such item).
bool ObjectSelected(const AuObject &object, const std::string &item, bool &selected) {
  switch (object.objectType) {
    case kListBox: case kDropDownList: {
      const auto *list = dynamic_cast<const EntryListControl *>(object.control.get());
      const auto k = DecimalNumber(item);
      // Param2 must be a whole index within the list. In a 3-item list, "2" is tested, while "3",
      // "-1" or "x" return false and the condition cannot be evaluated.
      if (!list || !k || *k < 0 || *k >= static_cast<int64_t>(list->items.size())) return false;
      selected = list->itemIndex == *k;  // only ItemIndex counts, also in a multi-select list
      return true;
    }
    case kListView: {
      const auto *view = dynamic_cast<const ListViewControl *>(object.control.get());
      const auto k = DecimalNumber(item);
      if (!view || !k || *k < 0 || *k >= static_cast<int64_t>(view->items.size())) return false;
      // A list view answers from each item's own selectedInView flag, not from a single current
      // index.
      selected = view->items[static_cast<size_t>(*k)]->selectedInView;
      return true;
    }
    case kCheckBox: case kRadioButton: {
      // Check boxes and radio buttons ignore Param2.
      const auto *box = dynamic_cast<const CheckControl *>(object.control.get());
      if (!box) return false;
      selected = box->checked;
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

bool IsPageAction(int kind) {
  // The kinds that need a page window: closing, the navigation range, three ranges of object and
  // window actions, and every kind from kLoadObjectFromFile upward. ExecuteShellAction refuses all
  // of them.
  return kind == kClosePage || (kind >= kGoToPage && kind <= kLastPage) || (kind >= kObjectShowText && kind <= kDoSelectActions) ||
         (kind >= kSubmitLoginPage && kind <= kSetWindowState) || kind >= kLoadObjectFromFile;
}

void ExecuteActions(const AuActions &list, PageWindow *window) {
  // The count is logged only for a non-empty list.
  if (!list.empty()) plat::DebugOutput("autorun: running " + std::to_string(list.size()) + " actions");
  RunSubList(list, window);
}

bool ExecuteAction(PageWindow &window, const AuAction *action) {
  // Returns false for a null action or a kind at or above kActionKinds. Closing, navigation and
  // window state always return true; other kinds return their handler's result.
  if (!action || action->actionType >= kActionKinds) return false;
  const AuAction &a = *action;
  switch (a.actionType) {
    case kClosePage:
      CloseIn10ms(window);
      return true;
    case kGoToPage: case kNextPage: case kPreviousPage: case kFirstPage: case kLastPage:
      Navigate(window, a.actionType, a.param1);
      return true;
    case kSetWindowState:
      // Values other than 0, 1 and 2 leave the window state unchanged.
      if (a.value == 0) window.setWindowState(Qt::WindowNoState);
      if (a.value == 1) window.setWindowState(Qt::WindowMinimized);
      if (a.value == 2) window.setWindowState(Qt::WindowMaximized);
      return true;
    default:
      break;
  }
  if (IsPageAction(a.actionType)) return ExecuteObjectAction(window, a);
  // The guard tells whether the window outlived the shell action, which may show or close pages.
  QPointer<PageWindow> guard(&window);
  const bool result = ExecuteShellAction(a, &window);
  if (Globals().quitRequested) {
    // An Exit closes modal windows one by one up to the main window, which ends the program.
    if (guard && (Globals().isDesigner || window.isModal)) {
      CloseIn10ms(window);
    } else if (PageWindow *main = MainPageWindow()) {
      CloseIn10ms(*main);
    }
  }
  return result;
}

bool ExecuteShellAction(const AuAction &a, PageWindow *window) {
  // The window may be null. It is passed only to page showing, messages and conditions, so their
  // sub-lists can use it. Page kinds and out-of-range kinds return false without doing anything.
  if (a.actionType >= kActionKinds || IsPageAction(a.actionType)) return false;
  plat::DebugOutput("autorun: shell action kind " + std::to_string(a.actionType));
  switch (a.actionType) {
    case kOpenRunFile:
      if (a.param1.empty()) return false;
      // Param1 is resolved in the project and Param2 is passed as parameters. A non-zero option
      // waits for the program, and a non-empty Param3 is resolved in the project as the working
      // folder.
      return ShellExecuteAndWait("open", ProjectPath(a.param1), a.param2, a.option != 0, a.value,
                                 a.param3.empty() ? std::string() : ProjectPath(a.param3));
    case kVisitWebsite:
      if (a.param1.empty()) return false;
      return ShellExecuteAndWait("open", WebAddress(a.param1), "", a.option != 0, a.value, "");
    case kSendEmail:
      if (a.param1.empty()) return false;
      // Sending e-mail never waits, whatever the option says.
      return ShellExecuteAndWait("open", "mailto:" + a.param1, "", false, a.value, "");
    case kPrintDocument:
      if (a.param1.empty()) return false;
      return ShellExecuteAndWait("print", ProjectPath(a.param1), "", a.option != 0, a.value, "");
    case kBrowse:
      // An empty Param1 opens the project folder itself.
      return ShellExecuteAndWait("explore", ProjectPathOrFolder(a.param1), "", a.option != 0, a.value, "");
    case kExit:
      // Only raises the flag; ExecuteAction does the closing once this returns.
      Globals().quitRequested = true;
      return true;
    case kPlaySound: {
      if (a.param1.empty()) return false;
      const int channel = SoundChannel(a.param2);
      PlaySoundChannel(channel < 0 ? 0 : channel, ProjectPath(a.param1), a.option != 0);
      return true;
    }
    case kStopSound:
      StopSoundChannel(SoundChannel(a.param2));
      return true;
    case kShowSubPage: case kShowSubPageModal: case kShowFullScreenBackground: case kShowLoginPage:
      ShowPageAction(a, window);
      return true;
    case kApplicationMinimize:
      SetApplicationMinimized(true);
      return true;
    case kApplicationRestore:
      SetApplicationMinimized(false);
      return true;
    case kShowImage: case kLaunchMedia: case kLaunchSlideShow: case kCopyFile:
      return RunMediaAction(a.param1, a.actionType);
    case kShowMessage:
      ShowMessageAction(a, window);
      return true;
    case kIfThenElse: {
      bool result = false;
      // A condition that cannot be evaluated returns false and runs neither list.
      if (!EvaluateCondition(a, window, result)) return false;
      RunSubList(result ? a.thenActions : a.elseActions, window);
      return true;
    }
    default:
      return false;
  }
}

bool EvaluateCondition(const AuAction &action, PageWindow *window, bool &result) {
  // Returns false, leaving result untouched, when the condition cannot be evaluated: an unknown
  // kind, an empty folder or extension, no window, no object, or an untestable item. Otherwise it
  // sets result and returns true.
  switch (action.value) {
    case kIfFileExists: case kIfFileNotExists: case kIfDirectoryExists: case kIfDirectoryNotExists: {
      std::string folder = ExpandSpecialFolder(action.param1);
      if (folder.empty()) return false;
      // One trailing separator is dropped, and Param2 gets slashes and a leading "/". A folder of
      // "/data/" with Param2 "sub\a.txt" tests "/data/sub/a.txt". An empty Param2 tests the folder
      // itself.
      if (folder.back() == '/' || folder.back() == '\\') folder.pop_back();
      std::string below = action.param2;
      for (char &c : below)
        if (c == '\\') c = '/';
      if (!below.empty() && below[0] != '/') below = "/" + below;
      const std::string path = folder + below;
      switch (action.value) {
        case kIfFileExists: result = FileExists(path); break;
        case kIfFileNotExists: result = !FileExists(path); break;
        case kIfDirectoryExists: result = FolderExists(path); break;
        default: result = !FolderExists(path); break;
      }
      return true;
    }
    case kIfViewerExists: case kIfNoViewer: {
      const std::string extension = FileTypeExtension(action.param1);
      if (extension.empty()) return false;
      // A viewer counts as present when GetViewerCommand returns a non-empty command for the
      // extension.
      const bool viewer = !GetViewerCommand(extension).empty();
      result = action.value == kIfViewerExists ? viewer : !viewer;
      return true;
    }
    case kIfWin2000OrLater: case kIfWinXPOrLater: case kIfWinVistaOrLater: {
      // With the fixed 10.0, all three tests come out true: 10 >= 5, 10 > 5 and 10 >= 6.
      const SystemVersion v;
      result = action.value == kIfWin2000OrLater ? v.major >= 5
               : action.value == kIfWinXPOrLater ? v.major > 5 || (v.major == 5 && v.minor >= 1)
                                                 : v.major >= 6;
      return true;
    }
    case kIfWin64:
      result = Is64BitSystem();
      return true;
    case kIfSelected: case kIfNotSelected: {
      // The object is looked up by the Param1 path on the window's page, so there is nothing to
      // test without a window.
      if (!window) return false;
      AuObject *object = FindObjectByPath(window->page(), action.param1);
      if (!object) return false;
      bool selected = false;
      if (!ObjectSelected(*object, action.param2, selected)) return false;
      result = action.value == kIfSelected ? selected : !selected;
      return true;
    }
    default:
      return false;
  }
}

namespace {

// The wait dialog: a small borderless box "Please Wait..." in the middle of the screen, modal to
// the application while the launched program runs.
class WaitDialog : public QWidget {
 public:
  WaitDialog() : QWidget(nullptr, Qt::Dialog | Qt::FramelessWindowHint) {
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(207, 30);
    auto *label = new QLabel("Please Wait...", this);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    (new QVBoxLayout(this))->addWidget(label);
    // Translucency of 200/255, about 0.78, is set only on real display platforms, not on the
    // offscreen or minimal ones.
    if (QGuiApplication::platformName() != "offscreen" && QGuiApplication::platformName() != "minimal")
      setWindowOpacity(200 / 255.0);
    if (QScreen *screen = QGuiApplication::primaryScreen()) move(screen->geometry().center() - rect().center());
  }
};

// Waits for the process to end while the application's messages go on being processed.
void WaitForProcess(pid_t pid) {
  // pidfd_open gives a descriptor that becomes readable once the process ends, which lets a socket
  // notifier watch it.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  int status = 0;
  if (pidfd < 0) {
    ::waitpid(pid, &status, 0);  // a kernel without process descriptors: wait without messages
    return;
  }
  QEventLoop loop;
  QSocketNotifier notifier(pidfd, QSocketNotifier::Read);
  // Each readiness quits the local loop so waitpid can look again. waitpid returns the pid once
  // the child has ended and reaps it, or -1 on error; either ends the loop, and the loop runs
  // again only while it reports 0.
  QObject::connect(&notifier, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
  while (::waitpid(pid, &status, WNOHANG) == 0) loop.exec();
  ::close(pidfd);
}

bool ShellExecuteInWaitDialog(const std::string &verb, const std::string &file, const std::string &parameters,
                              int &code, const std::string &folder) {
  // The application-modal dialog is shown for the whole wait and closed whatever the outcome.
  WaitDialog dialog;
  dialog.show();
  const bool ok = ShellExecuteWaitProcess(verb, file, parameters, code, folder);
  dialog.close();
  return ok;
}

bool ShowShellError(int code) {
  // Always returns false, so callers can write "return ShowShellError(code)" or "ok ||
  // ShowShellError(code)".
  CurrentUi().MessageBox(ShellErrorText(code), "Error", MessageIcon::Error);
  return false;
}

}  // namespace

bool ShellExecuteWaitProcess(const std::string &verb, const std::string &file, const std::string &parameters,
                             int &code, const std::string &folder) {
  std::string start = folder;
  // With no folder given, an existing file starts in its own folder: "/p/docs/a.pdf" starts in
  // "/p/docs".
  if (start.empty() && !file.empty() && FileExists(file)) start = fs::path(file).parent_path().string();
  const ShellLaunch launch = ShellStart(verb, file, parameters, start);
  if (launch.code != kShellSuccess) {
    // A missing association becomes the wait-specific code, which ShellExecuteAndWait tests before
    // retrying with the associated program.
    code = launch.code == kShellNoAssociation ? kShellWaitNoAssociation : launch.code;
    return false;
  }
  WaitForProcess(launch.pid);
  code = kShellSuccess;
  return true;
}

bool ShellExecuteAndWait(const std::string &verb, const std::string &file, const std::string &parameters,
                         bool wait, int32_t /*showCommand: windows place themselves here*/, const std::string &folder) {
  // The verb is compared in lower case only for the "open" fallback; the launch itself uses the
  // verb as given.
  std::string lower = verb;
  for (char &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (!wait) {
    ShellLaunch launch = ShellStart(verb, file, parameters, folder);
    // When no program is associated, FindAssociatedExe is tried with the file quoted as its
    // argument. A failure that remains shows an error box and returns false.
    if (launch.code == kShellNoAssociation && lower == "open") {
      const std::string program = FindAssociatedExe(file);
      if (!program.empty()) launch = ShellStart("open", program, QuoteArgument(file), folder);
    }
    if (launch.code != kShellSuccess) return ShowShellError(launch.code);
    // The process is not waited for; it is reaped in the background.
    plat::ReapInBackground(launch.pid);
    return true;
  }
  int code = 0;
  bool ok = ShellExecuteInWaitDialog(verb, file, parameters, code, folder);
  if (!ok && code == kShellWaitNoAssociation && lower == "open") {
    const std::string program = FindAssociatedExe(file);
    // The retry shows a second wait dialog of its own.
    if (!program.empty()) ok = ShellExecuteInWaitDialog("open", program, QuoteArgument(file), code, folder);
  }
  return ok || ShowShellError(code);
}

}  // namespace autorun

namespace autorun {
namespace {

// The window of the full-screen actions: borderless over the whole screen, black; a click on it
// or on what it shows, or any key, closes it.
class FullScreenWindow : public QWidget {
 public:
  FullScreenWindow() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {
    setObjectName("autorun_full_screen");
    setWindowModality(Qt::ApplicationModal);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    if (QScreen *screen = QGuiApplication::primaryScreen()) setGeometry(screen->geometry());
  }
  // Shows the window and runs a local loop until it has closed.
  void ShowModal() {
    QEventLoop loop;
    // loop_ is set before show so that closeEvent can quit this loop.
    loop_ = &loop;
    show();
    // The loop runs only if show left the window visible; otherwise ShowModal returns at once.
    if (isVisible()) loop.exec();
    loop_ = nullptr;
  }
  // Children would otherwise take the click themselves. The filter makes their mouse release close
  // the window too.
  void Watch(QWidget *child) { child->installEventFilter(this); }

 protected:
  void mouseReleaseEvent(QMouseEvent *) override { close(); }
  void keyPressEvent(QKeyEvent *) override { close(); }
  void closeEvent(QCloseEvent *event) override {
    QWidget::closeEvent(event);
    if (loop_) loop_->quit();
  }
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::MouseButtonRelease) close();
    // The event still passes on to the watched child.
    return QWidget::eventFilter(watched, event);
  }

 private:
  QEventLoop *loop_ = nullptr;
};

// The project folder + text, with a separator between them; a path that would leave the project
// folder gives none.
std::string FullScreenPath(const std::string &text) { return ProjectPath(text); }

bool ShowImageAction(const std::string &relative) {
  const std::string path = FullScreenPath(relative);
  // A missing or unresolvable file returns false. A picture Qt cannot decode still shows the black
  // window and returns true.
  if (path.empty() || !FileExists(path)) return false;
  QImage image(QString::fromStdString(path));
  FullScreenWindow window;
  if (!image.isNull()) {
    // The picture is scaled, aspect ignored, into the rectangle FitPictureIntoScreen gives for
    // this window.
    const FitRect fit = FitPictureIntoScreen(window.width(), window.height(), image.width(), image.height());
    auto *label = new QLabel(&window);
    label->setObjectName("autorun_full_screen_picture");
    label->setPixmap(QPixmap::fromImage(image.scaled(fit.width, fit.height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    label->setGeometry(fit.left, fit.top, fit.width, fit.height);
    window.Watch(label);
  }
  window.ShowModal();
  return true;
}

bool CopyFileAction(const std::string &settings) {
  std::vector<std::string> f;
  // The settings hold ten fields: source, target, overwrite, prompt, then two texts for the prompt
  // box, the prompt kind, and a file to open with its parameters and working folder.
  if (!SplitPackedFields(settings, 10, f)) return false;
  std::string source = TrimBlanks(f[0]);
  const std::string targetField = TrimBlanks(f[1]);
  if (source.empty()) return false;
  // The source is a file or folder of the project; the target is what the action names.
  const std::string sourcePath = ProjectPath(source);
  if (sourcePath.empty()) return false;
  // A link inside the project may point anywhere: only what really lies in the project is copied.
  if (!InsideProjectFolder(sourcePath)) {
    plat::DebugOutput("autorun: CopyFile source " + source + " leads out of the project; nothing copied");
    return false;
  }
  std::string target = ExpandSpecialFolder(targetField);
  // When ExpandSpecialFolder gives nothing, the field is used literally as the target.
  if (target.empty()) target = targetField;
  // Backslashes become slashes and trailing slashes are removed, keeping a lone "/": "/out/"
  // becomes "/out".
  for (char &c : target)
    if (c == '\\') c = '/';
  while (target.size() > 1 && target.back() == '/') target.pop_back();
  // Turns a field into a path below the target. With a target of "/out", both "doc/a.txt" and
  // "/doc/a.txt" give "/out/doc/a.txt". An empty field stays empty, so nothing is opened.
  const auto inTarget = [&](const std::string &field) {
    std::string t = TrimBlanks(field);
    if (t.empty()) return t;
    for (char &c : t)
      if (c == '\\') c = '/';
    return t[0] == '/' ? target + t : target + "/" + t;
  };
  const std::string openFile = inTarget(f[7]);
  const std::string openFolder = inTarget(f[9]);
  // Only an exact "Y" counts as yes, here and for the prompt flag.
  const bool overwrite = f[2] == "Y";
  // With the prompt flag set, kind "0" shows an information box and goes on, kind "1" asks Yes/No
  // and No cancels the copy, and any other kind asks nothing.
  const auto prompt = [&] {
    if (f[3] != "Y") return true;
    if (f[6] == "0") CurrentUi().MessageBox(f[5], f[4], MessageIcon::Information);
    if (f[6] == "1") return CurrentUi().Ask(f[5], f[4], false, MessageIcon::Information) == Answer::Yes;
    return true;
  };
  if (FileExists(sourcePath)) {
    const std::string destination = target + "/" + fs::path(sourcePath).filename().string();
    // An existing destination without overwrite is left alone and no prompt is shown, but the
    // file-opening step still runs.
    if (overwrite || !FileExists(destination)) {
      if (!prompt()) return false;
      CopyOneFile(sourcePath, destination);
    }
  } else if (FolderExists(sourcePath)) {
    // A folder is copied when overwrite is set or AllFilesPresent finds something missing in the
    // target.
    if (overwrite || !AllFilesPresent(target, sourcePath)) {
      if (!prompt()) return false;
      CopyFolderTree(sourcePath, target, overwrite);
    }
  } else {
    return false;
  }
  if (!openFile.empty()) {
    const ShellLaunch launch = ShellStart("open", openFile, f[8], openFolder);
    // The opened file is not waited for; its process is reaped in the background, and a failed
    // launch is not reported.
    if (launch.code == kShellSuccess) plat::ReapInBackground(launch.pid);
  }
  return true;
}

// The pictures of a folder that Qt can decode, by name.
std::vector<std::string> PictureFiles(const std::string &folder) {
  // Qt lists the formats as lower-case names without a dot, so ".PNG" is lowered and stripped to
  // "png" before the lookup.
  const QList<QByteArray> formats = QImageReader::supportedImageFormats();
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto &entry : fs::directory_iterator(folder, ec)) {
    std::error_code e;
    if (!entry.is_regular_file(e)) continue;
    QByteArray ext = QByteArray::fromStdString(entry.path().extension().string()).toLower();
    if (ext.size() > 1 && formats.contains(ext.mid(1))) files.push_back(entry.path().string());
  }
  // Sorted by full path in byte order, so upper-case names come before lower-case ones. A folder
  // that cannot be read gives an empty list.
  std::sort(files.begin(), files.end());
  return files;
}

// The rectangle a picture of w x h takes in a W x H window by image style: 0 Normal (own size,
// top left), 1 Center (own size, centred), 2 Stretch (the whole window), 3 ShrinkFit (made smaller
// to fit, centred), 4 EnlargeFit (made as large as fits, centred).
QRect SlideRect(int style, int W, int H, int w, int h) {
  // The floor of 1 keeps the EnlargeFit division from dividing by zero.
  w = std::max(w, 1);
  h = std::max(h, 1);
  switch (style) {
    case 0: return QRect(0, 0, w, h);
    case 2: return QRect(0, 0, W, H);
    case 3: {
      const FitRect fit = FitPictureIntoScreen(W, H, w, h);
      return QRect(fit.left, fit.top, fit.width, fit.height);
    }
    case 4: {
      // A 800x600 picture in 1920x1080 has a scale of min(2.4, 1.8) = 1.8, giving 1440x1080 at
      // (240, 0).
      const double scale = std::min(static_cast<double>(W) / w, static_cast<double>(H) / h);
      const int width = static_cast<int>(std::lround(w * scale)), height = static_cast<int>(std::lround(h * scale));
      return QRect((W - width) / 2, (H - height) / 2, width, height);
    }
    // Center and any unknown style land here. A picture larger than the window gets a negative
    // origin, so it is cut equally on both sides.
    default: return QRect((W - w) / 2, (H - h) / 2, w, h);
  }
}

bool SlideShowAction(const std::string &settings) {
  std::vector<std::string> f;
  // Nine fields: folder, loop flag, transition, image style, two further numbers, interval in
  // seconds, background colour, and music file.
  if (!SplitPackedFields(settings, 9, f)) return false;
  const std::string folder = FullScreenPath(f[0]);
  if (folder.empty() || !FolderExists(folder)) return false;
  const auto style = DecimalNumber(f[3]), interval = DecimalNumber(f[6]), color = DecimalNumber(f[7]);
  // Every numeric field must convert, including the two that are only checked; any bad one cancels
  // the whole show.
  if (!DecimalNumber(f[2]) || !style || !DecimalNumber(f[4]) || !DecimalNumber(f[5]) || !interval || !color) {
    plat::DebugOutput("autorun: the slide show settings hold a field that is no number; no slide show");
    return false;
  }
  const std::vector<std::string> files = PictureFiles(folder);
  if (f[2] != "0") plat::DebugOutput("autorun: slide transition " + f[2] + " is not available here; pictures change at once");
  FullScreenWindow window;
  QPalette palette = window.palette();
  palette.setColor(QPalette::Window, ToQColor(static_cast<Color>(*color)));
  window.setPalette(palette);
  auto *label = new QLabel(&window);
  label->setObjectName("autorun_slide");
  window.Watch(label);
  size_t next = 0;
  const bool loop = f[1] == "Y";
  // An empty folder leaves only the background colour. Past the last picture, a non-looping show
  // keeps that picture and a looping one starts again from the first.
  const auto showNext = [&] {
    if (files.empty()) return;
    if (next >= files.size()) {
      if (!loop) return;  // the last picture stays
      next = 0;
    }
    const QImage image(QString::fromStdString(files[next]));
    label->setProperty("file", QString::fromStdString(files[next]));
    // next advances before decoding, so an undecodable file is skipped and the previous picture
    // stays on screen.
    ++next;
    if (image.isNull()) return;
    const QRect r = SlideRect(static_cast<int>(*style), window.width(), window.height(), image.width(), image.height());
    label->setPixmap(QPixmap::fromImage(image.scaled(r.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    label->setGeometry(r);
  };
  showNext();
  // The interval is clamped to 1–86400 seconds and turned into milliseconds: "5" gives 5000, and
  // "0" gives 1000.
  MessageTimer timer(static_cast<uint32_t>(std::clamp<int64_t>(*interval, 1, 86400) * 1000), showNext);
  timer.SetEnabled(true);
  SoundPlayer music;
  const std::string musicPath = f[8].empty() ? std::string() : FullScreenPath(f[8]);
  if (!musicPath.empty() && FileExists(musicPath) && music.Open(musicPath)) music.Play();  // errors ignored
  // The timer, the music and the label all live until this returns, so the show ends when the
  // window closes.
  window.ShowModal();
  return true;
}

// A media player filling the window, without border, control bar or loop; it plays once and the
// window stays until a click or a key. A file that does not play leaves the window black.
bool LaunchMediaAction(const std::string &relative) {
  const std::string path = FullScreenPath(relative);
  if (path.empty() || !FileExists(path)) return false;
  FullScreenWindow window;
  MediaPlayerControl player;
  player.border = false;
  player.controlBar = false;
  player.loop = false;
  // The view is parented to the window, which is destroyed after the player, since locals are
  // destroyed in reverse order.
  QWidget *view = MakeMediaPlayerView(player, &window);
  view->setObjectName("autorun_full_screen_media");
  view->setGeometry(window.rect());
  window.Watch(view);
  player.SetFilename(path);
  player.StartPlay();
  window.ShowModal();
  // Without this delete, the view would outlive the player until the window itself was destroyed.
  delete view;  // before the player it shows
  return true;
}

}  // namespace

// What the settings text holds depends on the kind: a project file for image and media, packed
// fields for copying and slide shows. Any other kind returns false.
bool RunMediaAction(const std::string &settings, int kind) {
  switch (kind) {
    case kCopyFile:
      return CopyFileAction(settings);
    case kShowImage:
      return ShowImageAction(settings);
    case kLaunchMedia:
      return LaunchMediaAction(settings);
    case kLaunchSlideShow:
      return SlideShowAction(settings);
    default:
      return false;
  }
}

}  // namespace autorun
