/*
 * Exercises UserStore against a freshly opened station database: logins and rights for awkward
 * names and passwords, salted-hash storage and the parsing of the hash format, keeping user rows
 * and rights rows paired on add and delete, caller checks in the As variants, per-user reading and
 * clearing of the log, and the reset marker. Each fixture test opens the database in SetUp and
 * checks the stored rows with Shell scripts. Each added user gets 36 rights rows, while admin has
 * none and passes every right by name, even after the rights table is dropped.
 */
#include "station/core/user_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>

#include "station/core/config_file.h"
#include "station/core/log_table.h"
#include "station_db_fixture.h"

namespace station {
namespace {

constexpr uint32_t kUserStoreTestIterations = 1000;  // keeps the tests quick; the stored form says the count

class UserStoreTest : public StationDbTest {
 protected:
  // Every fixture test starts with the database open; a failed open stops the test before the
  // store is used.
  void SetUp() override { ASSERT_TRUE(db_.OpenStationDb()); }
  // Closes the store's connection while the script runs so that Shell reads the database file on
  // its own, then reopens it so the later calls in the test still work.
  std::string ShellAfterClose(const std::string &script) {
    db_.CloseStationDb();
    const std::string text = Shell(script);
    db_.OpenStationDb();
    return text;
  }

  // A low work factor keeps the tests quick; with it every new hash starts "pbkdf2-sha256$1000$",
  // while HashPassword with no count uses 600000.
  UserStore users_{db_, kUserStoreTestIterations};
};

// All six right flags are set; this is what a new user's rights row holds until an administrator
// changes it.
const UserRights kAllRights{1, 1, 1, 1, 1, 1};

// Login and rights are separate checks, so one row can show a failed login and still grant every
// right.
TEST_F(UserStoreTest, LoginsAndRightsTreatEveryNameAndPasswordAsData) {
  ASSERT_EQ(users_.AddUser("bob", "secret", "day shift"), kUserDone);
  ASSERT_EQ(users_.AddUser("o'brien", "p'ss--;DROP TABLE KZ_ADMIN;--", "it's \"quoted\""), kUserDone);
  ASSERT_EQ(users_.AddUser("用户", "密码ü", "Überwachung"), kUserDone);
  ASSERT_EQ(users_.AddUser("guest", "", ""), kUserDone);
  ASSERT_EQ(users_.AddUser("carol", "pw", ""), kUserDone);
  ASSERT_EQ(users_.AddUser("dave", "pw", ""), kUserDone);
  // dave differs from a full user only in exit, so his row shows each right being read from its
  // own field.
  UserRights noExit = kAllRights;
  noExit.exit = 0;
  ASSERT_TRUE(users_.UpdateUserRights("dave", 1, noExit));
  // carol's rights rows are gone (an older station, a failed write): she keeps her login only.
  ASSERT_TRUE(db_.ExecDml("DELETE FROM CAM_FUN_SET WHERE KZ_ID = (SELECT ID FROM KZ_ADMIN WHERE KZ_US = 'carol')"));

  struct Case {
    const char *user;
    const char *password;
    int login;
    bool cameraControl, playback, sysAdmin, exit;
  };
  // Names match case by case: "Admin" and quoted variants of admin get nothing. A name alone
  // decides the rights, so the name "admin" grants every right even with a wrong or quoted
  // password.
  const Case cases[] = {
      {"admin", "", 1, true, true, true, true},
      {"admin", "x", 0, true, true, true, true},  // rights are by name: admin passes them all
      {"Admin", "", 0, false, false, false, false},
      {"admin'--", "", 0, false, false, false, false},
      {"admin' --", "x", 0, false, false, false, false},
      {"' or '1'='1", "' or '1'='1", 0, false, false, false, false},
      {"admin", "' or '1'='1", 0, true, true, true, true},
      {"bob", "secret", 1, true, true, true, true},
      {"bob", "Secret", 0, true, true, true, true},
      {"bob", "", 0, true, true, true, true},
      {"bob", "secret ", 0, true, true, true, true},
      {"guest", "", 1, true, true, true, true},
      {"guest", " ", 0, true, true, true, true},
      {"o'brien", "p'ss--;DROP TABLE KZ_ADMIN;--", 1, true, true, true, true},
      {"o'brien", "p'ss", 0, true, true, true, true},
      {"用户", "密码ü", 1, true, true, true, true},
      {"用户", "密码u", 0, true, true, true, true},
      {"carol", "pw", 1, false, false, false, false},  // no rights row: refused
      {"dave", "pw", 1, true, true, true, false},
      {"nobody", "", 0, false, false, false, false},
      {"", "", 0, false, false, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string("user [") + c.user + "] password [" + c.password + "]");
    // CheckUserPassword gives 1 or 0, not a bool, so the expected login values are ints.
    EXPECT_EQ(users_.CheckUserPassword(c.user, c.password), c.login);
    EXPECT_EQ(users_.HasCameraControlRight(c.user), c.cameraControl);
    EXPECT_EQ(users_.HasPlaybackRight(c.user), c.playback);
    EXPECT_EQ(users_.HasSysAdminRight(c.user), c.sysAdmin);
    EXPECT_EQ(users_.HasExitRight(c.user), c.exit);
  }
  // Seven rows are admin plus the six users added above. The doubled quote in the script's literal
  // selects o'brien, and the description comes back with its quotes intact.
  EXPECT_EQ(ShellAfterClose("SELECT count(*) FROM KZ_ADMIN; SELECT KZ_DESC FROM KZ_ADMIN WHERE KZ_US = 'o''brien';"),
            "7\nit's \"quoted\"\n");
}

TEST_F(UserStoreTest, PasswordsAreStoredOnlyAsSaltedHashes) {
  ASSERT_EQ(users_.AddUser("bob", "secret", ""), kUserDone);
  ASSERT_EQ(users_.AddUser("eve", "secret", ""), kUserDone);
  // Only the first row, admin, is read here, before any login has touched it.
  EXPECT_EQ(ShellAfterClose("SELECT KZ_US, KZ_PS FROM KZ_ADMIN WHERE ID = 1;"), "admin|\n")
      << "a new database's administrator has the empty password in clear";
  // This match is what turns admin's clear empty password into a hash, as the next query shows.
  EXPECT_EQ(users_.CheckUserPassword("admin", ""), 1);

  // 19 characters are the 14 of "pbkdf2-sha256$" plus "1000$". The length is 116 for all three
  // rows, yet the three values are distinct, so bob and eve's equal passwords get different salts.
  EXPECT_EQ(ShellAfterClose("SELECT KZ_US, substr(KZ_PS, 1, 19), length(KZ_PS) FROM KZ_ADMIN ORDER BY ID;"
                            "SELECT count(DISTINCT KZ_PS) FROM KZ_ADMIN;"),
            "admin|pbkdf2-sha256$1000$|116\nbob|pbkdf2-sha256$1000$|116\neve|pbkdf2-sha256$1000$|116\n3\n")
      << "once it matched, the clear one is hashed too; equal passwords differ by their salt";
  EXPECT_EQ(users_.CheckUserPassword("admin", ""), 1);
  EXPECT_EQ(users_.CheckUserPassword("eve", "secret"), 1);
  // Scans the raw database bytes, so no clear copy of "secret" may be left anywhere in the file.
  std::ifstream in(DbPath(), std::ios::binary);
  const std::string file{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(file.find("secret"), std::string::npos);
}

TEST(PasswordHashTest, OnlyAWellFormedHashOfThePasswordMatches) {
  const std::string stored = HashPassword("pw", 1000);
  // key starts at the last '$' and keeps it, so it can be appended as is.
  const std::string key = stored.substr(stored.rfind('$'));
  // Searching from index 15 skips the '$' at index 13 and finds the one after the count (index 18
  // for "1000"); salt runs from there up to the last '$', with its leading '$'. So
  // "pbkdf2-sha256$0" + salt + key is the same hash with the count 0.
  const std::string salt = stored.substr(stored.find('$', 15), stored.rfind('$') - stored.find('$', 15));
  struct Case {
    std::string stored;
    std::string password;
    bool match;
  };
  // A stored value without the prefix is compared as clear text, so "" matches "". A value with
  // the prefix must have a usable count (0 and 99999999999 fail), a full key, a valid salt and
  // nothing after the key.
  const Case cases[] = {
      {stored, "pw", true},
      {stored, "pW", false},
      {"pw", "pw", true},  // an older station's clear text
      {"", "", true},
      {"pw", "pw2", false},
      {"pbkdf2-sha256$0" + salt + key, "pw", false},
      {"pbkdf2-sha256$99999999999" + salt + key, "pw", false},
      {"pbkdf2-sha256$1000" + salt + key.substr(0, key.size() - 2), "pw", false},
      {"pbkdf2-sha256$1000$zz" + key, "pw", false},
      {"pbkdf2-sha256$1000" + salt + key + "$", "pw", false},
      {"pbkdf2-sha256$1000" + salt, "pw", false},
      {"pbkdf2-sha256$", "", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(VerifyPassword(c.password, c.stored), c.match);
  }
  EXPECT_TRUE(HashPassword("pw").starts_with("pbkdf2-sha256$600000$")) << "the default work factor";
}

TEST_F(UserStoreTest, AddingAndDeletingKeepUserAndRightsRowsTogether) {
  // bob's password "a" and description "first" must survive the duplicate add.
  ASSERT_EQ(users_.AddUser("bob", "a", "first"), kUserDone);
  EXPECT_EQ(users_.AddUser("bob", "b", "second"), kUserExists);
  EXPECT_EQ(users_.CheckUserPassword("bob", "a"), 1) << "the refused add changed nothing";
  // Name and password limits are checked at one byte over and the name also at exactly the limit;
  // a too-long password fails for an update as well as an add.
  EXPECT_EQ(users_.AddUser(std::string(kMaxUserNameBytes + 1, 'n'), "", ""), kUserFailed);
  EXPECT_EQ(users_.AddUser(std::string(kMaxUserNameBytes, 'n'), "", ""), kUserDone);
  EXPECT_EQ(users_.AddUser("long", std::string(kMaxPasswordBytes + 1, 'p'), ""), kUserFailed);
  EXPECT_FALSE(users_.UpdateUserPassword("bob", std::string(kMaxPasswordBytes + 1, 'p'), ""));
  ASSERT_EQ(users_.AddUser("carl", "c", ""), kUserDone);
  // IDs follow insertion order. Only admin, ID 1, has no rights rows; each added user has 36.
  EXPECT_EQ(ShellAfterClose("SELECT KZ_US, ID, (SELECT count(*) FROM CAM_FUN_SET WHERE KZ_ID = ID) FROM KZ_ADMIN ORDER BY ID;"),
            "admin|1|0\nbob|2|36\n" + std::string(kMaxUserNameBytes, 'n') + "|3|36\ncarl|4|36\n");

  // Deleting admin is refused with kUserExists. Deleting bob and an unknown name both give
  // kUserFailed, yet bob is gone from the list below.
  EXPECT_EQ(users_.DeleteUser("admin"), kUserExists);
  EXPECT_EQ(users_.DeleteUser("bob"), kUserFailed);
  EXPECT_EQ(users_.DeleteUser("nobody"), kUserFailed);
  // admin lists every user; any other caller gets just its own row, and a deleted user gets none.
  EXPECT_EQ(users_.FillUserList("admin"),
            (std::vector<UserListRow>{{"admin", ""}, {std::string(kMaxUserNameBytes, 'n'), ""}, {"carl", ""}}));
  EXPECT_EQ(users_.FillUserList("carl"), (std::vector<UserListRow>{{"carl", ""}})) << "others see only themselves";
  EXPECT_TRUE(users_.FillUserList("bob").empty());

  // A new ID comes after every ID still in use in either table.
  ASSERT_EQ(users_.DeleteUser("carl"), kUserFailed);
  // carl held ID 4; once he is gone the highest ID still used is 3, so dora gets 4 again, and none
  // of carl's rights rows are left behind.
  ASSERT_EQ(users_.AddUser("dora", "d", ""), kUserDone);
  EXPECT_EQ(ShellAfterClose("SELECT count(*) FROM CAM_FUN_SET WHERE KZ_ID NOT IN (SELECT ID FROM KZ_ADMIN); "
                            "SELECT ID FROM KZ_ADMIN WHERE KZ_US = 'dora';"),
            "0\n4\n");
}

TEST_F(UserStoreTest, RightsAreReadAndWrittenOnlyWhereARowExists) {
  ASSERT_EQ(users_.AddUser("bob", "pw", ""), kUserDone);
  UserRights rights;
  // The 1 selects one of the user's 36 rights rows.
  ASSERT_TRUE(users_.QueryUserRights("bob", 1, rights));
  EXPECT_EQ(rights, kAllRights) << "a new user may do everything until the administrator clears a box";

  const UserRights some{1, 0, 1, 0, 1, 0};
  EXPECT_TRUE(users_.UpdateUserRights("bob", 1, some));
  // 37 lies beyond the 36 rows, so the update finds nothing to change and reports false.
  EXPECT_FALSE(users_.UpdateUserRights("bob", 37, some)) << "no row is ever added";
  EXPECT_FALSE(users_.UpdateUserRights("nobody", 1, some));
  // A failed query must leave the output untouched, checked with values no real row holds.
  UserRights untouched{7, 7, 7, 7, 7, 7};
  EXPECT_FALSE(users_.QueryUserRights("bob", 37, untouched));
  EXPECT_FALSE(users_.QueryUserRights("nobody", 1, untouched));
  EXPECT_EQ(untouched, (UserRights{7, 7, 7, 7, 7, 7}));
  ASSERT_TRUE(users_.QueryUserRights("bob", 1, rights));
  EXPECT_EQ(rights, some);
  EXPECT_FALSE(users_.HasCameraControlRight("bob"));
  EXPECT_TRUE(users_.HasPlaybackRight("bob"));
  // The count is still 36: updates change rows and never add any.
  EXPECT_EQ(ShellAfterClose("SELECT count(*) FROM CAM_FUN_SET;"), "36\n");

  // A query that fails refuses the right.
  ASSERT_TRUE(db_.ExecDml("DROP TABLE CAM_FUN_SET"));
  // With the rights table dropped, every non-admin right is refused, while admin still passes by
  // name.
  EXPECT_FALSE(users_.HasPlaybackRight("bob"));
  EXPECT_TRUE(users_.HasPlaybackRight("admin"));
}

TEST_F(UserStoreTest, TheStoreChecksTheCallersRightForEveryChange) {
  ASSERT_EQ(users_.AddUser("bob", "pw", "b"), kUserDone);
  ASSERT_EQ(users_.AddUser("eve", "pw", "e"), kUserDone);
  // A default-built UserRights clears every box.
  const UserRights none{};
  struct Case {
    const char *what;
    std::function<bool()> call;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {"bob adds a user", [&] { return users_.AddUserAs("bob", "mal", "", "") == kUserDone; }, false},
      {"bob deletes eve", [&] {
         users_.DeleteUserAs("bob", "eve");
         return users_.FillUserList("eve").empty();
       }, false},
      {"bob clears eve's rights", [&] { return users_.UpdateUserRightsAs("bob", "eve", 1, none); }, false},
      {"bob clears his own rights", [&] { return users_.UpdateUserRightsAs("bob", "bob", 1, none); }, false},
      {"bob sets eve's password", [&] { return users_.UpdateUserPasswordAs("bob", "eve", "x", ""); }, false},
      {"Admin is not admin", [&] { return users_.AddUserAs("Admin", "mal", "", "") == kUserDone; }, false},
      {"bob sets his own password", [&] { return users_.UpdateUserPasswordAs("bob", "bob", "new", "mine"); }, true},
      {"admin sets eve's password", [&] { return users_.UpdateUserPasswordAs("admin", "eve", "new", ""); }, true},
      {"admin clears eve's rights", [&] { return users_.UpdateUserRightsAs("admin", "eve", 1, none); }, true},
      {"admin adds a user", [&] { return users_.AddUserAs("admin", "cy", "", "") == kUserDone; }, true},
  };
  // Each case runs in order, so the allowed password and rights changes happen after the refused
  // ones.
  for (const Case &c : cases) EXPECT_EQ(c.call(), c.allowed) << c.what;
  // Deletes by the As variant give the same results as DeleteUser: kUserExists for admin and
  // kUserFailed for a user who was removed.
  EXPECT_EQ(users_.DeleteUserAs("admin", "admin"), kUserExists);
  EXPECT_EQ(users_.DeleteUserAs("admin", "cy"), kUserFailed);
  EXPECT_EQ(users_.CheckUserPassword("eve", "new"), 1);
  // bob's own change to "new" went through, while his attempt to clear his own rights did not.
  EXPECT_EQ(users_.CheckUserPassword("bob", "new"), 1);
  EXPECT_TRUE(users_.HasSysAdminRight("bob")) << "bob's own refused change left his rights";
  EXPECT_FALSE(users_.HasSysAdminRight("eve"));
  // Only the three users remain: "mal" was never added, and "cy" was added and then removed.
  EXPECT_EQ(ShellAfterClose("SELECT group_concat(KZ_US) FROM KZ_ADMIN ORDER BY ID;"), "admin,bob,eve\n");
}

TEST_F(UserStoreTest, TheLogIsReadByItsOwnersAndClearedOnlyByAdmin) {
  // Names match exactly, so "bobby" and "Bob" are not bob's.
  AppendLogEntry(db_, "admin", "start");
  AppendLogEntry(db_, "bob", "bob's line");
  AppendLogEntry(db_, "bobby", "not bob's");
  AppendLogEntry(db_, "Bob", "not bob's either");
  const std::vector<LogRow> all = ReadLogEntries(db_, "admin");
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0].text, "start") << "table order, oldest first";
  const std::vector<LogRow> bobs = ReadLogEntries(db_, "bob");
  ASSERT_EQ(bobs.size(), 1u);
  EXPECT_EQ(bobs[0].user, "bob");
  EXPECT_EQ(bobs[0].text, "bob's line");
  // The same entry, read as admin and as bob, must carry the same time.
  EXPECT_EQ(bobs[0].time, all[1].time);

  EXPECT_FALSE(ClearLog(db_, "bob"));
  EXPECT_EQ(ReadLogEntries(db_, "admin").size(), 4u);
  EXPECT_TRUE(ClearLog(db_, "admin"));
  EXPECT_TRUE(ReadLogEntries(db_, "admin").empty());
  // Clearing an empty table reports false, and so does clearing while the database is closed;
  // reading a closed database gives an empty list.
  EXPECT_FALSE(ClearLog(db_, "admin")) << "an empty table runs no DELETE";
  db_.CloseStationDb();
  EXPECT_TRUE(ReadLogEntries(db_, "admin").empty());
  EXPECT_FALSE(ClearLog(db_, "admin"));
}

TEST_F(UserStoreTest, TheResetMarkerEmptiesTheAdministratorPassword) {
  // A real password is set first, so the reset can be seen to empty it.
  ASSERT_TRUE(users_.UpdateUserPassword("admin", "old", "keeper"));
  EXPECT_EQ(users_.CheckUserPassword("admin", ""), 0);
  std::ofstream(folder_.File(kClearPasswordMarker)) << "";

  // The marker is consumed: the file is removed, the password is empty, the old one no longer
  // matches, and admin's list row goes back to an empty second field.
  EXPECT_TRUE(ApplyAdminPasswordReset(users_));
  EXPECT_FALSE(std::filesystem::exists(folder_.File(kClearPasswordMarker)));
  EXPECT_EQ(users_.CheckUserPassword("admin", ""), 1);
  EXPECT_EQ(users_.CheckUserPassword("admin", "old"), 0);
  EXPECT_EQ(users_.FillUserList("admin").front(), (UserListRow{"admin", ""}));
}

}  // namespace
}  // namespace station
