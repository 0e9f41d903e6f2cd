// A host with several threads, as the header's contract allows: each thread creates, uses and
// releases its own marking stores and monitor stores, the creations and releases one at a time
// under the host's own mutex, the operations of different objects at once. The stand-in courier
// and the stand-in logger are loaded. Under the ThreadSanitizer build this is the case that must
// report nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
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

// A send holds its audit object: while it runs (the courier hangs inside UploadOperLog), another
// thread creates a store, which fetches a newer object, or releases under the store's name with
// no object, which retires the current one. The object that the send holds is handed back only
// once the send has returned, and exactly once.
TEST(Threads, AnAuditObjectIsNotHandedBackWhileASendHoldsIt) {
  for (bool createAnother : {true, false}) {
    SCOPED_TRACE(createAnother ? "another store created" : "released with no object");
    Host host;
    ITierstampLocalData* store = host.CreateStore();
    ASSERT_NE(store, nullptr);
    CourierControl courier = host.courier();
    const std::string hold = host.File("hold");
    WriteFile(hold, "");
    courier.HoldUploadsWhile(hold);
    std::thread sender([&] {
      TIERSTAMP_LOG entry = SampleLogEntry();
      EXPECT_EQ(store->WriteTierstampLog(&entry, 1), 0);
    });
    EXPECT_TRUE(WaitForFile(hold + "-sending"));
    ITierstampLocalData* another = nullptr;
    if (createAnother) {
      another = host.CreateStore();
      EXPECT_EQ(courier.CreateCount(), 2);
    } else {
      host.Release(TIERSTAMP_MARKING_STORE, nullptr);
    }
    EXPECT_EQ(courier.ReleaseCount(), 0) << "handed back while a send holds it";

    std::filesystem::remove(FsPath(hold));
    sender.join();
    EXPECT_EQ(courier.UploadsToReleased(), 0);
    ASSERT_EQ(courier.ReleaseCount(), 1);
    EXPECT_EQ(courier.Released(0), courier.Created(0));
    if (another) host.ReleaseStore(another);
    host.ReleaseStore(store);
    EXPECT_EQ(courier.ReleaseCount(), courier.CreateCount());
  }
}

// Replays of several threads, each through a store of its own, that fail their deletions at the
// same time: the module remembers the delivered entries for all its stores (under its own lock,
// which ThreadSanitizer checks here), so each entry is sent once, and the first replay that can
// delete removes every row without sending anything again.
TEST(Threads, ReplaysThatFailTheirDeletionsAtOnceSendEachEntryOnce) {
  constexpr int kEntries = 20;
  Host host;
  std::vector<ITierstampLocalData*> stores;
  for (int t = 0; t < kThreads; ++t) stores.push_back(host.CreateStore());
  for (int i = 0; i < kEntries; ++i) {
    TIERSTAMP_LOG entry = SampleLogEntry();
    SetField(entry.FileGuid, Name("parked", 0, i));
    ASSERT_EQ(stores[0]->WriteTierstampLog(&entry, 0), 0);
  }
  Db db(host.DatabasePath());
  db.Exec(RefuseRows("keep", "TierStampLog_Field"));

  std::vector<std::thread> threads;
  for (ITierstampLocalData* store : stores)
    threads.emplace_back([store] {
      for (int round = 0; round < kRounds; ++round) EXPECT_EQ(store->UploadOfflineLogList(), 3);
    });
  for (std::thread& thread : threads) thread.join();
  CourierControl courier = host.courier();
  std::map<std::string, int> documents;
  for (int i = 0; i < courier.UploadCount(); ++i)
    ++documents[MemberValue(courier.UploadText(i), "FileGuid")];
  EXPECT_EQ(documents.size(), static_cast<size_t>(kEntries));
  for (const auto& document : documents) EXPECT_EQ(document.second, 1) << document.first;

  db.Exec("DROP INDEX keep;");
  EXPECT_EQ(stores[kThreads - 1]->UploadOfflineLogList(), 0);
  EXPECT_EQ(courier.UploadCount(), kEntries);
  EXPECT_EQ(db.Int("SELECT COUNT(*) FROM TierStampLog_Field"), 0);
  for (ITierstampLocalData* store : stores) host.ReleaseStore(store);
}
