// The menu program's reporting side: every failing operation shows its own message box and
// returns false. Message boxes, the password input box, the folder browser and the save progress
// go through one small interface so that the program installs its Qt dialogs and tests read what
// a user would have seen. All of it runs on the user-interface thread.
#pragma once

#include <optional>
#include <string>

namespace autorun {

enum class MessageIcon { Error, Information, Warning, Question, None };
enum class Answer { Yes, No, Cancel };

class Ui {
 public:
  virtual ~Ui() = default;
  virtual void MessageBox(const std::string &text, const std::string &title, MessageIcon icon) = 0;
  // A one-line input box; nullopt when the user cancels.
  virtual std::optional<std::string> InputBox(const std::string &title, const std::string &prompt,
                                              const std::string &value) = 0;
  // The folder browser, showing `folder` first; true with the chosen folder in `folder`. With a
  // root it shows only that folder and the folders below it.
  virtual bool BrowseFolder(const std::string &title, std::string &folder, const std::string &root = {}) = 0;
  // The save progress dialog ("Progress:" and a bar from 0 to max).
  virtual void ShowProgress(const std::string &caption, int max) = 0;
  virtual void SetProgress(int position) = 0;
  virtual void CloseProgress() = 0;
  // A question with Yes and No buttons (and Cancel when withCancel). By default it is answered
  // with Cancel (No when there is no Cancel button) so that nothing blocks.
  virtual Answer Ask(const std::string &text, const std::string &title, bool withCancel, MessageIcon icon);
  // The file chooser for one existing file; filter as "Name (*.x)|*.x|...". True with the chosen
  // file's path in `file`, which also gives the start (a file, or a folder ending in '/').
  virtual bool OpenFile(const std::string &title, const std::string &filter, std::string &file);
  // The file chooser for a file to write, alike; by default answered with cancel.
  virtual bool SaveFile(const std::string &title, const std::string &filter, std::string &file);
};

// The interface in force; by default one that writes each message to the debug output and
// answers every question with "cancel".
Ui &CurrentUi();
// Installs ui (nullptr: the default) and returns the previous one. Not owned.
Ui *SetUi(Ui *ui);

class ScopedUi {
 public:
  explicit ScopedUi(Ui *ui) : previous_(SetUi(ui)) {}
  ~ScopedUi() { SetUi(previous_); }
  ScopedUi(const ScopedUi &) = delete;
  ScopedUi &operator=(const ScopedUi &) = delete;

 private:
  Ui *previous_;
};

// The last system error code of this thread (errno values); stream failures set it.
int LastSystemError();
void SetLastSystemError(int code);
// The system's message text for an error code.
std::string SystemErrorText(int code);

// The fixed texts.
inline constexpr const char *kDataErrorText = "Invalid data, maybe software version problem.";

void ShowError(const std::string &text);                   // titled "Error", error icon
void ShowLastError(int number);                             // "<text> (Error Code: c/number)."
void ShowPathError(int number, const std::string &path);   // "\"path\", <text> (Error Code: c/number)."
void ShowDataError();                                       // kDataErrorText, "Data Error", information
void ShowFolderNotFound(const std::string &path);           // Directory "path" not found
void ShowInformation(const std::string &text, const std::string &title);

// The composed texts, for callers that need them without a box.
std::string LastErrorText(int code, int number);

}  // namespace autorun
