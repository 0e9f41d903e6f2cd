// The workload of the reliability tests, shared by the worker program and the tests that check
// what it left behind.
//
// Every value a worker writes is derived from (process, key, version) alone, so the journal of
// the statuses the library answered is all a test needs to know what the database must hold.
// Each process owns its keys: no two processes write the same row, so the last acknowledged
// write of a key is what the database holds, and a failed write must have changed nothing.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ITierstampLocalData.h"
#include "TierstampRecords.h"

namespace reliability {

// The operations of the contention mix.
enum class Op : int {
  InfoSet,        // SetTierstampInfo of the key's record, version = operation index
  InfoGet,        // GetTierstampInfoItem, checked against the model
  InfoDelete,     // DeleteTierstampInfo of the key's record and its relations
  RangeSet,       // SetKnownRange
  RangeGet,       // GetKnownRange, count then list
  BasisSet,       // SetTierstampBasis
  BasisGet,       // GetTierstampBasis, count then list
  LogWrite,       // WriteTierstampLog; the stand-in courier refuses some uploads
  KvSet,          // SetKeyValue
  KvGet,          // GetKeyValue
  BackupAdd,      // AddBackUpFileInfo
  BackupDelete,   // DeleteBackUpFileInfo of one entry, or of every entry of the path
  BackupList,     // GetBackUpFileInfo, count then list
  MonitorAdd,     // AddMonitorLog into the shared monitor file
  MonitorCount,   // GetMonitorLogCount of the process's own user
  MonitorDelete,  // DeleteUserMonitorLog of the process's second user
  kCount,
};
const char* OpName(Op op);

// What one answer of the library means.
enum class Outcome {
  Acknowledged,  // success
  Refused,       // the expected answer for a row that does not exist
  Busy,          // a failure that the operation may answer while another process holds the file
  Fault,         // anything else
};

// Key spaces per process.
inline constexpr int kInfoKeys = 40;
inline constexpr int kKvKeys = 30;
inline constexpr int kBackupKeys = 24;

// ---- values ---------------------------------------------------------------------------------

std::string InfoGuid(int process, int key);
int InfoState(int key);  // 1, 2 or 3
TIERSTAMP_INFO MakeInfo(int process, int key, int version);
std::vector<KNOWN_RANGE_NODE> MakeRange(int version);
std::vector<TIERSTAMP_BASIS_NODE> MakeBasis(int version);

// Audit entries are told apart by UserID (the owner) and Reserved1 (the index).
TIERSTAMP_LOG MakeLog(int owner, int index);
int LogUpload(int index);       // the upload flag the entry is written with
int LogAnswer(int index);       // what the stand-in courier answers for it
bool LogParked(int index);      // whether an acknowledged entry belongs in the offline table
// The values of the 20 written columns of both audit tables, in the order of LogColumns(), as
// the library stores them (the path cut back to its folder).
const char* LogColumns();
std::vector<std::string> LogRow(const TIERSTAMP_LOG& entry);

std::string KvKey(int process, int key);
std::string KvValue(int process, int key, int version);

std::string BackupPath(int process, int key);
std::string BackupFingerprint(int key);
BACKUP_FILE_INFO MakeBackup(int process, int key, int version);
bool BackupDeletesPath(int version);  // a deletion of every entry of the path

std::string MonitorUser(int process, bool temporary);
bool MonitorTemporary(int index);
MONITOR_LOG_ITEM MakeMonitorItem(int process, int index);
inline constexpr const char kMonitorCheckType[] = "check";

// ---- the same new keys from several processes -----------------------------------------------

// One insert-or-update of a keyed table, of a key that every process writes (with values of its
// own), and the query that counts the key's rows afterwards.
struct UpsertCall {
  const char* name;
  int (*run)(ITierstampLocalData* store, int key, int process);
  std::string (*rowsOfKey)(int key);
};
// SetTierstampInfo (preliminary and formal, by key), SetMarkFileInfo, SetKeyValue and
// AddBackUpFileInfo; at most six keys.
const std::vector<UpsertCall>& UpsertCalls();

// ---- what the store must hold -----------------------------------------------------------------

// What one process's acknowledged operations leave in the stores. Apply() takes the operations
// in the order the process ran them.
class Model {
 public:
  explicit Model(int process) : process_(process) {}

  Outcome Classify(Op op, int key, int status) const;
  void Apply(Op op, int key, int version, int status);

  int process() const { return process_; }
  const std::map<int, int>& info() const { return info_; }      // key -> version
  const std::map<int, int>& range() const { return range_; }
  const std::map<int, int>& basis() const { return basis_; }
  const std::map<int, bool>& logs() const { return logs_; }     // index -> parked
  const std::set<int>& triedLogs() const { return triedLogs_; }
  const std::map<int, int>& kv() const { return kv_; }
  const std::set<int>& triedKv() const { return triedKv_; }
  const std::map<int, int>& backup() const { return backup_; }
  const std::set<int>& triedBackup() const { return triedBackup_; }
  const std::set<int>& monitor() const { return monitor_; }     // indexes of stored events
  const std::set<int>& triedMonitor() const { return triedMonitor_; }
  std::set<int> touchedInfo() const { return touchedInfo_; }

  // Entries of one backup path in the model: key -> version.
  std::map<int, int> BackupEntriesOf(const std::string& path) const;
  int MonitorEvents(bool temporary) const;

 private:
  int process_;
  std::map<int, int> info_, range_, basis_, kv_, backup_;
  std::map<int, bool> logs_;
  std::set<int> monitor_;
  std::set<int> touchedInfo_, triedLogs_, triedKv_, triedBackup_, triedMonitor_;
};

// One line of a worker's journal: the operation, its key and version, the status, and whether
// what a read delivered matched the model (always true for writes).
struct JournalLine {
  Op op;
  int key;
  int version;
  int status;
  bool matched;
};
std::string FormatJournalLine(const JournalLine& line);
bool ParseJournalLine(const std::string& text, JournalLine* line);

}  // namespace reliability
