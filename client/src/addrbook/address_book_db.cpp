#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "client/station_store.h"
#include "platform/clock.h"
#include "platform/debug_output.h"
#include "platform/system.h"

namespace client {
namespace {

constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;

// The tables and columns the client reads and writes; a file without them is not our book.
struct TableColumns {
  const char *table;
  std::set<std::string> columns;  // lower case
};
const TableColumns kBookTables[] = {
    {"DVR_CLIENT",
     {"id", "dvr_name", "admin_id", "admin_ps", "dvr_ip", "dvr_ch_num", "dvr_preport", "dvr_remoteport",
      "dvr_msgport"}},
    {"LOG_TB", {"update_time", "admin_name", "log_data"}},
};

// IDs never come back after a delete, so a window's old station cannot silently become another.
const char *const kBookSchema[] = {
    "CREATE TABLE DVR_CLIENT (ID INTEGER PRIMARY KEY AUTOINCREMENT, DVR_NAME TEXT, ADMIN_ID TEXT, "
    "ADMIN_PS TEXT, DVR_IP TEXT, DVR_CH_NUM INTEGER, DVR_PrePort INTEGER, DVR_RemotePort INTEGER, "
    "DVR_MsgPort INTEGER)",
    "CREATE TABLE LOG_TB (UPDATE_TIME TEXT, ADMIN_NAME TEXT, LOG_DATA TEXT)",
};

void Log(const std::string &text) { plat::DebugOutput(std::string(kAddressBookFile) + ": " + text + "\n"); }

bool FileExists(const std::string &path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// An empty file only its owner can read and write; false when path exists already.
bool CreateOwnerOnlyFile(const std::string &path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kOwnerOnly);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// Copies from to a new owner-only file to (which must not exist); a partial copy is removed.
bool CopyOwnerOnly(const std::string &from, const std::string &to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kOwnerOnly);
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = true;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    for (ssize_t done = 0; ok && done < n;) {
      const ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) ok = false;
      else done += w;
    }
    if (!ok) break;
  }
  ::close(in);
  if (::fsync(out) != 0) ok = false;
  if (::close(out) != 0) ok = false;
  if (!ok) ::unlink(to.c_str());
  return ok;
}

enum class Health { Sound, Damaged, Unreadable };

// A failed statement: damage when SQLite says the file is not a sound database, else something
// passing (a lock held too long, an I/O error) that must not cost the user the file.
Health FailureOf(int rc) { return rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT ? Health::Damaged : Health::Unreadable; }

// Whether db holds the book's tables and passes SQLite's quick check; detail says what is wrong.
Health Examine(sqldb::CppSQLite3DB &db, std::string &detail) {
  int rc = SQLITE_OK;
  for (const TableColumns &expected : kBookTables) {
    sqldb::CppSQLite3Query columns = db.Query("SELECT lower(name) FROM pragma_table_info(?)", {expected.table}, &rc);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
      detail = db.LastError();
      return FailureOf(rc);
    }
    std::set<std::string> found;
    for (; !columns.Eof(); columns.NextRow()) found.insert(columns.FieldText(0));
    for (const std::string &column : expected.columns) {
      if (found.count(column)) continue;
      detail = std::string("table ") + expected.table + " lacks column " + column;
      return Health::Damaged;
    }
  }
  sqldb::CppSQLite3Query check = db.Query("PRAGMA quick_check(1)", {}, &rc);
  if (rc != SQLITE_ROW) {
    detail = db.LastError();
    return FailureOf(rc);
  }
  if (check.FieldText(0) != "ok") {
    detail = check.FieldText(0);
    return Health::Damaged;
  }
  return Health::Sound;
}

// Whether the file at path is a sound address book (opened for reading only, then closed).
bool IsSoundBook(const std::string &path) {
  if (!FileExists(path)) return false;
  sqldb::CppSQLite3DB db;
  std::string detail;
  return db.Open(path, true, false) == SQLITE_OK && Examine(db, detail) == Health::Sound;
}

