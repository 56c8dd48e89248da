// The station's local users (KZ_ADMIN) and their rights (CAM_FUN_SET) in "sysCap.db".
//
// Passwords are stored as salted hashes (password_hash.h). The built-in administrator is the
// user "admin" (compared case-sensitively): created with the database, it cannot be deleted and
// passes every right test. Every other user's rights come from the row of camera 1; a right is
// granted only when that row was read and holds a non-zero value, so a missing row, a missing
// user or a failed query refuses it.
//
// Names, passwords and descriptions are plain data: they only ever reach SQLite as bound values.
// Names are at most 63 bytes and passwords at most 31 (UTF-8), the sizes of the login fields of
// GlobalConfig.
//
// Threads: the UI thread, the live and P2P servers' client threads and the remote-control poll.
// Every member takes StationDbLock for its statements; passwords are hashed outside it. The
// store holds no cache: every call reads the tables again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "station/core/password_hash.h"
#include "station/core/station_db.h"
#include "station/core/station_user_services.h"

namespace station {

inline constexpr const char *kAdminUser = "admin";
inline constexpr size_t kMaxUserNameBytes = 63;
inline constexpr size_t kMaxPasswordBytes = 31;
inline constexpr int kRightsCameras = 36;
// The camera whose rights row holds a user's rights for the whole station: the users page shows
// and edits only that row, and every right test (commands and remote viewers alike) reads it.
inline constexpr int kStationRightsCamera = 1;

// AddUser and DeleteUser results.
inline constexpr int kUserDone = 0;
inline constexpr int kUserFailed = -1;   // refused (too long) or not written; DeleteUser's usual answer
inline constexpr int kUserExists = -6;   // AddUser: the name is taken; DeleteUser: "admin"

// The six rights of one user and camera, 1 granted and 0 refused.
struct UserRights {
  int preview = 0;        // KZ_PREVIEW
  int cameraControl = 0;  // KZ_CAM_CTL: the video, alarm and PTZ settings pages
  int playback = 0;       // KZ_REPLAY: starting the record player
  int sysAdmin = 0;       // KZ_SYS_ADMIN: opening the settings dialog
  int remote = 0;         // KZ_REMOTE
  int exit = 0;           // KZ_SYS_EXIT: the exit command
  bool operator==(const UserRights &) const = default;
};

struct UserListRow {
  std::string name;
  std::string description;
  bool operator==(const UserListRow &) const = default;
};

class UserStore final : public StationUserServices {
 public:
  // db must outlive the store. hashIterations is the work factor of passwords stored from now
  // on; stored ones keep theirs.
  explicit UserStore(StationDb &db, uint32_t hashIterations = kDefaultPasswordIterations)
      : db_(db), hashIterations_(hashIterations) {}

  // 1 when a user of that name has that password, else 0. A password the database still keeps
  // in clear (an older station's, or the administrator's empty one of a new database) is
  // stored hashed once it matched.
  int CheckUserPassword(std::string_view user, std::string_view password);

  // The rights of user for camera (1..36) into rights; false (rights untouched) when the user or
  // the row is missing or the query failed.
  bool QueryUserRights(std::string_view user, int camera, UserRights &rights);
  // Writes the rights of an existing row; never adds one. True when written.
  bool UpdateUserRights(std::string_view user, int camera, const UserRights &rights);
  // Sets password and description together. True when the user's row was written.
  bool UpdateUserPassword(std::string_view user, std::string_view password, std::string_view description) override;

  // kUserDone with 36 rights rows (cameras 1..36, every right granted); kUserExists when the name
  // is taken; kUserFailed when the name or password is too long or nothing could be written.
  // The new user's ID is above every ID in use in either table and above the administrator's 1.
  int AddUser(std::string_view user, std::string_view password, std::string_view description);
  // kUserExists for "admin" (the database is not touched), else kUserFailed; an existing user
  // loses its row and all its rights rows.
  int DeleteUser(std::string_view user);
  // The users in ID order, name and description: all of them when loggedInUser is "admin",
  // else only the logged-in user's own row.
  std::vector<UserListRow> FillUserList(std::string_view loggedInUser);

  // The same operations on behalf of the logged-in user caller, whose right is checked here and
  // not only by the widgets the caller enables: only "admin" adds and deletes users and changes
  // rights; a user changes the own password and description, "admin" anyone's. A refused call
  // changes nothing and answers kUserFailed or false.
  int AddUserAs(std::string_view caller, std::string_view user, std::string_view password, std::string_view description);
  int DeleteUserAs(std::string_view caller, std::string_view user);
  bool UpdateUserRightsAs(std::string_view caller, std::string_view user, int camera, const UserRights &rights);
  bool UpdateUserPasswordAs(std::string_view caller, std::string_view user, std::string_view password,
                            std::string_view description);

  // The right tests the commands make: "admin" passes; any other user needs the camera-1 value.
  bool HasCameraControlRight(std::string_view user);
  bool HasPlaybackRight(std::string_view user);
  bool HasSysAdminRight(std::string_view user);
  bool HasExitRight(std::string_view user);
  // A remote viewer (live port or P2P) may watch any channel: both preview and remote are set.
  bool HasRemoteViewRight(std::string_view user);

 private:
  // The ID of the first row named user; StationDbLock held.
  std::optional<int> LookUpUser(std::string_view user);
  bool HasRight(std::string_view user, int UserRights::*right);

  StationDb &db_;
  uint32_t hashIterations_;
};

}  // namespace station
