/*
 * Supplies a fallback StationUserServices for when no users database is connected: its password
 * change only logs the user name and returns false. NoStationUserServices hands out one shared
 * static instance.
 */
#include "station/core/station_user_services.h"

#include "station/core/station_helpers.h"

namespace station {
namespace {

class NoUserServices final : public StationUserServices {
 public:
  bool UpdateUserPassword(std::string_view user, std::string_view, std::string_view) override {
    LogDebug("users database not connected: the password of %.*s is not changed\n", static_cast<int>(user.size()), user.data());
    return false;
  }
};

}  // namespace

StationUserServices &NoStationUserServices() {
  static NoUserServices none;
  return none;
}

}  // namespace station
