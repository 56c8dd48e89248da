// Opening a program's user guide (an HTML file of its program folder) from its Help button or menu
// with the desktop's opener (plat::DocumentOpener, xdg-open by default). Where the guide cannot be
// shown — the file is missing, there is no opener, it cannot be started, or it ends with a failure
// status within kOpenerWatchMs (xdg-open does when it finds no program for the file) — a message
// box says so and names the guide's path, so that the user can open it by hand. A web or mail
// address from a Help menu goes the same way, its box naming the address.
//
// Threads: the user-interface thread.
#pragma once

#include <QWidget>

#include <string>

namespace plat::ui {

// How long a started opener is watched for a failure status; after that it is reaped unwatched
// (an opener may run the viewer itself until the user closes it).
inline constexpr int kOpenerWatchMs = 10000;

// Hands path to the opener; false when the box was shown at once. The box (under caption, over
// parent) may also come later from the event loop, when the opener ends with a failure status.
bool OpenUserGuide(QWidget *parent, const std::string &path, const std::string &caption);
// Hands address (a web page or "mailto:" address) to the opener, by the same rule; the box names
// the address.
bool OpenAddress(QWidget *parent, const std::string &address, const std::string &caption);

}  // namespace plat::ui
