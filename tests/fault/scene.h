// The stage of the fault sweeps: both stores, made in this process from the store's static core,
// over seeded databases that every run starts from afresh; the operations that the sweeps call,
// and the run of one operation under a fault with every check that follows it. The stores run
// over this process's SQLite, its allocator and its default VFS, on every system.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host.h"
#include "marking/audit_upload.h"
#include "marking/marking_store.h"
#include "monitor/monitor_log.h"
#include "peers/audit_log.h"
#include "store_calls.h"

namespace fault {

// What both databases hold, table by table, each row as one text; and the answers of
// PRAGMA integrity_check. error tells why a database could not be read.
struct Contents {
  std::string error;
  std::string integrity;
  std::map<std::string, std::vector<std::string>> tables;
  bool Intact() const { return error.empty() && integrity == "ok ok"; }
  bool SameRows(const Contents& other) const { return tables == other.tables; }
};

// A failed unlock leaves the file locked by the store's connection until that connection's next
// call: mayLeaveLocked lets the checks make one read call on the store first (and count it).
struct Window {
  std::function<void(long point)> start;
  std::function<std::pair<long, long>()> stop;
  bool mayLeaveLocked = false;
};

// The courier of the marking store, in this process: it lends itself for every send, records
// every document it is handed and answers what the test set (0 accepts).
class Courier final : public IAuditLog, public tierstamp::AuditSource {
 public:
  void SetAnswer(int answer) { answer_ = answer; }
  int UploadCount() const { return static_cast<int>(documents_.size()); }
  const std::string& UploadText(int i) const { return documents_[static_cast<size_t>(i)]; }

  void Slot0() override {}
  void Slot1() override {}
  void Slot2() override {}
  void Slot3() override {}
  int UploadOperLog(int kind, const char* document) override;
  IAuditLog* Borrow() override { return this; }
  void GiveBack(IAuditLog*) override {}

 private:
  int answer_ = 0;
  std::vector<std::string> documents_;
};

// A temporary directory with the courier, a marking store and a monitor store. The databases are
// seeded once through the stores (every row an acknowledged write) and kept as copies; Reset()
// gives a fresh marking store over a fresh copy of both.
class Scene {
 public:
  explicit Scene(int rows);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  int rows() const { return rows_; }
  void Reset();
  void ReleaseStore();
  ITierstampLocalData* store() const { return store_.get(); }
  ISafeFileDB* monitor() const { return monitor_.get(); }
  Courier& courier() { return courier_; }
  const std::string& dir() const { return dir_.path(); }
  Contents Read() const;

  // Makes one store call, inside the fault window when one is armed: the operations prepare
  // their arguments outside, so that only the library's own calls meet the faults.
  template <typename StoreCall>
  int Call(StoreCall&& call) {
    if (window_) window_->start(point_);
    const int status = call();
    if (window_) seen_ = window_->stop();
    window_ = nullptr;
    return status;
  }
  void Arm(const Window* window, long point) {
    window_ = window;
    point_ = point;
    seen_ = {0, 0};
  }
  // Calls counted and faults injected by the last armed call.
  std::pair<long, long> seen() const { return seen_; }

