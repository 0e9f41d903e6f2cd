/*
 * Seeds two databases through the stores, then makes one store call under a fault and judges what
 * it left behind. Scene's constructor fills the databases, keeps copies and releases the marking
 * store, so Reset() has to come before the first RunOperation. Sweep::Count has to come before
 * Sweep::Run: it records the rows before the call, after undisturbed calls and after the later
 * writes, and Run compares with these. RunOperation goes through Scene::Call, which closes the
 * armed window after one call, so recovery calls and reads meet no faults.
 */
#include "scene.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "fault_memory.h"

using namespace tierstamp;

namespace fault {

namespace fs = std::filesystem;
using testing_support::CopyFile;
using testing_support::FsPath;
using testing_support::PreparedCall;
using testing_support::SampleBackup;
using testing_support::SampleBasis;
using testing_support::SampleEvent;
using testing_support::SampleLogEntryOf;
using testing_support::SampleMark;
using testing_support::SampleRange;
using testing_support::SampleRecord;
using testing_support::StoreCallNamed;

namespace {

constexpr const char kMarkingDb[] = TIERSTAMP_DATABASE_FILE;
constexpr const char kMonitorDb[] = "monitor.db";
constexpr const char kSeedSuffix[] = ".seed";

// Key("parked", 0) is "parked-0". The seeding and Sweep's constructor both build their keys here,
// and Run reads "key-0" by its literal name, so a change of the form must reach all three.
std::string Key(const char* prefix, int i) { return std::string(prefix) + "-" + std::to_string(i); }

// Throws instead of using a gtest assertion, so that a scene whose seeding failed is never used as
// a baseline.
void Expect(int status, int expected, const std::string& what) {
  if (status != expected)
    throw std::runtime_error("seeding: " + what + " answered " + std::to_string(status));
}

// The rows of every table of one database, and its integrity answer. LogTime of the monitor
// log is left out: it is the time of the call.
std::string ReadDatabase(const std::string& path, Contents* contents, const std::string& prefix) {
  sqlite3* db = nullptr;
  std::string error;
  // Appends column 0 of each result row to rows. Only the first error is kept, and rows read
  // before an error stay in the vector, so the rows count as complete only while error is empty.
  auto query = [&](const std::string& sql, std::vector<std::string>* rows) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
    // A failed prepare skips the loop. Each row sets rc back to SQLITE_OK to go round again, so
    // the loop ends with SQLITE_DONE after the last row or with the code of the failure.
    while (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(stmt, 0);
      rows->push_back(text ? reinterpret_cast<const char*>(text) : "NULL");
      rc = SQLITE_OK;
    }
    if (rc != SQLITE_DONE && error.empty()) error = prefix + ": " + sql + ": " + sqlite3_errmsg(db);
    sqlite3_finalize(stmt);
  };
  // Without SQLITE_OPEN_CREATE a missing file is an error, not a new empty database. Write access
  // lets SQLite roll back a journal that an interrupted write left. A failed open can still yield
  // a handle, which carries the message and has to be closed.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    error = prefix + ": cannot open: " + sqlite3_errmsg(db);
    sqlite3_close(db);
    return error;
  }
  std::vector<std::string> integrity;
  query("PRAGMA integrity_check;", &integrity);
  // One answer is added per database, so two sound ones give "ok ok", the text that
  // Contents::Intact() expects. A check that returned no row adds "?" and fails it.
  contents->integrity += (contents->integrity.empty() ? "" : " ") +
                         (integrity.empty() ? std::string("?") : integrity[0]);
  std::vector<std::string> tables;
  query("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name;", &tables);
  for (const std::string& table : tables) {
    std::vector<std::string> columns;
    query("SELECT name FROM pragma_table_info('" + table + "');", &columns);
    std::string select;
    // Columns A and B give quote(A)||','||quote(B). quote() turns NULL into text, without which
    // one NULL column would make the whole joined row NULL; it also puts text values in single
    // quotes, which the search for parked entries relies on.
    for (const std::string& column : columns) {
      if (table == "MonitorLog" && column == "LogTime") continue;
      select += (select.empty() ? "quote(" : "||','||quote(") + column + ")";
    }
    // The key is, for example, "marking.TierStampLog_Field". Indexing the map creates the entry
    // even for an empty table, so an emptied table still differs from a missing one. Rows come in
    // rowid order, and SameRows compares that order too.
    query("SELECT " + select + " FROM " + table + " ORDER BY rowid;",
          &contents->tables[prefix + "." + table]);
  }
  sqlite3_close(db);
  return error;
}

