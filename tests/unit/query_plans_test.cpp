// Every statement that the marking store runs by key finds its rows through the index of its
// table, whatever the number of rows: its query plan searches, never scans.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <string>

#include "host.h"
#include "marking/marking_store.h"
#include "unit_support.h"

using namespace tierstamp;

using namespace testing_support;

namespace {

// Trace callback for SQLITE_TRACE_STMT: the third argument is the statement that is starting.
// sqlite3_sql gives its text with the placeholders unexpanded, so runs with different values
// collapse into one entry of the set, and the test can later look for "WHERE ID=?" literally.
int Record(unsigned, void* context, void* statement, void*) {
  const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
  if (sql) static_cast<std::set<std::string>*>(context)->insert(sql);
  return 0;
}

// The cast to unsigned char is needed because tolower is undefined for negative values other than
// EOF, which a plain char above 0x7F may be.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

// The index that each keyed table's look-ups must use.
const std::map<std::string, std::string> kIndexOf = {
    {"PreTierStampFile", "idx_PreTierStampFile_FileGUID"},
    {"TierstampFile", "idx_TierstampFile_FileGUID"},
    {"KnowRangeShip", "idx_KnowRangeShip_FileGUID"},
    {"TierstampBasisShip", "idx_TierstampBasisShip_FileGUID"},
    {"MarkFileInfo", "idx_MarkFileInfo_FileGUID"},
    {"KeyValueTemp", "sqlite_autoindex_KeyValueTemp_1"},  // made by its UNIQUE KeyName
    {"FileFingerPrint", "idx_FileFingerPrint_FilePath"},
};

}  // namespace

// Runs the operations once under a trace to collect their SQL, then explains each collected
// statement and checks the plan text.
TEST(QueryPlans, EveryLookUpByKeySearchesTheIndexOfItsTable) {
  TempDir dir;
  const std::string path = dir.File("store.db");
  CTierstampLocalData store(path.c_str(), NoAuditSource());
  sqlite3* db = store.DatabaseForTests().db();
  std::set<std::string> statements;
  // Tracing starts after the store is constructed, so statements that ran during construction are
  // not collected.
  sqlite3_trace_v2(db, SQLITE_TRACE_STMT, Record, &statements);

  // Every operation that looks up by key, on both paths of each upsert.
  for (int state : {1, 2}) {
    TIERSTAMP_INFO info{};
    SetField(info.FileGUID, "G");
    SetField(info.FileName, "a.doc");
    SetField(info.FilePath, dir.path() + "/");
    info.State = state;
    // The first pass meets no row for "G" and the second meets the one just written, so both the
    // insert and the update are traced.
    for (int pass = 0; pass < 2; ++pass) ASSERT_EQ(store.SetTierstampInfo(&info), 0);
    ASSERT_EQ(store.GetTierstampInfoItem(state, "G", &info), 0);
    const KNOWN_RANGE_NODE range[] = {{1, 2}};
    TIERSTAMP_BASIS_NODE basis[1] = {};
    basis[0].BasisID = 3;
    for (int pass = 0; pass < 2; ++pass) {
      ASSERT_EQ(store.SetKnownRange(state, "G", range, 1), 0);
      ASSERT_EQ(store.SetTierstampBasis(state, "G", basis, 1), 0);
    }
    int count = 1;
    KNOWN_RANGE_NODE rangeOut[1];
    TIERSTAMP_BASIS_NODE basisOut[1];
    ASSERT_EQ(store.GetKnownRange(state, "G", rangeOut, &count), 0);
    // The count is capacity on the way in and number of rows on the way out, so it is set again
    // before the next read.
    count = 1;
    ASSERT_EQ(store.GetTierstampBasis(state, "G", basisOut, &count), 0);
    ASSERT_EQ(store.DeleteTierstampInfo(state, "G"), 0);
  }
  MARK_FILE_INFO mark{};
  for (int pass = 0; pass < 2; ++pass) ASSERT_EQ(store.SetMarkFileInfo("M", &mark), 0);
  ASSERT_EQ(store.GetMarkFileInfo("M", &mark), 0);
  for (int pass = 0; pass < 2; ++pass) ASSERT_EQ(store.SetKeyValue("K", "v"), 0);
  char value[4];
  ASSERT_EQ(store.GetKeyValue("K", value, sizeof value), 0);
  BACKUP_FILE_INFO entry{};
  SetField(entry.FilePath, "C:/A.txt");
  SetField(entry.Fingerprint, "FP");
  for (int pass = 0; pass < 2; ++pass) ASSERT_EQ(store.AddBackUpFileInfo(&entry), 0);
  int count = 1;
  BACKUP_FILE_INFO entries[1];
  ASSERT_EQ(store.GetBackUpFileInfo("c:/a.txt", entries, &count), 0);
  ASSERT_EQ(store.DeleteBackUpFileInfo("c:/a.txt", "fp"), 0);
  ASSERT_EQ(store.DeleteBackUpFileInfo("c:/a.txt", nullptr), 0);
  // The set is declared after the store and so is destroyed before it. Removing the hook here
  // keeps the store's closing from calling Record with a dead set.
  sqlite3_trace_v2(db, 0, nullptr, nullptr);

  // Plans are read through a second connection to the same file, which sees the schema that the
  // store made.
  Db plans(path);
  std::set<std::string> used;
  // Counts the statements really checked, so that the test cannot pass because the loop skipped
  // them all.
  size_t keyed = 0;
  for (const std::string& sql : statements) {
    if (sql.find("WHERE") == std::string::npos && sql.find("where") == std::string::npos)
      continue;
    if (sql.find("WHERE ID=?") != std::string::npos) continue;  // by row ID
    ++keyed;
    std::string plan;
    // Column 3 of an EXPLAIN QUERY PLAN row is its readable detail. A statement can give several
    // rows, which are joined so that one search covers them all.
    for (auto& row : plans.Rows("EXPLAIN QUERY PLAN " + sql)) plan += *row[3] + "\n";
    // Table names compare without regard to letter case ("TierStampFile").
    plan = Lower(plan);
    SCOPED_TRACE(sql + "\n" + plan);
    EXPECT_EQ(plan.find("scan"), std::string::npos);
    bool found = false;
    for (const auto& [table, index] : kIndexOf) {
      // A matching line looks like "search tierstampfile using index idx_tierstampfile_fileguid
      // (fileguid=?)". The word before the table name keeps "pretierstampfile" from matching as
      // "tierstampfile".
      if (plan.find("search " + Lower(table) + " using ") == std::string::npos) continue;
      found = true;
      // "using" is left out of the pattern so that "using covering index" matches too, and the "
      // (" ends the name so that a longer index name does not.
      EXPECT_NE(plan.find("index " + Lower(index) + " ("), std::string::npos);
      used.insert(index);
    }
    // Fails for a keyed statement on a table that kIndexOf does not list, so a new keyed table
    // needs an entry there.
    EXPECT_TRUE(found);
  }
  // Counts, reads, updates and deletes by key of every keyed table.
  EXPECT_GE(keyed, 20u);
  // The set holds distinct index names taken from the map, so equal sizes mean that each listed
  // index was used by at least one statement.
  EXPECT_EQ(used.size(), kIndexOf.size());
}
