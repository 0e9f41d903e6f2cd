// The monitor-log store (every call opens and closes its own connection, on both sides), the
// physical floor of a commit, and the scaling cases.
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "baseline.h"
#include "bench_support.h"

namespace bench {

namespace {

constexpr const char kOldest[] = "2024-01-01 00:00:00";  // before every stored event

// Each side is given its own file. The library's store already got this same path during set-up,
// so the benchmark leaves it pointing where the other monitor benchmarks need it. Success is 1
// here, unlike the 0 of the marking store.
void SetPath(benchmark::State& state, bool library) {
  const std::string path = library ? LibraryMonitorPath() : BaselineMonitorPath();
  HeapScope heap(state);
  for (auto _ : state) {
    int answer = library ? Monitor()->SetDataBasePath(path.c_str())
                         : baseline::SetDataBasePath(path.c_str());
    if (!Check(state, answer, 1, "SetDataBasePath")) break;
  }
}

void AddEvent(benchmark::State& state, bool library) {
  UseMonitorData(1000);
  // Only the baseline takes the path with each call; the library keeps the one set on its store.
  const std::string path = BaselineMonitorPath();
  MONITOR_LOG_ITEM item;
  FillMonitorItem(&item, "dave", "usb");
  HeapScope heap(state);
  for (auto _ : state) {
    int answer = library ? Monitor()->AddMonitorLog(&item)
                         : baseline::AddMonitorLog(path.c_str(), &item);
    if (!Check(state, answer, 1, "AddMonitorLog")) break;
  }
  // One side now has more rows than the other, so the next user of the monitor data has to reload
  // both files.
  MonitorDataChanged();
}

// Counts alice's usb events. UseMonitorData stores exactly `rows` of them plus 100 print events of
// carol, so an answer of rows + 100 would mean that the filter was not applied. The start time
// lies before 2024-03-05, the first day stored.
void CountEvents(benchmark::State& state, bool library, int rows) {
  UseMonitorData(rows);
  const std::string path = BaselineMonitorPath();
  state.counters["records"] = rows;
  HeapScope heap(state);
  for (auto _ : state) {
    int answer = library ? Monitor()->GetMonitorLogCount("alice", "usb", kOldest)
                         : baseline::GetMonitorLogCount(path.c_str(), "alice", "usb", kOldest);
    if (!Check(state, answer, rows, "GetMonitorLogCount")) break;
  }
}

// Each iteration deletes a user's three events, added outside the timed part.
void DeleteUser(benchmark::State& state, bool library) {
  UseMonitorData(1000);
  const std::string path = library ? LibraryMonitorPath() : BaselineMonitorPath();
  sqlite3* db = nullptr;
  // This connection stays open through the loop and only adds the rows; the measured call works on
  // the same file through another one.
  sqlite3_open(path.c_str(), &db);
  HeapScope heap(state);
  for (auto _ : state) {
    heap.Pause();
    state.PauseTiming();
    // A single INSERT is one transaction, so all three rows are committed when Exec returns. They
    // mix two check types, and the delete names the user alone.
    Exec(db,
         "INSERT INTO MonitorLog(CheckType,UserName,LogTime) VALUES('usb','erin',"
         "'2024-03-05 14:07:09'),('usb','erin','2024-03-05 14:07:10'),('print','erin',"
         "'2024-03-05 14:07:11')");
    state.ResumeTiming();
    heap.Resume();
    int answer = library ? Monitor()->DeleteUserMonitorLog("erin")
                         : baseline::DeleteUserMonitorLog(path.c_str(), "erin");
    if (!Check(state, answer, 0, "DeleteUserMonitorLog")) break;
  }
  sqlite3_close(db);
  MonitorDataChanged();
}

// ---- scaling ----------------------------------------------------------------------------------

// The list read of `records` records whose files all exist, into the caller's array.
void ScaleList(benchmark::State& state, bool library, int stage, int records) {
  UseScaleRecords(records);
  // The array is allocated ahead of the heap scope; its size is reported separately as array_kB.
  std::vector<TIERSTAMP_INFO> list(static_cast<size_t>(records));
  state.counters["records"] = records;
  HeapScope heap(state);
  for (auto _ : state) {
    int count = records;
    int answer = library ? Store()->GetTierstampInfoList(stage, 0, list.data(), &count)
                         : baseline::GetTierstampInfoList(BaselineDb(), stage, list.data(), &count);
    if (!Check(state, answer, 0, "GetTierstampInfoList") || !Check(state, count, records, "found"))
      break;
  }
  state.counters["array_kB"] = static_cast<double>(records * sizeof(TIERSTAMP_INFO)) / 1024.0;
}

// The replay of `entries` parked entries, every send accepted. Reports the working storage of the
// entries read (the library's page, the baseline's one block), the peak heap of the call, and
// what the stand-in courier still holds after it (its copy of every document), so that the
// library's own peak is peak - retained.
void ScaleReplay(benchmark::State& state, bool library, int entries) {
  MarkingDataChanged();
  ResetMarkingTables();
  CourierAnswer(0);
  sqlite3* db = SetupDb(library);
  state.counters["records"] = entries;
  int64_t peak = 0;
  int64_t retained = 0;
  uint64_t allocations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ParkEntries(db, entries);
    state.ResumeTiming();
    HeapArm(true);
    int status = library ? Store()->UploadOfflineLogList() : BaselineReplay();
    HeapStats stats = HeapDisarm();
    peak = std::max(peak, stats.peakBytes);
    retained = std::max(retained, stats.retainedBytes);
    allocations += stats.allocations;
    if (!Check(state, status, 0, "UploadOfflineLogList")) break;
  }
  if (HeapCounterAvailable()) {
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocations),
                                                  benchmark::Counter::kAvgIterations);
    state.counters["peak_kB"] = static_cast<double>(peak) / 1024.0;
    state.counters["retained_kB"] = static_cast<double>(retained) / 1024.0;
  }
  // The library reads its entries a page of at most 256 at a time; the baseline all at once.
  const int held = library && entries > 256 ? 256 : entries;
  state.counters["block_kB"] = static_cast<double>(held * sizeof(TIERSTAMP_LOG)) / 1024.0;
}

}  // namespace

