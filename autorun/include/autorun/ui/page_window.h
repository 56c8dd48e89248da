// The page window: one page of the menu in a window of its own, in one of six roles (the main
// window, modeless and modal sub-pages, the full-screen background, the timed splash and exit
// pages, the login page). It owns its PageForm (settings and object tree) and the views of the
// objects; three 10 ms message timers defer the page switch (timer2), start the page once it is
// shown (timer3) and close the window (timer4, or after AutoCloseTime). Everything runs on the
// user-interface thread; the window fades block it while they last.
//
// Lifetime: a window opened modeless (show modes 0 and 2) frees itself once it has closed; a
// modal one (modes 1 and 3) is freed by ShowPageWindow when its loop ends. OpenPageWindows lists
// the windows alive, oldest first.
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

#include "autorun/page.h"
#include "autorun/ui/message_timer.h"

class QEventLoop;
class QMenuBar;

namespace autorun {

class PageWindow : public QWidget {
 public:
  PageWindow();  // FormCreate: show-state cleared, Loading set, the root object made
  ~PageWindow() override;

  PageForm &page() { return page_; }
  // The view of the root object (the page's client area); rebuilt whenever the page loads.
  QWidget *RootView() const { return rootView_; }
  QMenuBar *MenuBar() const { return menuBar_; }  // null without menu items
  QWidget *StatusBar() const { return statusBar_; }  // null while hidden

  // Loads project page index (LoadPageRecord mode 0), places it on the screen and sets PageIndex.
  bool LoadPage(int index);
  // The same from a page body in a stream (the designer's preview); PageIndex stays.
  bool LoadPageStream(Stream *stream);
  // Asks for a switch to another page; the last request before timer2 fires wins.
  void GoToPage(int index);
  // Builds the views of the page's objects and its status bar afresh (after a load).
  void RebuildViews();
  // Drops the views of the page's objects, before records they show are replaced.
  void DropViews();

  // Show state.
  int32_t pageIndex = 0;
  bool freeOnClose = false;
  bool isModal = false;
  bool isBackground = false;
  uint8_t closeOnClick = 0;
  int32_t autoCloseTime = 0;
  bool loginResult = false;
  bool closing = false;
  bool timerClosed = false;
  bool loading = true;
  bool isPreview = false;  // the designer's preview window
  int32_t dragOriginX = 0, dragOriginY = 0;

  MessageTimer timer2, timer3, timer4;

  // Shows the window and runs a local loop until it has closed (the modal show modes).
  void ShowModal();
  // The window's layered opacity, 0-255 (fully opaque when layering is off).
  void SetOpacity(int opacity);
  // With the page's TransparentColor on, the pixels of the page in TransparentColorValue become
  // see-through (the window's mask leaves them out); otherwise the window has no mask. Applied
  // when the page has started and after each resize or page switch.
  void ApplyColourKey();

 protected:
  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  void keyReleaseEvent(QKeyEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void Timer2Timer();
  void Timer3Timer();
  void Timer4Timer();
  void CloseSoon();
  void ApplyFrame();
  void LayOutParts();
  bool ShowLoaded(const std::function<bool()> &load);

  PageForm page_;
  QWidget *rootView_ = nullptr;
  QMenuBar *menuBar_ = nullptr;
  QWidget *statusBar_ = nullptr;
  QEventLoop *modalLoop_ = nullptr;
};

// The windows alive, oldest first.
const std::vector<PageWindow *> &OpenPageWindows();
// The main window (AutoRunForm) and the recorded full-screen background window; null when none.
PageWindow *MainPageWindow();
void SetMainPageWindow(PageWindow *window);
PageWindow *BackgroundPageWindow();

// Opens project page index in a new window with a show mode (0 sub-page, 1 modal, 2 full-screen
// background, 3 login), the option byte (CloseOnClick) and the value (AutoCloseTime). Returns the
// login result for mode 3 and false otherwise; an index outside the page list opens nothing, and
// neither does a call made while kMaxNestedPageWindows windows are opening one inside the other
// (a page whose OnShow opens itself).
inline constexpr int kMaxNestedPageWindows = 16;
bool ShowPageWindow(int index, int mode, uint8_t option, int32_t value);
// The project's splash, background and exit pages, each only when its name names a page.
void ShowSplashPage();
void ShowBackgroundPage();
void ShowExitPage();

// Starts the objects below object after the page was shown or switched (first or second pass).
void StartObjects(PageWindow &window, AuObject &object, bool firstPass);
// Starts object itself and the objects below it (an object read over from an object file).
void StartObject(PageWindow &window, AuObject &object, bool firstPass);

// Runs every action of list in order for window (ExecuteAction); nothing stops the list early.
// Without a window each action goes to ExecuteShellAction. See autorun/ui/actions.h.
void ExecuteActions(const AuActions &list, PageWindow *window);
// Performs an action that needs no page, on behalf of window or of none; the kinds only a page
// window performs are passed over.
bool ExecuteShellAction(const AuAction &action, PageWindow *window = nullptr);

}  // namespace autorun
