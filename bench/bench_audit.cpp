// The marking audit log: the local write with and without a send, the replay of parked entries,
// and the breakdown of one send into its steps (INI read, host lookup, document, hand-over).
#include <cstring>
#include <string>

#include "TierstampContract.h"
#include "baseline.h"
#include "bench_support.h"
#include "core/trace.h"
#include "marking/audit_upload.h"
#include "peers/audit_log.h"
#include "platform/platform.h"

using namespace tierstamp;

namespace bench {

namespace {

// upload 0: parked and stored; upload 1 with answer 0: sent and stored; with answer 7: sent,
// refused, parked and stored.
void WriteLog(benchmark::State& state, bool library, int upload, int answer) {
  UseMarkingData();
  CourierAnswer(answer);
  TIERSTAMP_LOG log;
  FillLog(&log, 1);
  HeapScope heap(state);
  for (auto _ : state) {
    int status = library ? Store()->WriteTierstampLog(&log, upload)
                         : baseline::WriteTierstampLog(BaselineDb(), &log,
                                                       upload == 1 ? CourierAudit() : nullptr);
    if (!Check(state, status, 0, "WriteTierstampLog")) break;
  }
  CourierAnswer(0);
  MarkingDataChanged();
}

// Each iteration parks `entries` entries outside the timed part and replays them, every send
// accepted.
void Replay(benchmark::State& state, bool library, int entries) {
  UseMarkingData();
  CourierAnswer(0);
  sqlite3* db = SetupDb(library);
  Exec(db, "DELETE FROM TierStampLog_Field");
  HeapScope heap(state);
  for (auto _ : state) {
    heap.Pause();
    state.PauseTiming();
    if (entries > 0) ParkEntries(db, entries);
    state.ResumeTiming();
    heap.Resume();
    int status = library ? Store()->UploadOfflineLogList() : BaselineReplay();
    if (!Check(state, status, 0, "UploadOfflineLogList")) break;
  }
  MarkingDataChanged();
}


TIERSTAMP_LOG SentEntry() {
  TIERSTAMP_LOG log;
  FillLog(&log, 1);
  log.FilePath[strlen("C:\\Users\\alice\\Documents\\Finance\\")] = '\0';
  return log;
}

}  // namespace

IAuditLog* CourierAudit() {
  static IAuditLog* object = static_cast<IAuditLog*>(LibraryCreatePeer(L"IAuditLog"));
  return object;
}

int BaselineReplay() { return baseline::UploadOfflineLogList(BaselineDb(), CourierAudit()); }

void RegisterAudit() {
  Pair("WriteTierstampLog local only", [](auto& s) { WriteLog(s, true, 0, 0); },
       [](auto& s) { WriteLog(s, false, 0, 0); }, WriteIterations(), 1, true);
  Pair("WriteTierstampLog sent, accepted", [](auto& s) { WriteLog(s, true, 1, 0); },
       [](auto& s) { WriteLog(s, false, 1, 0); }, WriteIterations(), 1, true);
  Pair("WriteTierstampLog sent, refused", [](auto& s) { WriteLog(s, true, 1, 7); },
       [](auto& s) { WriteLog(s, false, 1, 7); }, WriteIterations(), 1, true);
  Pair("UploadOfflineLogList empty", [](auto& s) { Replay(s, true, 0); },
       [](auto& s) { Replay(s, false, 0); });
  Pair("UploadOfflineLogList 10 parked", [](auto& s) { Replay(s, true, 10); },
       [](auto& s) { Replay(s, false, 10); }, WriteIterations() / 10 + 1, 10, true);

  // The steps of one accepted send, each on its own, the way UploadTierStampLog runs them.
  Single("WriteTierstampLog breakdown: INI read", [](benchmark::State& state) {
    for (auto _ : state) {
      char path[TIERSTAMP_PATH_CAPACITY];
      platform::SystemDirectory(path, sizeof path);
      strcat(path, "/KeystoneClient.ini");
      char computerId[kComputerIdCapacity] = {};
      platform::ProfileString(path, "SYSTEM", "ComputerID", "", computerId, sizeof computerId);
      benchmark::DoNotOptimize(computerId);
    }
  });
  Single("WriteTierstampLog breakdown: host lookup", [](benchmark::State& state) {
    for (auto _ : state) {
      char hostName[kHostNameCapacity] = {};
      char ipAddr[kIpAddrCapacity] = {};
      GetLocalHostAndIp(hostName, ipAddr);
      benchmark::DoNotOptimize(ipAddr);
    }
  });
  Single("WriteTierstampLog breakdown: document build", [](benchmark::State& state) {
    const TIERSTAMP_LOG entry = SentEntry();
    HeapScope heap(state);
    for (auto _ : state) {
      std::string document =
          WriteUploadDocument(&entry, 1, {"PC-BENCH-0042", "bench-host", "192.0.2.10"});
      benchmark::DoNotOptimize(document.data());
    }
  });
  Single("WriteTierstampLog breakdown: send", [](benchmark::State& state) {
    const TIERSTAMP_LOG entry = SentEntry();
    const std::string document =
        WriteUploadDocument(&entry, 1, {"PC-BENCH-0042", "bench-host", "192.0.2.10"});
    CourierAnswer(0);
    for (auto _ : state) benchmark::DoNotOptimize(CourierAudit()->UploadOperLog(2, document.c_str()));
  })->Iterations(10000);  // the stand-in keeps a copy of every document
  Single("WriteTierstampLog breakdown: insert", [](benchmark::State& state) {
    UseMarkingData();
    TIERSTAMP_LOG log;
    FillLog(&log, 1);
    for (auto _ : state) baseline::StoreTierstampLog(BaselineDb(), &log, true);
    MarkingDataChanged();
  })->Iterations(WriteIterations());
  // A logger message while no logger is installed: every message looks for it afresh.
  Single("Logger message without a logger", [](benchmark::State& state) {
    for (auto _ : state) SCRIBE("CTierstampLocalData::SetTierstampBasis").Print("###SetTierstampBasis in!\t\n");
  });
}

}  // namespace bench
