// A fresh, empty program folder for one test: the platform pretends the executable lives there
// until the object is destroyed, which removes the folder with everything in it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/system.h"

namespace station {

class TempProgramFolder {
 public:
  TempProgramFolder() {
    char pattern[] = "/tmp/station-core-XXXXXX";
    if (::mkdtemp(pattern)) path_ = pattern;
    plat::OverrideProgramFolder(path_);
  }
  ~TempProgramFolder() {
    plat::OverrideProgramFolder("");
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempProgramFolder(const TempProgramFolder &) = delete;
  TempProgramFolder &operator=(const TempProgramFolder &) = delete;

  const std::string &Path() const { return path_; }
  std::string File(const std::string &name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace station
