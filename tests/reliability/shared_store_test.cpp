// Several host processes on one store at the same moment: a replay whose sends are slow does not
// hold up another process's writes, two replays at once deliver every parked entry once (also
// through two spellings of the library's folder), a replay beside one whose send hangs gives up
// within its bound, a child started during a replay does not keep its lock, a process that cannot
// write sends nothing, and processes that write the same new key at once leave one row of it.
//
// The workers (worker.cpp) load the library copy of the test's host and its stand-in courier;
// TIERSTAMP_COURIER_DELAY_MS makes each of their sends slow, TIERSTAMP_COURIER_HOLD_FILE holds
// them open while a file exists. They start their calls together once the test creates the go
// file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "host.h"
#include "process.h"
#include "system.h"
#include "workload.h"

using namespace testing_support;
using namespace reliability;

namespace {

// Parks entries 0..count-1 of owner 1 in the offline table (written without a send).
void Park(ITierstampLocalData* store, int count) {
  for (int index = 0; index < count; ++index) {
    const TIERSTAMP_LOG entry = MakeLog(1, index);
    ASSERT_EQ(store->WriteTierstampLog(&entry, 0), 0);
  }
}

// Parks entries 0..count-1 through a store of its own, released again.
void ParkAndRelease(Host& host, int count) {
  ITierstampLocalData* store = host.CreateStore();
  ASSERT_NE(store, nullptr);
  Park(store, count);
  host.ReleaseStore(store);
}

int64_t Parked(const Host& host) {
  Db db(host.DatabasePath());
  return db.Int("SELECT COUNT(*) FROM TierStampLog_Field;");
}

// What a replay worker wrote: the FileGuid of each document that its courier received, its status
// line, and the milliseconds that the replay took.
struct Replayed {
  std::vector<std::string> delivered;
  std::string status;
  long ms = -1;
};

Replayed ReadReplay(const std::vector<std::string>& lines) {
  Replayed replayed;
  for (const std::string& line : lines) {
    if (line.rfind("D ", 0) == 0) replayed.delivered.push_back(line.substr(2));
    if (line.rfind("S ", 0) == 0) replayed.status = line;
    if (line.rfind("T ", 0) == 0) replayed.ms = std::stol(line.substr(2));
  }
  return replayed;
}

// The library copy through another spelling of its folder. POSIX: a link in the folder to the
// folder itself. Windows: the drive letter Y:, which the suite's set-up maps to the drive of C:
// in the Wine prefix, as subst or a mapped drive would; empty when it is not there.
std::string OtherSpelling(const Host& host) {
  const std::string library = host.LibraryCopy();
#ifdef _WIN32
  if (library.rfind("C:", 0) != 0 || !std::filesystem::exists("Y:\\")) return "";
  return "Y:" + library.substr(2);
#else
  std::filesystem::create_directory_symlink(".", FsPath(host.File("alias")));
  return host.File("alias/" + library.substr(library.rfind('/') + 1));
#endif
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

  const Replayed replayed = ReadReplay(replay.Finish());
  EXPECT_TRUE(ExitedCleanly(replay.status)) << replay.text;
  EXPECT_EQ(replayed.status, "S 0") << replay.text;
  EXPECT_EQ(replayed.delivered.size(), static_cast<size_t>(kEntries)) << replay.text;
  EXPECT_EQ(Parked(host), 0);
  host.ReleaseStore(store);
}

// Replays in different processes take turns: the one that comes second sends what is left, or
// nothing when the first still runs after its bounded wait. The second names the library through
// another spelling of its folder: the lock is the file's, however its path is written.
TEST(SharedStore, TwoReplaysAtOnceDeliverEachParkedEntryOnce) {
  constexpr int kEntries = 100;
  Host host(QuietHost());
  ASSERT_NO_FATAL_FAILURE(ParkAndRelease(host, kEntries));
  const std::string other = OtherSpelling(host);
  ASSERT_FALSE(other.empty()) << "no second drive letter Y: for C: (ctest's set-up maps it)";
  const std::string go = host.File("go");
  // 10 ms a send: each replay alone takes a second or more, so the two overlap.
  const Variables slow = {{"TIERSTAMP_COURIER_DELAY_MS", "10"}};
  std::vector<std::unique_ptr<Worker>> workers;
  for (const std::string& library : {host.LibraryCopy(), other}) {
    workers.push_back(std::make_unique<Worker>(
        host.File("replay-" + std::to_string(workers.size()) + ".txt"),
        std::vector<std::string>{"replay", library, go}, slow));
    ASSERT_NE(workers.back()->child, kNoChild);
  }
  for (auto& worker : workers) ASSERT_TRUE(worker->WaitReady()) << worker->text;
  WriteFile(go, "");

  std::map<std::string, int> delivered;
  int completed = 0;
  for (auto& worker : workers) {
    const Replayed replayed = ReadReplay(worker->Finish());
    EXPECT_TRUE(ExitedCleanly(worker->status)) << worker->text;
    if (replayed.status == "S 0") ++completed;
    else EXPECT_TRUE(replayed.status == "S 3" && replayed.delivered.empty()) << worker->text;
    for (const std::string& guid : replayed.delivered) ++delivered[guid];
  }
  EXPECT_GE(completed, 1);
  for (int index = 0; index < kEntries; ++index) {
    TIERSTAMP_LOG entry = MakeLog(1, index);
    EXPECT_EQ(delivered[entry.FileGuid], 1) << entry.FileGuid;
  }
  EXPECT_EQ(delivered.size(), static_cast<size_t>(kEntries));
  EXPECT_EQ(Parked(host), 0);
}

// A replay that finds another one running waits for it about a second at most, then answers 3
// with nothing sent. The first one's send hangs until the test lets it go; then it delivers
// every entry.
TEST(SharedStore, AReplayBesideAStoppedReplayerAnswers3WithinTheBound) {
  constexpr int kEntries = 3;
  Host host(QuietHost());
  ASSERT_NO_FATAL_FAILURE(ParkAndRelease(host, kEntries));
  const std::string go = host.File("go");
  const std::string hold = host.File("hold");
  WriteFile(go, "");
  WriteFile(hold, "");
  Worker stopped(host.File("stopped.txt"), {"replay", host.LibraryCopy(), go},
                 {{"TIERSTAMP_COURIER_HOLD_FILE", hold}});
  ASSERT_NE(stopped.child, kNoChild);
  ASSERT_TRUE(WaitForFile(hold + "-sending")) << stopped.text;

  Worker second(host.File("second.txt"), {"replay", host.LibraryCopy(), go});
  const Replayed waited = ReadReplay(second.Finish());
  EXPECT_EQ(waited.status, "S 3") << second.text;
  EXPECT_TRUE(waited.delivered.empty()) << second.text;
  EXPECT_GE(waited.ms, 900) << second.text;
  EXPECT_LT(waited.ms, 2500) << second.text;

  std::filesystem::remove(FsPath(hold));
  const Replayed held = ReadReplay(stopped.Finish());
  EXPECT_EQ(held.status, "S 0") << stopped.text;
  EXPECT_EQ(held.delivered.size(), static_cast<size_t>(kEntries)) << stopped.text;
  EXPECT_EQ(Parked(host), 0);
}

// The replay lock is the lock on the file "<database>-replay" beside the database, which every
// program of the machine can take, and never one on the database file itself (whose descriptors
// and byte ranges are SQLite's): while another process holds it, a replay answers 3 with nothing
// sent, and once it is let go the next replay delivers every parked entry.
TEST(SharedStore, AReplayWaitsForTheLockOnTheReplayFile) {
  constexpr int kEntries = 2;
  Host host(QuietHost());
  ASSERT_NO_FATAL_FAILURE(ParkAndRelease(host, kEntries));
  const std::string go = host.File("go");
  WriteFile(go, "");
  {
    HeldFileLock held(host.DatabasePath() + "-replay");
    Worker waiting(host.File("waiting.txt"), {"replay", host.LibraryCopy(), go});
    const Replayed waited = ReadReplay(waiting.Finish());
    EXPECT_EQ(waited.status, "S 3") << waiting.text;
    EXPECT_TRUE(waited.delivered.empty()) << waiting.text;
  }
  Worker after(host.File("after.txt"), {"replay", host.LibraryCopy(), go});
  const Replayed replayed = ReadReplay(after.Finish());
  EXPECT_EQ(replayed.status, "S 0") << after.text;
  EXPECT_EQ(replayed.delivered.size(), static_cast<size_t>(kEntries)) << after.text;
  EXPECT_EQ(Parked(host), 0);
}

#ifndef _WIN32
// A child started while a replay's send hangs lives on, but does not keep the replay lock: a child
// forked without exec, and a program started with posix_spawn (which runs no fork handlers). While
// the parent's send still hangs, another process's replay answers 3 with nothing sent; once the
// parent's replay has ended, the next one takes the lock at once and delivers what was parked
// since.
TEST(SharedStore, AChildStartedDuringAReplayDoesNotKeepItsLock) {
  for (const char* start : {"fork", "spawn"}) {
    SCOPED_TRACE(start);
    Host host(QuietHost());
    ITierstampLocalData* store = host.CreateStore();
    ASSERT_NE(store, nullptr);
    Park(store, 3);
    const std::string go = host.File("go");
    const std::string hold = host.File("hold");
    WriteFile(go, "");
    WriteFile(hold, "");
    Worker parent(host.File("parent.txt"), {"replay", host.LibraryCopy(), go, start},
                  {{"TIERSTAMP_COURIER_HOLD_FILE", hold}});
    ASSERT_NE(parent.child, kNoChild);
    ASSERT_TRUE(parent.WaitFor("F ")) << parent.text;
    const pid_t child = std::stoi(parent.text.substr(parent.text.find("F ") + 2));

    Worker beside(host.File("beside.txt"), {"replay", host.LibraryCopy(), go});
    const Replayed waited = ReadReplay(beside.Finish());
    EXPECT_EQ(waited.status, "S 3") << beside.text;
    EXPECT_TRUE(waited.delivered.empty()) << beside.text;

    std::filesystem::remove(FsPath(hold));
    const Replayed first = ReadReplay(parent.Finish());
    EXPECT_EQ(first.status, "S 0") << parent.text;
    EXPECT_EQ(first.delivered.size(), 3u) << parent.text;
    EXPECT_EQ(kill(child, 0), 0) << "the child lives on";

    const TIERSTAMP_LOG later = MakeLog(2, 0);
    ASSERT_EQ(store->WriteTierstampLog(&later, 0), 0);
    Worker next(host.File("next.txt"), {"replay", host.LibraryCopy(), go});
    const Replayed second = ReadReplay(next.Finish());
    kill(child, SIGKILL);
    EXPECT_EQ(second.status, "S 0") << next.text;
    EXPECT_EQ(second.delivered, std::vector<std::string>{later.FileGuid}) << next.text;
    host.ReleaseStore(store);
  }
}

// A replay by a process that cannot write the database sends nothing, or it would send every
// parked entry again at every start. The process runs as another user (the test runs as root, as
// CI does): on a database that is root's, and on one that is its own in a directory of root's,
// where it can make no journal (and no WAL, so the store keeps the default journal mode). The
// lock file beside it is root's, which it may only read. The debug output says why.
TEST(SharedStore, AReplayByAProcessThatCannotWriteSendsNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "running a host as another user needs root";
  constexpr uid_t kNobody = 65534;
  struct Case {
    const char* what;
    bool ownDatabase;
    const char* why;
  } cases[] = {
      {"root's database", false, "###database read-only, nothing sent\n"},
      {"its own database in root's directory", true,
       "###database not writable now, nothing sent\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Host host(QuietHost());
    ASSERT_NO_FATAL_FAILURE(ParkAndRelease(host, 5));
    const std::string database = host.DatabasePath();
    WriteFile(database + "-replay", "");
    if (c.ownDatabase) {
      Db(database).Exec("PRAGMA journal_mode=DELETE;");
      ASSERT_EQ(chown(database.c_str(), kNobody, kNobody), 0);
      ASSERT_EQ(chmod(host.dir().c_str(), 0755), 0);
    } else {
      // It may make the -wal and -shm files that reading a WAL database takes.
      ASSERT_EQ(chmod(host.dir().c_str(), 0777), 0);
    }
    const std::string debug = host.File("debug");
    std::filesystem::create_directory(FsPath(debug));
    ASSERT_EQ(chown(debug.c_str(), kNobody, kNobody), 0);
    const std::string go = host.File("go");
    WriteFile(go, "");

    Worker replay(host.File("replay.txt"), {"replay", host.LibraryCopy(), go},
                  {{"TIERSTAMP_DEBUG_OUTPUT", debug + "/output"}},
                  {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    const Replayed replayed = ReadReplay(replay.Finish());
    EXPECT_TRUE(ExitedCleanly(replay.status)) << replay.text;
    EXPECT_EQ(replayed.status, "S 3") << replay.text;
    EXPECT_TRUE(replayed.delivered.empty()) << replay.text;
    EXPECT_EQ(Parked(host), 5);
    const std::string output = ReadFile(debug + "/output");
    EXPECT_NE(output.find(c.why), std::string::npos) << output;
  }
}
#endif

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
