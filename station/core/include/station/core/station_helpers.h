// Small helpers that every part of the station uses: the debug log line, the program folder,
// file existence, the station's own address text and the system locale. They keep no state of
// their own. All are thread-safe and may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "station/core/station_config.h"

namespace station {

// Longest debug line, prefix included; longer lines are cut at a UTF-8 character boundary.
inline constexpr size_t kMaxDebugLine = 1023;

// Formats a message printf-style and passes "[QUARN:<local time %Y-%m-%d %H:%M:%S>]-<message> "
// to the platform's debug output. A message that wants a line end carries its own.
void LogDebug(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The program folder with a trailing '/', so that a file name can be appended directly.
std::string GetExeFolder();

// True when path names an existing file or folder.
bool FileExists(const std::string &path);

// The number an edit's text starts with, as atoi reads it (leading blanks, a sign, digits; 0 when
// there are none), held to the int range instead of overflowing.
int LeadingNumber(std::string_view text);

// The IPv4 address text of the adapter row selected in config (nSelAdapter), or "127.0.0.1" when
// the selection is negative or lies beyond the adapter table.
std::string GetLocalIpText(const GlobalConfig &config);

// Windows-style locale id of a POSIX locale name ("zh_CN.UTF-8" -> 2052): zh_CN and zh 2052,
// zh_TW 1028, zh_HK 3076, zh_SG 4100, zh_MO 5124, ja 1041, ko 1042, ru 1049; 1033 (English) for
// every other name and for an empty one.
uint32_t LocaleIdFromName(std::string_view posixLocale);
// The locale id of the system default locale (LC_ALL, else LANG).
uint32_t SystemDefaultLocaleId();

}  // namespace station
