/*
 * Loads a shared library from a path and binds its entry points, first unloading any library
 * loaded before.
 */
#include "client/dll_object.h"

#include "platform/debug_output.h"

namespace client {

int CDllObject::Load(const std::string &path) {
  // An object that is already bound keeps its library and ignores path.
  if (m_bBound) return 1;
  Unload();
  m_szPath = path.substr(0, 255);
  m_hModule = plat::LoadLibraryFile(m_szPath);
  if (!m_hModule) {
    plat::DebugOutput("farview: cannot load " + m_szPath + ": " + plat::LastLibraryError() + "\n");
    return 0;
  }
  return BindEntryPoints();
}

void CDllObject::Unload() {
  UnbindEntryPoints();
  m_bBound = 0;
  if (m_hModule) {
    plat::FreeLibraryFile(m_hModule);
    m_hModule = nullptr;
  }
}

}  // namespace client
