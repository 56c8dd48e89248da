/*
 * Reads a key=value settings file into a SettingFile, noting whether it exists, whether it is
 * readable and whether it is closed to group and others. A missing file counts as readable with no
 * values. Lines keep file order and split at the first '=', so "a=b=c" gives key "a" and value
 * "b=c", with no trimming.
 */
#include "station/core/setting_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <fstream>

namespace station {

SettingFile ReadSettingFile(const std::string &path) {
  SettingFile file;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    file.readable = errno == ENOENT;
    file.found = errno != ENOENT;
    return file;
  }
  file.found = true;
  file.ownerOnly = (st.st_mode & 077) == 0;
  std::ifstream in(path, std::ios::binary);
  if (!in || !S_ISREG(st.st_mode)) {
    file.readable = false;
    return file;
  }
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    file.values.emplace_back(line.substr(0, equals), line.substr(equals + 1));
  }
  // A read error drops every value already gathered.
  if (in.bad()) {
    file.readable = false;
    file.values.clear();
  }
  return file;
}

}  // namespace station
