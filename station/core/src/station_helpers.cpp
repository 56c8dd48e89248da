/*
 * Shared helpers: a debug logger, path and file checks, a saturating integer parser, the local IP
 * lookup, and the mapping of a POSIX locale name to a numeric locale id.
 */
#include "station/core/station_helpers.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/system.h"
#include "station/core/fixed_text.h"

namespace station {

void LogDebug(const char *format, ...) {
  char message[kMaxDebugLine + 1];
  va_list args;
  va_start(args, format);
  // vsnprintf cuts a message longer than kMaxDebugLine here.
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);

  std::string line;
  line.reserve(kMaxDebugLine + 1);
  line.append("[QUARN:").append(plat::FormatDateTime(plat::LocalTime())).append("]-").append(message).push_back(' ');
  // The prefix and trailing space can push the line past kMaxDebugLine, so it is cut to the length
  // Utf8CutLength returns for that limit.
  line.resize(Utf8CutLength(line, kMaxDebugLine));
  plat::DebugOutput(line);
}

std::string GetExeFolder() {
  std::string folder = plat::ProgramFolder();
  // An empty folder becomes "/".
  if (folder.empty() || folder.back() != '/') folder.push_back('/');
  return folder;
}

bool FileExists(const std::string &path) {
  struct stat st;
  // An empty path is reported missing without calling stat.
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

int LeadingNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
    value = std::min(value * 10 + (text[i] - '0'), static_cast<long long>(INT_MAX) + 1);
  // INT_MAX + 1 negated is INT_MIN, so "-99999999999" gives INT_MIN and "99999999999" gives
  // INT_MAX. "12ab" gives 12, and "x" gives 0.
  if (negative) return static_cast<int>(-value);
  return static_cast<int>(std::min(value, static_cast<long long>(INT_MAX)));
}

std::string GetLocalIpText(const GlobalConfig &config) {
  const int32_t row = config.nSelAdapter;
  // An adapter index outside the table falls back to loopback.
  if (row < 0 || row >= kAdapterRows) return "127.0.0.1";
  return std::string(TextOf(config.szAdapterIp[row]));
}

uint32_t LocaleIdFromName(std::string_view name) {
  // "language[_territory][.codeset][@modifier]"
  name = name.substr(0, name.find_first_of(".@"));
  const std::string_view language = name.substr(0, name.find('_'));
  // Example: "zh_TW.UTF-8" becomes "zh_TW", with language "zh" and territory "TW". Without '_' the
  // territory is empty.
  const std::string_view territory = name.size() > language.size() ? name.substr(language.size() + 1) : std::string_view();
  if (language == "zh") {
    if (territory == "TW") return 1028;
    if (territory == "HK") return 3076;
    if (territory == "SG") return 4100;
    if (territory == "MO") return 5124;
    // zh with any other territory, or none, gives 2052, the id that station_config checks for its
    // Chinese channel names.
    return 2052;
  }
  if (language == "ja") return 1041;
  if (language == "ko") return 1042;
  if (language == "ru") return 1049;
  // Every other language, and an empty name, gives 1033.
  return 1033;
}

uint32_t SystemDefaultLocaleId() {
  // LC_ALL is read before LANG, and an unset or empty variable is skipped.
  for (const char *variable : {"LC_ALL", "LANG"}) {
    const char *value = std::getenv(variable);
    if (value && *value) return LocaleIdFromName(value);
  }
  return LocaleIdFromName("");
}

}  // namespace station
