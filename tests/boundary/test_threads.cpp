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

// One thread's rounds: in each, a store and a monitor store of its own, a marking record, a
// key-value pair, an audit entry sent and one parked, a replay, and monitor events. Answers what
// did not hold.
std::vector<std::string> RunThread(Host& host, std::mutex& factory, int thread) {
  std::vector<std::string> problems;
  auto expect = [&](bool held, const std::string& what) {
    if (!held) problems.push_back("thread " + std::to_string(thread) + ": " + what);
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
    expect(store->SetTierstampInfo(&info) == 0, "SetTierstampInfo of " + guid);
    TIERSTAMP_INFO read{};
    expect(store->GetTierstampInfoItem(info.State, guid.c_str(), &read) == 0 &&
               read.FileSec == thread,
           "GetTierstampInfoItem of " + guid);

    const std::string value = Name("value", thread, round);
    expect(store->SetKeyValue(guid.c_str(), value.c_str()) == 0, "SetKeyValue of " + guid);
    char got[64] = {};
    expect(store->GetKeyValue(guid.c_str(), got, sizeof got - 1) == 0 && value == got,
           "GetKeyValue of " + guid);

    for (int upload = 0; upload <= 1; ++upload) {
      TIERSTAMP_LOG entry = SampleLogEntry();
      SetField(entry.FileGuid, Name(upload ? "sent" : "parked", thread, round));
      expect(store->WriteTierstampLog(&entry, upload) == 0, "WriteTierstampLog");
    }
    expect(store->UploadOfflineLogList() == 0, "UploadOfflineLogList");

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
  return problems;
}

}  // namespace

TEST(Threads, EachThreadCreatesUsesAndReleasesItsOwnStores) {
  Host host;
  std::mutex factory;  // the host's own: creations and releases one at a time
  std::vector<std::vector<std::string>> problems(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] { problems[static_cast<size_t>(t)] = RunThread(host, factory, t); });
  for (std::thread& thread : threads) thread.join();
  for (const std::vector<std::string>& list : problems)
    for (const std::string& problem : list) ADD_FAILURE() << problem;

  // Every entry reached the courier once: the replays of different threads took turns, and no
  // send went to an audit object that had been handed back.
  CourierControl courier = host.courier();
  std::map<std::string, int> documents;
  for (int i = 0; i < courier.UploadCount(); ++i) ++documents[MemberValue(courier.UploadText(i), "FileGuid")];
  for (int t = 0; t < kThreads; ++t)
    for (int r = 0; r < kRounds; ++r)
      for (const char* kind : {"sent", "parked"})
        EXPECT_EQ(documents["\"" + Name(kind, t, r) + "\""], 1) << Name(kind, t, r);
  EXPECT_EQ(documents.size(), static_cast<size_t>(2 * kThreads * kRounds));
  EXPECT_EQ(courier.UploadsToReleased(), 0);
  EXPECT_EQ(courier.ReleaseCount(), courier.CreateCount());
  Db db(host.DatabasePath());
  EXPECT_EQ(db.Int("SELECT COUNT(*) FROM TierStampLog_Field"), 0);
  EXPECT_EQ(db.Int("SELECT COUNT(*) FROM TierStampLog"), 2 * kThreads * kRounds);
}
