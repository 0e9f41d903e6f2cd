// The write-ahead log and the look-up indexes: the cost of a checkpoint, the memory of a
// connection in WAL mode, the look-ups by key at 1,000 to 1,000,000 records, and what the indexes
// cost in file size and write time.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "baseline.h"
#include "bench_support.h"

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t at = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

double FileBytes(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<double>(st.st_size) : 0;
}

// Every call of a write through the library, timed one by one: a call that crosses the
// automatic checkpoint (about every 1,000 pages of log) pays for it, so the tail of the
// distribution is the checkpoint's cost.
void WriteLatencies(benchmark::State& state) {
  UseMarkingData();
  std::string value(200, 'w');
  std::vector<double> micros;
  const int calls = static_cast<int>(WriteIterations()) * 10;
  for (auto _ : state) {
    for (int i = 0; i < calls; ++i) {
      value[i % 200] ^= 1;
      const auto start = Clock::now();
      const int answer = Store()->SetKeyValue("K0050", value.c_str());
      micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
      if (!Check(state, answer, 0, "SetKeyValue")) return;
    }
  }
  state.counters["calls"] = static_cast<double>(micros.size());
  state.counters["p50_us"] = Percentile(micros, 0.50);
  state.counters["p99_us"] = Percentile(micros, 0.99);
  state.counters["p999_us"] = Percentile(micros, 0.999);
  state.counters["max_us"] = Percentile(micros, 1.0);
  MarkingDataChanged();
}

// A checkpoint of 1,000 pages of log by itself (PASSIVE, as the automatic one), on a scratch
// database with the library's settings: each round writes 1,000 pages, then checkpoints them.
void Checkpoint(benchmark::State& state) {
  sqlite3* db = nullptr;
  const std::string path = WorkDir() + "/wal/checkpoint.db";
  sqlite3_open(path.c_str(), &db);
  Exec(db,
       "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA wal_autocheckpoint=0;"
       "CREATE TABLE IF NOT EXISTS Pages(ID INTEGER PRIMARY KEY, Body BLOB);"
       "WITH RECURSIVE n(value) AS (SELECT 1 UNION ALL SELECT value + 1 FROM n WHERE value < 1000) "
       "INSERT OR REPLACE INTO Pages SELECT value, zeroblob(3900) FROM n;"
       "PRAGMA wal_checkpoint(TRUNCATE);");
  std::vector<double> micros;
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Exec(db, "UPDATE Pages SET Body = zeroblob(3900 - " + std::to_string(++round % 50) + ");");
    state.ResumeTiming();
    const auto start = Clock::now();
    Exec(db, "PRAGMA wal_checkpoint(PASSIVE);");
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  state.counters["p50_us"] = Percentile(micros, 0.50);
  state.counters["p99_us"] = Percentile(micros, 0.99);
  sqlite3_close(db);
}

// The page cache and the WAL index of a connection in the library's settings, after every
// keyed table of the standard data has been read; the log file beside the library's database.
void Memory(benchmark::State& state) {
  UseMarkingData();
  sqlite3* db = WalBaselineDb();
  for (auto _ : state) {
    Exec(db,
         "SELECT COUNT(*) FROM TierstampFile; SELECT COUNT(*) FROM PreTierStampFile;"
         "SELECT COUNT(*) FROM KnowRangeShip; SELECT COUNT(*) FROM TierstampBasisShip;"
         "SELECT COUNT(*) FROM MarkFileInfo; SELECT COUNT(*) FROM KeyValueTemp;"
         "SELECT COUNT(*) FROM FileFingerPrint;");
  }
  int used = 0, highwater = 0;
  sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_USED, &used, &highwater, 0);
  state.counters["page_cache_bytes"] = used;
  state.counters["wal_index_bytes"] = FileBytes(LibraryDatabasePath() + "-shm");
  state.counters["wal_file_bytes"] = FileBytes(LibraryDatabasePath() + "-wal");
  state.counters["database_bytes"] = FileBytes(LibraryDatabasePath());
}

enum class Keyed {
  ItemRead, Upsert, RelationWrite, KeyRead, KeyWrite, FingerprintList, ListCount, ListRead
};

