// The version texts of a program file. A Linux executable has no version resource, so the menu
// program carries its texts in a fixed-size block of its own ELF section ".autorun_version"
// (VersionBlock below). The block is found through the ELF section table and can be rewritten in
// place without changing the file's length, which is how a published player gets its texts.
#pragma once

#include <cstdint>
#include <string>

#include "autorun/values.h"

namespace autorun {

inline constexpr const char *kVersionSection = ".autorun_version";
inline constexpr char kVersionMagic[16] = "AUTORUN-VERINFO";

// Fixed-width text fields, each NUL-padded UTF-8.
struct VersionBlock {
  char magic[16];
  char fileVersion[32];
  char originalFilename[64];
  char fileDescription[128];
  char companyName[128];
  char legalCopyright[128];
  char productName[64];
};
static_assert(sizeof(VersionBlock) == 560);

struct VersionTexts {
  std::string fileVersion, originalFilename, fileDescription, companyName, legalCopyright, productName;
};

class FileStream;

// Finding a named section of a program file (64-bit little-endian ELF), which is where the menu
// program keeps what a Windows program keeps in its resources.
enum class ElfLookup {
  Found,
  NotElf,        // no ELF signature (or a file too short for one)
  NotSupported,  // an ELF file of another class or byte order
  NoSections,    // no usable section table
  NoSection,     // no section of that name
  BadSection,    // the section lies (partly) outside the file
};
struct ElfSection {
  uint64_t offset = 0, size = 0;  // in the file, inside it when found
};
ElfLookup FindElfSection(FileStream &file, const std::string &name, ElfSection &section);

// False when the file does not exist, is no 64-bit little-endian ELF file or has no block.
bool ReadVersionTexts(const std::string &file, VersionTexts &texts);
// Rewrites the block in place; false when there is none or a text does not fit its field.
bool WriteVersionTexts(const std::string &file, const VersionTexts &texts);

// The FileVersion text; empty when the file does not exist or has no version texts.
std::string GetFileVersionText(const std::string &file);
// The OriginalFilename text, likewise.
std::string GetOriginalFilename(const std::string &file);
// FileDescription, CompanyName and LegalCopyright, trimmed, and the program's main icon
// (LoadExeIcon, autorun/exe_resources.h); false without version texts. A program file whose icon
// cannot be read is reported with ShowError and gives false.
bool GetExeInfo(const std::string &file, std::string &description, std::string &company, std::string &legal,
                Picture &icon);
// GetExeInfo of the project folder's player when its FileVersion is AppVersionText, else of the
// running program.
void GetPlayerInfo(std::string &description, std::string &company, std::string &legal, Picture &icon);

std::string Trim(const std::string &text);
// The path of the running executable.
std::string RunningProgramPath();

}  // namespace autorun