bool Contains(const std::vector<std::string>& rows, const std::string& text) {
  for (const std::string& row : rows)
    if (row.find(text) != std::string::npos) return true;
  return false;
}

// Counts documents, not occurrences, from index `from` onwards. The closing quote keeps "parked-1"
// from matching "parked-10", and the spaces round the colon must be those of the uploaded text.
int Deliveries(const Courier& courier, int from, const std::string& guid) {
  const std::string member = "\"FileGuid\" : \"" + guid + "\"";
  int count = 0;
  for (int i = from, n = courier.UploadCount(); i < n; ++i)
    if (courier.UploadText(i).find(member) != std::string::npos) ++count;
  return count;
}

// Each name must be that of a row in the table of store calls. The order matters too: RunRecovery
// makes the writes in this order, so the entry parked by "WriteTierstampLog refused" is already
// there when "UploadOfflineLogList" runs.
std::vector<Operation> BuildOperations() {
  using E = Operation::Effect;
  const std::vector<int> upsert = {3};
  const std::vector<int> relation = {3, 4, 5};
  return {
      {"SetTierstampInfo insert", E::kAllOrNothing, upsert, 0},
      {"SetTierstampInfo update", E::kAllOrNothing, upsert, 0},
      {"SetKnownRange", E::kAllOrNothing, relation, 0},
      {"SetTierstampBasis", E::kAllOrNothing, relation, 0},
      {"DeleteTierstampInfo", E::kAllOrNothing, {3, 5}, 0},
      {"WriteTierstampLog accepted", E::kAllOrNothing, {3, 5}, 0, false, true},
      {"WriteTierstampLog refused", E::kAllOrNothing, {3, 5}, 1},
      {"UploadOfflineLogList", E::kReplay, {3, 4, 5}, 0},
      {"SetMarkFileInfo", E::kAllOrNothing, upsert, 0},
      {"SetKeyValue", E::kAllOrNothing, upsert, 0},
      {"AddBackUpFileInfo", E::kAllOrNothing, upsert, 0},
      {"DeleteBackUpFileInfo", E::kAllOrNothing, {3, 5}, 0},
      // AddMonitorLog answers 1 for a stored event and 0 for a failure, seen as 100 here.
      {"AddMonitorLog", E::kAllOrNothing, {100}, 0, false, false, 1},
      {"GetMonitorLogCount", E::kAllOrNothing, {-1}, 0, true},
      {"DeleteUserMonitorLog", E::kAllOrNothing, {-1}, 0},

      {"GetTierstampInfoItem", E::kRead, {3, 4, 5}, 0},
      {"GetTierstampInfoList count", E::kRead, {3, 4}, 0},
      {"GetTierstampInfoList", E::kRead, {3, 4, 5}, 0},
      {"GetKnownRange", E::kRead, {3, 5}, 0},
      {"GetTierstampBasis", E::kRead, {3, 5}, 0},
      {"GetMarkFileInfo", E::kRead, {3, 4}, 0},
      {"GetKeyValue", E::kRead, {3, 4}, 0},
      {"GetBackUpFileInfo", E::kRead, {3, 5}, 0},
  };
}

}  // namespace

// ---- scene ------------------------------------------------------------------------------------

int Courier::UploadOperLog(int, const char* document) {
  // A null document is recorded as well, so every send raises UploadCount(). Nothing clears the
  // list between runs; callers remember the count and look only at what came later.
  documents_.push_back(document ? document : "(null)");
  return answer_;
}

