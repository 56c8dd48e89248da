/*
 * Reads and rewrites the program file's own ELF sections: the version text block and the icon
 * block. ReadBlock finds a named section with FindElfSection, checks its size and magic, and
 * returns the bytes with their file offset. The setters change those bytes in memory, and
 * WriteBlock puts them back at the same offset with pwrite, so the file keeps its length and
 * layout. For icons, ParseIconFile reads the directory entries, ChooseIconImage picks one, and
 * LoadExeIcon builds a one-image icon file from the chosen entry. Failures reach callers as
 * ExeError or ExeFileError.
 */
#include "autorun/exe_resources.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "autorun/globals.h"
#include "autorun/messages.h"
#include "autorun/stream.h"
#include "autorun/version_info.h"
#include "platform/byte_order.h"

namespace autorun {
namespace {

// Trailing blanks, control characters and periods are stripped, so "No such file or directory."
// becomes "No such file or directory". If nothing is left, the message falls back to the bare
// error number.
std::string FileErrorText(int code) {
  std::string text = SystemErrorText(code);
  while (!text.empty() && (static_cast<unsigned char>(text.back()) < '!' || text.back() == '.')) text.pop_back();
  return text.empty() ? "File I/O error " + std::to_string(code) : text;
}

// Every failure message gets this prefix.
[[noreturn]] void Fail(const std::string &reason) { throw ExeError("Resource update error: " + reason); }

// A block of a program file's own section, read whole, with its place in the file.
struct Block {
  uint64_t offset = 0;
  std::vector<uint8_t> bytes;
};

// The first `size` bytes of the named section, which must begin with magic. The reasons follow
// the order of the checks: the file, its format, its section table, the section, its content.
Block ReadBlock(const std::string &file, const std::string &name, const char (&magic)[16], size_t size,
                const char *missing, const char *badContent) {
  try {
    FileStream in(file, FileStream::Mode::Read);
    ElfSection section;
    // Each lookup failure maps to a fixed text; only the missing-section and bad-content texts
    // come from the caller. Fail throws, so no case falls through.
    switch (FindElfSection(in, name, section)) {
      case ElfLookup::Found: break;
      case ElfLookup::NotElf: Fail("File isn't an EXE file (1)");
      case ElfLookup::NotSupported: Fail("File isn't a 64-bit ELF file (1)");
      case ElfLookup::NoSections: Fail("No resources (1)");
      case ElfLookup::NoSection: Fail(missing);
      case ElfLookup::BadSection: Fail("Invalid resource (2)");
    }
    // The section may be larger than the block, but only its first size bytes are read.
    if (section.size < size) Fail("Invalid resource (2)");
    in.Seek(section.offset);
    Block block{section.offset, in.ReadBytes(size)};
    if (std::memcmp(block.bytes.data(), magic, sizeof magic) != 0) Fail(badContent);
    return block;
  } catch (const StreamError &e) {
    throw ExeFileError(e.code());
  }
}

// Writes the block back over its place; the file keeps its length.
void WriteBlock(const std::string &file, const Block &block) {
  // There is no O_CREAT or O_TRUNC: a missing file fails, and bytes outside the block stay
  // untouched.
  int fd = open(file.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) throw ExeFileError(errno);
  size_t done = 0;
  while (done < block.bytes.size()) {
    // pwrite may write fewer bytes than asked, so the loop resumes at offset + done until the
    // whole block is out.
    ssize_t n = pwrite(fd, block.bytes.data() + done, block.bytes.size() - done,
                       static_cast<off_t>(block.offset + done));
    if (n <= 0) {
      // A zero-byte write sets no errno and is reported as EIO; the descriptor is closed before
      // the throw.
      int code = n < 0 ? errno : EIO;
      close(fd);
      throw ExeFileError(code);
    }
    done += static_cast<size_t>(n);
  }
  // An error from close is reported too, since written data can still fail there.
  if (close(fd) != 0) throw ExeFileError(errno);
}

Block ReadVersionBlock(const std::string &file) {
  return ReadBlock(file, kVersionSection, kVersionMagic, sizeof(VersionBlock), "Can't find resource (1)",
                   "Unexpected version resource format (1)");
}

// The stored text keeps its length: the new one goes over its first bytes and is cut there,
// never inside a UTF-8 character.
void PlaceText(Block &block, size_t fieldOffset, size_t fieldWidth, const std::string &text) {
  char *field = reinterpret_cast<char *>(block.bytes.data()) + fieldOffset;
  // The stored length is the run of bytes before the first NUL within the field. Nothing after the
  // copied bytes is changed, so a shorter text leaves the old tail in place, which is why the
  // texts are blank-padded and readers trim.
  const size_t stored = strnlen(field, fieldWidth);
  size_t n = std::min(text.size(), stored);
  if (n < text.size())
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  std::memcpy(field, text.data(), n);
}

// Expands to the field's offset and width, the two arguments PlaceText takes.
#define AUTORUN_FIELD(name) offsetof(VersionBlock, name), sizeof(VersionBlock::name)

}  // namespace

ExeFileError::ExeFileError(int code) : ExeError(FileErrorText(code)), code_(code) {}

bool ParseIconFile(const std::vector<uint8_t> &file, std::vector<IconImage> &images) {
  images.clear();
  // A file needs its 6-byte header, and one starting with "MZ" is refused; the image count is the
  // 16-bit value at offset 4.
  if (file.size() < 6 || (file[0] == 'M' && file[1] == 'Z')) return false;
  const uint16_t count = plat::GetLe16(file.data() + 4);
  // The count's 16-byte directory entries must all fit in the file.
  if (file.size() < 6 + 16 * size_t{count}) return false;
  for (uint16_t i = 0; i < count; ++i) {
    const uint8_t *e = file.data() + 6 + 16 * size_t{i};
    // Each entry is four single bytes, two 16-bit and two 32-bit little-endian values; the last
    // two are the image's byte count and offset.
    IconImage image{e[0], e[1], e[2], e[3], plat::GetLe16(e + 4), plat::GetLe16(e + 6), plat::GetLe32(e + 8),
                    plat::GetLe32(e + 12)};
    // The sum is taken in 64 bits so a large offset plus byte count can't wrap, and the image must
    // end inside the file.
    const uint64_t end = uint64_t{image.offset} + image.bytes;
    if (end > UINT32_MAX || end > file.size()) return false;
    images.push_back(image);
  }
  return true;
}

int ChooseIconImage(const std::vector<IconImage> &images) {
  // Square images are preferred at 32, then 48, then 16; side 0 skips the size test and accepts
  // any image. Within one size the largest byte count wins and ties keep the earlier entry, so of
  // a 16x16 and a 48x48 image the 48x48 is taken. An empty list gives -1.
  for (int side : {32, 48, 16, 0}) {
    int chosen = -1;
    for (size_t i = 0; i < images.size(); ++i) {
      if (side && (images[i].width != side || images[i].height != side)) continue;
      if (chosen < 0 || images[i].bytes > images[static_cast<size_t>(chosen)].bytes) chosen = static_cast<int>(i);
    }
    if (chosen >= 0) return chosen;
  }
  return -1;
}

void LoadExeIcon(Picture &picture, const std::string &file) {
  picture.Clear();
  // A missing file leaves the picture empty without an error.
  if (!FileExists(file)) return;
  std::vector<uint8_t> icon;
  try {
    FileStream in(file, FileStream::Mode::Read);
    ElfSection section;
    switch (FindElfSection(in, kIconSection, section)) {
      case ElfLookup::Found: break;
      // A missing or malformed section reads as "no resources"; any other lookup failure is
      // reported as not an ELF file.
      case ElfLookup::NoSection:
      case ElfLookup::BadSection: throw ExeError("No resources in this file.");
      default: throw ExeError("Not an ELF executable file");
    }
    // A section too short for a header, a wrong magic or an oversized length leaves the picture
    // cleared without an error.
    if (section.size < sizeof(IconBlockHeader)) return;
    in.Seek(section.offset);
    std::vector<uint8_t> header = in.ReadBytes(sizeof(IconBlockHeader));
    const uint32_t size = plat::GetLe32(header.data() + offsetof(IconBlockHeader, size));
    // Because of the check above, section.size minus the header can't go below zero; the size must
    // fit both the limit and what the section holds after the header.
    if (std::memcmp(header.data(), kIconMagic, sizeof kIconMagic) != 0 || size > kMaxIconFileSize ||
        size > section.size - sizeof(IconBlockHeader))
      return;
    icon = in.ReadBytes(size);
  } catch (const StreamError &) {
    throw ExeError("Couldn't open: " + file);
  }
  std::vector<IconImage> images;
  // Icon data that fails to parse, or has no image, also leaves the picture empty.
  if (!ParseIconFile(icon, images)) return;
  const int chosen = ChooseIconImage(images);
  if (chosen < 0) return;
  // An icon file of the chosen image alone.
  const IconImage &image = images[static_cast<size_t>(chosen)];
  MemoryStream out;
  // A reserved zero, type 1 and a count of one image.
  out.WriteU16(0);
  out.WriteU16(1);
  out.WriteU16(1);
  // The first 8 bytes of the chosen entry are copied as they are; byte count and offset are
  // written fresh, because the image data now starts right after the 6 + 16 header bytes.
  out.Write(icon.data() + 6 + 16 * static_cast<size_t>(chosen), 8);
  out.WriteU32(image.bytes);
  out.WriteU32(6 + 16);
  out.Write(icon.data() + image.offset, image.bytes);
  picture.className = "TIcon";
  picture.bytes = out.Bytes();
}

void SetExeOriginalFilename(const std::string &file, const std::string &text) {
  // Read, patch, write: a failed read throws before anything is written.
  Block block = ReadVersionBlock(file);
  PlaceText(block, AUTORUN_FIELD(originalFilename), text);
  WriteBlock(file, block);
}

void SetExeVersionStrings(const std::string &file, const std::string &company, const std::string &description,
                          const std::string &legal) {
  Block block = ReadVersionBlock(file);
  PlaceText(block, AUTORUN_FIELD(companyName), company);
  PlaceText(block, AUTORUN_FIELD(fileDescription), description);
  PlaceText(block, AUTORUN_FIELD(legalCopyright), legal);
  WriteBlock(file, block);
}

void ReplaceExeIcon(const std::string &file, const std::string &iconFile) {
  std::vector<uint8_t> icon;
  try {
    FileStream in(iconFile, FileStream::Mode::Read);
    // An icon file above kMaxIconFileSize is refused before it is read.
    if (in.Size() > kMaxIconFileSize) Fail("Icon file is too large");
    icon = in.ReadBytes(in.Size());
  } catch (const StreamError &e) {
    throw ExeFileError(e.code());
  }
  std::vector<IconImage> images;
  // The icon is checked before the program file is touched.
  if (!ParseIconFile(icon, images)) Fail("Icon file is invalid");
  Block block = ReadBlock(file, kIconSection, kIconMagic, kIconBlockSize, "FindResource failed (1)",
                          "LoadResource failed (1)");
  // The whole block is rewritten, so nothing of a larger old icon stays behind.
  std::fill(block.bytes.begin() + sizeof(IconBlockHeader), block.bytes.end(), 0);
  // The new length goes into the header little-endian, then the icon bytes follow the header.
  plat::PutLe32(block.bytes.data() + offsetof(IconBlockHeader, size), static_cast<uint32_t>(icon.size()));
  std::copy(icon.begin(), icon.end(), block.bytes.begin() + sizeof(IconBlockHeader));
  WriteBlock(file, block);
}

}  // namespace autorun
