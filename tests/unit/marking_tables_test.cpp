// The two marking tables are made of the columns they share and those of their own stage: each is
// created with its whole column list in its declared order, so that a database that another
// program made or reads keeps its layout.
#include <gtest/gtest.h>

#include <string>

#include "host.h"
#include "marking/marking_store.h"
#include "unit_support.h"

using namespace tierstamp;

using namespace testing_support;

namespace {

struct CreatedTable {
  const char* name;
  const char* create;  // the text that the store creates the table with
};

constexpr CreatedTable kMarkingTables[] = {
    {"PreTierStampFile",
     "CREATE TABLE PreTierStampFile(ID INTEGER PRIMARY KEY AUTOINCREMENT, FileName VARCHAR(520) "
     "NOT NULL, FileGUID VARCHAR(32) NOT NULL, FilePath VARCHAR(520), FileSize INTEGER, FileSec "
     "INTEGER NOT NULL, SecType INTEGER, RecommendSec INTEGER, RecommendSecType INTEGER, "
     "UnitName VARCHAR(128), State INTEGER NOT NULL, SubmitUserID INTEGER, SubmitUserName "
     "VARCHAR(128), SubmitTime VARCHAR(36), AuditUserID INTEGER, AuditUserName VARCHAR(128), "
     "DeadlineType INTEGER, DeadlineSpace INTEGER, DeadlineDate VARCHAR(36), DeadlineDesc "
     "VARCHAR(520), KnownRangeType INTEGER, KnownRange VARCHAR(520), Notes VARCHAR(512), "
     "Reserved1 INTEGER, Reserved2 VARCHAR(256))"},
    {"TierstampFile",
     "CREATE TABLE TierstampFile(ID INTEGER PRIMARY KEY AUTOINCREMENT, FileName VARCHAR(520) NOT "
     "NULL, FileGUID VARCHAR(32) NOT NULL, FilePath VARCHAR(520), FileSize INTEGER, IsUpload "
     "INTEGER, DownloadTime VARCHAR(36), FileSec INTEGER NOT NULL, SecType INTEGER, "
     "RecommendSec INTEGER, RecommendSecType INTEGER, UnitName VARCHAR(128), Permission INTEGER "
     "NOT NULL, State INTEGER NOT NULL, SubmitTime VARCHAR(36), SubmitUserID INTEGER, "
     "SubmitUserName VARCHAR(128), ResponseUserID INTEGER, ResponseUserName VARCHAR(128), "
     "TierstampTime VARCHAR(36), IssueUserID INTEGER, IssueUserName VARCHAR(128), IssueTime "
     "VARCHAR(36), DeadlineType INTEGER, DeadlineSpace INTEGER, DeadlineDate VARCHAR(36), "
     "DeadlineDesc VARCHAR(520), KnownRangeType INTEGER, KnownRange VARCHAR(520), Notes "
     "VARCHAR(512), Reserved1 INTEGER, Reserved2 VARCHAR(256))"},
};

}  // namespace

TEST(MarkingTables, EachIsCreatedWithItsColumnsInTheirDeclaredOrder) {
  TempDir dir;
  const std::string path = dir.File("store.db");
  { CTierstampLocalData store(path.c_str(), NoAuditSource()); }
  Db db(path);
  for (const CreatedTable& table : kMarkingTables) {
    SCOPED_TRACE(table.name);
    // SQLite keeps the text from "CREATE TABLE" on, without "if not exists" and the semicolon.
    EXPECT_EQ(db.Text(std::string("SELECT sql FROM sqlite_master WHERE type='table' AND name='") +
                      table.name + "'"),
              table.create);
  }
}
