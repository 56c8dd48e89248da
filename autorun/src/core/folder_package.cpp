/*
 * Packs a folder tree into a stream and unpacks it back onto disk. It also builds and unpacks a
 * single-file player: a copy of the player program, then such a package, then a 4-byte package
 * position. The package is recursive: a count of sub-folders, each a name and its own package,
 * then a count of files, each a name, a 32-bit byte count and the bytes. PackInto writes this from
 * sorted ListFolder listings, and UnpackInto reads it back through directory descriptors and
 * openat, so each name is resolved inside the folder opened for it. ExtractPlayerToTemp records
 * the folder it makes in gExtractedFolder, which ExtractedFolder reports and RemoveExtractedFolder
 * deletes.
 */
#include "autorun/folder_package.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <utility>

#include "autorun/exe_resources.h"
#include "autorun/messages.h"
#include "autorun/values.h"
#include "platform/system.h"

namespace autorun {
namespace {

// The smallest a sub-folder entry (a name's length and an empty package) and a file entry (a
// name's length and a byte count) can be: counts asking for more than remains are lies.
constexpr uint64_t kMinFolderEntry = 4 + 8, kMinFileEntry = 4 + 4;

// A part of another stream, [start, end): the package inside a single-file player, which must not
// reach into the position stored after it.
class StreamWindow final : public Stream {
 public:
  StreamWindow(Stream &base, uint64_t start, uint64_t end) : base_(base), start_(start), end_(end) {
    // The base is moved to start at once, so the window's Position is 0 and the first read takes
    // the window's first byte.
    base_.Seek(start_);
  }
  void Read(void *buffer, size_t n) override {
    // Need is called on the window itself, whose Size and Position are the overridden ones, so the
    // limit is end_ and not the end of the base.
    Need(n);
    base_.Read(buffer, n);
  }
  // A window is only read from; any write fails with EBADF.
  void Write(const void *, size_t) override { throw StreamError(EBADF, "read-only stream"); }
  uint64_t Position() const override { return base_.Position() - start_; }
  // Positions past the end are clamped, e.g. start 1000 and end 1500: Seek(800) puts the base at
  // 1500, the window's end.
  void Seek(uint64_t position) override { base_.Seek(start_ + std::min(position, end_ - start_)); }
  uint64_t Size() const override { return end_ - start_; }

 private:
  Stream &base_;
  uint64_t start_, end_;
};

// A descriptor closed at the end of its scope.
struct Fd {
  // -1 means no descriptor is held, and the destructor closes only values of 0 or more; code that
  // closes the descriptor itself sets -1 first, as UnpackFile does.
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) close(fd);
  }
  Fd(const Fd &) = delete;
  Fd &operator=(const Fd &) = delete;
};

