// What the menu program's fuzz targets share: a user interface that shows nothing and answers
// every question with cancel, and the data file and page bodies of an input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "autorun/messages.h"
#include "autorun/project.h"

namespace autorun::fuzz {

class QuietUi final : public Ui {
 public:
  void MessageBox(const std::string &, const std::string &, MessageIcon) override {}
  std::optional<std::string> InputBox(const std::string &, const std::string &, const std::string &) override {
    return std::nullopt;
  }
  bool BrowseFolder(const std::string &, std::string &, const std::string &) override { return false; }
  void ShowProgress(const std::string &, int) override {}
  void SetProgress(int) override {}
  void CloseProgress() override {}
};

// Reads the whole input as a data file "autorun.aru" (what was read before a failure stays).
inline void LoadInputProject(const uint8_t *data, size_t size) {
  MemoryStream in(std::vector<uint8_t>(data, data + size));
  try {
    LoadProject(in);
  } catch (const StreamError &) {
  }
}

// The body of page as its table entry names it inside the input; null when it lies outside.
inline std::unique_ptr<MemoryStream> PageBodyInInput(const FormData &page, const uint8_t *data, size_t size) {
  if (page.offset < 0 || page.size < 0 || size_t(page.offset) > size || size_t(page.size) > size - page.offset)
    return nullptr;
  return std::make_unique<MemoryStream>(std::vector<uint8_t>(data + page.offset, data + page.offset + page.size));
}

}  // namespace autorun::fuzz
