// A host process of the reliability tests. It loads the library file it is given the way a host
// does (the system's loader, vCreateObject, vReleaseObject), runs a workload on the stores and reports what
// the library answered.
//
//   reliability_worker contention LIBRARY MONITOR_DB PROCESS OPERATIONS SEED JOURNAL
//     Runs OPERATIONS operations of the contention mix as process PROCESS and writes one journal
//     line per operation to JOURNAL. Reads are checked against what this process wrote.
//   reliability_worker crash LIBRARY ROUND
//     Writes audit entries, marking records and knowledge ranges in a loop until it is killed,
//     and writes "L n", "I n" or "R n" to standard output as soon as the library acknowledged
//     write n.
//   reliability_worker replay LIBRARY GO_FILE [fork|spawn]
//     Opens a store, writes "ready", waits for GO_FILE to exist, replays the offline table once,
//     then writes "D FILEGUID" for every document its courier received, "S STATUS" and "T MS",
//     the milliseconds that the replay took. With "fork" or "spawn" (POSIX), a thread starts a
//     child once the courier holds a send open (TIERSTAMP_COURIER_HOLD_FILE, whose FILE-sending
//     then exists) and writes "F PID": "fork" forks one without exec, which sleeps for a minute
//     and ends; "spawn" starts the program sleep for a minute with posix_spawn.
//   reliability_worker holdshm SHM_FILE STOP_FILE   (POSIX)
//     Locks every read mark of the WAL index in SHM_FILE (bytes 123 to 127) for writing, as a
//     process of another member of a shared store could, writes "ready", and holds them until
//     STOP_FILE no longer exists.
//   reliability_worker upsert LIBRARY GO_FILE KEYS PROCESS
//     Opens a store, writes "ready", waits for GO_FILE to exist, then writes keys 0..KEYS-1 of
//     every keyed table (UpsertCalls) with the values of PROCESS, and "S CALL KEY STATUS" after
//     each call. Every process writes the same keys.
//
// The stand-in courier beside the library answers what this process sets: each process has its
// own copy of the courier's state. Exit code 0 after a complete run, 2 on a setup failure.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <spawn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

extern char** environ;
#endif

#include "host.h"
#include "system.h"
#include "vTierStampLocalData.h"
#include "workload.h"

using namespace reliability;

namespace {

// The library as a host loads it, with the stand-in courier's answer setter.
class Library {
 public:
  explicit Library(const std::string& path) : path_(path) {
    try {
      module_ = testing_support::LoadModuleFile(path);
    } catch (const std::exception& error) {
      fprintf(stderr, "%s\n", error.what());
      return;
    }
    create_ = reinterpret_cast<void* (*)(const wchar_t*)>(
        testing_support::ModuleExport(module_, "vCreateObject"));
    release_ = reinterpret_cast<void (*)(const wchar_t*, void*)>(
        testing_support::ModuleExport(module_, "vReleaseObject"));
  }
  bool loaded() const { return create_ && release_; }
  ITierstampLocalData* CreateStore() {
    return static_cast<ITierstampLocalData*>(create_(TIERSTAMP_MARKING_STORE));
  }
  ISafeFileDB* CreateMonitor() { return static_cast<ISafeFileDB*>(create_(TIERSTAMP_MONITOR_STORE)); }
  void Release(ITierstampLocalData* store) { release_(TIERSTAMP_MARKING_STORE, store); }
  void Release(ISafeFileDB* monitor) { release_(TIERSTAMP_MONITOR_STORE, monitor); }

  // The courier the library bound, found once a store exists.
  bool BindCourier() {
    std::string courier =
        path_.substr(0, path_.find_last_of("/\\") + 1) + testing_support::kCourierFile;
    courier_ = testing_support::CourierControl(testing_support::LoadedModule(courier));
    return courier_.loaded();
  }
  void SetCourierAnswer(int answer) { courier_.SetAnswer(answer); }
  testing_support::CourierControl& courier() { return courier_; }

