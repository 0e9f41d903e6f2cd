// Hosts killed in the middle of their writes. Each round starts a worker on the same store that
// writes audit entries (its courier refusing some), marking records and knowledge ranges in a
// loop and reports each acknowledged write at once; the test kills it (SIGKILL, on Windows
// TerminateProcess) at a random moment. After every round the database passes PRAGMA integrity_check, every write reported
// before the kill is there with its values, nothing is left of a write half done (a parked audit
// entry without its local copy, a part of a knowledge range), and a fresh store opens the
// database and keeps working.
//
// TIERSTAMP_CRASH_ROUNDS and TIERSTAMP_RELIABILITY_SEED change the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "host.h"
#include "process.h"
#include "verify.h"
#include "workload.h"

using namespace testing_support;
using namespace reliability;

namespace {

#ifdef _WIN32
constexpr char kKillName[] = "TerminateProcess";
#else
constexpr char kKillName[] = "SIGKILL";
#endif

// What the child reported before it died: the indexes of its acknowledged writes by kind.
struct Reported {
  std::set<int> logs, records, ranges;
  int count() const { return static_cast<int>(logs.size() + records.size() + ranges.size()); }
  int last() const {
    int last = -1;
    for (const std::set<int>* s : {&logs, &records, &ranges})
      if (!s->empty()) last = std::max(last, *s->rbegin());
    return last;
  }
};

Reported Parse(const std::string& text) {
  Reported reported;
  std::istringstream lines(text.substr(0, text.rfind('\n') + 1));  // complete lines only
  char kind;
  int n;
  while (lines >> kind >> n) {
    if (kind == 'L') reported.logs.insert(n);
    if (kind == 'I') reported.records.insert(n);
    if (kind == 'R') reported.ranges.insert(n);
  }
  return reported;
}

std::string Guid(int round, int n) { return InfoGuid(round, n); }

// Everything one round left behind. The write in flight when the child died may or may not be
// there, but when it is, it is there whole.
void CheckRound(Db& db, ITierstampLocalData* store, int round, const Reported& reported,
                Problems& problems) {
  const std::string owner = std::to_string(round);
  const LogRows local = LoadLogRows(db, "TierStampLog", "UserID=" + owner);
  const LogRows offline = LoadLogRows(db, "TierStampLog_Field", "UserID=" + owner);
  const int next = reported.last() + 1;
  std::map<int, bool> acknowledged;
  std::set<int> tried = {next};
  for (int n : reported.logs) {
    acknowledged[n] = LogParked(n);
    tried.insert(n);
  }
  if (local.count({round, next})) acknowledged[next] = LogParked(next);
  CheckLogEntries(local, offline, round, acknowledged, tried, problems);

  for (int n = 0; n <= next; ++n) {
    const std::string guid = Guid(round, n);
    const char* table = InfoState(n) == 1 ? "PreTierStampFile" : "TierstampFile";
    const bool record = reported.records.count(n) ||
                        db.Int(std::string("SELECT COUNT(*) FROM ") + table +
                               " WHERE FileGUID='" + guid + "';") > 0;
    const bool range = reported.ranges.count(n) ||
                       db.Int("SELECT COUNT(*) FROM KnowRangeShip WHERE FileGUID='" + guid +
                              "';") > 0;
    CheckMarkingRecord(db, store, round, n, record ? &n : nullptr, range ? &n : nullptr, nullptr,
                       problems);
  }
  char pattern[32];
  snprintf(pattern, sizeof pattern, "p%02d-r%%", round);
  const int64_t records =
      db.Int(std::string("SELECT (SELECT COUNT(*) FROM PreTierStampFile WHERE FileGUID LIKE '") +
             pattern + "') + (SELECT COUNT(*) FROM TierstampFile WHERE FileGUID LIKE '" + pattern +
             "');");
  if (records > next + 1)
    problems.Note("round " + owner + ": " + std::to_string(records) + " records stored, at most " +
                  std::to_string(next + 1) + " written");
}

// A fresh store on the database writes and reads back a record and an audit entry.
void CheckFreshStore(Db& db, ITierstampLocalData* store, int round, Problems& problems) {
  const TIERSTAMP_INFO info = MakeInfo(0, round, round);
  TIERSTAMP_INFO got;
  memset(&got, 0, sizeof got);
  const TIERSTAMP_LOG entry = MakeLog(0, round);
  const int set = store->SetTierstampInfo(&info);
  const int read = store->GetTierstampInfoItem(info.State, info.FileGUID, &got);
  const int logged = store->WriteTierstampLog(&entry, 0);
  const std::string where = "UserID=0 AND Reserved1=" + std::to_string(round) + ";";
  if (set != 0 || read != 0 || memcmp(&got, &info, sizeof got) != 0 || logged != 0 ||
      db.Int("SELECT COUNT(*) FROM TierStampLog WHERE " + where) != 1 ||
      db.Int("SELECT COUNT(*) FROM TierStampLog_Field WHERE " + where) != 1)
    problems.Note("round " + std::to_string(round) + ": a fresh store did not keep working");
}

TEST(Crash, KilledWritersLoseNothingAcknowledged) {
  const int rounds = EnvInt("TIERSTAMP_CRASH_ROUNDS", 200);
  const unsigned seed = static_cast<unsigned>(
      EnvInt("TIERSTAMP_RELIABILITY_SEED", static_cast<int>(time(nullptr) % 1000000000)));
  HostOptions options;
  options.debugOutput = false;
  Host host(options);
  std::mt19937 rng(seed);
  Problems problems;
  int killedWriting = 0, killedStarting = 0, logsLeft = 0, writesChecked = 0;
  const Clock::time_point start = Clock::now();

  for (int round = 1; round <= rounds; ++round) {
    ChildOutput reports(host.File("reports.txt"));
    const ChildId child =
        Spawn({WorkerPath(), "crash", host.LibraryCopy(), std::to_string(round)}, &reports);
    ASSERT_NE(child, kNoChild);
    std::string output;
    // Most rounds kill the child while it writes; every eighth at any moment from its start,
    // while it loads the library and opens the database included.
    const bool fromStart = round % 8 == 0;
    if (!fromStart) reports.Drain(output, Clock::now() + std::chrono::seconds(20), true);
    const int delayMs = static_cast<int>(rng() % (fromStart ? 25 : 40));
    reports.Drain(output, Clock::now() + std::chrono::milliseconds(delayMs), false);
    Kill(child);
    const int status = WaitUntil(child, Clock::now() + std::chrono::seconds(30));
    reports.DrainRest(output);
    EXPECT_TRUE(KilledByTest(status))
        << "round " << round << ": the worker ended by itself with status " << status;

    // The store writes through the log: a killed child leaves its -wal file behind, and the next
    // connection keeps its committed frames and drops those of a transaction it died in.
    if (std::filesystem::exists(FsPath(host.DatabasePath() + "-wal"))) ++logsLeft;
    const Reported reported = Parse(output);
    (reported.count() > 0 ? killedWriting : killedStarting)++;
    writesChecked += reported.count();
    Db db(host.DatabasePath());
    if (round > 1 && db.Text("PRAGMA journal_mode") != "wal")
      problems.Note("round " + std::to_string(round) + ": the database is not in WAL mode");
    const std::string integrity = IntegrityCheck(db);
    if (integrity != "ok") problems.Note("round " + std::to_string(round) + ": " + integrity);
    ITierstampLocalData* store = host.CreateStore();
    ASSERT_NE(store, nullptr);
    CheckRound(db, store, round, reported, problems);
    CheckFreshStore(db, store, round, problems);
    host.ReleaseStore(store);
    if (!problems.empty()) break;  // the first broken round tells the story
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_TRUE(problems.empty()) << problems.Summary();
  printf("crash: %d rounds of %s, seed %u, %.1f s\n", rounds, kKillName, seed, seconds);
  printf("  killed while writing: %d, killed while starting: %d, WAL log left behind and "
         "recovered: %d\n",
         killedWriting, killedStarting, logsLeft);
  printf("  acknowledged writes checked after the kills: %d, lost: %s\n", writesChecked,
         problems.empty() ? "none" : "see above");
}

}  // namespace
