// Record drives for the client's storage tests: real temporary folders as drive roots, with a
// free-space figure of their own (a real disk cannot be made full on demand). Each drive has a
// capacity; its free bytes are the capacity less the bytes of the files really stored below its
// root, so deleting files really frees space.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "station/core/record_storage.h"

namespace client::test {

class FolderStorage : public station::StorageSystem {
 public:
  FolderStorage() {
    char pattern[] = "/tmp/client-drives-XXXXXX";
    if (::mkdtemp(pattern)) base_ = pattern;
  }
  ~FolderStorage() override {
    std::error_code ignored;
    if (!base_.empty()) std::filesystem::remove_all(base_, ignored);
  }

  // Adds a drive folder (created) with capacity bytes; returns its root with a trailing '/'.
  std::string AddDrive(const std::string &name, uint64_t capacity) {
    const std::string root = base_ + "/" + name + "/";
    std::filesystem::create_directories(root);
    std::lock_guard<std::mutex> lock(mutex_);
    roots_.push_back(root);
    capacity_[root] = capacity;
    return root;
  }
  // A root listed by DriveRoots whose space query fails, or that is listed without a folder.
  void AddListedRoot(const std::string &root, bool queryFails) {
    std::lock_guard<std::mutex> lock(mutex_);
    roots_.push_back(root);
    if (queryFails) failing_.insert(root);
    else capacity_[root] = 1ull << 40;
  }
  void SetCapacity(const std::string &root, uint64_t capacity) {
    std::lock_guard<std::mutex> lock(mutex_);
    capacity_[root] = capacity;
  }

  std::vector<std::string> DriveRoots() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return roots_;
  }
  bool QuerySpace(const std::string &root, plat::DiskSpace &space) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failing_.count(root) || !capacity_.count(root)) return false;
    const uint64_t used = BytesBelow(root);
    space.totalBytes = capacity_[root];
    space.freeBytes = used < space.totalBytes ? space.totalBytes - used : 0;
    return true;
  }

  // Writes a file of size bytes at path, creating its folders.
  static void WriteFile(const std::string &path, size_t size) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out << std::string(size, 'x');
  }

 private:
  static uint64_t BytesBelow(const std::string &root) {
    uint64_t bytes = 0;
    std::error_code error;
    if (!std::filesystem::exists(root)) return 0;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
      if (it->is_regular_file(error)) bytes += it->file_size(error);
    return bytes;
  }

  std::string base_;
  std::mutex mutex_;
  std::vector<std::string> roots_;
  std::map<std::string, uint64_t> capacity_;
  std::set<std::string> failing_;
};

}  // namespace client::test
