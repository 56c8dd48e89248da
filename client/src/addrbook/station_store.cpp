/*
 * Keeps the address book's stations as an in-memory list read from the DVR_CLIENT table, and
 * writes additions, edits and deletions back through the book the constructor opens. LoadStations
 * replaces the list only after a whole read succeeds. InsertStation reloads the list afterwards,
 * so the new row shows up with its assigned ID. UpdateStation saves one list entry by its ID, and
 * DeleteStation removes a row without reloading.
 */
#include <charconv>
#include <cstring>
#include <string>

#include "client/station_store.h"
#include "platform/debug_output.h"
#include "wire/fixed_text.h"

namespace client {
namespace {

// ReadText and FieldText take arrays of exactly this size, so the compiler checks that user,
// password and address match name.
constexpr size_t kTextField = sizeof(StationEntry::name);

// Failed statements are logged by what they were for and SQLite's text, never with a value.
void LogFailure(const char *what, sqldb::CppSQLite3DB &db) {
  plat::DebugOutput(std::string(kAddressBookFile) + ": " + what + " failed: " + db.LastError() + "\n");
}

std::string_view Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// A text column of the current row, without surrounding blanks, cut to the field.
void ReadText(const sqldb::CppSQLite3Query &row, const char *column, char (&field)[kTextField]) {
  const std::string text = row.FieldText(row.FieldIndex(column));
  const std::string_view value = Trimmed(text);
  // At most kTextField - 1 bytes are copied, so the memset always leaves at least one terminating
  // zero.
  const size_t n = wire::Utf8CutLength(value, kTextField - 1);
  if (n > 0) std::memcpy(field, value.data(), n);
  std::memset(field + n, 0, kTextField - n);
}

// An integer column of the current row; empty, NULL or not a number gives 0.
int ReadInt(const sqldb::CppSQLite3Query &row, const char *column) {
  const std::string text = row.FieldText(row.FieldIndex(column));
  int value = 0;
  // from_chars reads a leading number and ignores what follows, so "12ab" gives 12. A leading
  // blank, a plus sign or a value outside int gives 0.
  if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc()) return 0;
  return value;
}

// The text of a field up to its terminator; false when the field has none.
bool FieldText(const char (&field)[kTextField], std::string_view &text) {
  const size_t n = ::strnlen(field, kTextField);
  text = std::string_view(field, n);
  // A field filled to all 32 bytes with no zero returns false, and UpdateStation then refuses to
  // save.
  return n < kTextField;
}

}  // namespace

StationStore::StationStore() { db_.Open(); }

StationStore::~StationStore() { db_.Close(); }

void StationStore::LoadStations() {
  sqldb::CppSQLite3DB &db = db_.Db();
  int rc = SQLITE_OK;
  sqldb::CppSQLite3Query row = db.Query("SELECT * FROM DVR_CLIENT", {}, &rc);
  // Returning here, and at the later check, leaves stations_ as it was, so a failed read never
  // empties a list already shown.
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
    LogFailure("reading the stations", db);
    return;
  }
  std::vector<StationEntry> loaded;
  for (; !row.Eof(); row.NextRow()) {
    StationEntry entry;
    entry.ID = ReadInt(row, "ID");
    ReadText(row, "DVR_NAME", entry.name);
    ReadText(row, "ADMIN_ID", entry.user);
    ReadText(row, "ADMIN_PS", entry.password);
    ReadText(row, "DVR_IP", entry.address);
    entry.channelCount = ReadInt(row, "DVR_CH_NUM");
    entry.viewPort = ReadInt(row, "DVR_PrePort");
    entry.playbackPort = ReadInt(row, "DVR_RemotePort");
    entry.infoPort = ReadInt(row, "DVR_MsgPort");
    loaded.push_back(entry);
  }
  if (!row.HasStatement()) {
    // A step failed part way (a failed step finalises the query): the rows so far are not the book.
    LogFailure("reading the stations", db);
    return;
  }
  stations_ = std::move(loaded);
}

int StationStore::InsertStation(std::string_view name, std::string_view user, std::string_view password,
                                std::string_view address, int channelCount, int viewPort, int playbackPort,
                                int infoPort) {
  // Sizes are in bytes and checked before the database is touched: 31 bytes pass, 32 return 0.
  for (const std::string_view text : {name, user, password, address}) {
    if (text.size() >= kTextField) {
      plat::DebugOutput(std::string(kAddressBookFile) + ": a station text is longer than 31 bytes; not added\n");
      return 0;
    }
  }
  sqldb::CppSQLite3DB &db = db_.Db();
  if (db.Exec("INSERT INTO DVR_CLIENT (DVR_NAME,ADMIN_ID,ADMIN_PS,DVR_IP,DVR_CH_NUM,DVR_PrePort,DVR_RemotePort,"
              "DVR_MsgPort) VALUES (?,?,?,?,?,?,?,?)",
              {name, user, password, address, channelCount, viewPort, playbackPort, infoPort}) != SQLITE_OK) {
    LogFailure("adding a station", db);
    return 0;
  }
  // The reload picks up the ID the table assigned. A failed reload keeps the old list but still
  // returns 1.
  LoadStations();
  return 1;
}

bool StationStore::UpdateStation(int index) {
  const StationEntry *entry = At(index);
  if (!entry) {
    plat::DebugOutput(std::string(kAddressBookFile) + ": no station at index " + std::to_string(index) + "\n");
    return false;
  }
  std::string_view name, user, password, address;
  if (!FieldText(entry->name, name) || !FieldText(entry->user, user) || !FieldText(entry->password, password) ||
      !FieldText(entry->address, address)) {
    plat::DebugOutput(std::string(kAddressBookFile) + ": a station text has no terminator; not saved\n");
    return false;
  }
  sqldb::CppSQLite3DB &db = db_.Db();
  // The row is matched by the entry's ID, not by its position in the list.
  if (db.Exec("UPDATE DVR_CLIENT SET DVR_NAME=?,ADMIN_ID=?,ADMIN_PS=?,DVR_IP=?,DVR_CH_NUM=?,DVR_PrePort=?,"
              "DVR_RemotePort=?,DVR_MsgPort=? WHERE ID=?",
              {name, user, password, address, entry->channelCount, entry->viewPort, entry->playbackPort,
               entry->infoPort, entry->ID}) != SQLITE_OK) {
    LogFailure("saving a station", db);
    return false;
  }
  return true;
}

int StationStore::DeleteStation(int id) {
  sqldb::CppSQLite3DB &db = db_.Db();
  // stations_ is not reloaded here, so it still holds the deleted station until the next
  // LoadStations.
  if (db.Exec("DELETE FROM DVR_CLIENT WHERE ID=?", {id}) != SQLITE_OK) {
    LogFailure("deleting a station", db);
    return 0;
  }
  return 1;
}

StationEntry *StationStore::At(int index) {
  // The pointer goes into stations_ and dangles once a successful LoadStations replaces the
  // vector.
  if (index < 0 || index >= Count()) return nullptr;
  return &stations_[static_cast<size_t>(index)];
}

}  // namespace client
