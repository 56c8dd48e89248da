// A temporary folder of the test's own, removed with everything in it when the test is done with
// it: two runs of the suite at once (both builds', say) never share a file.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace vexohw::test {

class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/vexo-capture-XXXXXX";
    if (::mkdtemp(pattern)) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder &) = delete;
  TempFolder &operator=(const TempFolder &) = delete;

  const std::string &Path() const { return path_; }
  std::string File(const std::string &name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace vexohw::test