 private:
  std::string path_;
  void* module_ = nullptr;
  void* (*create_)(const wchar_t*) = nullptr;
  void (*release_)(const wchar_t*, void*) = nullptr;
  testing_support::CourierControl courier_{nullptr};
};

// The contention mix: how often each operation comes up, and the keys it picks from.
constexpr int kByIndex = -1;  // the operation's index: a new key every time
struct Mix {
  Op op;
  int weight;
  int keys;  // a key below this, kByIndex, or 0: always key 0
};
constexpr Mix kMix[] = {
    {Op::InfoSet, 10, kInfoKeys},      {Op::InfoGet, 6, kInfoKeys},
    {Op::InfoDelete, 3, kInfoKeys},    {Op::RangeSet, 6, kInfoKeys},
    {Op::RangeGet, 4, kInfoKeys},      {Op::BasisSet, 6, kInfoKeys},
    {Op::BasisGet, 4, kInfoKeys},      {Op::LogWrite, 12, kByIndex},
    {Op::KvSet, 8, kKvKeys},           {Op::KvGet, 5, kKvKeys},
    {Op::BackupAdd, 8, kBackupKeys},   {Op::BackupDelete, 3, kBackupKeys},
    {Op::BackupList, 4, kBackupKeys},  {Op::MonitorAdd, 8, kByIndex},
    {Op::MonitorCount, 4, 0},          {Op::MonitorDelete, 2, 0},
};

const Mix& PickOp(std::mt19937& rng) {
  int total = 0;
  for (const Mix& row : kMix) total += row.weight;
  int pick = static_cast<int>(rng() % static_cast<unsigned>(total));
  for (const Mix& row : kMix) {
    if (pick < row.weight) return row;
    pick -= row.weight;
  }
  return kMix[0];
}

int KeyFor(const Mix& row, int index, std::mt19937& rng) {
  if (row.keys == kByIndex) return index;
  return row.keys > 0 ? static_cast<int>(rng() % static_cast<unsigned>(row.keys)) : 0;
}

template <typename T>
bool SameBytes(const T& a, const T& b) {
  return memcmp(&a, &b, sizeof a) == 0;
}

// Count mode, then list mode, of a relation list; matched when both agree with expected (in any
// row order). Answers the status of the last call made.
template <typename Node, typename Read>
int ReadRelation(Read read, const std::vector<Node>& expected, bool* matched) {
  int count = -1;
  int status = read(nullptr, &count);
  if (status != 0) return status;
  *matched = count == static_cast<int>(expected.size());
  if (!*matched || count == 0) return status;
  std::vector<Node> nodes(static_cast<size_t>(count));
  memset(nodes.data(), 0, nodes.size() * sizeof(Node));
  int filled = count;
  status = read(nodes.data(), &filled);
  if (status != 0) return status;
  std::vector<Node> want = expected;
  auto byBytes = [](const Node& a, const Node& b) { return memcmp(&a, &b, sizeof a) < 0; };
  std::sort(nodes.begin(), nodes.end(), byBytes);
  std::sort(want.begin(), want.end(), byBytes);
  *matched = filled == count &&
             memcmp(nodes.data(), want.data(), want.size() * sizeof(Node)) == 0;
  return status;
}

class ContentionRun {
 public:
  ContentionRun(Library& library, ITierstampLocalData* store, ISafeFileDB* monitor, int process)
      : library_(library), store_(store), monitor_(monitor), process_(process), model_(process) {}

  JournalLine Run(Op op, int key, int index) {
    JournalLine line{op, key, index, 0, true};
    line.status = Call(op, key, index, &line.matched);
    model_.Apply(op, key, index, line.status);
    return line;
  }

