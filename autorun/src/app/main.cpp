// The menu program's body: decide the mode, find the project folder, load the data file, then
// hand over to the designer's windows or the player's pages, and clean up at exit.
#include <QApplication>

#include <string>
#include <vector>

#include "autorun/folder_package.h"
#include "autorun/designer/designer_run.h"
#include "autorun/globals.h"
#include "autorun/messages.h"
#include "autorun/project.h"
#include "autorun/startup.h"
#include "autorun/ui/general_form.h"
#include "autorun/ui/guarded_application.h"
#include "autorun/ui/media_playback.h"
#include "autorun/ui/player_run.h"
#include "autorun/version_info.h"
#include "platform/debug_output.h"
#include "qt_ui.h"

int main(int argc, char **argv) {
  using namespace autorun;
  GuardedApplication app(argc, argv);
  QtUi ui;
  ScopedUi scopedUi(&ui);
  InstallGstMediaBackend();  // media player objects play through GStreamer

  const RunMode mode = InitRuntime(RunningProgramPath());
  if (mode == RunMode::Designer) QApplication::setApplicationDisplayName("Cantiva Studio");
  GeneralFormData generalForm;  // shared resources, before any project data is read

  bool folderChosen = false;
  if (mode == RunMode::Designer) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!FindDesignerProjectDir(args, folderChosen)) return 0;
  } else {
    SetPlayerProjectDir();
  }

  const bool loaded = LoadStartupProject(folderChosen);
  int result = 0;
  if (mode == RunMode::Designer) {
    result = RunDesigner(loaded);
  } else {
    result = RunPlayer(loaded);
  }
  ResetProject(false);
  RemoveExtractedFolder();
  return result;
}
