// libFuzzer target of the menu data file "autorun.aru" (it comes from discs and downloads): the
// whole input is read as the designer reads it (object-name trees included), then every page body
// the page table names inside the input is loaded as a page window loads it on first show.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "autorun/globals.h"
#include "autorun/project.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static autorun::fuzz::QuietUi ui;
  autorun::ScopedUi scope(&ui);
  autorun::Globals().isDesigner = true;
  autorun::fuzz::LoadInputProject(data, size);
  for (auto &page : autorun::Project().pages) {
    page->stream = autorun::fuzz::PageBodyInInput(*page, data, size);
    if (!page->stream) continue;
    autorun::PageForm window;
    if (autorun::LoadPageRecord(*page, window, 0)) {
      const autorun::ScreenAreas areas{{0, 0, 1920, 1080}, {0, 30, 1920, 1080}, {-1280, 0, 1920, 1080}};
      autorun::ApplyPagePosition(window, areas);
    }
    autorun::MemoryStream out;
    autorun::SavePageToStream(window, &out);
  }
  autorun::ResetProject(false);
  return 0;
}
