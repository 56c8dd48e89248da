// A fresh folder under the system's temporary folder, removed with everything in it at the end.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace autorun {

class TempFolder {
 public:
  // mkdtemp replaces the trailing X's of the pattern in place with a unique suffix and creates the
  // folder, so the pattern must be a writable local buffer.
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "autorun-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  // Deletes the folder and everything written into it when the object goes out of scope.
  ~TempFolder() { std::filesystem::remove_all(path_); }
  const std::string &path() const { return path_; }
  // Joins with a plain slash, so folder / "docs/a" names a path under the folder without creating
  // it.
  std::string operator/(const std::string &name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline std::vector<uint8_t> ReadFile(const std::string &path) {
  // Opening at the end lets tellg give the file's size; an unopenable file yields an empty vector.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  std::vector<uint8_t> bytes(static_cast<size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

inline void WriteFile(const std::string &path, const std::vector<uint8_t> &bytes) {
  // Truncation drops any earlier contents.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace autorun
