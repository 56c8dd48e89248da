// The current user's registry as small files: key "A\B" is the folder
// <config>/vexo/registry/A/B (config: $XDG_CONFIG_HOME, else $HOME/.config); a string value is
// the file "<name>.sz" holding its bytes (no terminating zero), a 32-bit value the file
// "<name>.dword" holding its decimal text. Another process reads the same files.
// Each write replaces its file whole (written aside, then renamed), so a reader never sees half.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace plat {

std::string RegistryRoot();
// 0, or the errno of the failure (EINVAL for a key or value name with an empty, "." or ".."
// part).
int RegCreateKey(const std::string &key);
int RegSetString(const std::string &key, const std::string &name, const std::string &value);
int RegSetDword(const std::string &key, const std::string &name, uint32_t value);
std::optional<std::string> RegGetString(const std::string &key, const std::string &name);
std::optional<uint32_t> RegGetDword(const std::string &key, const std::string &name);

// The full path of the running program (empty when it cannot be read).
std::string ModuleFileName();

// Start at log-in, the desktop's counterpart of a value under the Run key: the XDG autostart
// entry "<name>.desktop" in <config>/autostart starts program (a full path, quoted in the entry
// so that any character of it survives). 0, or the errno of the failure (EINVAL for a name that
// is empty, "." or "..", or holds a '/'). Removing an entry that is not there succeeds.
std::string AutostartFolder();
int SetAutostartEntry(const std::string &name, const std::string &program);
int RemoveAutostartEntry(const std::string &name);

}  // namespace plat
