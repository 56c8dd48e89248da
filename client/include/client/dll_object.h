// CDllObject: one shared library loaded at run time, with the entry points a derived class
// resolves from it by name. Load binds once: a bound object answers 1 without loading again.
//
// Threads: one owner thread at a time (the client's user-interface thread). The library, once
// loaded, stays mapped for the life of the process: neither the destructor nor a replacement of
// the object unloads it, so entry points handed out earlier never dangle.
#pragma once

#include <string>

#include "platform/system.h"

namespace client {

class CDllObject {
 public:
  CDllObject() = default;
  virtual ~CDllObject() = default;
  CDllObject(const CDllObject &) = delete;
  CDllObject &operator=(const CDllObject &) = delete;

  // 1 at once when already bound. Otherwise unloads an earlier, unbound load, keeps path (at most
  // 255 bytes), loads the library and returns BindEntryPoints(); 0 (with a log line) when the
  // library cannot be loaded.
  virtual int Load(const std::string &path);
  // UnbindEntryPoints, then releases the module when one is loaded.
  virtual void Unload();
  // Resolves every entry point of the derived class: 1 when all resolved (the bound flag is then
  // set), else 0.
  virtual int BindEntryPoints() = 0;
  virtual int UnbindEntryPoints() = 0;

  bool Bound() const { return m_bBound != 0; }
  plat::LibraryHandle Module() const { return m_hModule; }
  const std::string &LibraryPath() const { return m_szPath; }

 protected:
  int m_bBound = 0;
  plat::LibraryHandle m_hModule = nullptr;
  std::string m_szPath;
};

}  // namespace client