// One look-up by key among `records` records of every keyed table: the record in the middle.
void ScaleKeyed(benchmark::State& state, bool library, Keyed kind, int records) {
  UseScaleKeyedData(records);
  char guid[16], key[16], path[96];
  snprintf(guid, sizeof guid, "G%06d", records / 2);
  snprintf(key, sizeof key, "K%06d", records / 2);
  snprintf(path, sizeof path, "/home/alice/Documents/scale/f%06d.doc", records / 2);
  state.counters["records"] = records;
  TIERSTAMP_INFO info;
  FillInfo(&info, 2, guid);
  const KNOWN_RANGE_NODE nodes[] = {{1, 5001}, {2, 31}};
  std::string value(200, 'w');
  char read[2048];
  BACKUP_FILE_INFO entries[1];
  // The list read fills the caller's array: 3 kB a record, 3 GB for a million.
  std::vector<TIERSTAMP_INFO> list(kind == Keyed::ListRead ? static_cast<size_t>(records) : 0);
  int change = 0;
  sqlite3* db = BaselineDb();
  for (auto _ : state) {
    int answer = 0, count = 1;
    ++change;
    switch (kind) {
      case Keyed::ItemRead:
        answer = library ? Store()->GetTierstampInfoItem(2, guid, &info)
                         : baseline::GetTierstampInfoItem(db, 2, guid, &info);
        break;
      case Keyed::Upsert:
        info.SubmitUserID = change;
        answer = library ? Store()->SetTierstampInfo(&info)
                         : baseline::SetTierstampInfo(db, &info);
        break;
      case Keyed::RelationWrite:
        answer = library ? Store()->SetKnownRange(2, guid, nodes, 2)
                         : baseline::SetKnownRange(db, 2, guid, nodes, 2);
        break;
      case Keyed::KeyRead:
        answer = library ? Store()->GetKeyValue(key, read, sizeof read - 1)
                         : baseline::GetKeyValue(db, key, read, sizeof read - 1);
        break;
      case Keyed::KeyWrite:
        value[change % 200] ^= 1;
        answer = library ? Store()->SetKeyValue(key, value.c_str())
                         : baseline::SetKeyValue(db, key, value.c_str());
        break;
      case Keyed::FingerprintList:
        answer = library ? Store()->GetBackUpFileInfo(path, entries, &count)
                         : baseline::GetBackUpFileInfo(db, path, entries, &count);
        if (answer == 0 && !Check(state, count, 1, "entries")) return;
        break;
      case Keyed::ListCount:
      case Keyed::ListRead: {
        TIERSTAMP_INFO* into = kind == Keyed::ListRead ? list.data() : nullptr;
        count = kind == Keyed::ListRead ? records : 0;
        answer = library ? Store()->GetTierstampInfoList(2, 0, into, &count)
                         : baseline::GetTierstampInfoList(db, 2, into, &count);
        // The upsert cases above moved one record's file elsewhere: the list read leaves it out.
        if (answer == 0 && count < records - 1 && !Check(state, count, records, "records")) return;
        break;
      }
    }
    if (!Check(state, answer, 0, "look-up by key")) return;
  }
  // The writes leave the data as it was but for the values written.
  if (library) {
    state.counters["database_MB"] = FileBytes(LibraryDatabasePath()) / 1e6;
    state.counters["wal_MB"] = FileBytes(LibraryDatabasePath() + "-wal") / 1e6;
  }
}

