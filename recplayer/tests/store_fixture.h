// A program folder with its own "sysCap.db" and one drive folder beside it, for the record store
// and re-indexing tests.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "recplayer/record_store.h"
#include "station/core/record_paths.h"
#include "temp_program_folder.h"

namespace recplayer::test {

class StoreFolders {
 public:
  StoreFolders() { std::filesystem::create_directories(Drive()); }

  // The drive root, ending with '/'.
  std::string Drive() const { return program_.Path() + "/drive/"; }
  std::string VideoFolder() const { return station::RecordKindFolder(Drive(), station::RecordKind::Video); }
  // VideoFolder()/relative, its folders made.
  std::string VideoPath(const std::string &relative) const {
    const std::string path = VideoFolder() + "/" + relative;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    return path;
  }
  std::string DbPath() const { return program_.File(station::kStationDbFileName); }
  std::string Path() const { return program_.Path(); }

  static void WriteFile(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }

 private:
  station::TempProgramFolder program_;
};

}  // namespace recplayer::test
