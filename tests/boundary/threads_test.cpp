// A host with several threads, as the header's contract allows: each thread creates, uses and
// releases its own marking stores and monitor stores, the creations and releases one at a time
// under the host's own mutex, the operations of different objects at once. The stand-in courier
// and the stand-in logger are loaded. Under the ThreadSanitizer build this is the case that must
// report nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audit_support.h"
#include "host.h"

using namespace testing_support;

namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 6;

std::string Name(const char* kind, int thread, int round) {
  char text[40];
  snprintf(text, sizeof text, "%s-t%02d-r%03d", kind, thread, round);
  return text;
}

// What one thread was told: the problems, and which of its parked entries and log rows were
// stored (a write may answer 3 when the other threads kept the file locked through its retry).
struct ThreadResult {
  std::vector<std::string> problems;
  std::vector<std::string> parked;  // FileGuid of each parked entry that was stored
  int logRows = 0;                  // audit entries stored in the local log
};

// One thread's rounds: in each, a store and a monitor store of its own, a marking record, a
// key-value pair, an audit entry sent and one parked, a replay, and monitor events.
ThreadResult RunThread(Host& host, std::mutex& factory, int thread) {
  ThreadResult result;
  auto expect = [&](bool held, const std::string& what) {
    if (!held) result.problems.push_back("thread " + std::to_string(thread) + ": " + what);
  };
  // A write answers 0, or 3 when the file stayed locked; answers whether it was stored.
  auto written = [&](int status, const std::string& what) {
    expect(status == 0 || status == 3, what + " answered " + std::to_string(status));
    return status == 0;
  };
  const std::string monitorDb = host.File("monitor-" + std::to_string(thread) + ".db");
  for (int round = 0; round < kRounds; ++round) {
    ITierstampLocalData* store = nullptr;
    ISafeFileDB* monitor = nullptr;
    {
      std::lock_guard<std::mutex> lock(factory);
      store = host.CreateStore();
      monitor = host.CreateMonitor();
    }
    if (!store || !monitor) {
      expect(false, "an object was not created");
      break;
    }
    const std::string guid = Name("g", thread, round);
    TIERSTAMP_INFO info{};
    SetField(info.FileGUID, guid);
    info.State = 1 + round % 2;
    SetField(info.FileName, "plan.docx");
    info.FileSec = thread;
    if (written(store->SetTierstampInfo(&info), "SetTierstampInfo of " + guid)) {
      TIERSTAMP_INFO read{};
      expect(store->GetTierstampInfoItem(info.State, guid.c_str(), &read) == 0 &&
                 read.FileSec == thread,
             "GetTierstampInfoItem of " + guid);
    }

    const std::string value = Name("value", thread, round);
    if (written(store->SetKeyValue(guid.c_str(), value.c_str()), "SetKeyValue of " + guid)) {
      char got[64] = {};
      expect(store->GetKeyValue(guid.c_str(), got, sizeof got - 1) == 0 && value == got,
             "GetKeyValue of " + guid);
    }

    for (int upload = 0; upload <= 1; ++upload) {
      TIERSTAMP_LOG entry = SampleLogEntry();
      const std::string name = Name(upload ? "sent" : "parked", thread, round);
      SetField(entry.FileGuid, name);
      if (!written(store->WriteTierstampLog(&entry, upload), "WriteTierstampLog of " + name))
        continue;
      ++result.logRows;
      if (!upload) result.parked.push_back(name);
    }
    // 3: a deletion after a send did not go through; that entry is not sent again.
    written(store->UploadOfflineLogList(), "UploadOfflineLogList");

    expect(monitor->SetDataBasePath(monitorDb.c_str()) == 1, "SetDataBasePath");
    MONITOR_LOG_ITEM item{};
    SetField(item.CheckType, "check");
    SetField(item.UserName, "user");
    SetField(item.FileGUID, guid);
    SetField(item.FileName, "plan.docx");
    expect(monitor->AddMonitorLog(&item) == 1, "AddMonitorLog");
    expect(monitor->GetMonitorLogCount("user", "check", "0") == round + 1, "GetMonitorLogCount");
    {
      std::lock_guard<std::mutex> lock(factory);
      host.ReleaseMonitor(monitor);
      host.ReleaseStore(store);
    }
  }
  return result;
}

}  // namespace

TEST(Threads, EachThreadCreatesUsesAndReleasesItsOwnStores) {
  Host host;
  std::mutex factory;  // the host's own: creations and releases one at a time
  std::vector<ThreadResult> results(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] { results[static_cast<size_t>(t)] = RunThread(host, factory, t); });
  for (std::thread& thread : threads) thread.join();
  // What a replay left (a row whose deletion did not go through) goes with the next one.
  ITierstampLocalData* store = host.CreateStore();
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->UploadOfflineLogList(), 0);
  host.ReleaseStore(store);

  // Every entry reached the courier once: each sent one by its write, each stored parked one by
  // one of the replays, which took turns; and no send went to an audit object handed back.
  CourierControl courier = host.courier();
  std::map<std::string, int> documents;
  for (int i = 0; i < courier.UploadCount(); ++i)
    ++documents[MemberValue(courier.UploadText(i), "FileGuid")];
  std::map<std::string, int> expected;
  int logRows = 0;
  for (int t = 0; t < kThreads; ++t) {
    const ThreadResult& result = results[static_cast<size_t>(t)];
    for (const std::string& problem : result.problems) ADD_FAILURE() << problem;
    for (int r = 0; r < kRounds; ++r) expected["\"" + Name("sent", t, r) + "\""] = 1;
    for (const std::string& name : result.parked) expected["\"" + name + "\""] = 1;
    logRows += result.logRows;
  }
  EXPECT_EQ(documents, expected);
  EXPECT_EQ(courier.UploadsToReleased(), 0);
  EXPECT_EQ(courier.ReleaseCount(), courier.CreateCount());
  Db db(host.DatabasePath());
  EXPECT_EQ(db.Int("SELECT COUNT(*) FROM TierStampLog_Field"), 0);
  EXPECT_EQ(db.Int("SELECT COUNT(*) FROM TierStampLog"), logRows);
}
