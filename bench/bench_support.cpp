/*
 * Builds the private directory, databases and loaded library that the benchmarks run on, fills the
 * databases with equal data, and registers the benchmarks. The first use of Env() sets everything
 * up, and the accessors hand out its objects and connections. The Use functions rebuild data only
 * when g_markingData or g_monitorRows shows a different set, so a benchmark that writes must call
 * MarkingDataChanged or MonitorDataChanged afterwards. Pair sets g_walSide while a WAL run is
 * active, which switches BaselineDb and BaselineSetupDb to the WAL database. HeapScope turns the
 * allocation counter's figures into benchmark counters.
 */
#include "bench_support.h"

#include "TierstampContract.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace bench {

namespace fs = std::filesystem;

namespace {

// Ends the whole run with status 2. Since exit destroys finished statics, a failure after Env()
// has been built still passes through ~Environment.
[[noreturn]] void Fail(const std::string& what) {
  fprintf(stderr, "benchmark set-up failed: %s\n", what.c_str());
  exit(2);
}

// Everything the run holds: made on first use, taken down at exit.
struct Environment {
  std::string dir;
  void* library = nullptr;
  void* courier = nullptr;
  // Both pointers come from the library's exports. An object must go back through release under
  // the name it was created with.
  void* (*create)(const wchar_t*) = nullptr;
  void (*release)(const wchar_t*, void*) = nullptr;
  ITierstampLocalData* store = nullptr;
  ISafeFileDB* monitor = nullptr;
  // The baseline's timed SQL runs on this connection, while baselineSetup is a second one to the
  // same file for putting data in place. The pair wal and walSetup is split the same way, and
  // setup opens the library's database file.
  sqlite3* baseline = nullptr;
  sqlite3* setup = nullptr;
  sqlite3* baselineSetup = nullptr;
  sqlite3* wal = nullptr;       // the baseline's SQL on a database in WAL mode
  sqlite3* walSetup = nullptr;
  // Number of files made so far in the files directory; FilesDir only ever adds to them.
  int files = 0;

