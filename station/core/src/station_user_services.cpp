#include "station/core/station_user_services.h"

namespace station {
namespace {

class NoUserServices final : public StationUserServices {
 public:
  bool UpdateUserPassword(std::string_view, std::string_view, std::string_view) override { return false; }
};

}  // namespace

StationUserServices &NoStationUserServices() {
  static NoUserServices none;
  return none;
}

}  // namespace station