// At least two rows of each kind are seeded, whatever the caller asks for.
Scene::Scene(int rows) : rows_(std::max(rows, 2)) {
  store_ = std::make_unique<CTierstampLocalData>(dir_.File(kMarkingDb).c_str(), courier_);
  monitor_ = std::make_unique<CMonitorLog>();
  Expect(monitor_->SetDataBasePath(dir_.File(kMonitorDb).c_str()), 1, "SetDataBasePath");
  for (int i = 0; i < rows_; ++i) {
    for (int state : {1, 2}) {
      const std::string guid = Key(state == 1 ? "pre" : "formal", i);
      TIERSTAMP_INFO info = SampleRecord(dir(), state, guid, 1);
      Expect(store_->SetTierstampInfo(&info), 0, "SetTierstampInfo");
      auto range = SampleRange(2, 1);
      Expect(store_->SetKnownRange(state, guid.c_str(), range.data(), 2), 0, "SetKnownRange");
      auto basis = SampleBasis(2, 1);
      Expect(store_->SetTierstampBasis(state, guid.c_str(), basis.data(), 2), 0, "SetBasis");
    }
    // While the courier answers 1 the entry is refused and parked, yet the call still answers 0.
    // These are the entries that Sweep lists in parked_. The answer goes back to 0 before the next
    // entry, which is delivered.
    courier_.SetAnswer(1);
    TIERSTAMP_LOG parked = SampleLogEntryOf(Key("parked", i));
    Expect(store_->WriteTierstampLog(&parked, 1), 0, "WriteTierstampLog");
    courier_.SetAnswer(0);
    TIERSTAMP_LOG sent = SampleLogEntryOf(Key("sent", i));
    Expect(store_->WriteTierstampLog(&sent, 1), 0, "WriteTierstampLog");
    MARK_FILE_INFO mark = SampleMark(1);
    Expect(store_->SetMarkFileInfo(Key("mark", i).c_str(), &mark), 0, "SetMarkFileInfo");
    Expect(store_->SetKeyValue(Key("key", i).c_str(), ("value-" + std::to_string(i)).c_str()), 0,
           "SetKeyValue");
    // Two backups share one path and differ in the fingerprint: "/docs/file-0" gets "fp-0-a" and
    // "fp-0-b".
    for (const char* suffix : {"a", "b"}) {
      BACKUP_FILE_INFO backup = SampleBackup(Key("/docs/file", i), Key("fp", i) + "-" + suffix);
      Expect(store_->AddBackUpFileInfo(&backup), 0, "AddBackUpFileInfo");
    }
    for (int k = 0; k < 2; ++k) {
      MONITOR_LOG_ITEM item = SampleEvent(Key("user", i));
      Expect(monitor_->AddMonitorLog(&item), 1, "AddMonitorLog");
    }
  }
  // Only the main database files are copied, so the marking store is released first: nothing it
  // wrote may still sit in a log beside the file.
  ReleaseStore();
  for (const char* name : {kMarkingDb, kMonitorDb})
    CopyFile(dir_.File(name), dir_.File(std::string(name) + kSeedSuffix));
}

// Members go in reverse order of declaration: both stores are destroyed before the courier and the
// directory that they were given.
Scene::~Scene() = default;

// May be called again with no store left. store() is null from here until the next Reset().
void Scene::ReleaseStore() { store_.reset(); }

void Scene::Reset() {
  ReleaseStore();
  // The side files go as well: a -wal or -journal left by the previous run would otherwise be
  // applied to the fresh copy. Removing a file that is not there is no error. The monitor object
  // is kept; only its file is replaced.
  for (const char* name : {kMarkingDb, kMonitorDb}) {
    // The file goes before its copy is put in its place: the Windows build's copy_file refuses to
    // overwrite a file.
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
      fs::remove(FsPath(dir_.File(name) + suffix));
    CopyFile(dir_.File(std::string(name) + kSeedSuffix), dir_.File(name));
  }
  store_ = std::make_unique<CTierstampLocalData>(dir_.File(kMarkingDb).c_str(), courier_);
  courier_.SetAnswer(0);
}

// Reads through connections of its own while the stores may still be open, so a lock that a store
// left behind shows up here as an error. The monitor database is read even after a marking error,
// but the first error is the one reported.
Contents Scene::Read() const {
  Contents contents;
  contents.error = ReadDatabase(dir_.File(kMarkingDb), &contents, "marking");
  const std::string monitorError = ReadDatabase(dir_.File(kMonitorDb), &contents, "monitor");
  if (contents.error.empty()) contents.error = monitorError;
  return contents;
}

// ---- operations -------------------------------------------------------------------------------

