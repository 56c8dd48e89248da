// The new-project wizard ("Project Wizard"): the project folder and title, the main page and five
// optional special pages (splash screen, full-screen background, agreement, security, exit), each
// blank or from a page template; then a summary to confirm. The designer builds the project from
// the answers (DesignerMainWindow::ProjectWizardCommand). User-interface thread only.
#pragma once

#include <QDialog>

#include <array>
#include <string>

class QCheckBox;
class QLineEdit;
class QTabWidget;

namespace autorun {

class DesignerMainWindow;

struct WizardPage {
  std::string name, caption, templateFile;
  bool included = true;
};

// The optional pages in their order.
enum WizardOptional { kWizSplash, kWizBackground, kWizAgreement, kWizSecurity, kWizExit, kWizOptionalCount };

struct WizardAnswers {
  std::string folder, title;
  WizardPage main;
  std::array<WizardPage, kWizOptionalCount> optional;
};

// The summary shown before the project is built, CR LF lines.
std::string WizardSummary(const WizardAnswers &answers);

class WizardDialog : public QDialog {
 public:
  WizardDialog(DesignerMainWindow &main, const std::string &folder);
  QTabWidget *Tabs() const { return tabs_; }
  QLineEdit *FolderEdit() const { return edits_[0]; }
  QLineEdit *TitleEdit() const { return edits_[1]; }
  // The name and caption fields of page p (0 main, 1 + WizardOptional for the others).
  QLineEdit *NameEdit(int p) const { return edits_[2 + 2 * p]; }
  QLineEdit *CaptionEdit(int p) const { return edits_[3 + 2 * p]; }
  QCheckBox *Include(int optional) const { return includes_[optional]; }
  void SetTemplate(int p, const std::string &file);
  void Finish();  // "&Finish": the checks, then accepts
  bool Accepted() const { return accepted_; }
  WizardAnswers Answers() const;

 private:
  void PageChanged();
  DesignerMainWindow &main_;
  QTabWidget *tabs_;
  std::array<QLineEdit *, 14> edits_{};
  std::array<QCheckBox *, kWizOptionalCount> includes_{};
  std::array<QLineEdit *, 6> templates_{};
  std::array<QWidget *, kWizOptionalCount> optionalParts_{};
  QWidget *back_ = nullptr, *next_ = nullptr;
  bool accepted_ = false;
};

// Runs the wizard and the summary; true with the answers when both were accepted.
bool ShowProjectWizard(DesignerMainWindow &main, WizardAnswers &answers);
// The summary dialog: the text in a read-only box, "&OK" and "&Cancel"; true on OK.
bool ShowConfirm(QWidget *parent, const std::string &text, const std::string &caption);

}  // namespace autorun