 private:
  int Call(Op op, int key, int index, bool* matched) {
    const std::string guid = InfoGuid(process_, key);
    const int state = InfoState(key);
    switch (op) {
      case Op::InfoSet: {
        TIERSTAMP_INFO info = MakeInfo(process_, key, index);
        return store_->SetTierstampInfo(&info);
      }
      case Op::InfoGet: {
        TIERSTAMP_INFO got;
        memset(&got, 0, sizeof got);
        int status = store_->GetTierstampInfoItem(state, guid.c_str(), &got);
        auto it = model_.info().find(key);
        if (status == 0 && it != model_.info().end())
          *matched = SameBytes(got, MakeInfo(process_, key, it->second));
        return status;
      }
      case Op::InfoDelete:
        return store_->DeleteTierstampInfo(state, guid.c_str());
      case Op::RangeSet: {
        std::vector<KNOWN_RANGE_NODE> nodes = MakeRange(index);
        return store_->SetKnownRange(state, guid.c_str(), nodes.data(),
                                     static_cast<int>(nodes.size()));
      }
      case Op::RangeGet: {
        auto it = model_.range().find(key);
        std::vector<KNOWN_RANGE_NODE> expected;
        if (it != model_.range().end()) expected = MakeRange(it->second);
        return ReadRelation(
            [&](KNOWN_RANGE_NODE* nodes, int* count) {
              return store_->GetKnownRange(state, guid.c_str(), nodes, count);
            },
            expected, matched);
      }
      case Op::BasisSet: {
        std::vector<TIERSTAMP_BASIS_NODE> nodes = MakeBasis(index);
        return store_->SetTierstampBasis(state, guid.c_str(), nodes.data(),
                                         static_cast<int>(nodes.size()));
      }
      case Op::BasisGet: {
        auto it = model_.basis().find(key);
        std::vector<TIERSTAMP_BASIS_NODE> expected;
        if (it != model_.basis().end()) expected = MakeBasis(it->second);
        return ReadRelation(
            [&](TIERSTAMP_BASIS_NODE* nodes, int* count) {
              return store_->GetTierstampBasis(state, guid.c_str(), nodes, count);
            },
            expected, matched);
      }
      case Op::LogWrite: {
        TIERSTAMP_LOG entry = MakeLog(process_, index);
        library_.SetCourierAnswer(LogAnswer(index));
        return store_->WriteTierstampLog(&entry, LogUpload(index));
      }
      case Op::KvSet:
        return store_->SetKeyValue(KvKey(process_, key).c_str(),
                                   KvValue(process_, key, index).c_str());
      case Op::KvGet: {
        std::vector<char> value(8192, '\0');
        int status = store_->GetKeyValue(KvKey(process_, key).c_str(), value.data(),
                                         static_cast<int>(value.size()) - 1);
        auto it = model_.kv().find(key);
        if (status == 0 && it != model_.kv().end())
          *matched = std::string(value.data()) == KvValue(process_, key, it->second);
        return status;
      }
      case Op::BackupAdd: {
        BACKUP_FILE_INFO info = MakeBackup(process_, key, index);
        return store_->AddBackUpFileInfo(&info);
      }
      case Op::BackupDelete: {
        const std::string fingerprint = BackupFingerprint(key);
        return store_->DeleteBackUpFileInfo(BackupPath(process_, key).c_str(),
                                            BackupDeletesPath(index) ? nullptr : fingerprint.c_str());
      }
      case Op::BackupList:
        return ListBackups(key, matched);
      case Op::MonitorAdd: {
        MONITOR_LOG_ITEM item = MakeMonitorItem(process_, index);
        return monitor_->AddMonitorLog(&item);
      }
      case Op::MonitorCount: {
        // Every stored time is later than "0": all of the user's events count, none is purged.
        int count = monitor_->GetMonitorLogCount(MonitorUser(process_, false).c_str(),
                                                 kMonitorCheckType, "0");
        *matched = count < 0 || count == model_.MonitorEvents(false);
        return count;
      }
      case Op::MonitorDelete:
        return monitor_->DeleteUserMonitorLog(MonitorUser(process_, true).c_str());
      case Op::kCount:
        break;
    }
    return -100;
  }