  // The order matters: the environment variables are set before the library is loaded, the objects
  // are created before the courier is looked up, and the library's database is opened before its
  // schema is copied.
  Environment() {
    const char* root = getenv("TIERSTAMP_BENCH_DIR");
    // An empty TIERSTAMP_BENCH_DIR counts as unset and leads to the system's temporary directory.
    std::string pattern =
        ((root && *root) ? fs::path(root) : fs::temp_directory_path()) / "tierstamp-bench-XXXXXX";
    // mkdtemp replaces the six X in place, so pattern holds the real directory name afterwards.
    if (!mkdtemp(pattern.data())) Fail("mkdtemp " + pattern);
    dir = pattern;
    for (const char* sub : {"lib", "base", "wal", "sys", "files"}) fs::create_directories(dir + "/" + sub);
    // The library runs from a copy inside the work directory. Its database is opened in the same
    // lib directory further down, so the files of a run stay together and go away with it.
    fs::copy_file(TIERSTAMP_LIBRARY_PATH, dir + "/lib/libvTierStampLocalData64.so");
    fs::copy_file(TIERSTAMP_COURIER_PATH, dir + "/lib/libvCourier.so");
    std::ofstream(dir + "/sys/KeystoneClient.ini") << "[SYSTEM]\nComputerID=PC-BENCH-0042\n";
    // Nobody listens on the debug output; the INI file is the run's own.
    unsetenv("TIERSTAMP_DEBUG_OUTPUT");
    setenv("TIERSTAMP_SYSTEM_DIR", (dir + "/sys").c_str(), 1);

    // A host that brings its own logger has loaded it before the library's first message.
    if (const char* logger = getenv("TIERSTAMP_BENCH_LOGGER")) {
      // RTLD_GLOBAL makes the logger's symbols visible to objects loaded later, which is why this
      // has to come before the library's own dlopen. An empty variable loads nothing.
      if (*logger && !dlopen(logger, RTLD_NOW | RTLD_GLOBAL)) Fail(dlerror());
    }
    library = dlopen((dir + "/lib/libvTierStampLocalData64.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) Fail(dlerror());
    // Looked up through this handle because the courier exports a vCreateObject too; the handle
    // decides whose function is found.
    create = reinterpret_cast<void* (*)(const wchar_t*)>(dlsym(library, "vCreateObject"));
    release = reinterpret_cast<void (*)(const wchar_t*, void*)>(dlsym(library, "vReleaseObject"));
    if (!create || !release) Fail("the library lacks its exports");
    store = static_cast<ITierstampLocalData*>(create(TIERSTAMP_MARKING_STORE));
    monitor = static_cast<ISafeFileDB*>(create(TIERSTAMP_MONITOR_STORE));
    if (!store || !monitor) Fail("vCreateObject");
    // RTLD_NOLOAD answers a handle only when the courier is already in the process. This proves
    // that the library loaded this very copy, so answers set through the handle reach the courier
    // the library uses.
    courier = dlopen((dir + "/lib/libvCourier.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!courier) Fail("the stand-in courier was not loaded by the library");
    // The monitor store reports success as 1, while the marking calls report it as 0.
    if (monitor->SetDataBasePath((dir + "/lib/monitor.db").c_str()) != 1) Fail("monitor path");

    if (sqlite3_open((dir + "/lib/" TIERSTAMP_DATABASE_FILE).c_str(), &setup) != SQLITE_OK)
      Fail("open the library's database");
    // The baseline's database gets the library's schema, statement by statement.
    if (sqlite3_open((dir + "/base/" TIERSTAMP_DATABASE_FILE).c_str(), &baseline) != SQLITE_OK)
      Fail("open the baseline database");
    CopySchema(setup, baseline);
    if (sqlite3_open((dir + "/base/" TIERSTAMP_DATABASE_FILE).c_str(), &baselineSetup) != SQLITE_OK)
      Fail("open the baseline database");
    // The WAL baseline: the same schema, in the library's settings (WAL, synchronous FULL, the
    // -wal file cut back to 1 MiB after a checkpoint that reset it). The cut makes every long
    // run of commits extend the file again, which a replay of many entries pays at each one.
    if (sqlite3_open((dir + "/wal/" TIERSTAMP_DATABASE_FILE).c_str(), &wal) != SQLITE_OK ||
        sqlite3_open((dir + "/wal/" TIERSTAMP_DATABASE_FILE).c_str(), &walSetup) != SQLITE_OK)
      Fail("open the WAL baseline database");
    Exec(wal,
         "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA journal_size_limit=1048576;");
    Exec(walSetup, "PRAGMA synchronous=FULL;");
    CopySchema(setup, wal);
    // Only the two databases with a write-ahead log are wrapped. The plain baseline keeps SQLite's
    // default rollback journal.
    WrapLog(setup);
    WrapLog(wal);
    // These connections serve the schema copy only and are closed at once, because the monitor
    // calls being measured open their own.
    sqlite3* monitorFrom = nullptr;
    sqlite3* monitorTo = nullptr;
    sqlite3_open((dir + "/lib/monitor.db").c_str(), &monitorFrom);
    sqlite3_open((dir + "/base/monitor.db").c_str(), &monitorTo);
    CopySchema(monitorFrom, monitorTo);
    sqlite3_close(monitorFrom);
    sqlite3_close(monitorTo);
  }

  // Starts a database in WAL mode with a log that has wrapped once, as a client's log is after its
  // first thousand pages: a commit then overwrites the log in place. Until then every commit also
  // grows the file, and its sync writes the file's new size too (the growth phase, measured apart).
  static void WrapLog(sqlite3* db) {
    // With SQLite's default page of 4096 bytes a blob of 3900 fills a page by itself, so 1100 rows
    // write about 1100 pages, more than the default automatic checkpoint at 1000. The last
    // checkpoint copies the log into the database, after which a later commit can start again at
    // the front of the log.
    Exec(db,
         "CREATE TABLE WarmUp(Body BLOB);"
         "WITH RECURSIVE n(v) AS (SELECT 1 UNION ALL SELECT v + 1 FROM n WHERE v < 1100) "
         "INSERT INTO WarmUp SELECT zeroblob(3900) FROM n;"
         "DROP TABLE WarmUp; PRAGMA wal_checkpoint(PASSIVE);");
  }

  // Tables and their indexes, as the library made them.
  static void CopySchema(sqlite3* from, sqlite3* to) {
    sqlite3_stmt* stmt = nullptr;
    // Rows without SQL text are automatic indexes, which the CREATE TABLE statements make again by
    // themselves. Names starting with sqlite_ are reserved and could not be created by hand. The
    // rowid order puts a table ahead of the indexes made after it.
    sqlite3_prepare_v2(from,
                       "SELECT sql FROM sqlite_master WHERE type IN ('table','index') AND "
                       "sql IS NOT NULL AND name NOT LIKE 'sqlite_%' ORDER BY rowid",
                       -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW)
      Exec(to, reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
  }

  // The objects are released while the library is still loaded and before the directory goes.
  // sqlite3_close accepts a null connection, so members that were not opened need no test.
  ~Environment() {
    if (store) release(TIERSTAMP_MARKING_STORE, store);
    if (monitor) release(TIERSTAMP_MONITOR_STORE, monitor);
    sqlite3_close(setup);
    sqlite3_close(baseline);
    sqlite3_close(baselineSetup);
    sqlite3_close(wal);
    sqlite3_close(walSetup);
    std::error_code ignored;
    // Any value of TIERSTAMP_BENCH_KEEP, even an empty one, keeps the directory for inspection.
    // The error_code form reports a failed removal without throwing, which would end the program
    // from inside a destructor.
    if (!getenv("TIERSTAMP_BENCH_KEEP")) fs::remove_all(dir, ignored);
  }
};

// A function-local static is built on the first call and destroyed at exit, so no work is done
// before a benchmark or accessor asks for it.
Environment& Env() {
  static Environment environment;
  return environment;
}

}  // namespace

const std::string& WorkDir() { return Env().dir; }
ITierstampLocalData* Store() { return Env().store; }
ISafeFileDB* Monitor() { return Env().monitor; }
// The caller owns the object and hands it back to LibraryRelease under the same name.
void* LibraryCreate(const wchar_t* name) { return Env().create(name); }
void LibraryRelease(const wchar_t* name, void* object) { Env().release(name, object); }
std::string LibraryDatabasePath() { return WorkDir() + "/lib/" TIERSTAMP_DATABASE_FILE; }
std::string BaselineDatabasePath() { return WorkDir() + "/base/" TIERSTAMP_DATABASE_FILE; }
std::string LibraryMonitorPath() { return WorkDir() + "/lib/monitor.db"; }
std::string BaselineMonitorPath() { return WorkDir() + "/base/monitor.db"; }
std::string IniPath() { return WorkDir() + "/sys/KeystoneClient.ini"; }
namespace {
bool g_walSide = false;  // the running benchmark is the WAL baseline's
}  // namespace
// The choice is made at the moment of the call. Ask for the connection inside the benchmark body,
// because g_walSide is set only while that body runs.
sqlite3* BaselineDb() { return g_walSide ? Env().wal : Env().baseline; }
sqlite3* LibrarySetupDb() { return Env().setup; }
sqlite3* BaselineSetupDb() { return g_walSide ? Env().walSetup : Env().baselineSetup; }
// Data goes into all three databases whichever side is running, so one fill serves the library,
// the baseline and the WAL run.
std::vector<sqlite3*> AllSetupDbs() { return {Env().setup, Env().baselineSetup, Env().walSetup}; }
sqlite3* WalBaselineDb() { return Env().wal; }
std::string WalBaselineDatabasePath() { return WorkDir() + "/wal/" TIERSTAMP_DATABASE_FILE; }
// The WAL switch affects only the baseline's answer; the library has a single database.
sqlite3* SetupDb(bool library) { return library ? LibrarySetupDb() : BaselineSetupDb(); }

// The answer holds for the uploads that follow until it is set again, so a benchmark that asks for
// a refusal has to put 0 back when it ends.
void CourierAnswer(int answer) {
  auto set = reinterpret_cast<void (*)(int)>(dlsym(Env().courier, "FakeCourier_SetAnswer"));
  set(answer);
}

// Creates the object in the courier instead of the library, which lets the baseline send through
// the same courier.
void* LibraryCreatePeer(const wchar_t* name) {
  auto create = reinterpret_cast<void* (*)(const wchar_t*)>(dlsym(Env().courier, "vCreateObject"));
  return create(name);
}

int CourierUploads() {
  auto count = reinterpret_cast<int (*)()>(dlsym(Env().courier, "FakeCourier_UploadCount"));
  return count();
}

// Runs all statements of the string in turn and stops at the first error. An error ends the
// process, so callers have no result to check; the message quotes at most 200 characters of the
// SQL.
void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK)
    Fail(sql.substr(0, 200) + ": " + (error ? error : "?"));
}

// Reaches all three databases, the WAL baseline's included.
void ExecBoth(const std::string& sql) {
  for (sqlite3* db : AllSetupDbs()) Exec(db, sql);
}

// ---- data -------------------------------------------------------------------------------------

void FillInfo(TIERSTAMP_INFO* info, int state, const char* guid) {
  memset(info, 0, sizeof *info);
  Set(info->FileGUID, guid);
  info->State = state;
  Set(info->FileName, "Quarterly budget review (final).docx");
  Set(info->FilePath, "/home/alice/Documents/Finance/2024/Q3/");
  Set(info->UnitName, "Finance Department, Planning Office");
  // Exactly 5 GiB, more than 32 bits can hold, so the size has to travel as a 64-bit value.
  info->FileSize = 5368709120LL;
  info->FileSec = 3;
  info->Permission = 7;
  info->SubmitUserID = 1042;
  Set(info->SubmitUserName, "Alice Example");
  Set(info->SubmitTime, "2024-03-05 14:07:09");
  // State 1 fills the Pre part of the record, any other value the Formal part.
  if (state == 1) {
    info->Pre.AuditUserID = 77;
    Set(info->Pre.AuditUserName, "Bob Auditor");
  } else {
    info->Formal.IsUpload = true;
    Set(info->Formal.DownloadTime, "2024-03-05 15:00:00");
    Set(info->Formal.TierstampTime, "2024-03-05 15:10:00");
    info->Formal.ResponseUserID = 88;
    Set(info->Formal.ResponseUserName, "Carol Responsible");
    info->Formal.IssueUserID = 99;
    Set(info->Formal.IssueUserName, "Dave Issuer");
    Set(info->Formal.IssueTime, "2024-03-06 09:00:00");
  }
  info->DeadlineType = 1;
  info->DeadlineSpace = 10;
  Set(info->DeadlineDate, "2034-03-05");
  Set(info->DeadlineDesc, "Ten years from the date of marking");
  Set(info->Notes, "Marked after the review meeting; see the minutes of the planning committee.");
  info->KnownRangeType = 2;
  Set(info->KnownRange, "Finance Department; Executive Board; Internal Audit");
  info->SecType = 1;
  info->RecommendSecType = 1;
  info->RecommendSec = 3;
}

void FillLog(TIERSTAMP_LOG* log, int n) {
  memset(log, 0, sizeof *log);
  log->UserID = 1042;
  Set(log->UserName, "Alice Example");
  Set(log->ComputerID, "PC-HOST-0042");
  Set(log->ComputerName, "alice-laptop");
  Set(log->IPAddr, "192.0.2.10");
  char guid[33];
  // The prefix has 18 characters and the number 14 digits, together 32 plus the terminator.
  // ParkEntries builds its GUIDs in the same form.
  snprintf(guid, sizeof guid, "9F2C4E1A7B3D4C5E8F%014d", n);
  Set(log->FileGuid, guid);
  Set(log->FileName, "Quarterly budget review (final).docx");
  Set(log->FilePath, "C:\\Users\\alice\\Documents\\Finance\\Quarterly budget review (final).docx");
  log->FileSec = 3;
  log->SecType = 1;
  log->TierstampState = 2;
  Set(log->LogTime, "2024-03-05 14:07:09");
  log->Type = 4;
  log->Result = 0;
  Set(log->Comment, "Level raised after the review meeting \"Q3\"; approved by the board.");
  Set(log->Notes, "Marked in the client");
  Set(log->PackageName, "Finance-2024-Q3");
  Set(log->FileVersion, "3.2.1.0");
  log->Reserved1 = 5;
  Set(log->Reserved3, "reserved text");
}

void FillMarkFile(MARK_FILE_INFO* info, int n) {
  memset(info, 0, sizeof *info);
  Set(info->MD5, "9e107d9d372bb6826bd81d3542a419d6");
  info->LabelIndex = n;
  info->SealIndex = 2;
  info->WatermarkIndex = 3;
}

void FillBackup(BACKUP_FILE_INFO* info, const char* path, int n) {
  memset(info, 0, sizeof *info);
  Set(info->FilePath, path);
  char fingerprint[80];
  // 32 fixed characters and n padded to 32 digits make 64. The path plays no part, so the same n
  // gives the same fingerprint for different paths.
  snprintf(fingerprint, sizeof fingerprint, "5d41402abc4b2a76b9719d911017c592%032d", n);
  Set(info->Fingerprint, fingerprint);
  Set(info->FingerprintParent, "7d793037a0760186574b0282f2f435e7000000000000000000000000000000000");
  info->Type = 1;
  info->Version = n;
  info->FileSize = 5368709120LL;
  Set(info->ModifiedTime, "2024-03-05 14:07:09");
  Set(info->RecordTime, "2024-03-05 14:08:00");
  Set(info->BackUpPath, "/var/backup/tierstamp/2024/03/05/5d41402abc4b2a76.bak");
  info->Compress = 1;
  info->BackUpStatus = 2;
}

void FillMonitorItem(MONITOR_LOG_ITEM* item, const char* user, const char* checkType) {
  memset(item, 0, sizeof *item);
  Set(item->CheckType, checkType);
  Set(item->UserName, user);
  Set(item->FileGUID, "9F2C4E1A7B3D4C5E8F00000000000001");
  Set(item->FileName, "Quarterly budget review (final).docx");
  item->Reserved1 = 1;
  Set(item->Reserved2, "usb-device-0001");
}

// Clearing sqlite_sequence makes the automatic IDs start at 1 again, so a refill yields the same
// IDs as before. The data marker is left alone: the caller has to set or clear g_markingData.
void ResetMarkingTables() {
  ExecBoth(
      "DELETE FROM PreTierStampFile; DELETE FROM TierstampFile; DELETE FROM KnowRangeShip;"
      "DELETE FROM TierstampBasis; DELETE FROM TierstampBasisShip; DELETE FROM TierStampLog;"
      "DELETE FROM TierStampLog_Field; DELETE FROM MarkFileInfo; DELETE FROM KeyValueTemp;"
      "DELETE FROM FileFingerPrint; DELETE FROM sqlite_sequence;");
}

std::string FilesDir(int atLeast) {
  Environment& env = Env();
  const std::string dir = env.dir + "/files";
  char name[64];
  // Creates only the missing files: after a case of 1000, one of 10000 adds 9000. They stay empty,
  // and the loop counter is the shared env.files, so smaller requests create nothing.
  for (; env.files < atLeast; ++env.files) {
    snprintf(name, sizeof name, "/f%06d.doc", env.files + 1);
    int fd = open((dir + name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) Fail("create " + dir + name);
    close(fd);
  }
  return dir;
}

// Stores each record twice under one GUID, as a preliminary and as a formal one, in all three
// databases. The files come first so that the stored paths lead to existing files.
void AddRecords(int records) {
  const std::string dir = FilesDir(records);
  for (sqlite3* db : AllSetupDbs()) {
    // One transaction around all rows avoids a commit, and its wait for the disk, per row.
    Exec(db, "BEGIN");
    sqlite3_stmt* pre = nullptr;
    sqlite3_stmt* formal = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO PreTierStampFile(FileName,FileGUID,FilePath,FileSize,FileSec,"
                       "UnitName,State,SubmitUserName,SubmitTime,DeadlineDate,DeadlineDesc,"
                       "KnownRange,Notes) VALUES(?1,?2,?3,5368709120,3,'Finance Department',1,"
                       "'Alice Example','2024-03-05 14:07:09','2034-03-05','Ten years',"
                       "'Finance; Board','Marked after review')",
                       -1, &pre, nullptr);
    // FilePath takes ?4, the full path with the file name, while the preliminary insert takes ?3,
    // the folder alone.
    sqlite3_prepare_v2(db,
                       "INSERT INTO TierstampFile(FileName,FileGUID,FilePath,FileSize,IsUpload,"
                       "DownloadTime,FileSec,UnitName,Permission,State,SubmitUserName,SubmitTime,"
                       "IssueUserName,IssueTime,DeadlineDate,KnownRange,Notes) VALUES(?1,?2,?4,"
                       "5368709120,1,'2024-03-05 15:00:00',3,'Finance Department',7,2,"
                       "'Alice Example','2024-03-05 14:07:09','Dave Issuer','2024-03-06 09:00:00',"
                       "'2034-03-05','Finance; Board','Marked after review')",
                       -1, &formal, nullptr);
    char file[32], guid[32];
    const std::string folder = dir + "/";
    // Counting from 1 ties the names together: i = 500 gives f000500.doc and G000500.
    for (int i = 1; i <= records; ++i) {
      snprintf(file, sizeof file, "f%06d.doc", i);
      snprintf(guid, sizeof guid, "G%06d", i);
      const std::string joined = folder + file;
      // Both statements get the same four values. The formal one does not use number 3; the
      // preliminary one has no number 4, so that bind only answers SQLITE_RANGE and changes
      // nothing.
      for (sqlite3_stmt* stmt : {pre, formal}) {
        sqlite3_bind_text(stmt, 1, file, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 2, guid, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 3, folder.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 4, joined.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(stmt) != SQLITE_DONE) Fail(sqlite3_errmsg(db));
        sqlite3_reset(stmt);
      }
    }
    sqlite3_finalize(pre);
    sqlite3_finalize(formal);
    Exec(db, "COMMIT");
  }
}

// Adds to whatever is parked already, and in the given database only, unlike the fill functions
// above.
void ParkEntries(sqlite3* db, int entries) {
  Exec(db, "BEGIN");
  sqlite3_stmt* stmt = nullptr;
  // FilePath holds the folder without the file name here, whereas FillLog writes the full path.
  sqlite3_prepare_v2(
      db,
      "INSERT INTO TierStampLog_Field(UserID,UserName,ComputerID,ComputerName,IPAddr,FileGuid,"
      "FileName,FilePath,FileSec,SecType,TierstampState,LogTime,Type,Result,Comment,Notes,"
      "PackageName,FileVersion,Reserved1,Reserved3) VALUES(1042,'Alice Example','PC-HOST-0042',"
      "'alice-laptop','192.0.2.10',?1,'Quarterly budget review (final).docx',"
      "'C:\\Users\\alice\\Documents\\Finance\\',3,1,2,'2024-03-05 14:07:09',4,0,"
      "'Level raised after the review meeting','Marked in the client','Finance-2024-Q3',"
      "'3.2.1.0',5,'reserved text')",
      -1, &stmt, nullptr);
  char guid[40];
  for (int i = 0; i < entries; ++i) {
    snprintf(guid, sizeof guid, "9F2C4E1A7B3D4C5E8F%014d", i);
    sqlite3_bind_text(stmt, 1, guid, -1, SQLITE_TRANSIENT);
    if (sqlite3_step(stmt) != SQLITE_DONE) Fail(sqlite3_errmsg(db));
    sqlite3_reset(stmt);
  }
  sqlite3_finalize(stmt);
  Exec(db, "COMMIT");
}

namespace {
// What the marking tables hold now: 0 unknown (changed by a write), 1 the standard data,
// 1000 + n the n records of a scaling case.
int g_markingData = 0;
// Number of alice's events in both monitor databases, or -1 when a write has made it unknown.
int g_monitorRows = -1;
}  // namespace

// The standard data stores backups under these paths for n from 1 to 100, report-0001.xlsx to
// report-0100.xlsx, so look-ups should build their keys here.
std::string BackupPath(int n) {
  char path[96];
  snprintf(path, sizeof path, "/home/alice/Documents/Finance/2024/report-%04d.xlsx", n);
  return path;
}

// Does nothing when the tables already hold this case. The marker is set last, once the data is
// complete.
void UseScaleRecords(int records) {
  if (g_markingData == 1000 + records) return;
  ResetMarkingTables();
  AddRecords(records);
  g_markingData = 1000 + records;
}

void UseMarkingData() {
  if (g_markingData == 1) return;
  ResetMarkingTables();
  AddRecords(kMarkingRecords);
  for (sqlite3* db : AllSetupDbs()) {
    Exec(db, "BEGIN");
    // The join gives a formal record four range rows and two basis rows. The node ID is ten times
    // the record's ID plus the type, so ID 500 gets nodes 5001 to 5004.
    Exec(db,
         "INSERT INTO KnowRangeShip(TierStampID,State,FileGUID,KnownNodeType,KnownNodeID) "
         "SELECT ID,2,FileGUID,k.t,ID*10+k.t FROM TierstampFile,"
         "(SELECT 1 AS t UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4) AS k;"
         "INSERT INTO TierstampBasisShip(TierStampID,State,FileGUID,BasisID,BasisName) "
         "SELECT ID,2,FileGUID,k.t,'Regulation on classified planning data, article '||k.t "
         "FROM TierstampFile,(SELECT 1 AS t UNION ALL SELECT 2) AS k;");
    sqlite3_stmt* mark = nullptr;
    sqlite3_stmt* key = nullptr;
    sqlite3_stmt* print = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO MarkFileInfo(FileGUID,MD5,LabelIndex,SealIndex,WatermarkIndex)"
                       " VALUES(?1,'9e107d9d372bb6826bd81d3542a419d6',1,2,3)",
                       -1, &mark, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO KeyValueTemp(KeyName,Value) VALUES(?1,?2)", -1, &key,
                       nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO FileFingerPrint(FilePath,Fingerprint,FingerprintParent,Type,"
                       "Version,FileSize,ModifiedTime,RecordTime,BackUpPath,Compress,BackUpStatus)"
                       " VALUES(?1,?2,'7d793037a0760186574b0282f2f435e7',1,?3,5368709120,"
                       "'2024-03-05 14:07:09','2024-03-05 14:08:00',"
                       "'/var/backup/tierstamp/2024/03/05/5d41402abc4b2a76.bak',1,2)",
                       -1, &print, nullptr);
    char text[96];
    const std::string value(200, 'v');
    for (int i = 1; i <= 100; ++i) {
      snprintf(text, sizeof text, "M%04d", i);
      sqlite3_bind_text(mark, 1, text, -1, SQLITE_TRANSIENT);
      sqlite3_step(mark);
      sqlite3_reset(mark);
      snprintf(text, sizeof text, "K%04d", i);
      sqlite3_bind_text(key, 1, text, -1, SQLITE_TRANSIENT);
      // value outlives the statement and does not change, so SQLite may read it in place. The
      // buffer text is overwritten for the next key and has to be copied, hence SQLITE_TRANSIENT
      // above.
      sqlite3_bind_text(key, 2, value.c_str(), -1, SQLITE_STATIC);
      sqlite3_step(key);
      sqlite3_reset(key);
      const std::string path = BackupPath(i);
      // Five versions of 100 paths make 500 rows. FillBackup supplies only the fingerprint here;
      // the other columns are fixed in the statement.
      for (int v = 1; v <= 5; ++v) {
        BACKUP_FILE_INFO entry;
        FillBackup(&entry, path.c_str(), v);
        sqlite3_bind_text(print, 1, path.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(print, 2, entry.Fingerprint, -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(print, 3, v);
        sqlite3_step(print);
        sqlite3_reset(print);
      }
    }
    sqlite3_finalize(mark);
    sqlite3_finalize(key);
    sqlite3_finalize(print);
    Exec(db, "COMMIT");
  }
  g_markingData = 1;
}

// Forces the next Use call to rebuild the marking tables, since no data set has the marker 0.
void MarkingDataChanged() { g_markingData = 0; }

void UseScaleKeyedData(int records) {
  // The offset keeps this marker apart from the 1000 + n of UseScaleRecords as long as n there
  // stays below 2999000.
  if (g_markingData == 3000000 + records) return;
  ResetMarkingTables();
  AddRecords(records);
  for (sqlite3* db : AllSetupDbs()) {
    // Gives every formal record one row in each of the four keyed tables. The keys follow from the
    // record: G000500 becomes the key name K000500 and its backup path ends in f000500.doc.
    Exec(db,
         "BEGIN;"
         "INSERT INTO KnowRangeShip(TierStampID,State,FileGUID,KnownNodeType,KnownNodeID) "
         "SELECT ID,2,FileGUID,1,ID FROM TierstampFile;"
         "INSERT INTO KeyValueTemp(KeyName,Value) SELECT 'K'||substr(FileGUID,2),"
         "'value of the key' FROM TierstampFile;"
         "INSERT INTO MarkFileInfo(FileGUID,MD5,LabelIndex,SealIndex,WatermarkIndex) "
         "SELECT FileGUID,'9e107d9d372bb6826bd81d3542a419d6',1,2,3 FROM TierstampFile;"
         "INSERT INTO FileFingerPrint(FilePath,Fingerprint,FingerprintParent,Type,Version,"
         "FileSize,ModifiedTime,RecordTime,BackUpPath,Compress,BackUpStatus) "
         "SELECT '/home/alice/Documents/scale/'||FileName,'5d41402abc4b2a76b9719d911017c592'||ID,"
         "'7d793037a0760186574b0282f2f435e7',1,1,5368709120,'2024-03-05 14:07:09',"
         "'2024-03-05 14:08:00','/var/backup/tierstamp/'||ID||'.bak',1,2 FROM TierstampFile;"
         "COMMIT;");
  }
  g_markingData = 3000000 + records;
}

void UseMonitorData(int rows) {
  if (g_monitorRows == rows) return;
  for (const std::string& path : {LibraryMonitorPath(), BaselineMonitorPath()}) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) Fail("open " + path);
    Exec(db, "BEGIN; DELETE FROM MonitorLog;");
    sqlite3_stmt* add = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO MonitorLog(CheckType,FileName,FileGUID,LogTime,UserName,"
                       "Reserved1,Reserved2) VALUES(?1,'Quarterly budget review (final).docx',"
                       "'9F2C4E1A7B3D4C5E8F00000000000001',?2,?3,1,'usb-device-0001')",
                       -1, &add, nullptr);
    char when[32];
    // The first rows events belong to alice and usb, the last 100 to carol and print. A count for
    // alice must therefore filter and still answer exactly rows.
    for (int i = 0; i < rows + 100; ++i) {
      const bool alice = i < rows;
      // Event i lies i seconds after midnight of 5 March: i = 3725 gives 2024-03-05 01:02:05 and i
      // = 86400 gives 2024-03-06 00:00:00. The remainder by 20 holds the day between 5 and 24, a
      // valid date for any i.
      snprintf(when, sizeof when, "2024-03-%02d %02d:%02d:%02d", 5 + i / 86400 % 20,
               i / 3600 % 24, i / 60 % 60, i % 60);
      sqlite3_bind_text(add, 1, alice ? "usb" : "print", -1, SQLITE_STATIC);
      sqlite3_bind_text(add, 2, when, -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(add, 3, alice ? "alice" : "carol", -1, SQLITE_STATIC);
      if (sqlite3_step(add) != SQLITE_DONE) Fail(sqlite3_errmsg(db));
      sqlite3_reset(add);
    }
    sqlite3_finalize(add);
    Exec(db, "COMMIT");
    // Closed at once, so that no connection of the set-up stays open beside those of the measured
    // calls.
    sqlite3_close(db);
  }
  g_monitorRows = rows;
}

void MonitorDataChanged() { g_monitorRows = -1; }

// ---- heap counter scope -----------------------------------------------------------------------

HeapScope::HeapScope(benchmark::State& state) : state_(state) { HeapArm(); }

// Allocations add up over the measured stretches, but only the highest peak is kept, because the
// stretches follow one another.
void HeapScope::Pause() {
  HeapStats stats = HeapDisarm();
  allocations_ += stats.allocations;
  if (stats.peakBytes > peak_) peak_ = stats.peakBytes;
}

void HeapScope::Resume() { HeapArm(); }

// Closes the last stretch before reporting. The allocations are divided by the iterations, while
// the peak is that of the largest stretch. Without a heap counter the columns are left out instead
// of showing zeros.
HeapScope::~HeapScope() {
  Pause();
  if (!HeapCounterAvailable()) return;
  state_.counters["allocs"] =
      benchmark::Counter(static_cast<double>(allocations_), benchmark::Counter::kAvgIterations);
  state_.counters["peak_kB"] = static_cast<double>(peak_) / 1024.0;
}

// ---- registration -----------------------------------------------------------------------------

namespace {
std::map<std::string, int> g_commits;
}  // namespace

const std::map<std::string, int>& CommitsPerCall() { return g_commits; }

void Pair(const std::string& operation, std::function<void(benchmark::State&)> library,
          std::function<void(benchmark::State&)> baseline, int64_t iterations, int commits,
          bool walBaseline) {
  // Only operations registered with a positive number appear in CommitsPerCall.
  if (commits > 0) g_commits[operation] = commits;
  std::vector<std::pair<const char*, std::function<void(benchmark::State&)>>> sides = {
      {"library", library}, {"baseline", baseline}};
  // The WAL run repeats the baseline's body unchanged. It differs only through BaselineDb and
  // BaselineSetupDb, so a body that kept a connection from elsewhere would measure the wrong
  // database.
  if (walBaseline) sides.emplace_back("wal", baseline);
  for (auto& [side, body] : sides) {
    const bool wal = strcmp(side, "wal") == 0;
    // The lambda holds its own copy of the body because the benchmark runs after sides is gone;
    // C++17 also does not let a lambda capture a structured binding directly.
    auto* b = benchmark::RegisterBenchmark((operation + "/" + side).c_str(),
                                           [body = body, wal](benchmark::State& state) {
                                             g_walSide = wal;
                                             body(state);
                                             // Cleared again so that later benchmarks, those of
                                             // Single included, work on the plain baseline.
                                             g_walSide = false;
                                           });
    // Wall-clock time, because waiting for the disk in a commit does not show up as processor
    // time.
    b->Unit(benchmark::kMicrosecond)->UseRealTime();
    // With 0 or less the benchmark library picks the number of iterations itself.
    if (iterations > 0) b->Iterations(iterations);
  }
}

int64_t WriteIterations() {
  const char* value = getenv("TIERSTAMP_BENCH_WRITES");
  // Text that is not a number reads as 0 and, like a negative value, falls back to 300.
  const long long count = value ? atoll(value) : 0;
  return count > 0 ? count : 300;
}

benchmark::internal::Benchmark* Single(const std::string& name,
                                       std::function<void(benchmark::State&)> body) {
  auto* b = benchmark::RegisterBenchmark(name.c_str(),
                                         [body](benchmark::State& state) { body(state); });
  b->Unit(benchmark::kMicrosecond)->UseRealTime();
  // Handed back so that the caller can add settings, such as a fixed number of iterations.
  return b;
}

}  // namespace bench
