// Latency of writes while several host processes share one store: each process loads its own
// copy of the library from one directory (so all of them share one database), opens a marking
// store and writes, and the program reports, over all calls of a case, the median, the 99th
// percentile and the longest call, and the calls that did not answer 0.
//
// Cases:
//   mixed, paced    N processes writing about 330 writes/s in all, each at its own even pace
//                   (a client's processes saving documents), for a few seconds
//   mixed, unpaced  N processes writing as fast as they can
//   burst           10 processes writing the same 50 new keys with the four insert-or-updates
//                   (SetTierstampInfo, SetMarkFileInfo, SetKeyValue, AddBackUpFileInfo) at once
// The mixed writes rotate over SetTierstampInfo, SetMarkFileInfo, SetKeyValue, AddBackUpFileInfo
// and WriteTierstampLog (parked, no send) on keys of the process's own.
//
//   tierstamp_contention_bench [--library=FILE] [--seconds=N] [--markdown=FILE]
// --library measures another build of the library (the one before a change, say); the default
// is the library of this build. The scratch directory is made under $TMPDIR and removed.
// The program starts itself as the worker of each process (its first argument "worker").
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "host.h"
#include "system.h"
#include "vTierStampLocalData.h"

using namespace testing_support;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kPacedWritesPerSecond = 330;
constexpr int kBurstProcesses = 10;
constexpr int kBurstKeys = 50;
constexpr int kOwnKeys = 100;

template <size_t N>
void Put(char (&field)[N], const std::string& text) {
  memset(field, 0, N);
  memcpy(field, text.data(), std::min(text.size(), N - 1));
}

// One write of the rotation, on key `key`; `owner` makes the key the process's own (or, 0, the
// same key for every process) and `version` changes the values.
int Write(ITierstampLocalData* store, int kind, int owner, int key, int version) {
  const std::string guid = "b" + std::to_string(owner) + "-" + std::to_string(key);
  switch (kind) {
    case 0: {
      TIERSTAMP_INFO info;
      memset(&info, 0, sizeof info);
      Put(info.FileGUID, guid);
      info.State = 1 + key % 2;
      Put(info.FileName, "plan-" + std::to_string(version) + ".docx");
      Put(info.FilePath, "/srv/docs/");
      info.FileSize = version;
      return store->SetTierstampInfo(&info);
    }
    case 1: {
      MARK_FILE_INFO info;
      memset(&info, 0, sizeof info);
      Put(info.MD5, std::to_string(version));
      info.LabelIndex = version;
      return store->SetMarkFileInfo(guid.c_str(), &info);
    }
    case 2:
      return store->SetKeyValue(guid.c_str(), ("value " + std::to_string(version)).c_str());
    case 3: {
      BACKUP_FILE_INFO info;
      memset(&info, 0, sizeof info);
      Put(info.FilePath, "/P" + std::to_string(owner) + "/File" + std::to_string(key) + ".doc");
      Put(info.Fingerprint, "fp" + std::to_string(key));
      info.Version = version;
      return store->AddBackUpFileInfo(&info);
    }
    default: {
      TIERSTAMP_LOG log;
      memset(&log, 0, sizeof log);
      Put(log.FileGuid, guid);
      Put(log.FilePath, "/srv/docs/plan.docx");
      log.Reserved1 = version;
      return store->WriteTierstampLog(&log, 0);
    }
  }
}

// worker LIBRARY GO_FILE OUT_FILE PROCESS CASE PERIOD_US SECONDS
// CASE is "mixed" or "burst"; PERIOD_US 0 writes without pause. Writes "OUT_FILE.ready" once
// its store is open, starts when GO_FILE exists, and writes one line per call to OUT_FILE:
// its duration in microseconds and its status.
int Worker(char** argv) {
  const std::string library = argv[0], go = argv[1], out = argv[2];
  const int process = atoi(argv[3]);
  const bool burst = strcmp(argv[4], "burst") == 0;
  const long periodUs = atol(argv[5]);
  const int seconds = atoi(argv[6]);
  void* module = nullptr;
  try {
    module = LoadModuleFile(library);
  } catch (const std::exception& error) {
    fprintf(stderr, "%s\n", error.what());
    return 2;
  }
  auto create = reinterpret_cast<void* (*)(const wchar_t*)>(ModuleExport(module, "vCreateObject"));
  auto release =
      reinterpret_cast<void (*)(const wchar_t*, void*)>(ModuleExport(module, "vReleaseObject"));
  auto* store = create ? static_cast<ITierstampLocalData*>(create(TIERSTAMP_MARKING_STORE)) : nullptr;
  if (!store || !release) return 2;
  WriteFile(out + ".ready", "");
  while (!std::filesystem::exists(FsPath(go))) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  std::vector<std::pair<long, int>> calls;
  auto timed = [&](int kind, int owner, int key, int version) {
    const Clock::time_point start = Clock::now();
    const int status = Write(store, kind, owner, key, version);
    calls.emplace_back(static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                             Clock::now() - start)
                                             .count()),
                       status);
  };
  if (burst) {
    for (int key = 0; key < kBurstKeys; ++key)
      for (int kind = 0; kind < 4; ++kind) timed(kind, 0, key, process);
  } else {
    // Each process starts at its own offset within the period, so the paced writes spread.
    const Clock::time_point start = Clock::now();
    const Clock::time_point end = start + std::chrono::seconds(seconds);
    Clock::time_point next = start + std::chrono::microseconds(periodUs * (process % 7) / 7);
    for (int n = 0; Clock::now() < end; ++n) {
      if (periodUs > 0) {
        std::this_thread::sleep_until(next);
        next += std::chrono::microseconds(periodUs);
      }
      timed(n % 5, process, (n / 5) % kOwnKeys, n);
    }
  }
  release(TIERSTAMP_MARKING_STORE, store);
  std::ofstream file(FsPath(out));
  for (const auto& [micros, status] : calls) file << micros << ' ' << status << '\n';
  return file.good() ? 0 : 2;
}

