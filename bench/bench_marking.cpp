// Marking records, knowledge range and marking basis: each operation through the library's
// interface against the same SQL by hand.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "baseline.h"
#include "bench_support.h"

namespace bench {

namespace {

// AddRecords numbers its GUIDs from G000001, so this is record 500 of the standard data and
// kMarkingRecords must be at least 500 for the reads to find it.
constexpr const char kGuid[] = "G000500";

// A GUID that no record has yet, different on every call.
const char* NewGuid(int side) {
  // Separate counters give the library and the baseline the same sequence, N0000001, N0000002 and
  // so on; the WAL run shares the baseline's counter. They keep counting across benchmarks, so a
  // rerun does not repeat a GUID.
  static int next[2] = {0, 0};
  // The result points into this one buffer and lasts only until the next call, so the caller has
  // to copy it first.
  static char guid[32];
  snprintf(guid, sizeof guid, "N%07d", ++next[side]);
  return guid;
}

// With insert set, the record gets an unused GUID before each call; otherwise the calls go on
// updating the stored record kGuid.
void WriteInfo(benchmark::State& state, bool library, bool insert) {
  UseMarkingData();
  TIERSTAMP_INFO info;
  FillInfo(&info, 2, kGuid);
  // An update that writes the stored values again changes no page and commits nothing: every
  // call changes one field, the same on both sides.
  int32_t change = 0;
  HeapScope heap(state);
  for (auto _ : state) {
    info.SubmitUserID = ++change;
    if (insert) {
      // The heap counter is stopped first and restarted last, so that nothing PauseTiming or
      // ResumeTiming allocates is counted. Making the GUID stays out of both measurements.
      heap.Pause();
      state.PauseTiming();
      Set(info.FileGUID, NewGuid(library ? 0 : 1));
      state.ResumeTiming();
      heap.Resume();
    }
    int answer = library ? Store()->SetTierstampInfo(&info)
                         : baseline::SetTierstampInfo(BaselineDb(), &info);
    if (!Check(state, answer, 0, "SetTierstampInfo")) break;
  }
  // The tables no longer hold the standard data. Without this mark the next UseMarkingData would
  // keep them, and CountList would find more than kMarkingRecords records after an insert run.
  MarkingDataChanged();
}

void ReadItem(benchmark::State& state, bool library, int stage) {
  UseMarkingData();
  TIERSTAMP_INFO info;
  HeapScope heap(state);
  for (auto _ : state) {
    // Cleared inside the timed part, at the same cost for both sides. The helper sql::R copies
    // text without a terminator and skips NULL columns, so a reader built on it needs a zeroed
    // record.
    memset(&info, 0, sizeof info);
    int answer = library ? Store()->GetTierstampInfoItem(stage, kGuid, &info)
                         : baseline::GetTierstampInfoItem(BaselineDb(), stage, kGuid, &info);
    if (!Check(state, answer, 0, "GetTierstampInfoItem")) break;
  }
}

void CountList(benchmark::State& state, bool library) {
  UseMarkingData();
  HeapScope heap(state);
  for (auto _ : state) {
    int count = 0;
    // A null array asks for the number of records only, which comes back through count.
    int answer = library ? Store()->GetTierstampInfoList(2, 0, nullptr, &count)
                         : baseline::GetTierstampInfoList(BaselineDb(), 2, nullptr, &count);
    if (!Check(state, answer, 0, "GetTierstampInfoList") ||
        !Check(state, count, kMarkingRecords, "count"))
      break;
  }
}

void ReadList(benchmark::State& state, bool library, int stage) {
  UseMarkingData();
  // Allocated before the HeapScope starts, so the caller's array does not appear in the heap
  // counters.
  std::vector<TIERSTAMP_INFO> list(kMarkingRecords);
  HeapScope heap(state);
  for (auto _ : state) {
    // Goes in as the capacity of the array and comes back as the number found, so it has to be set
    // again before each call.
    int count = kMarkingRecords;
    int answer = library ? Store()->GetTierstampInfoList(stage, 0, list.data(), &count)
                         : baseline::GetTierstampInfoList(BaselineDb(), stage, list.data(), &count);
    if (!Check(state, answer, 0, "GetTierstampInfoList") ||
        !Check(state, count, kMarkingRecords, "found"))
      break;
  }
}

// A list of `count` nodes replaces the file's range at every call (4: the nodes of a file as the
// client writes them; 10 and 1,000 show the cost per node).
void WriteRange(benchmark::State& state, bool library, int count) {
  UseMarkingData();
  std::vector<KNOWN_RANGE_NODE> nodes = {{1, 5001}, {1, 5002}, {2, 31}, {3, 7}};
  // Keeps the four fixed nodes when count is 4 and makes room for generated ones above that.
  nodes.resize(static_cast<size_t>(count));
  // Generated nodes cycle through types 1 to 3 with rising IDs: i = 4 gives {2, 6004}, i = 5 gives
  // {3, 6005}, i = 6 gives {1, 6006}. No two nodes of a list are equal.
  for (int i = 4; i < count; ++i) nodes[static_cast<size_t>(i)] = {1 + i % 3, 6000 + i};
  HeapScope heap(state);
  for (auto _ : state) {
    int answer = library ? Store()->SetKnownRange(2, kGuid, nodes.data(), count)
                         : baseline::SetKnownRange(BaselineDb(), 2, kGuid, nodes.data(), count);
    if (!Check(state, answer, 0, "SetKnownRange")) break;
  }
  MarkingDataChanged();
}

// With list false the array pointer is null and only the count is asked for. Both forms must
// answer 4, the number of range rows UseMarkingData stores for a formal record.
void ReadRange(benchmark::State& state, bool library, bool list) {
  UseMarkingData();
  KNOWN_RANGE_NODE nodes[4];
  HeapScope heap(state);
  for (auto _ : state) {
    int count = 4;
    KNOWN_RANGE_NODE* out = list ? nodes : nullptr;
    int answer = library ? Store()->GetKnownRange(2, kGuid, out, &count)
                         : baseline::GetKnownRange(BaselineDb(), 2, kGuid, out, &count);
    if (!Check(state, answer, 0, "GetKnownRange") || !Check(state, count, 4, "count")) break;
  }
}

// As WriteRange, for the basis: entries 11, 12, ... with their regulation's article.
void WriteBasis(benchmark::State& state, bool library, int count) {
  UseMarkingData();
  std::vector<TIERSTAMP_BASIS_NODE> nodes(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    TIERSTAMP_BASIS_NODE& node = nodes[static_cast<size_t>(i)];
    memset(&node, 0, sizeof node);
    node.BasisID = 11 + i;
    Set(node.BasisName,
        "Regulation on classified planning data, article " + std::to_string(11 + i));
  }
  HeapScope heap(state);
  for (auto _ : state) {
    int answer = library ? Store()->SetTierstampBasis(2, kGuid, nodes.data(), count)
                         : baseline::SetTierstampBasis(BaselineDb(), 2, kGuid, nodes.data(), count);
    if (!Check(state, answer, 0, "SetTierstampBasis")) break;
  }
  MarkingDataChanged();
}

void ReadBasis(benchmark::State& state, bool library) {
  UseMarkingData();
  // Room for exactly the two basis rows that UseMarkingData stores for a formal record.
  TIERSTAMP_BASIS_NODE nodes[2];
  HeapScope heap(state);
  for (auto _ : state) {
    int count = 2;
    int answer = library ? Store()->GetTierstampBasis(2, kGuid, nodes, &count)
                         : baseline::GetTierstampBasis(BaselineDb(), 2, kGuid, nodes, &count);
    if (!Check(state, answer, 0, "GetTierstampBasis")) break;
  }
}

// Each iteration deletes a formal record with four range nodes and two basis entries, put in
// place outside the timed part.
void DeleteInfo(benchmark::State& state, bool library) {
  UseMarkingData();
  // The rows go in through the set-up connection of the side being measured, not through the
  // connection that the baseline's timed delete uses.
  sqlite3* db = SetupDb(library);
  HeapScope heap(state);
  for (auto _ : state) {
    heap.Pause();
    state.PauseTiming();
    // One transaction, so the seven rows cost a single commit. State is 2 in all three tables to
    // match the stage handed to DeleteTierstampInfo, and the GUID DEL lies outside the G and N
    // series.
    Exec(db,
         "BEGIN;"
         "INSERT INTO TierstampFile(FileName,FileGUID,FilePath,FileSec,Permission,State) "
         "VALUES('gone.doc','DEL','/tmp/gone.doc',3,7,2);"
         "INSERT INTO KnowRangeShip(TierStampID,State,FileGUID,KnownNodeType,KnownNodeID) "
         "VALUES(1,2,'DEL',1,1),(1,2,'DEL',1,2),(1,2,'DEL',2,3),(1,2,'DEL',3,4);"
         "INSERT INTO TierstampBasisShip(TierStampID,State,FileGUID,BasisID,BasisName) "
         "VALUES(1,2,'DEL',1,'basis one'),(1,2,'DEL',2,'basis two');"
         "COMMIT;");
    state.ResumeTiming();
    heap.Resume();
    int answer = library ? Store()->DeleteTierstampInfo(2, "DEL")
                         : baseline::DeleteTierstampInfo(BaselineDb(), 2, "DEL");
    if (!Check(state, answer, 0, "DeleteTierstampInfo")) break;
  }
  MarkingDataChanged();
}

}  // namespace

// The write pairs pass a fixed number of iterations, one commit per call and a final true that
// adds a run on the WAL database. The read pairs pass none of these.
void RegisterMarking() {
  Pair("SetTierstampInfo update", [](auto& s) { WriteInfo(s, true, false); },
       [](auto& s) { WriteInfo(s, false, false); }, WriteIterations(), 1, true);
  Pair("SetTierstampInfo insert", [](auto& s) { WriteInfo(s, true, true); },
       [](auto& s) { WriteInfo(s, false, true); }, WriteIterations(), 1, true);
  Pair("GetTierstampInfoItem formal", [](auto& s) { ReadItem(s, true, 2); },
       [](auto& s) { ReadItem(s, false, 2); });
  Pair("GetTierstampInfoItem preliminary", [](auto& s) { ReadItem(s, true, 1); },
       [](auto& s) { ReadItem(s, false, 1); });
  Pair("GetTierstampInfoList count", [](auto& s) { CountList(s, true); },
       [](auto& s) { CountList(s, false); });
  Pair("GetTierstampInfoList formal 1000", [](auto& s) { ReadList(s, true, 2); },
       [](auto& s) { ReadList(s, false, 2); });
  Pair("GetTierstampInfoList preliminary 1000", [](auto& s) { ReadList(s, true, 1); },
       [](auto& s) { ReadList(s, false, 1); });
  // With the default of 300 writes, the case of 1000 nodes runs 300 / 10 + 1 = 31 times. The added
  // 1 keeps the number above 0, which Pair would treat as not set.
  for (int count : {4, 10, 1000}) {
    // A thousand nodes take a few milliseconds a call: fewer calls of them.
    const int64_t iterations = count < 1000 ? WriteIterations() : WriteIterations() / 10 + 1;
    // The lambdas copy count because they run long after this loop has ended.
    Pair("SetKnownRange " + std::to_string(count) + " nodes",
         [=](auto& s) { WriteRange(s, true, count); },
         [=](auto& s) { WriteRange(s, false, count); }, iterations, 1, true);
  }
  Pair("GetKnownRange count", [](auto& s) { ReadRange(s, true, false); },
       [](auto& s) { ReadRange(s, false, false); });
  Pair("GetKnownRange list", [](auto& s) { ReadRange(s, true, true); },
       [](auto& s) { ReadRange(s, false, true); });
  for (int count : {2, 10, 1000}) {
    const int64_t iterations = count < 1000 ? WriteIterations() : WriteIterations() / 10 + 1;
    Pair("SetTierstampBasis " + std::to_string(count) + " nodes",
         [=](auto& s) { WriteBasis(s, true, count); },
         [=](auto& s) { WriteBasis(s, false, count); }, iterations, 1, true);
  }
  Pair("GetTierstampBasis list", [](auto& s) { ReadBasis(s, true); },
       [](auto& s) { ReadBasis(s, false); });
  Pair("DeleteTierstampInfo", [](auto& s) { DeleteInfo(s, true); },
       [](auto& s) { DeleteInfo(s, false); }, WriteIterations(), 1, true);
}

}  // namespace bench
