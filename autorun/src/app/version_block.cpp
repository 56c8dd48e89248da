// The program's version texts (see autorun/version_info.h). The build gives the folder player's
// texts; the designer and the published players rewrite them in place. A rewrite keeps each
// stored text's length (autorun/exe_resources.h), so the texts the designer sets are stored here
// blank-padded: 100 characters for the company, description and copyright, and the file name
// padded to 14 ("autorun.exe" and three blanks, room for "Cantiva.exe"). Readers trim.
#include <cstddef>

#include "autorun/version_info.h"

#ifndef AUTORUN_FILE_VERSION
#define AUTORUN_FILE_VERSION "1.0.0.0"
#endif

namespace {

template <size_t N>
constexpr void Put(char (&field)[N], const char *text, size_t padTo = 0) {
  size_t i = 0;
  for (; text[i] && i + 1 < N; ++i) field[i] = text[i];
  for (; i < padTo && i + 1 < N; ++i) field[i] = ' ';
}

constexpr autorun::VersionBlock MakeBlock() {
  autorun::VersionBlock b{};
  Put(b.magic, autorun::kVersionMagic);
  Put(b.fileVersion, AUTORUN_FILE_VERSION);
  Put(b.originalFilename, "autorun.exe", 14);
  Put(b.fileDescription, "AutoRun CD menu player", 100);
  Put(b.companyName, "", 100);
  Put(b.legalCopyright, "", 100);
  Put(b.productName, "AutoRun CD");
  return b;
}

}  // namespace

extern "C" {
__attribute__((used, section(".autorun_version"), aligned(16)))
const autorun::VersionBlock kAutorunVersionBlock = MakeBlock();
}
