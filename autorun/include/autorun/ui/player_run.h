// The player's run after its data file was loaded: the splash and background pages, the OnStart
// list, the main page window, the message loop, and the exit with the main window's close
// sequence. SIGTERM and SIGINT close the main window, which takes the same orderly exit.
// User-interface thread; the QApplication and the GeneralFormData exist for the whole call.
#pragma once

namespace autorun {

// Returns the program's exit status: 0 after the main window closed or when nothing was to be
// shown (no project, QuitRequested, no page).
int RunPlayer(bool projectLoaded);

}  // namespace autorun
