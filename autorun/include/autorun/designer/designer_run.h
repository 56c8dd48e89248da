// The designer's run: its main window over the project loaded at start-up, the event loop until
// the window closes (SIGTERM and SIGINT close it through its close query), and the program's exit
// status. User-interface thread; the QApplication exists.
#pragma once

namespace autorun {

int RunDesigner();

}  // namespace autorun
