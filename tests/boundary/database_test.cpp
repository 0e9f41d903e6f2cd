// The local database beside the library: where it lives, its ten tables, and a failed open.
#include <gtest/gtest.h>

#include <filesystem>

#include "host.h"

using namespace testing_support;

namespace {

const char* const kTables[] = {
    "PreTierStampFile", "TierstampFile", "KnowRangeShip", "TierstampBasis",
    "TierstampBasisShip", "TierStampLog", "TierStampLog_Field", "MarkFileInfo",
    "KeyValueTemp", "FileFingerPrint",
};

// "name type notnull pk" of each column, in order.
std::vector<std::string> Columns(Db& db, const std::string& table) {
  std::vector<std::string> columns;
  for (auto& row : db.Rows("PRAGMA table_info(" + table + ")"))
    columns.push_back(*row[1] + " " + *row[2] + " " + *row[3] + " " + *row[5]);
  return columns;
}

std::vector<std::string> UserTables(Db& db) {
  std::vector<std::string> names;
  for (auto& row : db.Rows("SELECT name FROM sqlite_master WHERE type='table' AND "
                           "name <> 'sqlite_sequence' ORDER BY rowid"))
    names.push_back(*row[0]);
  return names;
}

}  // namespace

TEST(MarkingDatabase, FirstOpenCreatesTheTenTablesBesideTheLibrary) {
  Host host;
  ITierstampLocalData* store = host.CreateStore();
  Db db(host.DatabasePath());
  EXPECT_EQ(UserTables(db), std::vector<std::string>(std::begin(kTables), std::end(kTables)));
  EXPECT_EQ(host.DebugOutput(), "###CreateTierstampTable in\n###CreateTierstampTable out");
  host.ReleaseStore(store);
}

TEST(MarkingDatabase, ColumnsTypesAndConstraints) {
  Host host;
  ITierstampLocalData* store = host.CreateStore();
  Db db(host.DatabasePath());
  const size_t counts[] = {25, 32, 8, 10, 8, 23, 23, 9, 3, 18};
  for (size_t i = 0; i < 10; ++i) {
    auto columns = Columns(db, kTables[i]);
    EXPECT_EQ(columns.size(), counts[i]) << kTables[i];
    EXPECT_EQ(columns.at(0), "ID INTEGER 0 1") << kTables[i];
  }
  EXPECT_EQ(Columns(db, "TierStampLog"), Columns(db, "TierStampLog_Field"));
  // Spot checks of declared types and NOT NULL, one per kind.
  EXPECT_EQ(Columns(db, "PreTierStampFile")[2], "FileGUID VARCHAR(32) 1 0");
  EXPECT_EQ(Columns(db, "TierstampFile")[12], "Permission INTEGER 1 0");
  EXPECT_EQ(Columns(db, "TierstampBasis")[6], "Description VARCHAR(2000) 0 0");
  EXPECT_EQ(Columns(db, "TierStampLog")[21], "Reserved3 VARCHAR(256) 0 0");
  EXPECT_EQ(Columns(db, "FileFingerPrint")[17], "Reserved6 VARCHAR(520) 0 0");

  // AUTOINCREMENT, UNIQUE key names, case-blind paths and fingerprints.
  db.Exec("INSERT INTO KeyValueTemp(KeyName, Value) VALUES('k', 'v')");
  EXPECT_NE(db.TryExec("INSERT INTO KeyValueTemp(KeyName, Value) VALUES('k', 'w')"), SQLITE_OK);
  EXPECT_EQ(db.Int("SELECT COUNT(*) FROM sqlite_sequence WHERE name='KeyValueTemp'"), 1);
  db.Exec("INSERT INTO FileFingerPrint(FilePath, Fingerprint, FingerprintParent) "
          "VALUES('C:/Docs/A.txt', 'ABCDEF', 'AA')");
  EXPECT_EQ(db.Int("SELECT COUNT(*) FROM FileFingerPrint WHERE FilePath='c:/docs/a.TXT' AND "
                   "Fingerprint='abcdef' AND FingerprintParent='aa'"),
            1);
  EXPECT_NE(db.TryExec("INSERT INTO TierstampFile(FileName) VALUES('x')"), SQLITE_OK);
  host.ReleaseStore(store);
}

TEST(MarkingDatabase, ExistingTablesAndRowsAreLeftAsTheyAre) {
  Host host;
  ITierstampLocalData* store = host.CreateStoreOver(
      "CREATE TABLE KeyValueTemp(Other TEXT); INSERT INTO KeyValueTemp VALUES('kept');");
  Db db(host.DatabasePath());
  EXPECT_EQ(Columns(db, "KeyValueTemp"), std::vector<std::string>{"Other TEXT 0 0"});
  EXPECT_EQ(db.Text("SELECT Other FROM KeyValueTemp"), "kept");
  EXPECT_EQ(UserTables(db).size(), 10u);
  host.ReleaseStore(store);
}

TEST(MarkingDatabase, TheFirstTableThatFailsToCreateEndsTheCreation) {
  Host host;
  // An index holding the third table's name makes its CREATE fail to prepare.
  ITierstampLocalData* store =
      host.CreateStoreOver("CREATE TABLE Blocker(x); CREATE INDEX KnowRangeShip ON Blocker(x);");
  EXPECT_EQ(host.DebugOutput(),
            "###CreateTierstampTable in\n###CREATE KnowRangeShip false\n"
            "###CreateTierstampTable out");
  Db db(host.DatabasePath());
  EXPECT_EQ(UserTables(db), (std::vector<std::string>{"Blocker", "PreTierStampFile",
                                                      "TierstampFile"}));
  host.ReleaseStore(store);
}

TEST(MarkingDatabase, AFailedOpenLogsAndLeavesTheStoreClosed) {
  Host host;
  ITierstampLocalData* store = host.CreateStoreThatFailedToOpen();
  ASSERT_NE(store, nullptr);
  auto messages = host.scribe().Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, "error 打开客户端数据库失败！\n");
  EXPECT_EQ(messages[0].function, "CTierstampLocalData::Open");
  EXPECT_EQ(host.DebugOutput(), "");  // no table creation was attempted
  host.ReleaseStore(store);
}

TEST(MarkingDatabase, ALibraryDirectoryTooLongForTheDatabasePathIsAFailedOpen) {
  // The database path must fit 260 bytes with its terminator.
#ifdef _WIN32
  // A Windows path holds at most 259 characters; in UTF-8 these take three bytes each.
  std::string level;
  for (int i = 0; i < 30; ++i) level += u8"机";
  const std::string deep = level + "/" + level + "/" + level;
#else
  const std::string deep = Repeat('d', 100) + "/" + Repeat('e', 100) + "/" + Repeat('f', 40);
#endif
  Host host(HostOptions{.subdirectory = deep});
  ASSERT_GT(host.DatabasePath().size(), 259u);
  ITierstampLocalData* store = host.CreateStore();
  ASSERT_NE(store, nullptr);
  // The library's own path does not fit either, so the sibling beside it is not reached.
  EXPECT_EQ(host.scribe().Texts(),
            (std::vector<std::string>{"加载vCourier.dll失败，可能dll不存在或为64位加载\n",
                                      "error 打开客户端数据库失败！\n"}));
  EXPECT_FALSE(std::filesystem::exists(FsPath(host.DatabasePath())));
  host.ReleaseStore(store);
}