const std::vector<Operation>& Operations() {
  // Built once and never changed, so the references that OperationNamed returns and Sweep keeps
  // stay valid for the rest of the process.
  static const std::vector<Operation> ops = BuildOperations();
  return ops;
}

std::vector<Operation> WriteOperations() {
  std::vector<Operation> writes;
  for (const Operation& op : Operations())
    if (op.writes()) writes.push_back(op);
  return writes;
}

int RunOperation(Scene& scene, const Operation& operation, std::string* output, bool* inside) {
  // The arguments are prepared before the window opens, and the output is collected after it has
  // closed. The marking store must exist here.
  const PreparedCall call = StoreCallNamed(operation.name).prepare(
      {scene.store(), scene.monitor(), scene.dir()});
  const int status = scene.Call(call.run);
  *output = call.output();
  *inside = call.inside();
  // Maps the answers to 0 for success. With successAnswer 1, an answer of 1 becomes 0 and an
  // answer of 0 becomes 100, so that a failure cannot pass for success; other answers go through
  // unchanged.
  if (status == operation.successAnswer) return 0;
  return status == 0 ? 100 : status;
}

const Operation& OperationNamed(const std::string& name) {
  for (const Operation& op : Operations())
    if (op.name == name) return op;
  throw std::runtime_error("no operation " + name);
}

// ---- tally ------------------------------------------------------------------------------------

bool Tally::Clean() const {
  // deliveredLeft and leftLocked are left out on purpose of the verdict: they are figures to
  // report, not failures.
  return wrongStatus == 0 && integrity == 0 && lost == 0 && halfDone == 0 && notRecovered == 0 &&
         leaked == 0 && duplicates == 0;
}

// The counters are summed in full, while the texts stop at eight over all the tallies added.
void Tally::Add(const Tally& other) {
  points += other.points;
  fired += other.fired;
  wrongStatus += other.wrongStatus;
  integrity += other.integrity;
  lost += other.lost;
  halfDone += other.halfDone;
  notRecovered += other.notRecovered;
  leaked += other.leaked;
  duplicates += other.duplicates;
  deliveredLeft += other.deliveredLeft;
  leftLocked += other.leftLocked;
  for (const std::string& finding : other.findings)
    if (findings.size() < 8) findings.push_back(finding);
}

// ---- sweep ------------------------------------------------------------------------------------

Sweep::Sweep(Scene& scene, const Operation& operation) : scene_(scene), operation_(operation) {
  for (int i = 0; i < scene.rows(); ++i) parked_.push_back(Key("parked", i));
}

// counter points into tally_. It goes up even when the text is dropped, and one run may raise the
// same counter several times, so the figures count findings, not runs.
void Sweep::Finding(int* counter, const std::string& what) {
  ++*counter;
  if (tally_.findings.size() < 8)
    tally_.findings.push_back(operation_.name + " at " + label_ + ": " + what);
}

// Makes every write of the table on the store object that met the fault, with no window armed. A
// failure is recorded and the remaining writes still run, so the rows returned show the effect of
// them all.
Contents Sweep::RunRecovery() {
  Courier& courier = scene_.courier();
  for (const Operation& op : Operations()) {
    if (!op.writes()) continue;
    courier.SetAnswer(op.courierAnswer);
    std::string output;
    bool inside = true;
    const int status = RunOperation(scene_, op, &output, &inside);
    if (status != 0)
      Finding(&tally_.notRecovered, "then " + op.name + " answered " + std::to_string(status));
  }
  courier.SetAnswer(0);
  return scene_.Read();
}

Sweep::Outcome Sweep::Undisturbed(const Window& window, int courierAnswer, long* calls) {
  scene_.Reset();
  Courier& courier = scene_.courier();
  courier.SetAnswer(courierAnswer);
  std::string output;
  bool inside = true;
  // Point 0 injects nothing and only counts the calls, which seen() gives back afterwards.
  scene_.Arm(&window, 0);
  const int status = RunOperation(scene_, operation_, &output, &inside);
  *calls = scene_.seen().first;
  courier.SetAnswer(0);
  // outcomes_ is still empty during Count's first undisturbed run, so the reference output comes
  // from the run with the operation's own courier answer and not from the one with a refusal.
  if (outcomes_.empty()) cleanOutput_ = output;
  Outcome outcome;
  // The rows are read before the later writes change them; final is what those writes make of this
  // outcome.
  outcome.after = scene_.Read();
  outcome.final = RunRecovery();
  scene_.ReleaseStore();
  if (status != 0 || !inside || !outcome.after.Intact())
    Finding(&tally_.wrongStatus, "answered " + std::to_string(status) + " " + outcome.after.error);
  return outcome;
}

