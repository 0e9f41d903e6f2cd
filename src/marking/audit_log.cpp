// The marking audit log of the store: the local copy of every entry in TierStampLog, the
// parking of entries that the audit object did not accept in TierStampLog_Field, and the replay
// that sends parked entries again and removes each accepted one.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "base/status.h"
#include "base/text.h"
#include "core/sql.h"
#include "core/trace.h"
#include "marking/audit_upload.h"
#include "marking/marking_store.h"
#include "marking/parked_entries.h"
#include "marking/write_transaction.h"
#include "platform/platform.h"
#include "schema/tables.h"

namespace tierstamp {

namespace {

constexpr const char kReplayFunction[] = "CTierstampLocalData::UploadOfflineLogList";

// The statements of the audit table and of its offline twin. Both tables have the same columns;
// ID is read back from the offline table but never written (kNotWritten): the database numbers
// the entries.
const TableStatements& LocalLog() { return StatementsOf(LocalTable(LocalTableId::kTierStampLog)); }

const TableStatements& OfflineLog() {
  return StatementsOf(LocalTable(LocalTableId::kTierStampLogField));
}

// Ends the path right after its last separator ("\" or "/") when something follows it:
// "C:\Docs\plan.docx" and "C:\Docs\Sub" become "C:\Docs\"; "C:\Docs\" and "plan.docx" stay.
void CutToFolder(char (&path)[sizeof TIERSTAMP_LOG::FilePath]) {
  const size_t length = FieldLength(path, sizeof path);
  for (size_t i = length; i-- > 0;) {
    if (path[i] == '\\' || path[i] == '/') {
      if (i + 1 < length) path[i + 1] = '\0';
      return;
    }
  }
}

// Runs one insert statement of the entry. Answers kOk, kPrepareFailed or kStepFailed, each
// failure with its trace.
Status InsertLogRow(MarkingConnection& store, const TableStatements& table,
                    const TIERSTAMP_LOG& entry) {
  Statement insert(store.db(), table.insert, &entry);
  if (!insert.prepared()) {
    DebugOut("####error sqlite3_prepare");
    return kPrepareFailed;
  }
  if (store.RunWrite(insert) != WriteResult::kDone) {
    DebugOut("写入数据库日志失败!");
    return kStepFailed;
  }
  return kOk;
}

// Stores an entry that the audit object accepted (sent == 0) in TierStampLog; any other entry
// in TierStampLog_Field and TierStampLog together or not at all, so a failure never leaves a
// parked row that the host was told was not stored.
Status StoreEntry(MarkingConnection& database, const TIERSTAMP_LOG& entry, int sent) {
  if (sent == 0) return InsertLogRow(database, LocalLog(), entry);
  WriteTransaction transaction(database);
  if (!transaction.Begin()) {
    DebugOut("写入数据库日志失败!");
    return kStepFailed;
  }
  Status status = InsertLogRow(database, OfflineLog(), entry);
  if (status == kOk) status = InsertLogRow(database, LocalLog(), entry);
  if (status == kOk && !transaction.Commit()) {
    DebugOut("写入数据库日志失败!");
    status = kStepFailed;
  }
  return status;
}

// How many parked entries a replay holds in memory at once: it reads them a page at a time.
constexpr int64_t kPageEntries = 256;

// The replay, phase 1: the number of parked entries into *count.
Status CountParked(MarkingConnection& database, int64_t* count) {
  return database.CountForList(OfflineLog().countList, {}, count);
}

// Phase 2: room for one page of count entries, or null after the allocation message.
std::unique_ptr<TIERSTAMP_LOG[]> AllocateEntries(int64_t count) {
  std::unique_ptr<TIERSTAMP_LOG[]> entries(
      new (std::nothrow) TIERSTAMP_LOG[static_cast<size_t>(count)]);
  if (!entries) SCRIBE(kReplayFunction).Print("error new TIERSTAMP_LOG\n");
  return entries;
}

// The list read of the parked entries, a page at a time: the rows from an ID on (?1), in
// ascending ID, the order they were parked, at most ?2 of them.
const char* PageReadSql() {
  static const std::string sql = [] {
    const std::string& list = OfflineLog().list.text;  // "SELECT ... ORDER BY ID;"
    return list.substr(0, list.rfind(" ORDER BY ")) + " WHERE ID>=?1 ORDER BY ID LIMIT ?2;";
  }();
  return sql.c_str();
}

// Phase 3: one page of parked rows into entries, those from ID `from` on, at most `capacity`;
// *read is how many, *last the ID of the last one. The read ends (the reader is reset) before the
// page is sent, so no transaction stays open during the sends.
Status ReadPage(Statement& reader, int64_t from, TIERSTAMP_LOG* entries, int64_t capacity,
                int64_t* read, int64_t* last) {
  sqlite3_bind_int64(reader.get(), 1, from);
  sqlite3_bind_int64(reader.get(), 2, capacity);
  const TableStatement& columns = OfflineLog().list;
  Status status = kOk;
  *read = 0;
  for (int step; *read < capacity && (step = reader.Step()) != SQLITE_DONE; ++*read) {
    if (step != SQLITE_ROW) {
      DebugOut("查询日志信息end！");
      status = kStepFailed;
      break;
    }
    TIERSTAMP_LOG& entry = entries[*read];
    memset(&entry, 0, sizeof entry);
    ReadFields(reader.get(), columns, &entry);
    // An ID that does not fit the record's field would name another row: counted as refused.
    *last = sqlite3_column_int64(reader.get(), 0);
    if (*last < 0 || *last > INT32_MAX) entry.ID = -1;
  }
  reader.Reset();
  return status;
}

// The deletion of parked rows one at a time, prepared for its first row and reset for each next.
class ParkedDeletion {
 public:
  explicit ParkedDeletion(MarkingConnection& database) : m_database(database) {}
  // Answers as DeleteParkedEntry.
  Status Delete(int id) {
    return static_cast<Status>(TracedCall({"###DeleteOfflineLogList in"},
                                          {"###DeleteOfflineLogList out"}, kThrown,
                                          [&] { return Run(id); }));
  }

