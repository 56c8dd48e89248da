// Named shared memory over POSIX shm: a mapping that other processes open by the same name.
// The name is the system's own ("NivoShareMem0"); it lives in /dev/shm as "/<name>".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace plat {

class SharedMemory {
 public:
  SharedMemory() = default;
  ~SharedMemory() { Close(); }
  SharedMemory(const SharedMemory &) = delete;
  SharedMemory &operator=(const SharedMemory &) = delete;

  // Creates the mapping of size bytes, or opens the existing one of that name (grown to size
  // when it is shorter), mapped for read and write. False, with nothing open, on any failure.
  bool CreateOrOpen(const std::string &name, size_t size);
  // Opens an existing mapping for read and write with its current size. False when there is none.
  bool Open(const std::string &name);
  // Unmaps; the creator also removes the name, so a later creator starts afresh.
  void Close();

  uint8_t *Data() const { return data_; }
  size_t Size() const { return size_; }
  bool IsOpen() const { return data_ != nullptr; }

  static bool Exists(const std::string &name);

 private:
  uint8_t *data_ = nullptr;
  size_t size_ = 0;
  std::string name_;
  bool owner_ = false;
};

}  // namespace plat