long Sweep::Count(const Window& window) {
  label_ = "the undisturbed run";
  scene_.Reset();
  before_ = scene_.Read();
  // The rows that the later writes leave when the operation itself never happened: the accepted
  // end for a faulted call that changed nothing.
  finalFromBefore_ = RunRecovery();
  long calls = 0, ignored = 0;
  outcomes_ = {Undisturbed(window, operation_.courierAnswer, &calls)};
  // A send that fails for lack of memory parks the entry, so the rows of a refused send are a
  // second valid outcome. Its call count is dropped: the fault points follow the first run.
  if (operation_.sendMayFail) outcomes_.push_back(Undisturbed(window, 1, &ignored));
  return calls;
}

void Sweep::Run(const Window& window, long point, const std::string& label, bool checkLeaks) {
  label_ = label;
  ++tally_.points;
  // The live allocations are taken with no marking store, the same state as at the end of the run,
  // so that the two figures can be compared.
  scene_.ReleaseStore();
  const long live = LiveSqliteAllocations();
  scene_.Reset();
  Courier& courier = scene_.courier();
  // Deliveries are counted from here, which covers both the faulted call and the later ones but no
  // earlier run.
  const int uploads = courier.UploadCount();
  courier.SetAnswer(operation_.courierAnswer);
  std::string output;
  bool inside = true;
  scene_.Arm(&window, point);
  const int status = RunOperation(scene_, operation_, &output, &inside);
  const long fired = scene_.seen().second;
  courier.SetAnswer(0);
  if (fired > 0) ++tally_.fired;

  Contents now = scene_.Read();
  // A "database is locked" error is allowed only for windows that say so. The read makes the
  // store's connection use the file again, its answer does not matter, and the second Read() is
  // the one judged.
  if (window.mayLeaveLocked && now.error.find("locked") != std::string::npos) {
    ++tally_.leftLocked;
    char value[1];
    scene_.store()->GetKeyValue("key-0", value, 0);
    now = scene_.Read();
  }
  if (!now.Intact()) Finding(&tally_.integrity, "after the call: " + now.error + now.integrity);
  const bool success = status == 0;
  const std::vector<int>& failures = operation_.failures;
  if (!success && std::find(failures.begin(), failures.end(), status) == failures.end())
    Finding(&tally_.wrongStatus, "answered " + std::to_string(status));
  if (!success && fired == 0) Finding(&tally_.wrongStatus, "failed without a fault");
  if (!inside) Finding(&tally_.wrongStatus, "wrote outside its buffer");

  // A call may match the old rows, one of the undisturbed outcomes, both when the operation
  // changes nothing, or neither, which means a partial write.
  const bool old = now.SameRows(before_);
  const Outcome* outcome = nullptr;
  for (const Outcome& o : outcomes_)
    if (now.SameRows(o.after)) outcome = &o;
  const bool updated = outcome != nullptr;
  const Contents& after = outcomes_.front().after;
  switch (operation_.effect) {
    case Operation::Effect::kRead:
      if (!old) Finding(&tally_.halfDone, "a read changed the store");
      // The output is compared only on success; what a failed read delivered is not judged.
      if (success && output != cleanOutput_)
        Finding(&tally_.wrongStatus, "answered success with other output");
      break;
    case Operation::Effect::kAllOrNothing:
      if (success && !updated && !(old && operation_.successMayLeaveOld))
        Finding(&tally_.lost, "answered success but its write is not there");
      // An unreadable database is already counted under integrity, and its incomplete rows would
      // look like a partial write.
      if (!old && !updated && now.error.empty()) {
        Finding(&tally_.halfDone, "rows neither all old nor all new");
        for (const auto& [table, rows] : before_.tables) {
          // A row counts as lost only if the undisturbed call keeps it. One that the operation
          // deletes or rewrites is not in kept, so its absence is no loss.
          const auto& kept = after.tables.at(table);
          const auto& found = now.tables.count(table) ? now.tables.at(table) : rows;
          for (const std::string& row : rows)
            if (std::find(kept.begin(), kept.end(), row) != kept.end() &&
                std::find(found.begin(), found.end(), row) == found.end())
              Finding(&tally_.lost, table + " lost " + row);
        }
      }
      break;
    case Operation::Effect::kReplay:
      // Replaying removes rows from the log table alone, so every other table must be exactly as
      // before.
      for (const auto& [table, rows] : before_.tables) {
        if (table == "marking.TierStampLog_Field" || !now.tables.count(table)) continue;
        if (now.tables.at(table) != rows) Finding(&tally_.halfDone, table + " changed");
      }
      for (const std::string& guid : parked_) {
        // The quotes match the form that quote() gave the column, so 'parked-1' is not found in
        // 'parked-10'.
        const bool parked = now.tables.count("marking.TierStampLog_Field") &&
                            Contains(now.tables.at("marking.TierStampLog_Field"), "'" + guid + "'");
        const int delivered = Deliveries(courier, uploads, guid);
        // Parked and not delivered, or delivered and gone, are both right. Neither is a loss; both
        // at once is only tallied, as the later calls show whether the entry goes out twice.
        if (!parked && delivered == 0)
          Finding(&tally_.lost, guid + " was deleted without being delivered");
        if (parked && delivered > 0) ++tally_.deliveredLeft;
      }
      if (success && !updated) Finding(&tally_.wrongStatus, "answered success with entries left");
      break;
  }

  const Contents final = RunRecovery();
  if (!final.Intact()) Finding(&tally_.integrity, "after the later calls: " + final.error);
  // The end state has to match the later writes made from the old rows or from one of the
  // undisturbed outcomes.
  bool expected = final.SameRows(finalFromBefore_);
  for (const Outcome& o : outcomes_) expected = expected || final.SameRows(o.final);
  if (!expected)
    Finding(&tally_.lost, "the later calls did not leave the rows they wrote");
  // Checked for every operation, as the later writes include the replay: over the faulted call and
  // recovery together each parked entry must go out exactly once. None is a loss, two are a
  // duplicate.
  for (const std::string& guid : parked_) {
    const int delivered = Deliveries(courier, uploads, guid);
    if (delivered == 0) Finding(&tally_.lost, guid + " was never delivered");
    if (delivered > 1)
      Finding(&tally_.duplicates, guid + " delivered " + std::to_string(delivered) + " times");
  }
  scene_.ReleaseStore();
  if (checkLeaks && LiveSqliteAllocations() != live)
    Finding(&tally_.leaked, std::to_string(LiveSqliteAllocations() - live) + " allocations");
}

