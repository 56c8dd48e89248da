// Small "key=value" setting files of the program folder (the built-in mail account, the maker's
// servers): one setting a line, '#' starts a comment line, CR LF line ends accepted. Such a file
// may name where the station sends its secrets, so its owner alone should be able to read and
// write it (mode 0600); callers decide what a wider file may still give.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace station {

struct SettingFile {
  bool found = false;      // the file exists
  bool readable = true;    // false: it exists but could not be read (nothing in values)
  bool ownerOnly = false;  // neither its group nor others may read or write it
  std::vector<std::pair<std::string, std::string>> values;  // in file order
};

// Reads path; a missing file answers found false with no values. Thread-safe.
SettingFile ReadSettingFile(const std::string &path);

}  // namespace station
