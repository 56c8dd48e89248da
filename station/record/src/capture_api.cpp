/*
 * Loads the capture library and fills a CaptureApi table of its exports. Complete and
 * LoadCaptureApi both expand STATION_CAPTURE_EXPORTS, so the exports checked and the exports
 * resolved come from one list.
 */
#include "station/record/capture_api.h"

#include "platform/system.h"

namespace station {

bool CaptureApi::Complete() const {
#define STATION_CHECK_EXPORT(name) \
  if (!name) return false;
  STATION_CAPTURE_EXPORTS(STATION_CHECK_EXPORT)
#undef STATION_CHECK_EXPORT
  return true;
}

std::string CaptureLibraryPath() { return plat::ProgramFile(plat::LinuxLibraryName("Vexohw.dll")); }

bool LoadCaptureApi(CaptureApi &api, const std::string &path, std::string &error) {
  plat::LibraryHandle library = plat::LoadLibraryFile(path);
  if (!library) {
    error = plat::LastLibraryError();
    return false;
  }
  // Exports are resolved into a local table that is copied to api only at the end, so a missing
  // export leaves api unchanged; error then names the first export not found.
  CaptureApi loaded;
#define STATION_RESOLVE_EXPORT(name)                                                        \
  loaded.name = reinterpret_cast<decltype(&::name)>(plat::LibrarySymbol(library, #name)); \
  if (!loaded.name) {                                                                      \
    error = std::string("missing export ") + #name;                                        \
    return false;                                                                          \
  }
  STATION_CAPTURE_EXPORTS(STATION_RESOLVE_EXPORT)
#undef STATION_RESOLVE_EXPORT
  api = loaded;
  return true;
}

}  // namespace station
