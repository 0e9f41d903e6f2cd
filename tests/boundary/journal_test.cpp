// The local database's journal mode and look-up indexes: WAL at every open, the conversion of a
// database in the default mode (also when another connection held it at the open), the fallback
// where WAL cannot be used, and the indexes that an open adds to a database made without them.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "host.h"

using namespace testing_support;

namespace {

// Opens stores over a new database, one in the rollback mode, and one where shared memory is
// unavailable, then looks at the resulting journal mode, side files and indexes through a Db of
// its own. MakeEarlierDatabase has to run before CreateStore, because the conversion and the added
// indexes are results of the open. The last test lets a second connection hold the write lock
// while the store reads.
constexpr const char kCreated[] = "###CreateTierstampTable in\n###CreateTierstampTable out";

// Listed in the order in which an open creates them, since Indexes returns them by rowid and the
// tests compare whole lists.
const char* const kIndexes[] = {
    "idx_PreTierStampFile_FileGUID", "idx_TierstampFile_FileGUID",
    "idx_KnowRangeShip_FileGUID",    "idx_TierstampBasisShip_FileGUID",
    "idx_MarkFileInfo_FileGUID",     "idx_FileFingerPrint_FilePath",
};

std::vector<std::string> Indexes(Db& db) {
  std::vector<std::string> names;
  // The name filter leaves out the automatic index that SQLite makes for the UNIQUE KeyName
  // column, whose name starts with sqlite_autoindex.
  for (auto& row : db.Rows("SELECT name FROM sqlite_master WHERE type='index' AND "
                           "name LIKE 'idx_%' ORDER BY rowid"))
    names.push_back(*row[0]);
  return names;
}

// A database as an earlier version left it: the tables without indexes, in the default
// (rollback) journal mode, with one row in each keyed table.
void MakeEarlierDatabase(const std::string& path) {
  Db db(path);
  // The mode is set explicitly, so the starting point does not depend on a build's default.
  db.Exec("PRAGMA journal_mode=DELETE;"
          "CREATE TABLE PreTierStampFile(ID INTEGER PRIMARY KEY AUTOINCREMENT, "
          "FileName VARCHAR(520) NOT NULL, FileGUID VARCHAR(32) NOT NULL, FileSec INTEGER NOT "
          "NULL, State INTEGER NOT NULL);"
          "CREATE TABLE KeyValueTemp(ID INTEGER PRIMARY KEY AUTOINCREMENT, KeyName VARCHAR(36) "
          "UNIQUE, Value VARCHAR(2048));"
          "CREATE TABLE FileFingerPrint(ID INTEGER PRIMARY KEY AUTOINCREMENT, FilePath "
          "VARCHAR(520) COLLATE NOCASE, Fingerprint VARCHAR(130) COLLATE NOCASE, Type INTEGER);"
          "INSERT INTO PreTierStampFile(FileName,FileGUID,FileSec,State) VALUES('a.doc','G',1,1);"
          "INSERT INTO KeyValueTemp(KeyName,Value) VALUES('k','kept');"
          "INSERT INTO FileFingerPrint(FilePath,Fingerprint,Type) VALUES('C:/A.txt','FP',1);");
  // Confirms the starting mode, without which the conversion tests would prove nothing. A failure
  // returns from this helper only; the calling test continues.
  ASSERT_EQ(db.Text("PRAGMA journal_mode"), "delete");
}

}  // namespace

TEST(JournalMode, TheStoreOpensItsDatabaseInWalWithTheLogBesideIt) {
  Host host;
  ITierstampLocalData* store = host.CreateStore();
  ASSERT_EQ(store->SetKeyValue("k", "v"), 0);
  Db db(host.DatabasePath());
  EXPECT_EQ(db.Text("PRAGMA journal_mode"), "wal");
  // Both side files are checked while the store is still open, because SQLite normally removes
  // them when the last connection closes.
  EXPECT_TRUE(std::filesystem::exists(host.DatabasePath() + "-wal"));
  EXPECT_TRUE(std::filesystem::exists(host.DatabasePath() + "-shm"));
  EXPECT_EQ(Indexes(db), std::vector<std::string>(std::begin(kIndexes), std::end(kIndexes)));
  EXPECT_EQ(host.DebugOutput(), kCreated);
  host.ReleaseStore(store);
}

