// Host processes meeting a database file that another connection holds: a store created while
// the file is held goes on normally once it is free, and writers of the same new keys at once
// all get through within their wait.
//
// The workers (worker.cpp, mode "upsert") load the library copy of the test's host, open a
// store, write "ready", and start their insert-or-updates once the test creates their go file.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host.h"
#include "process.h"
#include "workload.h"

using namespace testing_support;
using namespace reliability;

namespace {

HostOptions QuietHost() {
  HostOptions options;
  options.debugOutput = false;
  return options;
}

// An "upsert" worker: opens a store on the host's library copy, then writes keys 0..keys-1 of
// every keyed table once the go file exists.
struct UpsertWorker : Worker {
  UpsertWorker(const Host& host, const std::string& name, int keys, int process)
      : Worker(host.File(name + ".txt"), {"upsert", host.LibraryCopy(), host.File(name + ".go"),
                                          std::to_string(keys), std::to_string(process)}),
        go(host.File(name + ".go")) {}

  void Go() const { WriteFile(go, ""); }
  // Waits for the end; answers the status lines "S CALL KEY STATUS".
  std::vector<std::string> StatusLines() {
    std::vector<std::string> lines;
    for (const std::string& line : Finish())
      if (line.rfind("S ", 0) == 0) lines.push_back(line);
    return lines;
  }

  std::string go;
};

// Every call of a worker answered 0, and there were calls for every key of every table.
void ExpectAllAnsweredZero(UpsertWorker& worker, int keys, const std::string& what) {
  const std::vector<std::string> lines = worker.StatusLines();
  EXPECT_TRUE(ExitedCleanly(worker.status)) << what << ": " << worker.text;
  EXPECT_EQ(lines.size(), static_cast<size_t>(keys) * UpsertCalls().size())
      << what << ": " << worker.text;
  for (const std::string& line : lines)
    EXPECT_EQ(line.substr(line.rfind(' ')), " 0") << what << ": " << line;
}

// The state of the file before the store opens it.
struct FileKind {
  const char* name;
  const char* sql;  // run on the file first; null: no file yet
};

const FileKind kFileKinds[] = {
    {"a new database", nullptr},
    {"an earlier database without the store's tables",
     "PRAGMA journal_mode=DELETE; CREATE TABLE Other(x); INSERT INTO Other VALUES(1);"},
    // Made by a store, then put back in the default journal mode, as an earlier version left it.
    {"an earlier database with the store's tables", ""},
};

}  // namespace

// Another connection holds the file with BEGIN EXCLUSIVE while the store is created, for 1 s
// (about the switch's own wait), 3 s or 10 s: whatever the creation could not do then is done at
// the next call, which answers 0, like every later call, and the database is in WAL with every
// table. All rows run at once, each with its own directory and worker.
TEST(BusyFile, AStoreCreatedOnAHeldFileGoesOnOnceTheFileIsFree) {
  const int kHoldsMs[] = {1000, 3000, 10000};
  struct Case {
    std::string name;
    int holdMs;
    std::unique_ptr<Host> host;
    std::unique_ptr<Db> holder;
    std::unique_ptr<UpsertWorker> worker;
  };
  std::vector<Case> cases;
  for (int holdMs : kHoldsMs)
    for (const FileKind& kind : kFileKinds) {
      Case c{std::string(kind.name) + ", held " + std::to_string(holdMs) + " ms", holdMs,
             std::make_unique<Host>(QuietHost()), nullptr, nullptr};
      if (kind.sql && !*kind.sql) {
        ITierstampLocalData* store = c.host->CreateStore();
        ASSERT_NE(store, nullptr);
        c.host->ReleaseStore(store);
        Db(c.host->DatabasePath()).Exec("PRAGMA journal_mode=DELETE;");
      }
      c.holder = std::make_unique<Db>(c.host->DatabasePath());
      if (kind.sql && *kind.sql) c.holder->Exec(kind.sql);
      cases.push_back(std::move(c));
    }

  const Clock::time_point start = Clock::now();
  for (Case& c : cases) c.holder->Exec("BEGIN EXCLUSIVE;");
  for (Case& c : cases) {
    c.worker = std::make_unique<UpsertWorker>(*c.host, "held", 1, 1);
    ASSERT_NE(c.worker->child, kNoChild) << c.name;
  }
  // The holds end in their order; each worker starts its calls as its file goes free.
  for (int holdMs : kHoldsMs) {
    std::this_thread::sleep_until(start + std::chrono::milliseconds(holdMs));
    for (Case& c : cases) {
      if (c.holdMs != holdMs) continue;
      c.holder->Exec("COMMIT;");
      c.holder.reset();
      c.worker->Go();
    }
  }
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.worker->WaitReady()) << c.worker->text;
    ExpectAllAnsweredZero(*c.worker, 1, c.name);
    Db db(c.host->DatabasePath());
    EXPECT_EQ(db.Text("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND "
                     "name NOT IN ('Other', 'sqlite_sequence')"),
              10);
    for (const UpsertCall& call : UpsertCalls())
      EXPECT_EQ(db.Int(call.rowsOfKey(0)), 1) << call.name;
  }
}

// 10 processes write the same 50 new keys with the four insert-or-updates at once (2,000 calls,
// in bursts of 40 small writes on one key): each write takes the lock within milliseconds of its
// release, so every call answers 0 within its second, and each key has one row.
TEST(BusyFile, ProcessesWritingTheSameNewKeysAtOnceAllSucceed) {
  const int processes = EnvInt("TIERSTAMP_BURST_PROCESSES", 10);
  const int keys = EnvInt("TIERSTAMP_BURST_KEYS", 50);
  Host host(QuietHost());
  ITierstampLocalData* store = host.CreateStore();  // the tables exist before the race
  ASSERT_NE(store, nullptr);
  host.ReleaseStore(store);
  std::vector<std::unique_ptr<UpsertWorker>> workers;
  for (int p = 1; p <= processes; ++p) {
    workers.push_back(
        std::make_unique<UpsertWorker>(host, "burst-" + std::to_string(p), keys, p));
    ASSERT_NE(workers.back()->child, kNoChild);
  }
  for (auto& worker : workers) ASSERT_TRUE(worker->WaitReady()) << worker->text;
  for (auto& worker : workers) worker->Go();
  for (size_t i = 0; i < workers.size(); ++i)
    ExpectAllAnsweredZero(*workers[i], keys, "worker " + std::to_string(i + 1));
  Db db(host.DatabasePath());
  for (int key = 0; key < keys; ++key)
    for (const UpsertCall& call : UpsertCalls())
      EXPECT_EQ(db.Int(call.rowsOfKey(key)), 1) << call.name << " of key " << key;
}
