// What the station core needs of the station's users database. The core reaches it only
// through this interface; UserStore (user_store.h) is the implementation over "sysCap.db".
#pragma once

#include <string_view>

namespace station {

class StationUserServices {
 public:
  virtual ~StationUserServices() = default;

  // Sets the password and the description of the named user. True when the user's record was
  // changed. Called on the UI thread; the arguments are valid only during the call.
  virtual bool UpdateUserPassword(std::string_view user, std::string_view password, std::string_view description) = 0;
};

// For a caller that has no users database: logs that none is connected and reports every
// request as not done.
StationUserServices &NoStationUserServices();

}  // namespace station
