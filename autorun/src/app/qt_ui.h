// The program's dialogs behind the menu program's Ui interface: message boxes, the input box,
// the folder browser and the save progress dialog. User-interface thread only.
#pragma once

#include <memory>

#include "autorun/messages.h"

class QDialog;
class QProgressBar;

namespace autorun {

class QtUi final : public Ui {
 public:
  QtUi();
  ~QtUi() override;
  void MessageBox(const std::string &text, const std::string &title, MessageIcon icon) override;
  std::optional<std::string> InputBox(const std::string &title, const std::string &prompt,
                                      const std::string &value) override;
  bool BrowseFolder(const std::string &title, std::string &folder, const std::string &root) override;
  void ShowProgress(const std::string &caption, int max) override;
  void SetProgress(int position) override;
  void CloseProgress() override;
  Answer Ask(const std::string &text, const std::string &title, bool withCancel, MessageIcon icon) override;
  bool OpenFile(const std::string &title, const std::string &filter, std::string &file) override;
  bool SaveFile(const std::string &title, const std::string &filter, std::string &file) override;

 private:
  std::unique_ptr<QDialog> progress_;
  QProgressBar *bar_ = nullptr;
};

}  // namespace autorun
