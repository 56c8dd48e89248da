// libFuzzer target of the view layer: the whole input is read as a data file "autorun.aru", and
// the first page body the page table names inside the input is loaded into a page window, laid
// out and painted offscreen, as the player shows its first page. The window is never shown, so no
// action list runs; run with -rss_limit_mb and -timeout (scripts/fuzz.sh gives them), which is
// where sizes from the file that ask for gigabytes or hours of painting show.
#include <QApplication>
#include <QImage>
#include <QPixmap>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "autorun/globals.h"
#include "autorun/project.h"
#include "autorun/ui/browser_view.h"
#include "autorun/ui/page_window.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "autorun_page_view_fuzz";
  static char *argv[] = {name, nullptr};
  // Never destroyed: destroyed among the exit handlers, after the shared OpenGL context that the
  // linked web engine asks for, it would end the run with a fault of its own.
  static QApplication *app = new QApplication(argc, argv);
  (void)app;
  autorun::SetWebEngineEnabled(false);  // the engine's start-up is its own, not the view layer's
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static autorun::fuzz::QuietUi ui;
  autorun::ScopedUi scope(&ui);
  autorun::Globals().isDesigner = false;
  autorun::fuzz::LoadInputProject(data, size);
  for (auto &page : autorun::Project().pages) {
    const std::unique_ptr<autorun::MemoryStream> body = autorun::fuzz::PageBodyInInput(*page, data, size);
    if (!body) continue;
    {
      autorun::PageWindow window;
      window.LoadPageStream(body.get());
      const QImage painted = window.grab().toImage();
      (void)painted;
    }
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    break;
  }
  autorun::ResetProject(false);
  return 0;
}
