// Three small windows of the designer: the fading splash shown while it starts, the "What's New?"
// window with the release notes "Tips.rtf" (once per program version), and the About box.
//
// User-interface thread only. The splash is the one window of SplashWindow() from ShowProSplash
// until HideProSplash; the other two are modal dialogs made for one call.
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QTextEdit;
class QWidget;

namespace autorun {

// The program's drawn icon as a picture.
QPixmap ApplicationIcon();

// Shows the splash and fades it in (opacity 0, 30, ..., 240, then 255, 10 ms apart).
void ShowProSplash();
// Fades the splash out (steps of 20) and frees it; nothing when none is open.
void HideProSplash();
QWidget *SplashWindow();

// The release notes "Tips.rtf" of the program's folder. At start-up they appear only while
// "Cantiva.ini" [SYSTEM] Version is not the running version; the check box "Show this on startup"
// is offered only then, and unchecking it stores the running version. True when shown.
bool ShowWhatsNew(QWidget *parent, bool atStartup);

// The About box, modal.
void ShowAbout(QWidget *parent);

class TipsDialog : public QDialog {
 public:
  explicit TipsDialog(QWidget *parent);
  QTextEdit *Notes() const { return richEdit1_; }
  QCheckBox *ShowAtStartup() const { return checkBox1_; }

 private:
  QTextEdit *richEdit1_;
  QCheckBox *checkBox1_;
};

class AboutDialog : public QDialog {
 public:
  explicit AboutDialog(QWidget *parent);
  QLabel *VersionLabel() const { return label6_; }

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  QLabel *label6_;
};

}  // namespace autorun
