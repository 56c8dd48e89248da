// Running action lists: the 48 action kinds, the If conditions, launching programs and documents
// with the wait for a launched program, copying out of the project and the full-screen windows.
// ExecuteActions and ExecuteShellAction (declared in page_window.h) are the entry points: the
// first for every list that belongs to a page window, the second for the project's own lists.
//
// Everything runs on the user-interface thread. Waiting for a launched program, a modal sub-page,
// a message box and a full-screen window hold the running list while they last; the first two
// keep processing the application's messages.
#pragma once

#include <cstdint>
#include <string>

#include "autorun/records.h"

namespace autorun {

class PageWindow;

enum ActionKind : uint8_t {
  kOpenRunFile = 0, kVisitWebsite, kSendEmail, kPrintDocument, kBrowse, kClosePage, kExit,
  kPlaySound, kStopSound, kShowSubPage, kShowSubPageModal, kGoToPage, kNextPage, kPreviousPage,
  kFirstPage, kLastPage, kShowFullScreenBackground, kObjectShowText, kObjectShowImage,
  kObjectLoadFile, kSetObjectFont, kSetObjectBackColor, kSetObjectEnable, kSetObjectVisible,
  kSetObjectAlpha, kPlay, kPause, kStop, kPrev, kNext, kBackFirst, kStepLast, kDoSelectActions,
  kShowLoginPage, kSubmitLoginPage, kSubmitLogin, kSetWindowState, kApplicationMinimize,
  kApplicationRestore, kShowImage, kLaunchMedia, kLaunchSlideShow, kShowMessage, kCopyFile,
  kIfThenElse, kLoadObjectFromFile, kSelectObjectOrItem, kUnselectObjectOrItem,
};
inline constexpr int kActionKinds = 48;

enum IfCondition : int32_t {
  kIfFileExists = 0, kIfFileNotExists, kIfDirectoryExists, kIfDirectoryNotExists, kIfViewerExists,
  kIfNoViewer, kIfWin2000OrLater, kIfWinXPOrLater, kIfWinVistaOrLater, kIfSelected, kIfNotSelected,
  kIfWin64,
};

// True when only a page window performs the kind (ExecuteShellAction passes it over).
bool IsPageAction(int kind);

// Performs one action for window; a missing action or a kind above 47 does nothing.
bool ExecuteAction(PageWindow &window, const AuAction *action);

// Decides the condition of an IfThenElse action; false when it cannot be decided.
bool EvaluateCondition(const AuAction &action, PageWindow *window, bool &result);

// Starts file with the shell verb; with wait, shows the wait dialog until the program has ended.
// A failure shows the Error box with the code's text and gives false.
bool ShellExecuteAndWait(const std::string &verb, const std::string &file, const std::string &parameters,
                         bool wait, int32_t showCommand, const std::string &folder);
// Starts and waits for the program, processing the application's messages meanwhile; code is
// 33 on success whatever the program returned, else the failure's code.
bool ShellExecuteWaitProcess(const std::string &verb, const std::string &file, const std::string &parameters,
                             int &code, const std::string &folder);

// CopyFile for kind 43, a full-screen window for kinds 39 (ShowImage), 40 (LaunchMedia) and 41
// (LaunchSlideShow); settings is the action's Param1.
bool RunMediaAction(const std::string &settings, int kind);

}  // namespace autorun