struct Figures {
  size_t calls = 0;
  size_t failed = 0;
  size_t slow = 0;  // calls of 100 ms or more
  double p50 = 0, p99 = 0, max = 0;  // milliseconds
  double seconds = 0;
  bool complete = true;  // every worker ran to its end
};

std::string Option(int argc, char** argv, const char* name, const std::string& fallback) {
  const std::string prefix = std::string("--") + name + "=";
  for (int i = 1; i < argc; ++i)
    if (strncmp(argv[i], prefix.c_str(), prefix.size()) == 0) return argv[i] + prefix.size();
  return fallback;
}

// Runs one case in a fresh directory holding a copy of the library; the workers start together.
Figures RunCase(const std::string& library, int processes, const char* kind, long periodUs,
                int seconds) {
  TempDir dir;
  const std::string copy = dir.File(kLibraryFile);
  CopyFile(library, copy);
  const std::string go = dir.File("go");
  std::vector<ProcessId> workers;
  for (int p = 1; p <= processes; ++p)
    workers.push_back(StartProcess({ThisProgram(), "worker", copy, go,
                                    dir.File("calls-" + std::to_string(p)), std::to_string(p),
                                    kind, std::to_string(periodUs), std::to_string(seconds)},
                                   ProcessSetup{}));
  for (int p = 1; p <= processes; ++p)
    while (!std::filesystem::exists(FsPath(dir.File("calls-" + std::to_string(p) + ".ready"))))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const Clock::time_point start = Clock::now();
  WriteFile(go, "");
  std::vector<double> millis;
  Figures figures;
  for (size_t p = 0; p < workers.size(); ++p) {
    if (WaitProcess(workers[p]) != 0) {
      fprintf(stderr, "worker %zu failed\n", p + 1);
      figures.complete = false;
    }
    std::ifstream in(FsPath(dir.File("calls-" + std::to_string(p + 1))));
    long micros = 0;
    int status = 0;
    while (in >> micros >> status) {
      millis.push_back(micros / 1000.0);
      if (status != 0) ++figures.failed;
      if (micros >= 100000) ++figures.slow;
    }
  }
  figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::sort(millis.begin(), millis.end());
  figures.calls = millis.size();
  if (!millis.empty()) {
    auto at = [&](double share) {
      size_t index = static_cast<size_t>(std::ceil(share * static_cast<double>(millis.size())));
      return millis[std::min(millis.size() - 1, index ? index - 1 : 0)];
    };
    figures.p50 = at(0.50);
    figures.p99 = at(0.99);
    figures.max = millis.back();
  }
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 9 && strcmp(argv[1], "worker") == 0) return Worker(argv + 2);
  const std::string library = Option(argc, argv, "library", LibraryPath());
  const int seconds = std::max(1, atoi(Option(argc, argv, "seconds", "10").c_str()));
  const std::string markdown = Option(argc, argv, "markdown", "");

  struct Case {
    std::string name;
    int processes;
    const char* kind;
    long periodUs;
  };
  std::vector<Case> cases;
  for (int processes : {8, 16}) {
    cases.push_back({"mixed, paced " + std::to_string(kPacedWritesPerSecond) + "/s", processes,
                     "mixed", 1000000L * processes / kPacedWritesPerSecond});
    cases.push_back({"mixed, unpaced", processes, "mixed", 0});
  }
  cases.push_back({"burst: 4 upserts of 50 new keys", kBurstProcesses, "burst", 0});

  std::string table =
      "| case | processes | calls | calls/s | p50 ms | p99 ms | max ms | calls >= 100 ms | failed |\n"
      "|---|---:|---:|---:|---:|---:|---:|---:|---:|\n";
  printf("library %s\n", library.c_str());
  bool complete = true;
  for (const Case& c : cases) {
    const Figures f = RunCase(library, c.processes, c.kind, c.periodUs, seconds);
    complete = complete && f.complete;
    char row[512];
    snprintf(row, sizeof row, "| %s | %d | %zu | %.0f | %.2f | %.1f | %.1f | %zu | %zu |\n",
             c.name.c_str(), c.processes, f.calls, f.calls / f.seconds, f.p50, f.p99, f.max,
             f.slow, f.failed);
    fputs(row, stdout);
    fflush(stdout);
    table += row;
  }
  if (!markdown.empty()) WriteFile(markdown, table);
  return complete ? 0 : 1;
}