// Only the two writing operations are entered with a commit count and a fixed number of
// iterations.
void RegisterMonitor() {
  Pair("SetDataBasePath", [](auto& s) { SetPath(s, true); }, [](auto& s) { SetPath(s, false); });
  Pair("AddMonitorLog", [](auto& s) { AddEvent(s, true); }, [](auto& s) { AddEvent(s, false); },
       WriteIterations(), 1);
  Pair("GetMonitorLogCount 1000", [](auto& s) { CountEvents(s, true, 1000); },
       [](auto& s) { CountEvents(s, false, 1000); });
  Pair("DeleteUserMonitorLog", [](auto& s) { DeleteUser(s, true); },
       [](auto& s) { DeleteUser(s, false); }, WriteIterations(), 1);
}

void RegisterFloor() {
  // One page written and forced to the disk: the floor of every commit.
  Single("Floor: fsync of one 4 KiB page", [](benchmark::State& state) {
    // The probe lies in the work directory, so it measures the same file system as the databases.
    const std::string file = WorkDir() + "/fsync.probe";
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    char page[4096] = {};
    for (auto _ : state) {
      // Writing at offset 0 each time overwrites one page, so the file grows only in the first
      // iteration. If open failed, fd is -1, pwrite fails and the benchmark ends with the error.
      if (pwrite(fd, page, sizeof page, 0) != sizeof page || fsync(fd) != 0) {
        state.SkipWithError("fsync failed");
        break;
      }
    }
    close(fd);
    unlink(file.c_str());
  })->Iterations(WriteIterations() * 3);
}

void RegisterScaling() {
  for (int records : {1000, 10000, 100000}) {
    for (int stage : {2, 1}) {
      const std::string name = std::string("Scale: GetTierstampInfoList ") +
                               (stage == 1 ? "preliminary " : "formal ") + std::to_string(records);
      Pair(name, [=](auto& s) { ScaleList(s, true, stage, records); },
           [=](auto& s) { ScaleList(s, false, stage, records); });
    }
  }
  for (int entries : {10, 1000, 100000}) {
    Pair("Scale: UploadOfflineLogList " + std::to_string(entries),
         [=](auto& s) { ScaleReplay(s, true, entries); },
         [=](auto& s) { ScaleReplay(s, false, entries); }, 1, entries, true);
  }
  for (int rows : {10000, 100000}) {
    Pair("Scale: GetMonitorLogCount " + std::to_string(rows),
         [=](auto& s) { CountEvents(s, true, rows); },
         [=](auto& s) { CountEvents(s, false, rows); });
  }
}

}  // namespace bench
