// Several host processes on one store directory. Each worker loads the same library file, so all
// of them share one database (and one monitor file), and runs its own bounded mix of marking
// records, relation writes, audit entries (its stand-in courier refusing some), key-value pairs,
// backup entries and monitor events, with reads checked against its own writes.
//
// Afterwards the stores must hold exactly what the library acknowledged: every acknowledged
// write with its values, every refused audit entry in the offline table, nothing of a write that
// failed; both databases pass PRAGMA integrity_check, and every non-zero answer was one that the
// operation may give while another process holds the database.
//
// TIERSTAMP_CONTENTION_PROCESSES, TIERSTAMP_CONTENTION_OPERATIONS (per process) and
// TIERSTAMP_RELIABILITY_SEED change the run.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host.h"
#include "process.h"
#include "verify.h"
#include "workload.h"

using namespace testing_support;
using namespace reliability;

namespace {

// One per operation, found by the operation's enum value. Each call of Add raises tried and at
// most one of the four outcome counters; mismatches is counted apart from them, so an acknowledged
// read that returned wrong values raises both acknowledged and mismatches.
struct Tally {
  int tried = 0, acknowledged = 0, refused = 0, busy = 0, faults = 0, mismatches = 0;
  void Add(Outcome outcome, bool matched) {
    ++tried;
    if (outcome == Outcome::Acknowledged) ++acknowledged;
    if (outcome == Outcome::Refused) ++refused;
    if (outcome == Outcome::Busy) ++busy;
    if (outcome == Outcome::Fault) ++faults;
    if (!matched) ++mismatches;
  }
};

// Replays a journal into the model of its process, counting outcomes per operation.
Model ReplayJournal(const std::string& path, int process, std::vector<Tally>& tallies,
                    std::map<int, int>& busyStatuses, Problems& problems) {
  // Starts empty and is built up line by line, so the journal has to be replayed in the order it
  // was written. A journal that can't be opened gives no lines and an empty model; the count of
  // tried operations at the end of the test then falls short.
  Model model(process);
  std::ifstream in(path);
  std::string text;
  while (std::getline(in, text)) {
    JournalLine line;
    // An unreadable line is noted but neither counted nor applied, because its operation, key and
    // status are unknown.
    if (!ParseJournalLine(text, &line)) {
      problems.Note("process " + std::to_string(process) + ": unreadable journal line " + text);
      continue;
    }
    // Has to come before Apply for the same line: the answer is judged against the model as the
    // earlier lines left it, not as this operation changes it.
    const Outcome outcome = model.Classify(line.op, line.key, line.status);
    // The index isn't checked here, so the caller must pass one Tally for each value below
    // Op::kCount.
    tallies[static_cast<size_t>(line.op)].Add(outcome, line.matched);
    if (outcome == Outcome::Busy) ++busyStatuses[line.status];
    if (outcome == Outcome::Fault)
      problems.Note("process " + std::to_string(process) + ": " + OpName(line.op) + " of key " +
                    std::to_string(line.key) + " answered " + std::to_string(line.status));
    if (!line.matched)
      problems.Note("process " + std::to_string(process) + ": " + OpName(line.op) + " of key " +
                    std::to_string(line.key) + " read back other values than were written");
    // Runs for every readable line, whatever its outcome; the status goes along so that the model
    // can tell a write that took effect from one that didn't.
    model.Apply(line.op, line.key, line.version, line.status);
  }
  return model;
}

// Null means that the model holds no acknowledged version for the key, which the checks take as
// "must not be stored". The pointer leads into the map, so it is good only while that map and its
// entry exist.
const int* Find(const std::map<int, int>& versions, int key) {
  auto it = versions.find(key);
  return it == versions.end() ? nullptr : &it->second;
}

// Walks the keys that were tried, not just those the model still holds, so a key without an
// acknowledged value is checked for being absent.
void CheckKeyValues(Db& db, const Model& model, Problems& problems) {
  for (int key : model.triedKv()) {
    const std::string name = KvKey(model.process(), key);
    auto rows = db.Rows("SELECT Value FROM KeyValueTemp WHERE KeyName='" + name + "';");
    const int* version = Find(model.kv(), key);
    // The row count is tested first, which keeps rows[0] from being read when there is none. With
    // a version and no row, 0 != 1 reports the key at once; without a version, a single stored row
    // is reported by 1 != 0.
    if (rows.size() != (version ? 1u : 0u) ||
        (version && rows[0][0] != KvValue(model.process(), key, *version)))
      problems.Note("key " + name + ": stored value differs from the last acknowledged one");
  }
}

// Checks the entries twice: by counting rows in the table, then by asking the store for each
// path's list. The first finds lost, leftover and doubled rows, the second shows that the library
// returns the values that were written.
void CheckBackups(Db& db, ITierstampLocalData* store, const Model& model, Problems& problems) {
  const int process = model.process();
  for (int key : model.triedBackup()) {
    const int64_t rows = db.Int("SELECT COUNT(*) FROM FileFingerPrint WHERE FilePath='" +
                                BackupPath(process, key) + "' AND Fingerprint='" +
                                BackupFingerprint(key) + "';");
    // An exact count, so two rows for one path and fingerprint are a problem just as a missing row
    // is.
    if (rows != (model.backup().count(key) ? 1 : 0))
      problems.Note("backup " + BackupPath(process, key) + " " + BackupFingerprint(key) + ": " +
                    std::to_string(rows) + " rows");
  }
  // A path can hold entries of several keys; the set makes sure it is listed only once.
  std::set<std::string> paths;
  for (int key = 0; key < kBackupKeys; ++key) paths.insert(BackupPath(process, key));
  for (const std::string& path : paths) {
    const std::map<int, int> entries = model.BackupEntriesOf(path);
    // One element more than expected keeps the buffer non-empty for a path without entries. The
    // spare is not announced in count and not searched below.
    std::vector<BACKUP_FILE_INFO> list(entries.size() + 1);
    // The entries are compared with memcmp, which sees padding and the bytes behind a string's end
    // too, so the buffer must not start with stray bytes.
    memset(list.data(), 0, list.size() * sizeof list[0]);
    int count = static_cast<int>(entries.size());
    const int status = store->GetBackUpFileInfo(path.c_str(), list.data(), &count);
    for (const auto& [key, version] : entries) {
      const BACKUP_FILE_INFO want = MakeBackup(process, key, version);
      bool found = false;
      // Looks through the whole list for each entry, so the order in which the store returns them
      // doesn't matter.
      for (size_t j = 0; j < entries.size(); ++j)
        found = found || memcmp(&list[j], &want, sizeof want) == 0;
      if (status != 0 || !found)
        problems.Note("backup " + path + " " + BackupFingerprint(key) +
                      ": not listed with its values");
    }
  }
}

void CheckMonitorEvents(Db& db, const Model& model, Problems& problems) {
  const int process = model.process();
  char prefix[32];
  // The two-digit number and the dash keep processes apart: process 1 gives "p01-m", which matches
  // no event of process 10 with its "p10-m".
  snprintf(prefix, sizeof prefix, "p%02d-m", process);
  std::map<std::string, std::vector<std::optional<std::string>>> stored;
  for (auto& row : db.Rows(std::string("SELECT FileGUID,CheckType,UserName,FileName,Reserved1,"
                                       "Reserved2,length(LogTime) FROM MonitorLog WHERE FileGUID "
                                       "LIKE '") + prefix + "%';"))
    stored[*row[0]] = row;
  // Comparing the totals also catches stored events that the loop below never looks up because
  // their index was not tried.
  if (stored.size() != model.monitor().size())
    problems.Note("process " + std::to_string(process) + ": " + std::to_string(stored.size()) +
                  " monitor events stored, " + std::to_string(model.monitor().size()) +
                  " expected");
  for (int index : model.triedMonitor()) {
    const MONITOR_LOG_ITEM item = MakeMonitorItem(process, index);
    auto it = stored.find(item.FileGUID);
    // An event the model doesn't hold must be absent from the table, and there are no values to
    // compare, hence the continue.
    if (!model.monitor().count(index)) {
      if (it != stored.end()) problems.Note(std::string("monitor event ") + item.FileGUID +
                                            " stored after a failed add or a deletion");
      continue;
    }
    // In the column order of the SELECT above, all as text. The last one is the length of LogTime,
    // so the time itself is not compared. A NULL column equals none of these strings and counts as
    // changed.
    const std::vector<std::optional<std::string>> want = {
        std::string(item.FileGUID), std::string(item.CheckType), std::string(item.UserName),
        std::string(item.FileName), std::to_string(item.Reserved1), std::string(item.Reserved2),
        std::string("19")};
    if (it == stored.end() || it->second != want)
      problems.Note(std::string("monitor event ") + item.FileGUID + " missing or changed");
  }
}

// Starts the workers, waits for all of them, replays their journals into one model each and only
// then opens the databases, so the checks see a state that no worker is still changing.
// Differences are gathered in problems rather than stopping the test, and the summary is printed
// even when an expectation has failed.
TEST(Contention, ProcessesOnOneStoreKeepEveryAcknowledgedWrite) {
  const int processes = EnvInt("TIERSTAMP_CONTENTION_PROCESSES", 8);
  const int operations = EnvInt("TIERSTAMP_CONTENTION_OPERATIONS", 2000);
  // Without the variable the clock picks the seed; the modulo keeps it below 1000000000, which
  // fits an int. It is printed with the results so that a run can be started again with the same
  // one.
  const unsigned seed = static_cast<unsigned>(
      EnvInt("TIERSTAMP_RELIABILITY_SEED", static_cast<int>(time(nullptr) % 1000000000)));
  HostOptions options;
  options.debugOutput = false;  // thousands of operations: the messages are not under test
  Host host(options);
  const std::string monitorDb = host.File("monitor.db");

  const Clock::time_point start = Clock::now();
  std::vector<ChildId> workers;
  // The number p goes to the worker and names its journal; the replay below has to use the same
  // numbers to rebuild the keys each worker wrote.
  for (int p = 1; p <= processes; ++p) {
    workers.push_back(Spawn({WorkerPath(), "contention", host.LibraryCopy(), monitorDb,
                             std::to_string(p), std::to_string(operations), std::to_string(seed),
                             host.File("journal-" + std::to_string(p) + ".txt")}));
    ASSERT_NE(workers.back(), kNoChild);
  }
  // One deadline shared by all workers, so waiting for them one after another takes 15 minutes at
  // most, not 15 for each.
  const Clock::time_point deadline = start + std::chrono::minutes(15);
  for (size_t i = 0; i < workers.size(); ++i) {
    const int status = WaitUntil(workers[i], deadline);
    EXPECT_TRUE(ExitedCleanly(status)) << "worker " << i + 1 << " ended with status " << status;
  }
  // Taken before the replay and the checks, so it covers the workers' run alone.
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

  Problems problems;
  std::vector<Tally> tallies(static_cast<size_t>(Op::kCount));
  std::map<int, int> busyStatuses;
  std::vector<Model> models;
  for (int p = 1; p <= processes; ++p)
    models.push_back(ReplayJournal(host.File("journal-" + std::to_string(p) + ".txt"), p, tallies,
                                   busyStatuses, problems));

  Db db(host.DatabasePath());
  Db monitor(monitorDb);
  EXPECT_EQ(IntegrityCheck(db), "ok");
  EXPECT_EQ(IntegrityCheck(monitor), "ok");
  // Both log tables are read once and hold the entries of all processes; CheckLogEntries gets the
  // process number to pick out its own.
  const LogRows local = LoadLogRows(db, "TierStampLog");
  const LogRows offline = LoadLogRows(db, "TierStampLog_Field");
  ITierstampLocalData* store = host.CreateStore();
  ASSERT_NE(store, nullptr);
  for (const Model& model : models) {
    // Covers the whole key range, including keys this process never wrote: for those Find gives
    // null three times and no record is expected.
    for (int key = 0; key < kInfoKeys; ++key)
      CheckMarkingRecord(db, store, model.process(), key, Find(model.info(), key),
                         Find(model.range(), key), Find(model.basis(), key), problems);
    CheckLogEntries(local, offline, model.process(), model.logs(), model.triedLogs(), problems);
    CheckKeyValues(db, model, problems);
    CheckBackups(db, store, model, problems);
    CheckMonitorEvents(monitor, model, problems);
  }
  // The store still works for a newcomer.
  EXPECT_EQ(store->SetKeyValue("after-contention", "still working"), 0);
  // Zeroed, and offered to the store as one byte shorter than it is, so the text compared below
  // ends in a zero in any case.
  char value[32] = {};
  EXPECT_EQ(store->GetKeyValue("after-contention", value, sizeof value - 1), 0);
  EXPECT_STREQ(value, "still working");
  host.ReleaseStore(store);
  EXPECT_TRUE(problems.empty()) << problems.Summary();

  Tally total;
  printf("contention: %d processes x %d operations, seed %u, %.1f s\n", processes, operations,
         seed, seconds);
  printf("  %-14s %7s %7s %8s %7s %7s\n", "operation", "tried", "acked", "refused", "busy",
         "faults");
  for (size_t i = 0; i < tallies.size(); ++i) {
    const Tally& t = tallies[i];
    printf("  %-14s %7d %7d %8d %7d %7d\n", OpName(static_cast<Op>(i)), t.tried, t.acknowledged,
           t.refused, t.busy, t.faults);
    total.tried += t.tried;
    total.acknowledged += t.acknowledged;
    total.refused += t.refused;
    total.busy += t.busy;
    total.faults += t.faults;
    total.mismatches += t.mismatches;
  }
  printf("  %-14s %7d %7d %8d %7d %7d\n", "all", total.tried, total.acknowledged, total.refused,
         total.busy, total.faults);
  printf("  refused: the expected answer for a row that does not exist; busy: failed while "
         "another process held the database\n");
  // Reads never wait for a writer in WAL: a busy answer of a read would be a read that met a lock.
  int readsBusy = 0, writesBusy = 0;
  // Splits the busy answers into reads and writes for the report; an operation not named in the
  // list counts as a write. The split is only printed, no expectation depends on it.
  for (size_t i = 0; i < tallies.size(); ++i) {
    const Op op = static_cast<Op>(i);
    const bool read = op == Op::InfoGet || op == Op::RangeGet || op == Op::BasisGet ||
                      op == Op::KvGet || op == Op::BackupList || op == Op::MonitorCount;
    (read ? readsBusy : writesBusy) += tallies[i].busy;
  }
  printf("  busy by kind: reads %d, writes %d (the monitor store's database is in the default "
         "journal mode)\n", readsBusy, writesBusy);
  printf("  busy answers by status:");
  for (const auto& [status, count] : busyStatuses) printf(" %d x%d", status, count);
  printf(" (the monitor store answers 0 or -1)\n");
  // The value stored with each acknowledged log index tells whether that entry belongs in the
  // offline table, so parked is a part of entries, not an addition to them.
  size_t entries = 0, parked = 0;
  for (const Model& model : models)
    for (const auto& [index, offline] : model.logs()) {
      ++entries;
      parked += offline ? 1 : 0;
    }
  printf("  audit entries acknowledged: %zu, of which parked in the offline table (refused by the "
         "courier or not sent): %zu; %s\n",
         entries, parked, problems.empty() ? "every one found with its values" : "see above");
  // Every operation must have left a readable journal line, 8 * 2000 = 16000 by default. A worker
  // that stopped early shows up here even if all it did write is correct. Busy answers are allowed
  // and have no limit; faults and mismatches must be zero.
  EXPECT_EQ(total.tried, processes * operations);
  EXPECT_EQ(total.faults, 0);
  EXPECT_EQ(total.mismatches, 0);
}

}  // namespace
