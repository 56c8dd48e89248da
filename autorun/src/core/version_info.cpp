/*
 * Reads and rewrites the version texts stored in a fixed-size VersionBlock inside a named section
 * of a 64-bit little-endian ELF file. FindElfSection walks the section header table to the wanted
 * name and checks each range against the file size. FindBlock then checks the block's magic at the
 * start of that section. kFields maps each VersionTexts member to its offset and width in the
 * block. Reading copies each field up to its first NUL, and writing pads each field with NULs in
 * place. GetExeInfo and GetPlayerInfo build the about-box text and icon from one of these files.
 */
#include "autorun/version_info.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>

#include "autorun/exe_resources.h"
#include "autorun/globals.h"
#include "autorun/messages.h"
#include "autorun/stream.h"
#include "platform/debug_output.h"
#include "platform/system.h"

namespace autorun {
namespace {

// The low word comes first, as in a little-endian file: words 0x10 and then 0x1 give 0x100000010.
uint64_t ReadU64(Stream &s) {
  uint64_t low = s.ReadU32();
  return low | (uint64_t{s.ReadU32()} << 32);
}

// The file offset of the version block, found through the section table.
std::optional<uint64_t> FindBlock(FileStream &file) {
  ElfSection section;
  // The section must exist and be large enough for the whole VersionBlock before its magic is
  // checked.
  if (FindElfSection(file, kVersionSection, section) != ElfLookup::Found || section.size < sizeof(VersionBlock))
    return std::nullopt;
  try {
    char magic[sizeof kVersionMagic];
    file.Seek(section.offset);
    file.Read(magic, sizeof magic);
    if (std::memcmp(magic, kVersionMagic, sizeof magic) == 0) return section.offset;
  } catch (const StreamError &) {
  }
  return std::nullopt;
}

// A pointer to one VersionTexts member, together with the offset and width of its text field in
// the VersionBlock.
struct Field {
  std::string VersionTexts::*text;
  size_t offset, width;
};

constexpr Field kFields[] = {
    {&VersionTexts::fileVersion, offsetof(VersionBlock, fileVersion), sizeof(VersionBlock::fileVersion)},
    {&VersionTexts::originalFilename, offsetof(VersionBlock, originalFilename), sizeof(VersionBlock::originalFilename)},
    {&VersionTexts::fileDescription, offsetof(VersionBlock, fileDescription), sizeof(VersionBlock::fileDescription)},
    {&VersionTexts::companyName, offsetof(VersionBlock, companyName), sizeof(VersionBlock::companyName)},
    {&VersionTexts::legalCopyright, offsetof(VersionBlock, legalCopyright), sizeof(VersionBlock::legalCopyright)},
    {&VersionTexts::productName, offsetof(VersionBlock, productName), sizeof(VersionBlock::productName)},
};

}  // namespace

// Every offset and size taken from the file is checked against the file before it is used.
ElfLookup FindElfSection(FileStream &file, const std::string &wanted, ElfSection &found) {
  ElfLookup failure = ElfLookup::NotElf;  // what a short read means at this point
  try {
    unsigned char ident[16];
    file.Seek(0);
    // A file shorter than the 16 ident bytes is reported as NotElf.
    if (file.Size() < sizeof ident) return ElfLookup::NotElf;
    file.Read(ident, sizeof ident);
    if (std::memcmp(ident, "\x7F" "ELF", 4) != 0) return ElfLookup::NotElf;
    if (ident[4] != 2 /* 64-bit */ || ident[5] != 1 /* LE */) return ElfLookup::NotSupported;
    // From here on, the file is a supported ELF, so a short read means the section headers are
    // missing or cut off.
    failure = ElfLookup::NoSections;
    // In the ELF64 header, e_shoff is at 0x28, and e_shentsize, e_shnum and e_shstrndx follow each
    // other from 0x3A.
    file.Seek(0x28);
    const uint64_t shoff = ReadU64(file);
    file.Seek(0x3A);
    const uint16_t shentsize = file.ReadU16(), shnum = file.ReadU16(), shstrndx = file.ReadU16();
    // Entries under 64 bytes cannot hold the name, offset and size read below. A table with shnum
    // 0 also fails here, because any shstrndx is then at least shnum.
    if (shentsize < 64 || shstrndx >= shnum) return ElfLookup::NoSections;
    const uint64_t size = file.Size();
    // Compares against size - shoff instead of adding, so large values cannot wrap around. With
    // shoff equal to size, only an empty table passes.
    if (shoff > size || uint64_t{shnum} * shentsize > size - shoff) return ElfLookup::NoSections;
    // Reads sh_name at the entry start and sh_offset and sh_size at 0x18. Returns whether that
    // range lies inside the file.
    auto section = [&](uint16_t i, uint32_t &name, uint64_t &offset, uint64_t &bytes) {
      file.Seek(shoff + uint64_t{i} * shentsize);
      name = file.ReadU32();
      file.Seek(shoff + uint64_t{i} * shentsize + 0x18);
      offset = ReadU64(file);
      bytes = ReadU64(file);
      return offset <= size && bytes <= size - offset;
    };
    uint32_t name;
    uint64_t strOffset, strSize;
    if (!section(shstrndx, name, strOffset, strSize)) return ElfLookup::NoSections;
    file.Seek(strOffset);
    // The whole section-name table is read once and searched in memory.
    std::vector<uint8_t> names = file.ReadBytes(strSize);
    for (uint16_t i = 0; i < shnum; ++i) {
      uint64_t offset, bytes;
      const bool inside = section(i, name, offset, bytes);
      // A name index outside the table cannot name anything, so that entry is skipped.
      if (name >= names.size()) continue;
      const char *text = reinterpret_cast<const char *>(names.data()) + name;
      // strnlen stops at the table end when the last name has no terminator. The length must equal
      // the wanted name exactly, so "ab" does not match "abc".
      if (strnlen(text, names.size() - name) != wanted.size() || wanted.compare(0, wanted.size(), text, wanted.size()) != 0)
        continue;
      // A matching name with a range outside the file ends the search as BadSection instead of
      // going on to later entries.
      if (!inside) return ElfLookup::BadSection;
      found = {offset, bytes};
      return ElfLookup::Found;
    }
    return ElfLookup::NoSection;
  } catch (const StreamError &) {
    return failure;
  }
}

std::string RunningProgramPath() {
  char path[4096];
  // readlink adds no terminator, so only the n bytes it returns are used. A failure, or an empty
  // result, gives an empty path.
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

std::string Trim(const std::string &text) {
  size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  // Strips spaces, tabs, CR and LF at both ends: "  a b \n" gives "a b", and text made only of
  // these gives an empty string.
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool ReadVersionTexts(const std::string &file, VersionTexts &texts) {
  if (!FileExists(file)) return false;
  try {
    FileStream in(file, FileStream::Mode::Read);
    std::optional<uint64_t> block = FindBlock(in);
    if (!block) return false;
    in.Seek(*block);
    // The whole block is read before any field is assigned, so a short read leaves texts
    // untouched.
    std::vector<uint8_t> bytes = in.ReadBytes(sizeof(VersionBlock));
    for (const Field &f : kFields) {
      const char *start = reinterpret_cast<const char *>(bytes.data()) + f.offset;
      // Each text ends at its first NUL, or at the field width when there is none.
      texts.*f.text = std::string(start, strnlen(start, f.width));
    }
    return true;
  } catch (const StreamError &) {
    return false;
  }
}

bool WriteVersionTexts(const std::string &file, const VersionTexts &texts) {
  for (const Field &f : kFields)
    if ((texts.*f.text).size() >= f.width) return false;
  std::optional<uint64_t> block;
  try {
    FileStream in(file, FileStream::Mode::Read);
    block = FindBlock(in);
  } catch (const StreamError &) {
    return false;
  }
  if (!block) return false;
  // Opened for update, so only the block's bytes change and the file keeps its size.
  std::FILE *out = std::fopen(file.c_str(), "r+b");
  if (!out) return false;
  bool ok = true;
  for (const Field &f : kFields) {
    std::vector<char> field(f.width, '\0');
    std::memcpy(field.data(), (texts.*f.text).data(), (texts.*f.text).size());
    // Once a seek or write fails, ok stays false and the remaining fields are neither sought nor
    // written.
    ok = ok && fseeko(out, static_cast<off_t>(*block + f.offset), SEEK_SET) == 0 &&
         std::fwrite(field.data(), 1, field.size(), out) == field.size();
  }
  // fclose is called first, so the file is closed even when a write failed.
  return std::fclose(out) == 0 && ok;
}

std::string GetFileVersionText(const std::string &file) {
  VersionTexts texts;
  // A failed read gives the same empty string as an empty field.
  return ReadVersionTexts(file, texts) ? texts.fileVersion : std::string();
}

std::string GetOriginalFilename(const std::string &file) {
  VersionTexts texts;
  return ReadVersionTexts(file, texts) ? texts.originalFilename : std::string();
}

bool GetExeInfo(const std::string &file, std::string &description, std::string &company, std::string &legal,
                Picture &icon) {
  // The icon reader's failures would end the program if they went further: shown here instead.
  try {
    // The icon is loaded before the version texts, so icon may already be filled when this returns
    // false.
    LoadExeIcon(icon, file);
  } catch (const ExeError &e) {
    ShowError(e.what());
    return false;
  }
  VersionTexts texts;
  if (!ReadVersionTexts(file, texts)) return false;
  // Outputs are assigned only after the texts have been read, and each one is trimmed.
  description = Trim(texts.fileDescription);
  company = Trim(texts.companyName);
  legal = Trim(texts.legalCopyright);
  return true;
}

void GetPlayerInfo(std::string &description, std::string &company, std::string &legal, Picture &icon) {
  // Prefers the player beside the project when its version text equals the app's. Otherwise the
  // running program is used. GetExeInfo's result is ignored, so on failure the outputs keep what
  // they held.
  const std::string player = JoinPath(Globals().projectDir, plat::LinuxProgramName("autorun.exe"));
  if (!player.empty() && GetFileVersionText(player) == Globals().appVersionText)
    GetExeInfo(player, description, company, legal, icon);
  else
    GetExeInfo(RunningProgramPath(), description, company, legal, icon);
}

}  // namespace autorun
