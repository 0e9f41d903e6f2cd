// Several host processes on one store at the same moment: a replay whose sends are slow does not
// hold up another process's writes, two replays at once deliver every parked entry once, and
// processes that write the same new key at once leave one row of it.
//
// The workers (worker.cpp) load the library copy of the test's host and its stand-in courier;
// TIERSTAMP_COURIER_DELAY_MS makes each of their sends slow. They start their calls together
// once the test creates the go file.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host.h"
#include "process.h"
#include "workload.h"

using namespace testing_support;
using namespace reliability;

namespace {

constexpr auto kWorkerDeadline = std::chrono::minutes(3);

// A worker started with its output read while it runs.
struct Worker {
  Worker(const std::string& outputFile, const std::vector<std::string>& arguments,
         const Variables& variables = {})
      : output(outputFile) {
    std::vector<std::string> argv = {WorkerPath()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    child = Spawn(argv, &output, variables);
  }

  // Reads until the worker wrote "ready" (its store is open); false when it did not in time.
  bool WaitReady() {
    const Clock::time_point deadline = Clock::now() + kWorkerDeadline;
    while (text.find("ready") == std::string::npos && Clock::now() < deadline)
      output.Drain(text, deadline, true);
    return text.find("ready") != std::string::npos;
  }

  // Waits for the end and answers the lines that the worker wrote.
  std::vector<std::string> Finish() {
    status = WaitUntil(child, Clock::now() + kWorkerDeadline);
    output.DrainRest(text);
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();  // a Windows text stream
      if (!line.empty()) lines.push_back(line);
    }
    return lines;
  }

  ChildOutput output;
  ChildId child = kNoChild;
  std::string text;
  int status = -1;
};

// Parks entries 0..count-1 of owner 1 in the offline table (written without a send).
void Park(ITierstampLocalData* store, int count) {
  for (int index = 0; index < count; ++index) {
    const TIERSTAMP_LOG entry = MakeLog(1, index);
    ASSERT_EQ(store->WriteTierstampLog(&entry, 0), 0);
  }
}

int64_t Parked(const Host& host) {
  Db db(host.DatabasePath());
  return db.Int("SELECT COUNT(*) FROM TierStampLog_Field;");
}

// The FileGuid of each document that a replay worker's courier received, and its status line.
void ReadReplay(const std::vector<std::string>& lines, std::map<std::string, int>* delivered,
                std::vector<std::string>* statuses) {
  for (const std::string& line : lines) {
    if (line.rfind("D ", 0) == 0) ++(*delivered)[line.substr(2)];
    if (line.rfind("S ", 0) == 0) statuses->push_back(line);
  }
}

HostOptions QuietHost() {
  HostOptions options;
  options.debugOutput = false;
  return options;
}

}  // namespace

// No lock that a write needs is held while the courier runs: the writes of another process
// during the replay's sends answer at once.
TEST(SharedStore, WritesOfAnotherProcessDoNotWaitForAReplaysSends) {
  constexpr int kEntries = 3;  // 2 s each: the replay sends for about 6 s
  Host host(QuietHost());
  ITierstampLocalData* store = host.CreateStore();
  ASSERT_NE(store, nullptr);
  Park(store, kEntries);
  const std::string go = host.File("go");
  WriteFile(go, "");
  Worker replay(host.File("replay.txt"), {"replay", host.LibraryCopy(), go},
                {{"TIERSTAMP_COURIER_DELAY_MS", "2000"}});
  ASSERT_NE(replay.child, kNoChild);
  ASSERT_TRUE(replay.WaitReady()) << replay.text;

  // The replay reads its list and starts the first send at once; the writes run while the
  // first and second sends are under way, a round of them every quarter of a second, as a user
  // saves: the replay's own deletions between its sends find the file free.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const Clock::time_point end = Clock::now() + std::chrono::seconds(3);
  for (int round = 0; Clock::now() < end; ++round) {
    if (round > 0) std::this_thread::sleep_for(std::chrono::milliseconds(250));
    for (const UpsertCall& call : UpsertCalls()) {
      const Clock::time_point start = Clock::now();
      const int status = call.run(store, round % 6, round);
      const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
      EXPECT_EQ(status, 0) << call.name << " in round " << round;
      EXPECT_LT(seconds, 0.5) << call.name << " in round " << round;
    }
  }

  std::map<std::string, int> delivered;
  std::vector<std::string> statuses;
  ReadReplay(replay.Finish(), &delivered, &statuses);
  EXPECT_TRUE(ExitedCleanly(replay.status)) << replay.text;
  EXPECT_EQ(statuses, std::vector<std::string>{"S 0"}) << replay.text;
  EXPECT_EQ(delivered.size(), static_cast<size_t>(kEntries)) << replay.text;
  EXPECT_EQ(Parked(host), 0);
  host.ReleaseStore(store);
}