 private:
  int rows_;
  const Window* window_ = nullptr;
  long point_ = 0;
  std::pair<long, long> seen_;
  testing_support::TempDir dir_;
  Courier courier_;
  std::unique_ptr<tierstamp::CTierstampLocalData> store_;
  std::unique_ptr<tierstamp::CMonitorLog> monitor_;
};

// One call that a sweep makes: a row of the table of store calls, by name. It answers 0 on
// success (the monitor store's answers are mapped to that: 1 stored, the count, 0 deleted); a
// failure must be one of `failures`.
struct Operation {
  enum class Effect {
    kAllOrNothing,  // afterwards every row is as before the call or as after an undisturbed one
    kReplay,        // each parked entry is still parked or was delivered; none is lost
    kRead,          // nothing changes; on success the output is that of an undisturbed call
  };
  std::string name;
  Effect effect;
  std::vector<int> failures;
  int courierAnswer;  // what the courier answers during the call
  // Success may leave the rows old: the monitor count answers the count also when its purge of
  // expired events fails, and those wait for the next count.
  bool successMayLeaveOld = false;
  // The send may fail for lack of memory: the entry is then parked, as if it had been refused.
  bool sendMayFail = false;
  int successAnswer = 0;  // what the call answers on success
  bool writes() const { return effect != Effect::kRead; }
};

const std::vector<Operation>& Operations();
std::vector<Operation> WriteOperations();
const Operation& OperationNamed(const std::string& name);
// Makes the operation's call on the scene's stores, inside the armed fault window; puts what a
// read delivered in *output and whether it stayed inside its buffers in *inside.
int RunOperation(Scene& scene, const Operation& operation, std::string* output, bool* inside);

// The figures of one sweep over one operation.
struct Tally {
  int points = 0;       // fault points swept (runs made)
  int fired = 0;        // runs in which the fault was injected
  int wrongStatus = 0;  // an answer outside the operation's statuses, success for a write that is
                        // not there, a failure without a fault, or output outside a buffer
  int integrity = 0;    // integrity_check not ok, or a database that could not be read
  int lost = 0;         // an acknowledged write missing (before the call, or a parked entry)
  int halfDone = 0;     // an all-or-nothing write left partly done
  int notRecovered = 0; // a later call on the same store object failed once the faults stopped
  int leaked = 0;       // SQLite allocations not freed once the store was released
  int duplicates = 0;   // parked entries delivered more than once
  int deliveredLeft = 0; // entries delivered whose parked row stayed after the faulted call: the
                         // one case that goes out twice, if the process ends before a later
                         // replay of its own deletes the row
  int leftLocked = 0;   // runs after which the file stayed locked until the store's next call
  std::vector<std::string> findings;  // the first few, for the failure message
  bool Clean() const;
  void Add(const Tally& other);
};

// How a sweep opens and closes its fault window: Start(point) arms the fault (point 0 only
// counts), Stop() answers the count of calls seen and of faults injected.

// Runs one operation undisturbed to learn its answer, output, effect and how many calls of the
// window's kind it makes, then once per fault point with the checks, the later calls of every
// write on the same store object included.
class Sweep {
 public:
  Sweep(Scene& scene, const Operation& operation);
  // The undisturbed run; answers the number of calls the window counted.
  long Count(const Window& window);
  // One run with the fault at point (1-based). checkLeaks compares SQLite's live allocations
  // before the store was made and after it was released.
  void Run(const Window& window, long point, const std::string& label, bool checkLeaks);
  const Tally& tally() const { return tally_; }

 private:
  Contents RunRecovery();
  void Finding(int* counter, const std::string& what);
  Scene& scene_;
  const Operation& operation_;
  std::string cleanOutput_;
  // What the store holds before the call and after the later calls from there; and the same
  // after each undisturbed outcome of the call.
  struct Outcome {
    Contents after, final;
  };
  Outcome Undisturbed(const Window& window, int courierAnswer, long* calls);
  Contents before_, finalFromBefore_;
  std::vector<Outcome> outcomes_;
  std::vector<std::string> parked_;  // FileGuid of every entry parked in the seeded database
  std::string label_;  // the fault point of the current run, for findings
  Tally tally_;
};

// Settings of the sweeps: TIERSTAMP_FAULT_LONG=1 for the run by hand (every code per point,
// every allocation, a larger seed); TIERSTAMP_FAULT_ROWS sets the seed's size alone.
struct Settings {
  bool longRun;
  int rows;
  long allocationStride;  // every nth allocation is a fault point
};
Settings CurrentSettings();

// One line of figures, as the sweeps print them.
std::string FigureLine(const std::string& sweep, const std::string& operation,
                       const std::string& points, const Tally& tally);

}  // namespace fault
