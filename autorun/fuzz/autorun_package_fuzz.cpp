// libFuzzer target of the folder package reader (a single-file player's package comes with a
// download or a disc): the input is unpacked into a fresh folder, and nothing may appear beside it.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "autorun/folder_package.h"
#include "platform/debug_output.h"

namespace {

std::string gRoot;  // the run's own folder, removed when the run ends

void RemoveRoot() { autorun::DeleteFolderTree(gRoot); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (gRoot.empty()) {
    plat::SetDebugOutputHook([](std::string_view) {});  // the refusals' messages
    std::string pattern = autorun::GetTempFolder() + "/autorun-package-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    gRoot = pattern;
    std::atexit(RemoveRoot);
  }
  const std::string &root = gRoot;
  const std::string into = root + "/into";
  if (mkdir(into.c_str(), 0700) != 0) std::abort();
  autorun::MemoryStream in(std::vector<uint8_t>(data, data + size));
  try {
    autorun::UnpackFolder(&in, into);
  } catch (const autorun::StreamError &) {
  }
  for (const auto &entry : std::filesystem::directory_iterator(root))
    if (entry.path().filename() != "into") std::abort();  // written outside the unpack folder
  autorun::DeleteFolderTree(into);
  return 0;
}