// Replays in different processes take turns: the one that comes second sends what is left.
TEST(SharedStore, TwoReplaysAtOnceDeliverEachParkedEntryOnce) {
  constexpr int kEntries = 100;
  Host host(QuietHost());
  ITierstampLocalData* store = host.CreateStore();
  ASSERT_NE(store, nullptr);
  Park(store, kEntries);
  host.ReleaseStore(store);
  const std::string go = host.File("go");
  // 10 ms a send: each replay alone takes a second or more, so the two overlap.
  const Variables slow = {{"TIERSTAMP_COURIER_DELAY_MS", "10"}};
  std::vector<std::unique_ptr<Worker>> workers;
  for (int w = 1; w <= 2; ++w) {
    workers.push_back(std::make_unique<Worker>(
        host.File("replay-" + std::to_string(w) + ".txt"),
        std::vector<std::string>{"replay", host.LibraryCopy(), go}, slow));
    ASSERT_NE(workers.back()->child, kNoChild);
  }
  for (auto& worker : workers) ASSERT_TRUE(worker->WaitReady()) << worker->text;
  WriteFile(go, "");

  std::map<std::string, int> delivered;
  std::vector<std::string> statuses;
  for (auto& worker : workers) {
    ReadReplay(worker->Finish(), &delivered, &statuses);
    EXPECT_TRUE(ExitedCleanly(worker->status)) << worker->text;
  }
  EXPECT_EQ(statuses, (std::vector<std::string>{"S 0", "S 0"}));
  for (int index = 0; index < kEntries; ++index) {
    TIERSTAMP_LOG entry = MakeLog(1, index);
    EXPECT_EQ(delivered[entry.FileGuid], 1) << entry.FileGuid;
  }
  EXPECT_EQ(delivered.size(), static_cast<size_t>(kEntries));
  EXPECT_EQ(Parked(host), 0);
}

// The look-up and the write of every insert-or-update are one transaction: however many
// processes write the same new key at once, it is stored once, and every one of them succeeds.
TEST(SharedStore, ProcessesWritingTheSameNewKeysAtOnceLeaveOneRowEach) {
  const int processes = EnvInt("TIERSTAMP_SHARED_STORE_PROCESSES", 10);
  constexpr int kKeys = 2;  // a preliminary and a formal marking record
  Host host(QuietHost());
  ITierstampLocalData* store = host.CreateStore();  // the tables exist before the race
  ASSERT_NE(store, nullptr);
  host.ReleaseStore(store);
  const std::string go = host.File("go");
  std::vector<std::unique_ptr<Worker>> workers;
  for (int p = 1; p <= processes; ++p) {
    workers.push_back(std::make_unique<Worker>(
        host.File("upsert-" + std::to_string(p) + ".txt"),
        std::vector<std::string>{"upsert", host.LibraryCopy(), go, std::to_string(kKeys),
                                 std::to_string(p)}));
    ASSERT_NE(workers.back()->child, kNoChild);
  }
  for (auto& worker : workers) ASSERT_TRUE(worker->WaitReady()) << worker->text;
  WriteFile(go, "");

  for (auto& worker : workers) {
    const std::vector<std::string> lines = worker->Finish();
    EXPECT_TRUE(ExitedCleanly(worker->status)) << worker->text;
    int calls = 0;
    for (const std::string& line : lines) {
      if (line.rfind("S ", 0) != 0) continue;
      ++calls;
      EXPECT_EQ(line.substr(line.rfind(' ')), " 0") << line;
    }
    EXPECT_EQ(calls, kKeys * static_cast<int>(UpsertCalls().size())) << worker->text;
  }
  Db db(host.DatabasePath());
  for (int key = 0; key < kKeys; ++key)
    for (const UpsertCall& call : UpsertCalls())
      EXPECT_EQ(db.Int(call.rowsOfKey(key)), 1) << call.name << " of key " << key;
}
