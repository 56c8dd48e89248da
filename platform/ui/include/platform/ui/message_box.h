// Message boxes with the suite's button and icon flags and answers (MB_OK, MB_OKCANCEL, ...,
// IDOK, IDCANCEL). A system-modal box blocks the whole program and stays on top of every
// window. Tests install a hook that answers instead of showing a box.
//
// Threads: the user-interface thread.
#pragma once

#include <QWidget>

#include <functional>
#include <string>

namespace plat::ui {

inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr unsigned MB_SYSTEMMODAL = 0x1000;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Shows text (UTF-8) under caption with the buttons and icon of type; the button pressed. Closing
// the box answers IDCANCEL (IDNO for a yes/no box, IDOK for a box with OK alone).
int MessageBox(QWidget *parent, const std::string &text, const std::string &caption, unsigned type);

// Answers every box instead of showing it while set (empty: none); the previous hook.
using MessageBoxHook = std::function<int(const std::string &text, const std::string &caption, unsigned type)>;
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);

}  // namespace plat::ui