 private:
  Status Run(int id) {
    if (!m_database.db()) return kNotOpen;
    const std::initializer_list<Argument> key = {{"ID", id}};
    if (m_remove)
      m_remove->Reset(nullptr, key);
    else
      m_remove.emplace(m_database.db(), OfflineLog().remove, nullptr, key);
    if (!m_remove->prepared()) return kPrepareFailed;
    if (m_database.RunWrite(*m_remove) != WriteResult::kDone) {
      DebugOut("###删除离线日志记录失败");
      return kStepFailed;
    }
    return kOk;
  }

  MarkingConnection& m_database;
  std::optional<Statement> m_remove;
};

}  // namespace

Status DeleteParkedEntry(MarkingConnection& database, int id) {
  return ParkedDeletion(database).Delete(id);
}

namespace {

// Entries that the audit object accepted but whose parked row could not be deleted, per database
// file, for the life of the module. This process never sends them again: the next replay deletes
// their rows first, without sending them, and skips those that still cannot go.
class DeliveredEntries {
 public:
  void Add(const std::string& database, int id) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_ids[database].insert(id);
  }
  void Remove(const std::string& database, int id) {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_ids.find(database);
    if (it != m_ids.end()) it->second.erase(id);
  }
  void Forget(const std::string& database) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_ids.erase(database);
  }
  std::vector<int> Of(const std::string& database) {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_ids.find(database);
    if (it == m_ids.end()) return {};
    return std::vector<int>(it->second.begin(), it->second.end());
  }
  bool Has(const std::string& database, int id) {
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_ids.find(database);
    return it != m_ids.end() && it->second.count(id) != 0;
  }

 private:
  std::mutex m_lock;
  std::map<std::string, std::set<int>> m_ids;
};

DeliveredEntries& Delivered() {
  static DeliveredEntries delivered;
  return delivered;
}

// How long a replay waits for another one of the same database, then answers 3 with nothing
// sent: about the budget of a busy write, so that no call of the store keeps its caller (a UI
// thread, say) waiting much longer than a second for another connection or process, the sends
// apart. A longer wait would gain little: the replay that holds the lock sends every entry that
// was parked when it began, so the one that gives up leaves the next replay only the entries
// parked since.
constexpr unsigned kReplayWaitMs = 1000;

// The replay waits for the lock as a write waits for the database file (RunWithRetry, with its
// short polls), in one slice without messages: a replay that gives up says why itself.
constexpr RetryPolicy kReplayLockPolicy = {kReplayWaitMs, kReplayWaitMs,
                                           platform::kReplayLockBusy};