// What the indexes cost: two scratch databases in the library's settings, the tables alone and
// the tables with their indexes, each filled with `records` rows in every keyed table; the file
// size per 1,000 records, the time of the fill per record, and the time of a committed insert
// of one record with one knowledge-range node.
void IndexCost(benchmark::State& state, int records) {
  double sizeWith = 0, sizeWithout = 0, fillWith = 0, fillWithout = 0;
  double insertWith = 0, insertWithout = 0;
  for (auto _ : state) {
    for (bool indexed : {false, true}) {
      const std::string path =
          WorkDir() + "/wal/index-" + (indexed ? "with" : "without") + ".db";
      remove(path.c_str());
      sqlite3* db = nullptr;
      sqlite3_open(path.c_str(), &db);
      Exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;");
      sqlite3_stmt* schema = nullptr;
      sqlite3_prepare_v2(LibrarySetupDb(),
                         indexed ? "SELECT sql FROM sqlite_master WHERE sql IS NOT NULL AND name "
                                   "NOT LIKE 'sqlite_%' ORDER BY type DESC, rowid"
                                 : "SELECT sql FROM sqlite_master WHERE type='table' AND name "
                                   "NOT LIKE 'sqlite_%' ORDER BY rowid",
                         -1, &schema, nullptr);
      while (sqlite3_step(schema) == SQLITE_ROW)
        Exec(db, reinterpret_cast<const char*>(sqlite3_column_text(schema, 0)));
      sqlite3_finalize(schema);
      const std::string n = std::to_string(records);
      auto start = Clock::now();
      Exec(db,
           "BEGIN;"
           "WITH RECURSIVE n(value) AS (SELECT 1 UNION ALL SELECT value + 1 FROM n WHERE value < " +
               n + ") INSERT INTO TierstampFile(FileName,FileGUID,FilePath,FileSec,Permission,"
               "State) SELECT 'f'||value||'.doc',printf('G%06d',value),'/home/alice/f'||value||"
               "'.doc',3,7,2 FROM n;"
           "INSERT INTO PreTierStampFile(FileName,FileGUID,FilePath,FileSec,State) "
           "SELECT FileName,FileGUID,'/home/alice/',3,1 FROM TierstampFile;"
           "INSERT INTO KnowRangeShip(TierStampID,State,FileGUID,KnownNodeType,KnownNodeID) "
           "SELECT ID,2,FileGUID,1,ID FROM TierstampFile;"
           "INSERT INTO TierstampBasisShip(TierStampID,State,FileGUID,BasisID,BasisName) "
           "SELECT ID,2,FileGUID,1,'basis' FROM TierstampFile;"
           "INSERT INTO MarkFileInfo(FileGUID,MD5,LabelIndex) SELECT FileGUID,"
           "'9e107d9d372bb6826bd81d3542a419d6',1 FROM TierstampFile;"
           "INSERT INTO FileFingerPrint(FilePath,Fingerprint,Type) SELECT FilePath,"
           "'5d41402abc4b2a76b9719d911017c592'||ID,1 FROM TierstampFile;"
           "COMMIT;");
      const double fill =
          std::chrono::duration<double, std::micro>(Clock::now() - start).count() / records;
      const int inserts = static_cast<int>(WriteIterations());
      start = Clock::now();
      for (int i = 0; i < inserts; ++i) {
        Exec(db, "BEGIN; INSERT INTO TierstampFile(FileName,FileGUID,FilePath,FileSec,"
                 "Permission,State) VALUES('n.doc','N" + std::to_string(i) +
                     "','/home/alice/n.doc',3,7,2); INSERT INTO KnowRangeShip(TierStampID,State,"
                     "FileGUID,KnownNodeType,KnownNodeID) VALUES(1,2,'N" + std::to_string(i) +
                     "',1,1); COMMIT;");
      }
      const double insert =
          std::chrono::duration<double, std::micro>(Clock::now() - start).count() / inserts;
      Exec(db, "PRAGMA wal_checkpoint(TRUNCATE);");
      sqlite3_close(db);
      const double size = FileBytes(path) / 1024.0 * 1000.0 / records;
      (indexed ? sizeWith : sizeWithout) = size;
      (indexed ? fillWith : fillWithout) = fill;
      (indexed ? insertWith : insertWithout) = insert;
      remove(path.c_str());
    }
  }
  state.counters["records"] = records;
  state.counters["kB_per_1000_without"] = sizeWithout;
  state.counters["kB_per_1000_with"] = sizeWith;
  state.counters["fill_us_per_record_without"] = fillWithout;
  state.counters["fill_us_per_record_with"] = fillWith;
  state.counters["insert_commit_us_without"] = insertWithout;
  state.counters["insert_commit_us_with"] = insertWith;
}

}  // namespace

void RegisterWal() {
  Single("WAL: SetKeyValue update, every call timed", WriteLatencies)->Iterations(1);
  Single("WAL: checkpoint of 1000 pages", Checkpoint)->Iterations(WriteIterations() / 10 + 3);
  Single("WAL: memory of a connection", Memory)->Iterations(1);
  const std::pair<Keyed, const char*> kinds[] = {
      {Keyed::ItemRead, "GetTierstampInfoItem"}, {Keyed::Upsert, "SetTierstampInfo update"},
      {Keyed::RelationWrite, "SetKnownRange clear and write"}, {Keyed::KeyRead, "GetKeyValue"},
      {Keyed::KeyWrite, "SetKeyValue update"}, {Keyed::FingerprintList, "GetBackUpFileInfo list"},
      {Keyed::ListCount, "GetTierstampInfoList formal count"},
  };
  for (int records : {1000, 10000, 100000, 1000000}) {
    for (const auto& [kind, name] : kinds) {
      const bool write = kind == Keyed::Upsert || kind == Keyed::RelationWrite ||
                         kind == Keyed::KeyWrite;
      Pair(std::string("Scale: ") + name + " among " + std::to_string(records),
           [=, kind = kind](auto& s) { ScaleKeyed(s, true, kind, records); },
           [=, kind = kind](auto& s) { ScaleKeyed(s, false, kind, records); },
           write ? WriteIterations() : 0);
    }
  }
  // The list read of a million records, once a side.
  Pair("Scale: GetTierstampInfoList formal among 1000000",
       [](auto& s) { ScaleKeyed(s, true, Keyed::ListRead, 1000000); },
       [](auto& s) { ScaleKeyed(s, false, Keyed::ListRead, 1000000); }, 1);
  for (int records : {1000, 100000})
    Single("Scale: index cost " + std::to_string(records),
           [=](benchmark::State& s) { IndexCost(s, records); })
        ->Iterations(1);
}

}  // namespace bench
