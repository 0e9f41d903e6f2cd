// Shared pieces of the benchmark: the loaded library (a copy beside the stand-in courier, loaded
// the way a host loads it), the hand-written baseline's connection, the data that both sides
// start from, the heap counter and the naming of the benchmark pairs.
#pragma once

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "vTierStampLocalData.h"

namespace bench {

// ---- the environment --------------------------------------------------------------------------

// A scratch directory for the whole run, on the disk that the temporary directory lives on:
//   lib/   the library copy, the stand-in courier and the library's database;
//   base/  the baseline's database;
//   sys/   KeystoneClient.ini;  files/  the real files of the list reads.
const std::string& WorkDir();

// The library copy, loaded once per process, and its marking store, created once.
ITierstampLocalData* Store();
// A monitor-log store of the library, created once; its path is LibraryMonitorPath().
ISafeFileDB* Monitor();
void* LibraryCreate(const wchar_t* name);
void LibraryRelease(const wchar_t* name, void* object);

std::string LibraryDatabasePath();
std::string BaselineDatabasePath();
std::string LibraryMonitorPath();
std::string BaselineMonitorPath();
std::string IniPath();

// The baseline's one connection to its database, opened once, with the same (default) settings
// as the library's.
sqlite3* BaselineDb();
// Connections of the benchmark's own to the library's database and to the baseline's, for
// setting up data. Both sides see their set-up through another connection, so both find their
// page cache stale after it alike.
sqlite3* LibrarySetupDb();
sqlite3* BaselineSetupDb();
sqlite3* SetupDb(bool library);
// The set-up connections of the library's database and of both baselines' (default mode, WAL).
std::vector<sqlite3*> AllSetupDbs();
// The WAL baseline: the baseline's SQL on a database of its own in WAL mode with synchronous
// FULL and the -wal file cut back to 1 MiB after a checkpoint, the library's settings. While a benchmark registered as "<operation>/wal" runs,
// BaselineDb() and BaselineSetupDb() answer its connections.
sqlite3* WalBaselineDb();
std::string WalBaselineDatabasePath();

// The stand-in courier beside the library copy: the answer of its audit object, and how many
// documents it has received.
void CourierAnswer(int answer);
// An object of the stand-in courier, asked for through its own vCreateObject.
void* LibraryCreatePeer(const wchar_t* name);
int CourierUploads();
// The stand-in courier's audit object, asked for once through its own vCreateObject.
class IAuditLog* CourierAudit();
// The hand-written replay on BaselineDb(), every parked entry sent through CourierAudit().
int BaselineReplay();

// Runs statements on a connection; aborts the run on an error (set-up must not fail silently).
void Exec(sqlite3* db, const std::string& sql);
// Runs the same set-up on the library's database and on the baseline's.
void ExecBoth(const std::string& sql);

// ---- data -------------------------------------------------------------------------------------

void FillInfo(TIERSTAMP_INFO* info, int state, const char* guid);
void FillLog(TIERSTAMP_LOG* log, int n);
void FillMarkFile(MARK_FILE_INFO* info, int n);
void FillBackup(BACKUP_FILE_INFO* info, const char* path, int n);
void FillMonitorItem(MONITOR_LOG_ITEM* item, const char* user, const char* checkType);

// Empties every table of the marking store on both sides (ID counters included).
void ResetMarkingTables();
// Fills both sides with `records` preliminary and formal records (GUIDs "G000001"...; the
// preliminary FilePath is FilesDir() + "/" with FileName "f000001.doc", the formal FilePath the
// joined path) in one transaction.
void AddRecords(int records);
// The directory of real files f000001.doc ... for the existence test; created on demand.
std::string FilesDir(int atLeast);
// Parks `entries` audit entries in TierStampLog_Field on one connection.
void ParkEntries(sqlite3* db, int entries);

// The data that the marking store's benchmarks start from, on both sides: 1000 preliminary and
// 1000 formal records (AddRecords), 4 knowledge-range nodes and 2 basis entries at state 2 for
// every formal record, 100 mark-file rows "M0001"..., 100 keys "K0001"..., and 5 fingerprint
// entries for each of 100 paths BackupPath(1)... Set up again only after a benchmark changed it.
void UseMarkingData();
// Marks the data as changed by a write benchmark.
void MarkingDataChanged();
// Both sides hold exactly `records` preliminary and formal records and nothing else.
void UseScaleRecords(int records);
constexpr int kMarkingRecords = 1000;
// UseScaleRecords(records), and for every formal record "G000001"...: one knowledge-range node,
// a key "K000001"..., a mark-file row, and a fingerprint entry of the path
// "/home/alice/Documents/scale/f000001.doc"...
void UseScaleKeyedData(int records);
std::string BackupPath(int n);

// The monitor databases of both sides: `rows` events of user "alice" and check type "usb"
// (times 2024-03-05 and later), and 100 events of other users.
void UseMonitorData(int rows);
void MonitorDataChanged();

// Puts `text` into a fixed-size field (cut to capacity - 1, zero-filled).
template <size_t N>
void Set(char (&field)[N], const std::string& text) {
  memset(field, 0, N);
  memcpy(field, text.data(), text.size() < N - 1 ? text.size() : N - 1);
}

// ---- heap counter -----------------------------------------------------------------------------

// Counts heap allocations (count and peak bytes in use above the level at Arm()) while armed.
// Plain mode costs a few instructions per allocation, but a block taken before Arm() and freed
// while armed lowers the level. Precise mode remembers every block taken while armed and counts
// only those, at the price of a table look-up per allocation: for the memory figures, not for
// timed loops. Not available in a sanitizer build, where the counts read zero.
struct HeapStats {
  uint64_t allocations = 0;
  int64_t peakBytes = 0;     // highest growth above the level at Arm()
  int64_t retainedBytes = 0;  // growth still in use at Disarm()
};
bool HeapCounterAvailable();
void HeapArm(bool precise = false);
HeapStats HeapDisarm();

// Arms the counter around the timed part of a benchmark loop and reports allocations per
// iteration ("allocs") and the highest peak of one iteration ("peak_kB").
class HeapScope {
 public:
  explicit HeapScope(benchmark::State& state);
  ~HeapScope();
  void Pause();   // before state.PauseTiming()
  void Resume();  // after state.ResumeTiming()

