/*
 * Maps named POSIX shared memory objects, named "/" plus the given name, read-write into the
 * process. CreateOrOpen creates the object or opens an existing one, grows it to at least the size
 * and maps that many bytes; only the creating call owns it and unlinks the name in Close. Open
 * maps an existing object at its full size, and Exists only tests whether the name opens.
 */
#include "platform/shared_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace plat {

namespace {

std::string ShmName(const std::string &name) { return "/" + name; }

bool ValidSharedMemoryName(const std::string &name) {
  return !name.empty() && name.size() < 240 && name.find('/') == std::string::npos;
}

}  // namespace

bool SharedMemory::CreateOrOpen(const std::string &name, size_t size) {
  Close();
  if (!ValidSharedMemoryName(name) || size == 0) return false;
  bool created = true;
  // O_EXCL tells whether this call made the object, which decides ownership and the unlink on
  // failure.
  int fd = shm_open(ShmName(name).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  if (fd < 0 && errno == EEXIST) {
    created = false;
    fd = shm_open(ShmName(name).c_str(), O_RDWR, 0);
  }
  if (fd < 0) return false;
  struct stat st {};
  // The object only grows: an existing 8192-byte object asked for 4096 keeps its size and 4096
  // bytes are mapped.
  if (fstat(fd, &st) != 0 || (static_cast<size_t>(st.st_size) < size && ftruncate(fd, static_cast<off_t>(size)) != 0)) {
    close(fd);
    if (created) shm_unlink(ShmName(name).c_str());
    return false;
  }
  void *view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  // The mapping stays valid after its descriptor is closed.
  close(fd);
  if (view == MAP_FAILED) {
    if (created) shm_unlink(ShmName(name).c_str());
    return false;
  }
  data_ = static_cast<uint8_t *>(view);
  size_ = size;
  name_ = name;
  owner_ = created;
  return true;
}

bool SharedMemory::Open(const std::string &name) {
  Close();
  if (!ValidSharedMemoryName(name)) return false;
  int fd = shm_open(ShmName(name).c_str(), O_RDWR, 0);
  if (fd < 0) return false;
  struct stat st {};
  if (fstat(fd, &st) != 0 || st.st_size <= 0) {
    close(fd);
    return false;
  }
  void *view = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (view == MAP_FAILED) return false;
  data_ = static_cast<uint8_t *>(view);
  size_ = static_cast<size_t>(st.st_size);
  name_ = name;
  owner_ = false;
  return true;
}

void SharedMemory::Close() {
  if (data_) munmap(data_, size_);
  if (owner_) shm_unlink(ShmName(name_).c_str());
  data_ = nullptr;
  size_ = 0;
  name_.clear();
  owner_ = false;
}

bool SharedMemory::Exists(const std::string &name) {
  if (!ValidSharedMemoryName(name)) return false;
  int fd = shm_open(ShmName(name).c_str(), O_RDONLY, 0);
  if (fd < 0) return false;
  close(fd);
  return true;
}

}  // namespace plat