// A replay that sends nothing for want of the lock or of a writable database says why on both
// channels.
void NothingSent(const char* why) {
  DebugOut(why);
  SCRIBE(kReplayFunction).PrintText(why);
}

// Holds the replay lock of a database file for its scope. A database without a file (a
// temporary one) is no other process's: it needs no lock.
class ReplayLock {
 public:
  explicit ReplayLock(const std::string& file) : m_result(Take(file)) {}
  ~ReplayLock() { platform::CloseReplayLock(m_lock); }
  ReplayLock(const ReplayLock&) = delete;
  ReplayLock& operator=(const ReplayLock&) = delete;
  platform::ReplayLockResult result() const { return m_result; }
  // Why the lock could not be had, when result() is kReplayLockFailed.
  const char* why() const { return m_error.text; }

 private:
  // Opens the lock file and takes its lock, waiting for another holder to let go; the file is
  // closed again unless the lock is held.
  platform::ReplayLockResult Take(const std::string& file) {
    if (file.empty()) return platform::kReplayLockHeld;
    m_lock = platform::OpenReplayLock(file.c_str(), &m_error);
    if (!m_lock) return platform::kReplayLockFailed;
    const platform::ReplayLockResult result = RunWithRetry(
        kReplayLockPolicy, [this] { return platform::TryReplayLock(m_lock, &m_error); }, [] {});
    if (result != platform::kReplayLockHeld) {
      platform::CloseReplayLock(m_lock);
      m_lock = nullptr;
    }
    return result;
  }

  platform::ReplayLockFile* m_lock = nullptr;
  platform::SystemError m_error;
  platform::ReplayLockResult m_result;
};

// Whether this connection can delete a parked row now, so that nothing is sent that could not
// be deleted afterwards (a process that cannot write would send every entry again at every
// replay): the database is not read-only for it, and a write transaction begins (waiting for a
// locked file like any write), writes a page and rolls back. The page is the header's, rewritten
// with the user version it holds: in the default journal mode it needs the journal that a
// deletion needs, which a directory that this user may not write refuses. Nothing is held once
// it returns.
bool CanDeleteNow(MarkingConnection& database) {
  if (sqlite3_db_readonly(database.db(), "main") == 1) {
    NothingSent("###database read-only, nothing sent\n");
    return false;
  }
  WriteTransaction probe(database);
  bool written = probe.Begin();
  if (written) {
    Statement read(database.db(), "PRAGMA user_version;");
    written = read.prepared() && read.Step() == SQLITE_ROW;
    if (written) {
      char sql[48];
      snprintf(sql, sizeof sql, "PRAGMA user_version=%d;", sqlite3_column_int(read.get(), 0));
      Statement rewrite(database.db(), sql);
      written = database.RunWrite(rewrite) == WriteResult::kDone;
    }
  }
  if (!written) NothingSent("###database not writable now, nothing sent\n");
  return written;  // the probe rolls back as it goes
}

// Deletes the parked row of an entry that was delivered, in a write of its own; remembers the
// entry when the row stays. False when it stays.
bool RemoveDelivered(ParkedDeletion& deletion, const std::string& file, int id) {
  if (deletion.Delete(id) == kOk) {
    Delivered().Remove(file, id);
    return true;
  }
  SCRIBE(kReplayFunction).Print("删除一条离线日志失败");
  Delivered().Add(file, id);
  return false;
}

// Phase 4: sends each entry of a page alone, with no transaction open, and deletes its row once
// the audit object accepted it. An entry delivered earlier whose row is still there (it is still
// among the delivered entries) is skipped. Answers 5 when an entry was refused, 3 when a
// delivered entry's row could not be deleted (it is not sent again by this process); the entries
// after either are tried.
Status SendParked(ParkedDeletion& deletion, AuditSource& audit, const std::string& file,
                  const TIERSTAMP_LOG* entries, int64_t count) {
  Status status = kOk;
  for (int64_t i = 0; i < count; ++i) {
    const TIERSTAMP_LOG& entry = entries[i];
    if (Delivered().Has(file, entry.ID)) continue;
    if (entry.ID < 0 || UploadTierStampLog(audit, &entry, 1) != 0) {
      SCRIBE(kReplayFunction).Print("一条离线上报失败");
      status = kRefused;
      continue;
    }
    if (!RemoveDelivered(deletion, file, entry.ID)) status = kStepFailed;
  }
  return status;
}

