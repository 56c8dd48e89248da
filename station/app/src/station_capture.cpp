/*
 * StationCaptureApi extends the base capture API with the station's extra exports, which
 * STATION_APP_CAPTURE_EXPORTS lists once and both functions expand. Complete requires every base
 * and extra export to be non-null. The loader resolves into a local copy and assigns api only when
 * every symbol is found, so a failure leaves api and its function pointers as they were.
 */
#include "station/app/station_capture.h"

#include "platform/system.h"

namespace station::app {

bool StationCaptureApi::Complete() const {
  bool all = CaptureApi::Complete();
#define STATION_APP_CHECK_EXPORT(name) all = all && name != nullptr;
  STATION_APP_CAPTURE_EXPORTS(STATION_APP_CHECK_EXPORT)
#undef STATION_APP_CHECK_EXPORT
  return all;
}

bool LoadStationCaptureApi(StationCaptureApi &api, const std::string &path, std::string &error) {
  StationCaptureApi loaded;
  if (!LoadCaptureApi(loaded, path, error)) return false;
  // The library is already loaded (and stays so); this takes one more reference to find the rest.
  plat::LibraryHandle library = plat::LoadLibraryFile(path);
  // On a load failure the platform's message goes to error.
  if (!library) {
    error = plat::LastLibraryError();
    return false;
  }
#define STATION_APP_RESOLVE_EXPORT(name)                                                  \
  loaded.name = reinterpret_cast<decltype(loaded.name)>(plat::LibrarySymbol(library, #name)); \
  if (!loaded.name) {                                                                     \
    error = std::string(path) + " has no export " #name;                                  \
    return false;                                                                         \
  }
  STATION_APP_CAPTURE_EXPORTS(STATION_APP_RESOLVE_EXPORT)
#undef STATION_APP_RESOLVE_EXPORT
  api = loaded;
  return true;
}

}  // namespace station::app