TEST(JournalMode, ADatabaseOfAnEarlierVersionIsConvertedWithItsRowsAndGetsItsIndexes) {
  Host host;
  MakeEarlierDatabase(host.DatabasePath());
  ITierstampLocalData* store = host.CreateStore();
  EXPECT_EQ(host.DebugOutput(), kCreated);
  Db db(host.DatabasePath());
  // WAL is recorded in the database file itself, so this separate connection reports the mode that
  // the store's open has set.
  EXPECT_EQ(db.Text("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(Indexes(db), std::vector<std::string>(std::begin(kIndexes), std::end(kIndexes)));
  EXPECT_EQ(db.Rows("SELECT FileName, FileGUID FROM PreTierStampFile"),
            (std::vector<std::vector<std::optional<std::string>>>{{"a.doc", "G"}}));
  char value[8] = {};
  EXPECT_EQ(store->GetKeyValue("k", value, sizeof value), 0);
  EXPECT_STREQ(value, "kept");
  int count = 0;
  // The stored path is C:/A.txt; the NOCASE column lets the other spelling find it after the
  // conversion.
  EXPECT_EQ(store->GetBackUpFileInfo("c:/a.TXT", nullptr, &count), 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(db.Text("PRAGMA integrity_check"), "ok");
  host.ReleaseStore(store);
}

TEST(JournalMode, WithoutSharedMemoryTheStoreKeepsTheDefaultModeWithOneMessage) {
  Host host;
  // Declared before the store is created and alive until the test ends, so the open and the later
  // calls all run under it.
  WithoutSharedMemory noSharedMemory;
  MakeEarlierDatabase(host.DatabasePath());
  ITierstampLocalData* store = host.CreateStore();
  EXPECT_EQ(host.DebugOutput(), std::string("###WAL unavailable, default journal mode\n") + kCreated);
  // A write and a read show that the store is fully usable in the fallback mode, not merely open.
  ASSERT_EQ(store->SetKeyValue("k", "changed"), 0);
  char value[8] = {};
  EXPECT_EQ(store->GetKeyValue("k", value, sizeof value), 0);
  EXPECT_STREQ(value, "changed");
  Db db(host.DatabasePath());
  EXPECT_EQ(db.Text("PRAGMA journal_mode"), "delete");
  EXPECT_FALSE(std::filesystem::exists(host.DatabasePath() + "-wal"));
  // The indexes do not depend on the journal mode.
  EXPECT_EQ(Indexes(db), std::vector<std::string>(std::begin(kIndexes), std::end(kIndexes)));
  host.ReleaseStore(store);
}

// Another connection holds an earlier database past the switch's wait while the store is created:
// the creation gives up after about a second without a word of WAL being unavailable (a lock only
// delays the switch), saying once that its setup waits, and the first call once the file is free
// converts the database, makes the indexes and answers 0.
TEST(JournalMode, AStoreCreatedOnAHeldFileSwitchesAtItsFirstCallOnceTheFileIsFree) {
  Host host;
  MakeEarlierDatabase(host.DatabasePath());
  Db holder(host.DatabasePath());
  holder.Exec("BEGIN EXCLUSIVE;");
  const auto start = std::chrono::steady_clock::now();
  ITierstampLocalData* store = host.CreateStore();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_NE(store, nullptr);
  EXPECT_GE(seconds, 0.95);
  EXPECT_LT(seconds, 5.0);
  EXPECT_EQ(host.TakeDebugOutput(),
            "###setup deferred: the switch to WAL waited for the database file, which another "
            "connection holds (database is locked); it is tried again at the next call\n");
  holder.Exec("COMMIT;");
  EXPECT_EQ(store->SetKeyValue("k", "changed"), 0);
  EXPECT_EQ(host.TakeDebugOutput(), kCreated);
  char value[8] = {};
  EXPECT_EQ(store->GetKeyValue("k", value, sizeof value), 0);
  EXPECT_STREQ(value, "changed");
  EXPECT_EQ(host.TakeDebugOutput(), "");
  Db db(host.DatabasePath());
  EXPECT_EQ(db.Text("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(Indexes(db), std::vector<std::string>(std::begin(kIndexes), std::end(kIndexes)));
  host.ReleaseStore(store);
}

TEST(JournalMode, ReadsAndTheUpsertsLookUpsPassAWriterThatHoldsTheFile) {
  Host host;
  ITierstampLocalData* store = host.CreateStore();
  ASSERT_EQ(store->SetKeyValue("k", "before"), 0);
  MARK_FILE_INFO info{};
  // Gives the later GetMarkFileInfo a record to find, so its status 0 means a real read.
  ASSERT_EQ(store->SetMarkFileInfo("g", &info), 0);
  Db writer(host.DatabasePath());
  // In WAL mode even an exclusive transaction keeps out only other writers; in the rollback mode
  // the reads below would meet a locked file. The update stays uncommitted, so "pending" must not
  // be visible yet.
  writer.Exec("BEGIN EXCLUSIVE; UPDATE KeyValueTemp SET Value='pending';");
  host.ClearDebugOutput();
  // Drops the messages of the set-up, so the search for busy messages below covers only the reads.
  host.scribe().Reset();

  // The reads see the last commit at once, without a busy retry.
  char value[16] = {};
  EXPECT_EQ(store->GetKeyValue("k", value, sizeof value), 0);
  EXPECT_STREQ(value, "before");
  MARK_FILE_INFO read{};
  EXPECT_EQ(store->GetMarkFileInfo("g", &read), 0);
  // Starts at -1, so the 0 expected below has to come from the call.
  int count = -1;
  EXPECT_EQ(store->GetTierstampInfoList(2, 0, nullptr, &count), 0);
  EXPECT_EQ(count, 0);
  for (const std::string& text : host.scribe().Texts())
    EXPECT_EQ(text.find("数据库忙碌"), std::string::npos) << text;
  writer.Exec("COMMIT");
  // A read that starts after the commit sees the new value, so the earlier "before" was the last
  // committed state and not a stale copy held by the store.
  EXPECT_EQ(store->GetKeyValue("k", value, sizeof value), 0);
  EXPECT_STREQ(value, "pending");
  host.ReleaseStore(store);
}