// The answer of the steps so far and of one more: the last failure.
Status LastFailure(Status status, Status step) { return step != kOk ? step : status; }

// The replay, under the replay lock of the database: another replay of the same database, in
// this process or another, has ended before this one reads the parked rows, so no entry is sent
// by two replays; one that still runs after kReplayWaitMs leaves everything to it. Nothing is
// sent unless the rows can then be deleted (CanDeleteNow). The lock is one of its own: no write
// of the store waits for it, and no transaction is open while an entry is sent.
//
// The entries are read and sent a page at a time in ascending ID, each page from the ID after the
// last one read, until a page comes back empty: the memory is one page whatever the backlog, and
// an entry parked while the replay runs goes in the same replay. A page that cannot be read
// whole is not sent, and ends the replay.
//
// With nothing parked there is nothing to send and nothing to wait for: the count comes first,
// outside the lock. A row parked just after it goes in the next replay, as it would for a replay
// that had begun a moment earlier; the entries remembered as delivered have no row left.
Status ReplayParked(MarkingConnection& database, AuditSource& audit) {
  if (!database.Ready()) return kNotOpen;
  const char* name = sqlite3_db_filename(database.db(), "main");
  const std::string file = name ? name : "";
  int64_t count = 0;
  if (Status counted = CountParked(database, &count)) return counted;
  if (count <= 0) {
    Delivered().Forget(file);
    SCRIBE(kReplayFunction).Print("没有离线日志需要上传\n");
    return kOk;
  }
  ReplayLock lock(file);
  if (lock.result() == platform::kReplayLockBusy) {
    NothingSent("###another replay is running, nothing sent\n");
    return kNothingSent;
  }
  if (lock.result() != platform::kReplayLockHeld) {
    SCRIBE(kReplayFunction).Print("###replay lock unavailable: %s\n", lock.why());
    return kNothingSent;
  }
  // Rows of entries delivered by an earlier replay of this process go first, unsent.
  ParkedDeletion deletion(database);
  Status status = kOk;
  for (int id : Delivered().Of(file))
    if (!RemoveDelivered(deletion, file, id)) status = kStepFailed;
  if (!CanDeleteNow(database)) return kNothingSent;
  const int64_t page = count < kPageEntries ? count : kPageEntries;
  std::unique_ptr<TIERSTAMP_LOG[]> entries = AllocateEntries(page);
  if (!entries) return kNoMemory;
  // Prepared after the probe, whose rollback would make SQLite prepare it again.
  Statement reader(database.db(), PageReadSql());
  if (!reader.prepared()) return kPrepareFailed;
  Status sent = kOk;
  for (int64_t from = INT64_MIN, read = 0, last = 0;; from = last + 1) {
    if (Status failed = ReadPage(reader, from, entries.get(), page, &read, &last)) return failed;
    if (read == 0) {
      // A first page that is empty: a replay that held the lock meanwhile has sent them all.
      if (from == INT64_MIN) SCRIBE(kReplayFunction).Print("没有离线日志需要上传\n");
      break;
    }
    sent = LastFailure(sent, SendParked(deletion, audit, file, entries.get(), read));
    if (last == INT64_MAX) break;
  }
  return sent != kOk ? sent : status;
}

}  // namespace

int CTierstampLocalData::WriteTierstampLog(const TIERSTAMP_LOG* log, int upload) {
  return TracedCall({"####WriteTierstampLog in"}, {"###WriteTierstampLog out"}, kThrown,
                    [&]() -> Status {
                      if (!log) return kBadArgument;
                      TIERSTAMP_LOG entry = *log;
                      CutToFolder(entry.FilePath);
                      // Sent before the database is looked at: an entry goes out even when it
                      // cannot be stored.
                      const int sent = upload == 1 ? UploadTierStampLog(m_audit, &entry, 1) : 1;
                      if (!m_db.Ready()) {
                        DebugOut("####error open");
                        return kNotOpen;
                      }
                      return StoreEntry(m_db, entry, sent);
                    });
}

int CTierstampLocalData::UploadOfflineLogList() {
  return TracedCall({"###UploadOfflineLogList in\n", {kReplayFunction}},
                    {"###UploadOfflineLogList out"}, kNoMemory,
                    [&] { return ReplayParked(m_db, m_audit); });
}

}  // namespace tierstamp