// A stored name must name one entry in the folder at hand: empty, ".", "..", any '/' and any NUL
// byte are refused, so a name cannot climb out or reach a deeper folder.
bool IsBareName(const std::string &name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

std::string ReadName(Stream &stream) {
  std::string name;
  // A failed read gives an empty string, and callers take empty as failure. A name that passes
  // IsBareName is never empty, so the two cases cannot be mixed up.
  if (!ReadStreamStr(&stream, name)) return {};
  if (!IsBareName(name)) throw StreamError(EINVAL, "a package name that is no bare name");
  return name;
}

// write may take only part of the buffer, so the loop goes on from where it stopped; a result of 0
// or -1 ends it with false.
bool WriteAll(int fd, const uint8_t *data, size_t n) {
  while (n > 0) {
    ssize_t done = write(fd, data, n);
    if (done <= 0) return false;
    data += done;
    n -= static_cast<size_t>(done);
  }
  return true;
}

// One file entry after its name: the byte count and the bytes, into a file made (or emptied) in
// the folder without following a link of that name.
bool UnpackFile(Stream &stream, int folder, const std::string &name) {
  try {
    const uint32_t n = stream.ReadU32();
    // The count is checked against the stream before the file is opened, so a count larger than
    // the data can fail before an existing file is created or emptied.
    stream.Need(n);
    Fd file(openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (file.fd < 0) return false;
    // Bytes move in 64 KiB pieces, e.g. n = 150000 is read and written as 65536, 65536 and 18928.
    uint8_t chunk[64 * 1024];
    for (uint32_t left = n; left > 0;) {
      const size_t part = std::min<size_t>(left, sizeof chunk);
      stream.Read(chunk, part);
      if (!WriteAll(file.fd, chunk, part)) return false;
      left -= static_cast<uint32_t>(part);
    }
    // close is checked because a write error can show only at close; exchange leaves -1 so the
    // destructor does not close the descriptor a second time.
    return close(std::exchange(file.fd, -1)) == 0;
  } catch (const StreamError &) {
    return false;
  }
}

bool UnpackInto(Stream &stream, int folder, const std::string &path, int depth) {
  // The top folder is depth 0, and each sub-folder adds one.
  if (depth > kMaxPackageDepth) throw StreamError(EINVAL, "package nested too deep");
  const uint32_t folders = stream.ReadU32();
  // Each sub-folder needs at least 12 bytes, so 1000 folders need 12000 remaining. The product is
  // taken in 64 bits, so a huge count cannot wrap past the check.
  if (folders * kMinFolderEntry > stream.Remaining()) throw StreamError(kShortReadError, "package count");
  for (uint32_t i = 0; i < folders; ++i) {
    const std::string name = ReadName(stream);
    if (name.empty()) return false;
    const std::string sub = path + "/" + name;
    // An existing entry is accepted, so unpacking over an existing tree merges into it; the openat
    // below then checks what that entry is.
    if (mkdirat(folder, name.c_str(), 0777) != 0 && errno != EEXIST) {
      SetLastSystemError(errno);
      ShowPathError(kErrCreateUnpackFolder, sub);
      return false;
    }
    // An existing entry of that name must be a real folder, not a link to one.
    Fd child(openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (child.fd < 0) {
      SetLastSystemError(errno);
      ShowPathError(kErrCreateUnpackFolder, sub);
      return false;
    }
    // child is closed at the end of each pass, so only the descriptors of the current path stay
    // open during recursion.
    if (!UnpackInto(stream, child.fd, sub, depth + 1)) return false;
  }
  const uint32_t files = stream.ReadU32();
  // Each file needs at least 8 bytes: a name length and a byte count.
  if (files * kMinFileEntry > stream.Remaining()) throw StreamError(kShortReadError, "package count");
  for (uint32_t i = 0; i < files; ++i) {
    const std::string name = ReadName(stream);
    if (name.empty() || !UnpackFile(stream, folder, name)) return false;
  }
  return true;
}

// Sub-folders are written before files, the order UnpackInto reads them in. Sub-folders are always
// listed with withPlayer true, so the player file is left out only at the top level.
bool PackInto(Stream &stream, const std::string &folder, bool withPlayer, const PackProgress &progress) {
  std::vector<std::string> folders, files;
  ListFolder(folder, true, true, folders);
  stream.WriteU32(static_cast<uint32_t>(folders.size()));
  for (const std::string &name : folders)
    if (!WriteStreamStr(&stream, name) || !PackInto(stream, folder + "/" + name, true, progress)) return false;
  ListFolder(folder, false, withPlayer, files);
  stream.WriteU32(static_cast<uint32_t>(files.size()));
  for (const std::string &name : files) {
    if (!WriteStreamStr(&stream, name)) return false;
    FileStream in(folder + "/" + name, FileStream::Mode::Read);
    // The count is 32 bits wide: a larger file would be cut short and the package misread.
    if (in.Size() > UINT32_MAX) throw StreamError(EFBIG, "file too large for a package");
    stream.WriteU32(static_cast<uint32_t>(in.Size()));
    stream.CopyFrom(in, in.Size());
    // progress gets each file's size after its bytes are written, and a false result stops packing
    // with false.
    if (progress && !progress(in.Size())) return false;
  }
  return true;
}

std::string gExtractedFolder;

}  // namespace

std::string PlayerFileName() { return plat::LinuxProgramName("autorun.exe"); }

// Folders are tested with lstat, so a link to a folder is never listed as one. Files are tested
// with stat, so a link to a regular file is listed and packed with its target's bytes. A folder
// that cannot be opened gives an empty list.
void ListFolder(const std::string &folder, bool foldersWanted, bool withPlayer, std::vector<std::string> &list) {
  list.clear();
  std::unique_ptr<DIR, int (*)(DIR *)> dir(opendir(folder.c_str()), closedir);
  if (!dir) return;
  const std::string player = PlayerFileName();
  while (const dirent *entry = readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat own {}, target {};
    const std::string path = folder + "/" + name;
    if (lstat(path.c_str(), &own) != 0) continue;
    if (foldersWanted) {
      if (S_ISDIR(own.st_mode)) list.push_back(name);
    } else if (stat(path.c_str(), &target) == 0 && S_ISREG(target.st_mode) && (withPlayer || name != player)) {
      list.push_back(name);
    }
  }
  // Sorting makes the package order independent of readdir order.
  std::sort(list.begin(), list.end());
}

bool PackFolder(Stream *stream, const std::string &folder, bool withPlayer, const PackProgress &progress) {
  if (!stream) return false;
  try {
    // Any StreamError from packing becomes false.
    return PackInto(*stream, folder, withPlayer, progress);
  } catch (const StreamError &) {
    return false;
  }
}

bool UnpackFolder(Stream *stream, const std::string &folder) {
  if (!stream) return false;
  // Only the top folder is opened following links; every folder beneath it is opened with
  // O_NOFOLLOW. A StreamError thrown by UnpackInto passes out of this function to the caller.
  Fd top(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (top.fd < 0) {
    SetLastSystemError(errno);
    ShowPathError(kErrCreateUnpackFolder, folder);
    return false;
  }
  return UnpackInto(*stream, top.fd, folder, 0);
}

void DeleteFolderTree(const std::string &folder) {
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

bool IsFolderEmpty(const std::string &folder) {
  std::error_code error;
  // A missing folder counts as empty.
  return !std::filesystem::exists(folder, error) || std::filesystem::is_empty(folder, error);
}

std::string GetTempFolder() {
  const char *tmp = std::getenv("TMPDIR");
  std::string folder = tmp && *tmp ? tmp : "/tmp";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

bool WriteSingleFilePlayer(const std::string &player, const std::string &projectDir, const std::string &target,
                           const PackProgress &progress) {
  // Creating the target empties it: were it the player itself, the player would be lost.
  struct stat from {}, to {};
  // Same device and inode means the same file, even under another path or a hard link.
  if (stat(player.c_str(), &from) == 0 && stat(target.c_str(), &to) == 0 && from.st_dev == to.st_dev &&
      from.st_ino == to.st_ino) {
    SetLastSystemError(ETXTBSY);
    ShowLastError(kErrWriteSingleFilePlayer);
    return false;
  }
  std::unique_ptr<FileStream> out;
  uint64_t start = 0;
  try {
    FileStream in(player, FileStream::Mode::Read);
    out = std::make_unique<FileStream>(target, FileStream::Mode::Create);
    out->CopyFrom(in, in.Size());
    // After the copy, the position equals the player's size: the offset where the package begins.
    start = out->Position();
  } catch (const StreamError &) {
    ShowLastError(kErrWriteSingleFilePlayer);
    return false;
  }
  // The project is packed without the player file (withPlayer false).
  if (!PackFolder(out.get(), projectDir, false, progress)) return false;
  try {
    // The start offset is written last, in 4 bytes, where ExtractPlayerToTemp reads it from size -
    // 4.
    out->WriteU32(static_cast<uint32_t>(start));
    out->Flush();
  } catch (const StreamError &) {
    ShowLastError(kErrWriteSingleFilePlayer);
    return false;
  }
  // The stream is closed before the permissions and the embedded name are changed on disk.
  out.reset();
  // The player's permission bits, including execute, are given to the written file.
  chmod(target.c_str(), from.st_mode & 07777);
  SetExeOriginalFilename(target, std::string(15, ' '));
  return true;
}

std::string ExtractPlayerToTemp(const std::string &program) {
  std::string folder = GetTempFolder() + "/CantivaXXXXXX";
  // mkdtemp replaces the trailing six X characters in place, through the string's writable buffer.
  if (!mkdtemp(folder.data())) {
    SetLastSystemError(errno);
    ShowLastError(kErrCreateExtractFolder);
    return {};
  }
  // Recorded before anything else can fail, so RemoveExtractedFolder can still delete a
  // half-filled folder.
  gExtractedFolder = folder;
  const std::string copy = folder + "/" + PlayerFileName();
  std::error_code error;
  std::filesystem::copy_file(program, copy, std::filesystem::copy_options::overwrite_existing, error);
  if (error) {
    SetLastSystemError(error.value());
    ShowLastError(kErrCopyPlayer);
    return {};
  }
  // The package is read from this copy, not from the running program.
  std::filesystem::permissions(copy, std::filesystem::perms::owner_write, std::filesystem::perm_options::add, error);
  try {
    FileStream in(copy, FileStream::Mode::Read);
    const uint64_t size = in.Size();
    if (size < 4) throw StreamError(kShortReadError, "no package position");
    in.Seek(size - 4);
    const int32_t start = in.ReadI32();
    // E.g. size 5000: start must lie in 0..4996, and the window [start, 4996) leaves out the
    // 4-byte trailer.
    if (start < 0 || static_cast<uint64_t>(start) > size - 4) throw StreamError(kShortReadError, "package position");
    StreamWindow package(in, static_cast<uint64_t>(start), size - 4);
    // The package is unpacked into the same folder that holds the copy.
    if (!UnpackFolder(&package, folder)) return {};
  } catch (const StreamError &) {
    ShowPathError(kErrReadPlayerPackage, copy);
    return {};
  }
  return folder;
}

std::string ExtractedFolder() { return gExtractedFolder; }

void RemoveExtractedFolder() {
  if (gExtractedFolder.empty()) return;
  DeleteFolderTree(gExtractedFolder);
  gExtractedFolder.clear();
}

}  // namespace autorun
