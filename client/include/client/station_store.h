// The remote client's address book of stations: the table DVR_CLIENT in the SQLite file
// "sysClient.dll" in the program folder (which also holds the client's log table LOG_TB), its two
// backups "back_data.dll" and "back_data2.dll", and the in-memory list of stations.
//
// Threads: the store and its database are used on the client's user-interface thread only; they
// take no lock. The log writer opens its own connection on the same file.
//
// Secrets: the file holds the passwords the client sends to its stations, so the book and its
// backups are files only their owner can read (0600), and no value of a row is ever logged.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sqldb/sqlite_db.h"

namespace client {

inline constexpr char kAddressBookFile[] = "sysClient.dll";
inline constexpr char kAddressBookBackup[] = "back_data.dll";    // the newer backup
inline constexpr char kAddressBookBackup2[] = "back_data2.dll";  // the older backup

// One station. Texts are UTF-8 of at most 31 bytes with a terminator.
struct StationEntry {
  int ID = 0;            // DVR_CLIENT.ID, assigned by the database
  int viewPort = 0;      // DVR_PrePort: the live protocol's port, the one connections use
  int playbackPort = 0;  // DVR_RemotePort: stored and shown only
  int infoPort = 0;      // DVR_MsgPort: stored and shown only
  int channelCount = 0;  // DVR_CH_NUM
  char name[32] = {};      // DVR_NAME
  char address[32] = {};   // DVR_IP, dotted IPv4
  char user[32] = {};      // ADMIN_ID
  char password[32] = {};  // ADMIN_PS
};

// How Open found the address book.
enum class BookOrigin {
  NotOpen,       // not opened yet, or it could not be opened at all
  Opened,        // the file was there and sound; the backups were rotated
  Restored,      // the file was missing or damaged and was restored from back_data.dll
  Restored2,     // ... from back_data2.dll
  Created,       // no sound file or backup: a fresh, empty book
};

// The connection to "sysClient.dll" with its recovery and backups.
class AddressBookDb {
 public:
  // Opens the book in the program folder. A sound file is opened as it is and its backups are
  // rotated (back_data.dll, when sound, becomes back_data2.dll; a copy of the book becomes
  // back_data.dll). A missing or damaged file (the damaged one is kept aside as
  // "sysClient.dll.bad-YYYYMMDD-HHMMSS") is restored from the newest sound backup, else a fresh
  // empty book is made; each case writes one log line. False, with a log line and the file left
  // as it is, when the book cannot be read for another reason (held by another program beyond the
  // busy time-out, an I/O error), and when no book can be opened or made at all.
  bool Open();
  void Close();
  bool IsOpen() const { return db_.IsOpen(); }
  BookOrigin Origin() const { return origin_; }
  sqldb::CppSQLite3DB &Db() { return db_; }

 private:
  sqldb::CppSQLite3DB db_;
  BookOrigin origin_ = BookOrigin::NotOpen;
};

// The list of stations and its edits. The list is loaded from DVR_CLIENT in the order the
// database returns the rows (by ID); windows refer to a station by its index in it.
class StationStore {
 public:
  // Opens the address book (AddressBookDb::Open); the list stays empty until LoadStations.
  StationStore();
  ~StationStore();
  StationStore(const StationStore &) = delete;
  StationStore &operator=(const StationStore &) = delete;

  // Replaces the list with the rows of DVR_CLIENT; texts longer than a field are cut at a
  // character boundary. A failed read keeps the previous list and logs.
  void LoadStations();
  // Adds a station and reloads the list: 1, or 0 (the list unchanged) when a text is longer than
  // 31 bytes or the statement fails.
  int InsertStation(std::string_view name, std::string_view user, std::string_view password,
                    std::string_view address, int channelCount, int viewPort, int playbackPort, int infoPort);
  // Writes the entry at index (as the edit dialog changed it) to its row, found by its ID. False
  // for an index outside the list, an unterminated text field or a failed statement.
  bool UpdateStation(int index);
  // Deletes the row with id (none there: nothing to do). 1, or 0 when the statement fails. The
  // list is not reloaded here.
  int DeleteStation(int id);

  int Count() const { return static_cast<int>(stations_.size()); }
  // The entry at index; nullptr outside the list. Valid until the next LoadStations.
  StationEntry *At(int index);
  const std::vector<StationEntry> &Stations() const { return stations_; }

  // The entry the edit dialog works on in its modify mode (-1: none).
  int selectedIndex = -1;
  // Set to 1 by the edit dialog after it wrote the database; the list dialog then reloads.
  int changed = 0;

  AddressBookDb &Database() { return db_; }

 private:
  AddressBookDb db_;
  std::vector<StationEntry> stations_;
};

}  // namespace client
