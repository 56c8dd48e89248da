// The program's version texts (see autorun/version_info.h). The build gives the folder player's
// texts; the designer and the published players rewrite them in place.
#include "autorun/version_info.h"

#ifndef AUTORUN_FILE_VERSION
#define AUTORUN_FILE_VERSION "1.0.0.0"
#endif

extern "C" {
__attribute__((used, section(".autorun_version"), aligned(16)))
const autorun::VersionBlock kAutorunVersionBlock = {
    "AUTORUN-VERINFO", AUTORUN_FILE_VERSION, "autorun.exe", "AutoRun CD menu player", "", "", "AutoRun CD"};
}
