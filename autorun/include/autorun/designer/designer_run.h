// The designer's run: its main window over the project loaded at start-up, the event loop until
// the window closes (SIGTERM and SIGINT close it through its close query), and the program's exit
// status. User-interface thread; the QApplication exists.
#pragma once

namespace autorun {

class DesignerMainWindow;

// Before the window is first shown: without a loaded project (no data file, or one refused and
// perhaps half read) the designer starts on a new project with one page.
void StartDesignerProject(DesignerMainWindow &window, bool projectLoaded);

// projectLoaded: the start-up read the data file (see StartDesignerProject).
int RunDesigner(bool projectLoaded);

}  // namespace autorun
