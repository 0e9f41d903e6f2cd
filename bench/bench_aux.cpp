// Mark-file info, the key-value store and the fingerprint and backup entries.
#include <cstdio>
#include <string>

#include "baseline.h"
#include "bench_support.h"

namespace bench {

namespace {

// Joins the prefix and a running number: side 0 with prefix "NM" gets NM0000001 first. The
// counters are static and run on across prefixes and benchmarks, so a key does not come back on
// the same side. The text lies in one static buffer that the next call overwrites, so it has to be
// used or copied before then.
const char* Fresh(const char* prefix, int side) {
  static int next[2] = {0, 0};
  static char key[96];
  snprintf(key, sizeof key, "%s%07d", prefix, ++next[side]);
  return key;
}

// Updates the stored entry M0050, or writes under a fresh key when insert is set. The standard row
// holds LabelIndex 1 and the first call writes 5, so the first update changes the row too.
void WriteMarkFile(benchmark::State& state, bool library, bool insert) {
  UseMarkingData();
  MARK_FILE_INFO info;
  FillMarkFile(&info, 4);
  // Every call changes the stored values, the same on both sides: an update that writes the
  // same values again changes no page and commits nothing.
  HeapScope heap(state);
  for (auto _ : state) {
    ++info.LabelIndex;
    const char* guid = "M0050";
    if (insert) {
      // The heap counter stops before the timer and starts again after it, so making the key and
      // switching the timer add nothing to the counted allocations.
      heap.Pause();
      state.PauseTiming();
      guid = Fresh("NM", library ? 0 : 1);
      state.ResumeTiming();
      heap.Resume();
    }
    int answer = library ? Store()->SetMarkFileInfo(guid, &info)
                         : baseline::SetMarkFileInfo(BaselineDb(), guid, &info);
    if (!Check(state, answer, 0, "SetMarkFileInfo")) break;
  }
  MarkingDataChanged();
}

void ReadMarkFile(benchmark::State& state, bool library) {
  UseMarkingData();
  MARK_FILE_INFO info;
  HeapScope heap(state);
  for (auto _ : state) {
    // Clearing before each call keeps the previous iteration's result from passing for a new one.
    // It is timed, equally on both sides.
    memset(&info, 0, sizeof info);
    int answer = library ? Store()->GetMarkFileInfo("M0050", &info)
                         : baseline::GetMarkFileInfo(BaselineDb(), "M0050", &info);
    if (!Check(state, answer, 0, "GetMarkFileInfo")) break;
  }
}

void WriteKey(benchmark::State& state, bool library, bool insert) {
  UseMarkingData();
  std::string value(200, 'w');
  int change = 0;
  HeapScope heap(state);
  for (auto _ : state) {
    // Flips the lowest bit of one byte, 'w' to 'v' or back, starting at index 1 and wrapping after
    // 199. Each text therefore differs from the one before it while its length stays 200.
    value[++change % 200] ^= 1;
    const char* key = "K0050";
    if (insert) {
      heap.Pause();
      state.PauseTiming();
      key = Fresh("NK", library ? 0 : 1);
      state.ResumeTiming();
      heap.Resume();
    }
    int answer = library ? Store()->SetKeyValue(key, value.c_str())
                         : baseline::SetKeyValue(BaselineDb(), key, value.c_str());
    if (!Check(state, answer, 0, "SetKeyValue")) break;
  }
  MarkingDataChanged();
}

void ReadKey(benchmark::State& state, bool library) {
  UseMarkingData();
  char value[2048];
  HeapScope heap(state);
  for (auto _ : state) {
    memset(value, 0, sizeof value);
    // The call is offered one byte less than the buffer has, so the last zero from memset remains
    // as terminator even when a value fills the room.
    int answer = library ? Store()->GetKeyValue("K0050", value, sizeof value - 1)
                         : baseline::GetKeyValue(BaselineDb(), "K0050", value, sizeof value - 1);
    if (!Check(state, answer, 0, "GetKeyValue")) break;
  }
}

void ReadBackups(benchmark::State& state, bool library, bool list) {
  UseMarkingData();
  const std::string path = BackupPath(50);
  BACKUP_FILE_INFO entries[5];
  HeapScope heap(state);
  for (auto _ : state) {
    // Set anew each time because the call writes its result here: it goes in as the room in
    // entries and must come back as 5, the number of versions UseMarkingData stores for every
    // path.
    int count = 5;
    BACKUP_FILE_INFO* out = list ? entries : nullptr;
    int answer = library ? Store()->GetBackUpFileInfo(path.c_str(), out, &count)
                         : baseline::GetBackUpFileInfo(BaselineDb(), path.c_str(), out, &count);
    if (!Check(state, answer, 0, "GetBackUpFileInfo") || !Check(state, count, 5, "count")) break;
  }
}

void WriteBackup(benchmark::State& state, bool library, bool insert) {
  UseMarkingData();
  const std::string path = BackupPath(50);
  BACKUP_FILE_INFO info;
  // Number 3 gives the fingerprint of a row that UseMarkingData stored for this path, which makes
  // the call an update. Version goes from the stored 3 to 4 in the first iteration.
  FillBackup(&info, path.c_str(), 3);
  HeapScope heap(state);
  for (auto _ : state) {
    ++info.Version;
    if (insert) {
      heap.Pause();
      state.PauseTiming();
      // The fresh fingerprint has 32 + 7 = 39 characters against 64 in the stored rows, so it
      // matches none of them.
      Set(info.Fingerprint, Fresh("5d41402abc4b2a76b9719d911017c592", library ? 0 : 1));
      state.ResumeTiming();
      heap.Resume();
    }
    int answer = library ? Store()->AddBackUpFileInfo(&info)
                         : baseline::AddBackUpFileInfo(BaselineDb(), &info);
    if (!Check(state, answer, 0, "AddBackUpFileInfo")) break;
  }
  MarkingDataChanged();
}

// Each iteration deletes one entry, added outside the timed part.
void DeleteBackup(benchmark::State& state, bool library) {
  UseMarkingData();
  sqlite3* db = SetupDb(library);
  const std::string path = BackupPath(50);
  // The path is pasted into the SQL unescaped, which works because BackupPath produces no quote
  // character.
  const std::string add = "INSERT INTO FileFingerPrint(FilePath,Fingerprint,Type,Version) VALUES('" +
                          path + "','doomed',1,9)";
  HeapScope heap(state);
  for (auto _ : state) {
    heap.Pause();
    state.PauseTiming();
    Exec(db, add);
    state.ResumeTiming();
    heap.Resume();
    int answer = library ? Store()->DeleteBackUpFileInfo(path.c_str(), "doomed")
                         : baseline::DeleteBackUpFileInfo(BaselineDb(), path.c_str(), "doomed");
    if (!Check(state, answer, 0, "DeleteBackUpFileInfo")) break;
  }
  MarkingDataChanged();
}

}  // namespace

// Writes get a fixed iteration count, an entry of one commit per call and a third run against the
// WAL database; reads leave these arguments at their defaults.
void RegisterAux() {
  const int64_t writes = WriteIterations();
  Pair("SetMarkFileInfo update", [](auto& s) { WriteMarkFile(s, true, false); },
       [](auto& s) { WriteMarkFile(s, false, false); }, writes, 1, true);
  Pair("SetMarkFileInfo insert", [](auto& s) { WriteMarkFile(s, true, true); },
       [](auto& s) { WriteMarkFile(s, false, true); }, writes, 1, true);
  Pair("GetMarkFileInfo", [](auto& s) { ReadMarkFile(s, true); },
       [](auto& s) { ReadMarkFile(s, false); });
  Pair("SetKeyValue update", [](auto& s) { WriteKey(s, true, false); },
       [](auto& s) { WriteKey(s, false, false); }, writes, 1, true);
  Pair("SetKeyValue insert", [](auto& s) { WriteKey(s, true, true); },
       [](auto& s) { WriteKey(s, false, true); }, writes, 1, true);
  Pair("GetKeyValue", [](auto& s) { ReadKey(s, true); }, [](auto& s) { ReadKey(s, false); });
  Pair("GetBackUpFileInfo count", [](auto& s) { ReadBackups(s, true, false); },
       [](auto& s) { ReadBackups(s, false, false); });
  Pair("GetBackUpFileInfo list 5", [](auto& s) { ReadBackups(s, true, true); },
       [](auto& s) { ReadBackups(s, false, true); });
  Pair("AddBackUpFileInfo update", [](auto& s) { WriteBackup(s, true, false); },
       [](auto& s) { WriteBackup(s, false, false); }, writes, 1, true);
  Pair("AddBackUpFileInfo insert", [](auto& s) { WriteBackup(s, true, true); },
       [](auto& s) { WriteBackup(s, false, true); }, writes, 1, true);
  Pair("DeleteBackUpFileInfo", [](auto& s) { DeleteBackup(s, true); },
       [](auto& s) { DeleteBackup(s, false); }, writes, 1, true);
}

}  // namespace bench
