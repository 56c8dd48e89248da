// libFuzzer target of the menu data file "autorun.aru" (it comes from discs and downloads): the
// whole input is read as the designer reads it (object-name trees included), then every page body
// the page table names inside the input is loaded as a page window loads it on first show.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "autorun/globals.h"
#include "autorun/project.h"

namespace {

// Answers every question with cancel and shows nothing.
class QuietUi final : public autorun::Ui {
 public:
  void MessageBox(const std::string &, const std::string &, autorun::MessageIcon) override {}
  std::optional<std::string> InputBox(const std::string &, const std::string &, const std::string &) override {
    return std::nullopt;
  }
  bool BrowseFolder(const std::string &, std::string &) override { return false; }
  void ShowProgress(const std::string &, int) override {}
  void SetProgress(int) override {}
  void CloseProgress() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static QuietUi ui;
  autorun::ScopedUi scope(&ui);
  autorun::Globals().isDesigner = true;
  autorun::MemoryStream in(std::vector<uint8_t>(data, data + size));
  try {
    autorun::LoadProject(in);
  } catch (const autorun::StreamError &) {
  }
  for (auto &page : autorun::Project().pages) {
    if (page->offset < 0 || page->size < 0 || size_t(page->offset) > size || size_t(page->size) > size - page->offset)
      continue;
    page->stream = std::make_unique<autorun::MemoryStream>(
        std::vector<uint8_t>(data + page->offset, data + page->offset + page->size));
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
