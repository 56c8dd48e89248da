// What the settings dialog asks of each of its seven pages, so that every page can be written,
// tested and linked on its own and the dialog only hosts them.
//
// Threads: UI thread only. Lifetime: a page is made by its factory as a child of the dialog's tab
// area for one run of the dialog and destroyed with the dialog.
#pragma once

#include <QWidget>

#include <functional>

namespace station::settings {

// The tabs in the order the dialog shows them.
enum class SettingsTab : int {
  System = 0,
  Video = 1,
  Alarm = 2,
  Ptz = 3,
  Network = 4,
  Schedule = 5,
  Users = 6,
};
inline constexpr int kSettingsTabCount = 7;

class SettingsPage : public QWidget {
 public:
  explicit SettingsPage(QWidget *parent = nullptr) : QWidget(parent) {}
  ~SettingsPage() override = default;

  // The dialog is about to show the page for the main window's current channel. A page with a
  // preview box starts that channel's preview in it and selects the channel in its list; the alarm
  // page reloads its controls for the channel and binds its motion view when the channel's motion
  // alarm is on. The others ignore it.
  virtual void Activate(int currentChannel) { (void)currentChannel; }

  // The dialog hides the page (another tab was chosen or the dialog closes).
  virtual void Deactivate() {}
};

// Makes one page as a child of parent. The program builds the factories where the page's own
// dependencies (settings, database, users, capture, the motion analysis) are at hand.
using SettingsPageFactory = std::function<SettingsPage *(QWidget *parent)>;

}  // namespace station::settings
