// Reading and rewriting what a published player carries besides its code: its main icon and the
// version texts the designer sets. A Linux executable has no resources, so the menu program keeps
// both in fixed-size ELF sections of its own: the version block (autorun/version_info.h) and the
// icon block ".autorun_icon", which holds an icon file (.ico) of at most 1 MiB. Both are rewritten
// in place; a program file never changes its length, so a single-file player's appended package
// and the position at its end stay where they are.
//
// The writers throw ExeError on failure and change nothing then: a text rewrite writes its block
// back only after every text of the call was placed, an icon replacement only after the icon file
// was checked. User-interface thread (they work on files only and keep no state).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "autorun/values.h"

namespace autorun {

// A failure of an operation on a program file; what() is the text to show the user.
class ExeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file that could not be opened, read or written. The text is the system's text for the code,
// without trailing blanks and full stops.
class ExeFileError : public ExeError {
 public:
  explicit ExeFileError(int code);
  int ErrorCode() const { return code_; }

 private:
  int code_;
};

inline constexpr const char *kIconSection = ".autorun_icon";
inline constexpr char kIconMagic[16] = "AUTORUN-ICONRES";
inline constexpr uint32_t kMaxIconFileSize = 1048576;

// The icon block: magic, the icon file's length, then its bytes, zero-padded to the capacity.
struct IconBlockHeader {
  char magic[16];
  uint32_t size;  // little-endian
  uint8_t reserved[12];
};
static_assert(sizeof(IconBlockHeader) == 32);
inline constexpr size_t kIconBlockSize = sizeof(IconBlockHeader) + kMaxIconFileSize;

// One image of an icon file: its 16-byte directory entry's fields.
struct IconImage {
  uint8_t width, height, colorCount, reserved;
  uint16_t planes, bitCount;
  uint32_t bytes, offset;
};

// The images of an icon file's bytes; false unless the file has at least the 6-byte header, is no
// program ("MZ"), holds every directory entry, and every image lies inside it (offset plus size
// neither wrapping around 32 bits nor passing the end).
bool ParseIconFile(const std::vector<uint8_t> &file, std::vector<IconImage> &images);

// The member an icon shows: among the 32 x 32 images the one with the most data, else among the
// 48 x 48, then the 16 x 16, then all; the first wins a tie. -1 for no images.
int ChooseIconImage(const std::vector<IconImage> &images);

// Sets picture to the main icon of the program file (an icon file of the chosen image alone), or
// leaves it empty when the file does not exist or its icon block holds no icon. Throws ExeError
// when the file cannot be opened ("Couldn't open: <file>"), is no ELF program ("Not an ELF
// executable file") or has no icon block ("No resources in this file.").
void LoadExeIcon(Picture &picture, const std::string &file);

// Rewrites the OriginalFilename text in place.
void SetExeOriginalFilename(const std::string &file, const std::string &text);
// Rewrites CompanyName, FileDescription and LegalCopyright in place, in that order.
void SetExeVersionStrings(const std::string &file, const std::string &company, const std::string &description,
                          const std::string &legal);
// A text keeps its place and length: the new text goes over the first bytes of the stored one and
// never past its length (counted up to its first zero byte); a longer text is cut there, at a
// character boundary, a shorter one leaves the rest of the stored text in place. Callers pad with
// blanks, and readers trim. Failures: "Resource update error: " and the reason (see docs/autorun.md).

// Replaces the program's icon with the icon file's images. "Resource update error: Icon file is
// too large" above 1 MiB, "... Icon file is invalid" when ParseIconFile refuses it.
void ReplaceExeIcon(const std::string &file, const std::string &iconFile);

}  // namespace autorun