// ---- settings and figures ---------------------------------------------------------------------

Settings CurrentSettings() {
  const char* longRun = getenv("TIERSTAMP_FAULT_LONG");
  Settings settings;
  // Unset, empty and "0" all mean the short run.
  settings.longRun = longRun && *longRun && std::string(longRun) != "0";
  settings.rows = settings.longRun ? 20 : 3;
  settings.allocationStride = settings.longRun ? 1 : 3;
  // Overrides the size for either kind of run. Text that is no number reads as 0 and becomes 2,
  // the least that Scene seeds.
  if (const char* rows = getenv("TIERSTAMP_FAULT_ROWS")) settings.rows = std::max(2, atoi(rows));
  return settings;
}

std::string FigureLine(const std::string& sweep, const std::string& operation,
                       const std::string& points, const Tally& tally) {
  // snprintf cuts a line that is too long instead of overrunning the buffer. The arguments must
  // stay in the order of the format.
  char line[512];
  snprintf(line, sizeof line,
           "%s | %s | %s | %d points, %d injected | wrong %d, integrity %d, lost %d, half-done "
           "%d, not recovered %d, leaked %d | delivered twice %d, delivered with the row left %d, "
           "locked until the next call %d",
           sweep.c_str(), operation.c_str(), points.c_str(), tally.points, tally.fired,
           tally.wrongStatus, tally.integrity, tally.lost, tally.halfDone, tally.notRecovered,
           tally.leaked, tally.duplicates, tally.deliveredLeft, tally.leftLocked);
  return line;
}

}  // namespace fault
