/*
 * Keeps station users and their per-camera rights in two database tables. KZ_ADMIN holds each
 * user's ID, name, password value and description, and CAM_FUN_SET holds six right flags per user
 * ID and camera. The database work runs under StationDbLock, with db_ used as one cursor:
 * ExecQuery, read rows until Eof, then FinalizeQuery. LookUpUser turns a name into the ID the
 * rights methods need. The ...As wrappers admit only the administrator, or for a password change
 * also the user themselves, before delegating.
 */
#include "station/core/user_store.h"

namespace station {
namespace {

struct StoredPassword {
  int id;
  std::string value;
};

}  // namespace

// Returns the ID of the first row with this name, or nothing for an unknown name. The query is
// finalized on both paths so db_ is free for the next statement.
std::optional<int> UserStore::LookUpUser(std::string_view user) {
  plat::CsLock lock(StationDbLock());
  std::optional<int> id;
  db_.ExecQuery("SELECT * FROM KZ_ADMIN WHERE  KZ_US=?", {user});
  if (!db_.Eof()) {
    int value = 0;
    db_.GetFieldInt("ID", value);
    id = value;
  }
  db_.FinalizeQuery();
  return id;
}

// Returns 1 when the password matches any stored row for the name, else 0. Over-long input is
// rejected before any query or derivation runs.
int UserStore::CheckUserPassword(std::string_view user, std::string_view password) {
  if (user.size() > kMaxUserNameBytes || password.size() > kMaxPasswordBytes) return 0;
  std::vector<StoredPassword> stored;
  {
    plat::CsLock lock(StationDbLock());
    db_.ExecQuery("SELECT * FROM KZ_ADMIN WHERE  KZ_US=?", {user});
    for (; !db_.Eof(); db_.NextRow()) {
      int id = 0;
      db_.GetFieldInt("ID", id);
      stored.push_back({id, db_.GetFieldText("KZ_PS")});
    }
    db_.FinalizeQuery();
  }
  // The key derivation runs without the lock: it takes long on purpose. An unknown name costs
  // the same derivation, so the answer's time does not tell which names exist.
  if (stored.empty()) {
    VerifyPassword(password, DecoyPasswordHash(hashIterations_));
    return 0;
  }
  for (const StoredPassword &row : stored) {
    if (!VerifyPassword(password, row.value)) continue;
    // A value that verifies but is not a hash is replaced by a fresh hash. The UPDATE also matches
    // the old value, so it changes nothing if the password changed after the read. An empty hash
    // skips the upgrade, but the login still succeeds.
    if (!IsPasswordHash(row.value)) {
      const std::string hash = HashPassword(password, hashIterations_);
      if (!hash.empty())
        db_.ExecDml("UPDATE KZ_ADMIN set KZ_PS=? WHERE KZ_US=? and ID=? and KZ_PS=?", {hash, user, row.id, row.value});
    }
    return 1;
  }
  return 0;
}

// Returns false and leaves rights untouched when the user or this camera's row is missing.
bool UserStore::QueryUserRights(std::string_view user, int camera, UserRights &rights) {
  plat::CsLock lock(StationDbLock());
  const std::optional<int> id = LookUpUser(user);
  if (!id) return false;
  db_.ExecQuery("SELECT * FROM CAM_FUN_SET WHERE  KZ_ID=? and KZ_CAM_NUM=?", {*id, camera});
  const bool found = !db_.Eof();
  if (found) {
    db_.GetFieldInt("KZ_PREVIEW", rights.preview);
    db_.GetFieldInt("KZ_CAM_CTL", rights.cameraControl);
    db_.GetFieldInt("KZ_REPLAY", rights.playback);
    db_.GetFieldInt("KZ_SYS_ADMIN", rights.sysAdmin);
    db_.GetFieldInt("KZ_REMOTE", rights.remote);
    db_.GetFieldInt("KZ_SYS_EXIT", rights.exit);
  }
  db_.FinalizeQuery();
  return found;
}

// Only rewrites an existing row: a user with no row for this camera gets false, and no row is
// created.
bool UserStore::UpdateUserRights(std::string_view user, int camera, const UserRights &rights) {
  plat::CsLock lock(StationDbLock());
  const std::optional<int> id = LookUpUser(user);
  if (!id) return false;
  db_.ExecQuery("SELECT * FROM CAM_FUN_SET WHERE  KZ_ID=? and KZ_CAM_NUM=?", {*id, camera});
  const bool found = !db_.Eof();
  db_.FinalizeQuery();
  if (!found) return false;
  return db_.ExecDml(
      "UPDATE CAM_FUN_SET set KZ_PREVIEW=?,KZ_CAM_CTL=?, KZ_REPLAY=?, KZ_SYS_ADMIN=?, KZ_REMOTE=?, KZ_SYS_EXIT=? "
      "WHERE  KZ_ID=? and KZ_CAM_NUM=?",
      {rights.preview, rights.cameraControl, rights.playback, rights.sysAdmin, rights.remote, rights.exit, *id, camera});
}

bool UserStore::UpdateUserPassword(std::string_view user, std::string_view password, std::string_view description) {
  if (password.size() > kMaxPasswordBytes) return false;
  // Hashed before the lock is taken, so the slow derivation does not hold up other database users.
  // The description is overwritten as well.
  const std::string hash = HashPassword(password, hashIterations_);
  if (hash.empty()) return false;
  plat::CsLock lock(StationDbLock());
  const std::optional<int> id = LookUpUser(user);
  if (!id) return false;
  return db_.ExecDml("UPDATE KZ_ADMIN set KZ_PS=?,KZ_DESC=? WHERE KZ_US =? and ID=?", {hash, description, user, *id});
}

int UserStore::AddUser(std::string_view user, std::string_view password, std::string_view description) {
  if (user.size() > kMaxUserNameBytes || password.size() > kMaxPasswordBytes) return kUserFailed;
  const std::string hash = HashPassword(password, hashIterations_);
  if (hash.empty()) return kUserFailed;
  plat::CsLock lock(StationDbLock());
  // A name already present returns kUserExists before anything is written. New ID example: a
  // highest KZ_ADMIN ID of 4 and a highest KZ_ID of 7 give 8; two empty tables give max(0,0,1)+1 =
  // 2.
  if (LookUpUser(user)) return kUserExists;
  // An ID no user and no rights row has used: a stale rights row never attaches to a new user.
  if (!db_.ExecDml("insert into KZ_ADMIN(ID,KZ_US,KZ_PS,KZ_DESC) values ("
                   "max(coalesce((SELECT max(ID) FROM KZ_ADMIN),0),coalesce((SELECT max(KZ_ID) FROM CAM_FUN_SET),0),1)+1,"
                   "?,?,?) ",
                   {user, hash, description}))
    return kUserFailed;
  // The ID is read back by name because the insert computed it. Each camera from 1 to
  // kRightsCameras then gets a row with all six rights granted.
  const std::optional<int> id = LookUpUser(user);
  if (!id) return kUserFailed;
  for (int camera = 1; camera <= kRightsCameras; ++camera)
    db_.ExecDml("insert into CAM_FUN_SET(KZ_ID,KZ_CAM_NUM,KZ_PREVIEW,KZ_CAM_CTL,KZ_REPLAY,KZ_SYS_ADMIN,KZ_REMOTE,KZ_SYS_EXIT) "
                "values (?,?,1,1,1,1,1,1)",
                {*id, camera});
  return kUserDone;
}

int UserStore::DeleteUser(std::string_view user) {
  // The administrator account cannot be deleted this way and yields kUserExists.
  if (user == kAdminUser) return kUserExists;
  plat::CsLock lock(StationDbLock());
  if (const std::optional<int> id = LookUpUser(user)) {
    // Removes every row with this name, then the rights rows of the first ID found.
    db_.ExecDml("DELETE FROM KZ_ADMIN WHERE KZ_US=?", {user});
    db_.ExecDml("DELETE FROM CAM_FUN_SET WHERE KZ_ID=?", {*id});
  }
  return kUserFailed;
}

int UserStore::AddUserAs(std::string_view caller, std::string_view user, std::string_view password,
                         std::string_view description) {
  if (caller != kAdminUser) return kUserFailed;
  return AddUser(user, password, description);
}

int UserStore::DeleteUserAs(std::string_view caller, std::string_view user) {
  if (caller != kAdminUser) return kUserFailed;
  return DeleteUser(user);
}

bool UserStore::UpdateUserRightsAs(std::string_view caller, std::string_view user, int camera, const UserRights &rights) {
  if (caller != kAdminUser) return false;
  return UpdateUserRights(user, camera, rights);
}

bool UserStore::UpdateUserPasswordAs(std::string_view caller, std::string_view user, std::string_view password,
                                     std::string_view description) {
  if (caller != kAdminUser && caller != user) return false;
  return UpdateUserPassword(user, password, description);
}

// The administrator sees every user in ID order. Anyone else sees only their own row, and an
// unknown name sees none.
std::vector<UserListRow> UserStore::FillUserList(std::string_view loggedInUser) {
  std::vector<UserListRow> rows;
  plat::CsLock lock(StationDbLock());
  db_.ExecQuery("SELECT * FROM KZ_ADMIN order by ID asc");
  for (; !db_.Eof(); db_.NextRow()) {
    std::string name = db_.GetFieldText("KZ_US");
    if (loggedInUser == kAdminUser || loggedInUser == name) rows.push_back({std::move(name), db_.GetFieldText("KZ_DESC")});
  }
  db_.FinalizeQuery();
  return rows;
}

// The member pointer picks which flag to test on the station-wide rights camera. The administrator
// always passes; a missing user or row fails, and any nonzero flag passes.
bool UserStore::HasRight(std::string_view user, int UserRights::*right) {
  if (user == kAdminUser) return true;
  UserRights rights;
  return QueryUserRights(user, kStationRightsCamera, rights) && rights.*right != 0;
}

bool UserStore::HasCameraControlRight(std::string_view user) { return HasRight(user, &UserRights::cameraControl); }
bool UserStore::HasPlaybackRight(std::string_view user) { return HasRight(user, &UserRights::playback); }
bool UserStore::HasSysAdminRight(std::string_view user) { return HasRight(user, &UserRights::sysAdmin); }
bool UserStore::HasExitRight(std::string_view user) { return HasRight(user, &UserRights::exit); }
// Remote viewing needs both the preview flag and the remote flag.
bool UserStore::HasRemoteViewRight(std::string_view user) {
  return HasRight(user, &UserRights::preview) && HasRight(user, &UserRights::remote);
}

}  // namespace station