// Moves a damaged book aside under a dated name, so nothing the user had is deleted.
bool SetAside(const std::string &path, const std::string &reason) {
  const plat::LocalDateTime t = plat::LocalTime();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, ".bad-%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  std::string target = path + stamp;
  for (int n = 2; FileExists(target); ++n) target = path + stamp + "-" + std::to_string(n);
  if (std::rename(path.c_str(), target.c_str()) != 0) {
    Log(reason + ", and it cannot be renamed aside (" + std::strerror(errno) + ")");
    return false;
  }
  Log(reason + "; kept as " + target.substr(target.rfind('/') + 1));
  return true;
}

// back_data.dll, when sound, becomes back_data2.dll, and a copy of the open book becomes
// back_data.dll. The copy is written in full under a temporary name first, so a failed copy
// leaves both backups as they were.
void RotateBackups(sqldb::CppSQLite3DB &db) {
  const std::string backup = plat::ProgramFile(kAddressBookBackup);
  const std::string backup2 = plat::ProgramFile(kAddressBookBackup2);
  const std::string fresh = backup + ".new";
  ::unlink(fresh.c_str());
  if (!CreateOwnerOnlyFile(fresh) || db.Exec("VACUUM INTO ?", {fresh}) != SQLITE_OK) {
    Log("the backup cannot be written: " + db.LastError());
    ::unlink(fresh.c_str());
    return;
  }
  if (IsSoundBook(backup) && std::rename(backup.c_str(), backup2.c_str()) != 0)
    Log(std::string("cannot rotate ") + kAddressBookBackup + " to " + kAddressBookBackup2);
  if (std::rename(fresh.c_str(), backup.c_str()) != 0) {
    Log(std::string("cannot write ") + kAddressBookBackup);
    ::unlink(fresh.c_str());
  }
}

bool CreateFreshBook(sqldb::CppSQLite3DB &db, const std::string &path) {
  if (!CreateOwnerOnlyFile(path) || db.Open(path, false, false) != SQLITE_OK) return false;
  bool ok = db.Exec("BEGIN") == SQLITE_OK;
  for (const char *statement : kBookSchema) ok = ok && db.Exec(statement) == SQLITE_OK;
  ok = ok && db.Exec("COMMIT") == SQLITE_OK;
  if (!ok) {
    Log("a fresh book cannot be written: " + db.LastError());
    db.Close();
    ::unlink(path.c_str());
  }
  return ok;
}

}  // namespace

bool AddressBookDb::Open() {
  Close();
  const std::string path = plat::ProgramFile(kAddressBookFile);
  if (FileExists(path)) {
    // The file holds passwords: tighten a book that was made readable by others.
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) ::chmod(path.c_str(), kOwnerOnly);
    std::string detail = "it cannot be opened";
    const Health health = db_.Open(path, false, false) == SQLITE_OK ? Examine(db_, detail) : Health::Unreadable;
    if (health == Health::Sound) {
      origin_ = BookOrigin::Opened;
      RotateBackups(db_);
      return true;
    }
    db_.Close();
    if (health == Health::Unreadable) {
      Log("the address book cannot be read (" + detail + "); it is left as it is and the book stays empty");
      return false;
    }
    if (!SetAside(path, "the address book is damaged (" + detail + ")")) return false;
  } else {
    Log("the address book is missing");
  }
  const struct {
    const char *name;
    BookOrigin origin;
  } backups[] = {{kAddressBookBackup, BookOrigin::Restored}, {kAddressBookBackup2, BookOrigin::Restored2}};
  for (const auto &backup : backups) {
    const std::string from = plat::ProgramFile(backup.name);
    if (!IsSoundBook(from)) continue;
    std::string detail;
    if (CopyOwnerOnly(from, path) && db_.Open(path, false, false) == SQLITE_OK &&
        Examine(db_, detail) == Health::Sound) {
      origin_ = backup.origin;
      Log(std::string("restored from ") + backup.name);
      return true;
    }
    db_.Close();
    ::unlink(path.c_str());
  }
  if (CreateFreshBook(db_, path)) {
    origin_ = BookOrigin::Created;
    Log("no sound backup; a fresh, empty address book is used");
    return true;
  }
  Log("cannot be opened or created in " + plat::ProgramFolder() + "; the address book stays empty");
  return false;
}

void AddressBookDb::Close() {
  db_.Close();
  origin_ = BookOrigin::NotOpen;
}

}  // namespace client