 private:
  benchmark::State& state_;
  uint64_t allocations_ = 0;
  int64_t peak_ = 0;
};

// ---- registration -----------------------------------------------------------------------------

// Registers "<operation>/library" and "<operation>/baseline". The report pairs them by the text
// before the last '/'. iterations 0 lets the library choose; write paths use a fixed count so
// that both sides leave the same rows behind.
// commits: the commits that one call makes (0 for a read), for the table of writes.
// walBaseline: also "<operation>/wal", the baseline's body on the WAL baseline's database.
void Pair(const std::string& operation, std::function<void(benchmark::State&)> library,
          std::function<void(benchmark::State&)> baseline, int64_t iterations = 0,
          int commits = 0, bool walBaseline = false);
// The commits per call of every registered write operation.
const std::map<std::string, int>& CommitsPerCall();
// Iterations of every write benchmark: TIERSTAMP_BENCH_WRITES, else 300.
int64_t WriteIterations();
// Registers one benchmark of its own (floor, breakdown, scaling), unpaired.
benchmark::internal::Benchmark* Single(const std::string& name,
                                       std::function<void(benchmark::State&)> body);

// Fails the benchmark when an operation answered other than expected.
inline bool Check(benchmark::State& state, int answer, int expected, const char* what) {
  if (answer == expected) return true;
  state.SkipWithError((std::string(what) + " answered " + std::to_string(answer)).c_str());
  return false;
}

void RegisterMarking();
void RegisterAudit();
void RegisterAux();
void RegisterMonitor();
void RegisterFloor();
void RegisterScaling();
void RegisterWal();

}  // namespace bench