  int ListBackups(int key, bool* matched) {
    const std::string path = BackupPath(process_, key);
    const std::map<int, int> expected = model_.BackupEntriesOf(path);
    int count = -1;
    int status = store_->GetBackUpFileInfo(path.c_str(), nullptr, &count);
    if (status != 0) return status;
    *matched = count == static_cast<int>(expected.size());
    if (!*matched || count == 0) return status;
    std::vector<BACKUP_FILE_INFO> list(static_cast<size_t>(count));
    memset(list.data(), 0, list.size() * sizeof list[0]);
    status = store_->GetBackUpFileInfo(path.c_str(), list.data(), &count);
    if (status != 0) return status;
    for (const BACKUP_FILE_INFO& got : list) {
      const int entryKey = atoi(got.Fingerprint + 2);  // "fpNNN"
      auto it = expected.find(entryKey);
      if (it == expected.end() || !SameBytes(got, MakeBackup(process_, entryKey, it->second)))
        *matched = false;
    }
    return status;
  }

  Library& library_;
  ITierstampLocalData* store_;
  ISafeFileDB* monitor_;
  int process_;
  Model model_;
};

int Contention(const std::string& libraryPath, const char* monitorDb, int process,
               int operations, unsigned seed, const char* journalPath) {
  Library library(libraryPath);
  if (!library.loaded()) return 2;
  ITierstampLocalData* store = library.CreateStore();
  ISafeFileDB* monitor = library.CreateMonitor();
  FILE* journal = fopen(journalPath, "w");
  if (!store || !monitor || !library.BindCourier() || !journal) return 2;
  monitor->SetDataBasePath(monitorDb);

  std::mt19937 rng(seed * 7919u + static_cast<unsigned>(process));
  ContentionRun run(library, store, monitor, process);
  for (int index = 0; index < operations; ++index) {
    const Mix& row = PickOp(rng);
    const JournalLine line = run.Run(row.op, KeyFor(row, index, rng), index);
    fputs(FormatJournalLine(line).c_str(), journal);
  }
  library.Release(monitor);
  library.Release(store);
  return fclose(journal) == 0 ? 0 : 2;
}

// Reports one acknowledged write at once, with one write of its own, so that whatever the test
// reads was acknowledged before the process died.
void Report(const std::string& text) {
  const std::string line = text + "\n";
  fwrite(line.data(), 1, line.size(), stdout);
  fflush(stdout);
}
void Report(char kind, int n) { Report(std::string(1, kind) + " " + std::to_string(n)); }

int Crash(const std::string& libraryPath, int round) {
  Library library(libraryPath);
  if (!library.loaded()) return 2;
  ITierstampLocalData* store = library.CreateStore();
  if (!store || !library.BindCourier()) return 2;
  // Bounded, in case nobody kills this process.
  for (int n = 0; n < 20000; ++n) {
    TIERSTAMP_LOG entry = MakeLog(round, n);
    library.SetCourierAnswer(LogAnswer(n));
    if (store->WriteTierstampLog(&entry, LogUpload(n)) == 0) Report('L', n);
    TIERSTAMP_INFO info = MakeInfo(round, n, n);
    if (store->SetTierstampInfo(&info) == 0) Report('I', n);
    std::vector<KNOWN_RANGE_NODE> nodes = MakeRange(n);
    if (store->SetKnownRange(info.State, info.FileGUID, nodes.data(),
                             static_cast<int>(nodes.size())) == 0)
      Report('R', n);
  }
  library.Release(store);
  return 0;
}

// Tells the test that the store is open, then waits until the test creates the file, so that
// several workers start their calls at the same moment. False when it does not appear in time.
bool ReadyThenWaitFor(const std::string& goFile) {
  Report("ready");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!std::filesystem::exists(testing_support::FsPath(goFile))) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The FileGuid member of an upload document, or the whole document when it has none.
std::string DocumentGuid(const std::string& document) {
  const std::string member = "\"FileGuid\" : \"";
  const size_t start = document.find(member);
  if (start == std::string::npos) return document;
  const size_t from = start + member.size();
  return document.substr(from, document.find('"', from) - from);
}

#ifndef _WIN32
// Starts a child once the courier holds a send open: forked without exec, it lives on doing
// nothing (only calls that are safe after a fork of a threaded process) for a minute; spawned, it
// is the program sleep, for a minute.
void StartAChildDuringTheSend(bool spawn) {
  const char* hold = getenv("TIERSTAMP_COURIER_HOLD_FILE");
  if (!hold || !testing_support::WaitForFile(std::string(hold) + "-sending")) return;
  pid_t child = -1;
  if (spawn) {
    char program[] = "sleep";
    char minute[] = "60";
    char* arguments[] = {program, minute, nullptr};
    if (posix_spawnp(&child, program, nullptr, nullptr, arguments, environ) != 0) return;
  } else {
    child = fork();
    if (child == 0) {
      timespec minute = {60, 0};
      while (nanosleep(&minute, &minute) != 0) {
      }
      _exit(0);
    }
  }
  if (child > 0) Report("F " + std::to_string(child));
}
#endif

// child: "", "fork" or "spawn" (see the usage above).
int Replay(const std::string& libraryPath, const std::string& goFile, const std::string& child) {
  Library library(libraryPath);
  if (!library.loaded()) return 2;
  ITierstampLocalData* store = library.CreateStore();
  if (!store || !library.BindCourier() || !ReadyThenWaitFor(goFile)) return 2;
  std::thread forker;
#ifndef _WIN32
  if (!child.empty()) forker = std::thread(StartAChildDuringTheSend, child == "spawn");
#else
  if (!child.empty()) return 2;
#endif
  const auto start = std::chrono::steady_clock::now();
  const int status = store->UploadOfflineLogList();
  const auto took = std::chrono::steady_clock::now() - start;
  if (forker.joinable()) forker.join();
  for (int i = 0; i < library.courier().UploadCount(); ++i)
    Report("D " + DocumentGuid(library.courier().UploadText(i)));
  Report("S " + std::to_string(status));
  Report("T " + std::to_string(
                    std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  library.Release(store);
  return 0;
}

int Upsert(const std::string& libraryPath, const std::string& goFile, int keys, int process) {
  Library library(libraryPath);
  if (!library.loaded()) return 2;
  ITierstampLocalData* store = library.CreateStore();
  if (!store || !ReadyThenWaitFor(goFile)) return 2;
  for (int key = 0; key < keys; ++key)
    for (const UpsertCall& call : UpsertCalls())
      Report("S " + std::string(call.name) + " " + std::to_string(key) + " " +
             std::to_string(call.run(store, key, process)));
  library.Release(store);
  return 0;
}

#ifndef _WIN32
int HoldReadMarks(const char* shm, const std::string& stopFile) {
  const int fd = open(shm, O_RDWR | O_CLOEXEC);
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 123;
  lock.l_len = 5;
  if (fd < 0 || fcntl(fd, F_SETLK, &lock) != 0) return 2;
  Report("ready");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (std::filesystem::exists(testing_support::FsPath(stopFile)) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  close(fd);
  return 0;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "contention" && argc == 8)
    return Contention(argv[2], argv[3], atoi(argv[4]), atoi(argv[5]),
                      static_cast<unsigned>(strtoul(argv[6], nullptr, 10)), argv[7]);
  if (mode == "crash" && argc == 4) return Crash(argv[2], atoi(argv[3]));
  if (mode == "replay" &&
      (argc == 4 || (argc == 5 && (strcmp(argv[4], "fork") == 0 || strcmp(argv[4], "spawn") == 0))))
    return Replay(argv[2], argv[3], argc == 5 ? argv[4] : "");
  if (mode == "upsert" && argc == 6) return Upsert(argv[2], argv[3], atoi(argv[4]), atoi(argv[5]));
#ifndef _WIN32
  if (mode == "holdshm" && argc == 4) return HoldReadMarks(argv[2], argv[3]);
#endif
  fprintf(stderr,
          "usage: %s contention LIBRARY MONITOR_DB PROCESS OPERATIONS SEED JOURNAL\n"
          "       %s crash LIBRARY ROUND\n"
          "       %s replay LIBRARY GO_FILE [fork|spawn]\n"
          "       %s upsert LIBRARY GO_FILE KEYS PROCESS\n",
          argv[0], argv[0], argv[0], argv[0]);
  return 2;
}
