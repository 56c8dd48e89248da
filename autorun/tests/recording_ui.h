// Records what the menu program would have shown a user, and answers its questions as told.
#pragma once

#include <string>
#include <vector>

#include "autorun/messages.h"

namespace autorun {

// One recorded message box call: the text and title as passed, and the icon it would have shown.
struct ShownMessage {
  std::string text, title;
  MessageIcon icon;
};

class RecordingUi : public Ui {
 public:
  void MessageBox(const std::string &text, const std::string &title, MessageIcon icon) override {
    messages.push_back({text, title, icon});
  }
  // Logs each question as "title: prompt" and returns inputAnswer. That is an empty optional, read
  // as a cancel, until a test sets it. The default text is ignored.
  std::optional<std::string> InputBox(const std::string &title, const std::string &prompt,
                                      const std::string &) override {
    inputs.push_back(title + ": " + prompt);
    return inputAnswer;
  }
  // Records the title and the start folder, adding " below root" when a root is given. An empty
  // browseAnswer acts as a cancel and leaves folder untouched.
  bool BrowseFolder(const std::string &title, std::string &folder, const std::string &root) override {
    browsed.push_back(title);
    browsedFrom.push_back(folder + (root.empty() ? "" : " below " + root));
    if (browseAnswer.empty()) return false;
    folder = browseAnswer;
    return true;
  }
  // Each progress call is kept as text, e.g. "Copy 0-10", "3", "closed", so a test can compare the
  // whole sequence at once.
  void ShowProgress(const std::string &caption, int max) override {
    progress.push_back(caption + " 0-" + std::to_string(max));
  }
  void SetProgress(int position) override { progress.push_back(std::to_string(position)); }
  void CloseProgress() override { progress.push_back("closed"); }

  // Each message becomes one "title: text" line, the form tests compare against and print on
  // failure.
  std::string Texts() const {
    std::string all;
    for (const auto &m : messages) all += m.title + ": " + m.text + "\n";
    return all;
  }

  std::vector<ShownMessage> messages;
  std::vector<std::string> inputs, browsed, browsedFrom, progress;
  std::optional<std::string> inputAnswer;
  std::string browseAnswer;
};

// Installs a RecordingUi for the scope.
struct RecordingUiScope : RecordingUi {
  // Base classes are built before members, so ScopedUi receives an already complete recorder.
  RecordingUiScope() : scope(this) {}
  ScopedUi scope;
};

}  // namespace autorun
