/*
 * Routes the program's messages, questions and file or folder choices to whichever Ui is
 * installed, or to a logging fallback that writes each request to the debug output and answers
 * every choice with cancel or no. The installed Ui is one process-wide pointer swapped with SetUi.
 * The last system error code is kept per thread and turned into the text that ShowLastError and
 * ShowPathError display.
 */
#include "autorun/messages.h"

#include <cstring>

#include "platform/debug_output.h"

namespace autorun {
namespace {

// Returns an empty string for a value outside the five named icons, so the log line still builds.
const char *IconName(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Error: return "error";
    case MessageIcon::Information: return "information";
    case MessageIcon::Warning: return "warning";
    case MessageIcon::Question: return "question";
    case MessageIcon::None: return "no icon";
  }
  return "";
}

// Without a user interface every message goes to the debug output and every question is
// answered with cancel, so a program or test that installed nothing never blocks.
class LoggingUi final : public Ui {
 public:
  void MessageBox(const std::string &text, const std::string &title, MessageIcon icon) override {
    plat::DebugOutput("autorun: message box (" + std::string(IconName(icon)) + ") " + title + ": " + text);
  }
  std::optional<std::string> InputBox(const std::string &title, const std::string &, const std::string &) override {
    plat::DebugOutput("autorun: input box " + title + " answered with cancel (no user interface)");
    return std::nullopt;
  }
  bool BrowseFolder(const std::string &title, std::string &, const std::string &) override {
    plat::DebugOutput("autorun: folder browser " + title + " answered with cancel (no user interface)");
    return false;
  }
  void ShowProgress(const std::string &, int) override {}
  void SetProgress(int) override {}
  void CloseProgress() override {}
};

// CurrentUi uses this whenever gUi is null; nothing here ever deletes the Ui that gUi points to.
LoggingUi gLoggingUi;
Ui *gUi = nullptr;
// Each thread keeps its own code, so a failure recorded on one thread does not show up in another
// thread's message.
thread_local int gLastSystemError = 0;

}  // namespace

// Base answers for a Ui that does not override them: a question with a cancel button gets Cancel
// and one without gets No, so callers take their declining path.
Answer Ui::Ask(const std::string &text, const std::string &title, bool withCancel, MessageIcon icon) {
  plat::DebugOutput("autorun: question (" + std::string(IconName(icon)) + ") " + title + ": " + text +
                    " answered with " + (withCancel ? "cancel" : "no") + " (no user interface)");
  return withCancel ? Answer::Cancel : Answer::No;
}

bool Ui::OpenFile(const std::string &title, const std::string &, std::string &) {
  plat::DebugOutput("autorun: file chooser " + title + " answered with cancel (no user interface)");
  return false;
}

bool Ui::SaveFile(const std::string &title, const std::string &, std::string &) {
  plat::DebugOutput("autorun: save file chooser " + title + " answered with cancel (no user interface)");
  return false;
}

Ui &CurrentUi() { return gUi ? *gUi : gLoggingUi; }

// Returns the Ui it replaced so a caller can put it back afterwards; passing null restores the
// logging fallback.
Ui *SetUi(Ui *ui) {
  Ui *previous = gUi;
  gUi = ui;
  return previous;
}

int LastSystemError() { return gLastSystemError; }
void SetLastSystemError(int code) { gLastSystemError = code; }

std::string SystemErrorText(int code) {
  char buffer[256];
  // The GNU strerror_r returns the text, which may or may not be in the buffer.
  return strerror_r(code, buffer, sizeof buffer);
}

// For example, code 13 and number 40 give the system text followed by " (Error Code: 13/40).".
std::string LastErrorText(int code, int number) {
  return SystemErrorText(code) + " (Error Code: " + std::to_string(code) + "/" + std::to_string(number) + ").";
}

void ShowError(const std::string &text) { CurrentUi().MessageBox(text, "Error", MessageIcon::Error); }

void ShowLastError(int number) { ShowError(LastErrorText(LastSystemError(), number)); }

void ShowPathError(int number, const std::string &path) {
  ShowError("\"" + path + "\", " + LastErrorText(LastSystemError(), number));
}

// Shown with the information icon rather than the error icon, under its own title.
void ShowDataError() { CurrentUi().MessageBox(kDataErrorText, "Data Error", MessageIcon::Information); }

void ShowFolderNotFound(const std::string &path) { ShowError("Directory \"" + path + "\" not found"); }

void ShowInformation(const std::string &text, const std::string &title) {
  CurrentUi().MessageBox(text, title, MessageIcon::Information);
}

}  // namespace autorun
