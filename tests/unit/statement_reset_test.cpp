// A statement prepared once and reset for each run binds every run's values by the rules of its
// first bind: a run whose values do not all bind never runs, and the next reset with good values
// runs again.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "TierstampRecords.h"
#include "schema/tables.h"
#include "statements/statement.h"

using namespace tierstamp;

namespace {

const Table& RangeTable() { return LocalTable(LocalTableId::kKnowRangeShip); }

// An in-memory database holding only the range table, with columns declared from the same
// description that the statements are made from.
struct Database {
  Database() {
    sqlite3_open(":memory:", &db);
    const std::string create = std::string("CREATE TABLE ") + RangeTable().name + "(" +
                               ColumnDeclarations(RangeTable()) + ");";
    sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr);
  }
  ~Database() { sqlite3_close(db); }
  // Gives the stored rows as one string in ID order, each as "TierStampID FileGUID KnownNodeID;",
  // so one comparison checks both the values and which runs stored anything.
  std::string Rows() {
    std::string rows;
    sqlite3_stmt* read = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT TierStampID, FileGUID, KnownNodeID FROM KnowRangeShip ORDER BY ID;",
                       -1, &read, nullptr);
    while (sqlite3_step(read) == SQLITE_ROW) {
      rows += std::to_string(sqlite3_column_int(read, 0)) + " " +
              reinterpret_cast<const char*>(sqlite3_column_text(read, 1)) + " " +
              std::to_string(sqlite3_column_int(read, 2)) + ";";
    }
    sqlite3_finalize(read);
    return rows;
  }
  sqlite3* db = nullptr;
};

}  // namespace

// Five runs share one statement: two good ones, two whose binding fails in different ways, and a
// good one that shows the failures leave nothing behind.
TEST(StatementReset, EveryRunBindsItsOwnValuesAndAFailedBindNeverRuns) {
  Database database;
  const TableStatement& insert = StatementsOf(RangeTable()).insert;
  const std::string tooLong(40, 'g');
  struct Run {
    const char* what;
    KNOWN_RANGE_NODE node;
    int recordId;
    const char* guid;  // null: no value for FileGUID
    int step;
  } runs[] = {
      {"first", {1, 101}, 7, "G1", SQLITE_DONE},
      {"reset with other values", {2, 102}, 8, "G2", SQLITE_DONE},
      {"a column without a value", {3, 103}, 9, nullptr, SQLITE_MISUSE},
      {"a text over the length limit", {4, 104}, 10, tooLong.c_str(), SQLITE_TOOBIG},
      {"good values again", {5, 105}, 11, "G5", SQLITE_DONE},
  };
  // The limit of 32 bytes lies between the short keys and the 40 characters of tooLong. It bounds
  // values and rows, not SQL text, which has its own limit, so the longer INSERT still prepares.
  sqlite3_limit(database.db, SQLITE_LIMIT_LENGTH, 32);
  // The constructor binds the first run's values itself, which is why the loop resets only from
  // the second run on.
  Statement statement(database.db, insert, &runs[0].node,
                      {{"TierStampID", runs[0].recordId}, {"State", 2}, {"FileGUID", "G1"}});
  ASSERT_TRUE(statement.prepared());
  for (const Run& run : runs) {
    SCOPED_TRACE(run.what);
    if (&run != &runs[0]) {
      // A null guid leaves the argument out altogether instead of binding NULL. SQLite keeps old
      // bindings across a reset, so stepping anyway could store run 9 with the earlier "G2".
      if (run.guid)
        statement.Reset(&run.node,
                        {{"TierStampID", run.recordId}, {"State", 2}, {"FileGUID", run.guid}});
      else
        statement.Reset(&run.node, {{"TierStampID", run.recordId}, {"State", 2}});
    }
    EXPECT_EQ(statement.bound(), run.step == SQLITE_DONE);
    // For a failed bind, Step answers with the reason: SQLITE_MISUSE for the missing argument,
    // SQLITE_TOOBIG for the long text.
    EXPECT_EQ(statement.Step(), run.step);
  }
  // IDs 9 and 10 are absent because their runs never reached the table.
  EXPECT_EQ(database.Rows(), "7 G1 101;8 G2 102;11 G5 105;");
}

// A statement made from plain SQL text takes no record or arguments, so Reset() only rewinds it
// and the caller binds by hand. ?1 fills both TierStampID and KnownNodeID, hence rows such as "3 G
// 3".
TEST(StatementReset, AStatementOfATextKeepsItsValues) {
  Database database;
  Statement add(database.db,
                "INSERT INTO KnowRangeShip(TierStampID,State,FileGUID,KnownNodeType,KnownNodeID) "
                "VALUES(?1,2,'G',1,?1);");
  ASSERT_TRUE(add.prepared());
  for (int id : {3, 4}) {
    // The reset must come before the bind: SQLite refuses to bind to a statement that has been
    // stepped and not reset.
    add.Reset();
    sqlite3_bind_int(add.get(), 1, id);
    EXPECT_EQ(add.Step(), SQLITE_DONE);
  }
  add.Reset();
  EXPECT_EQ(add.Step(), SQLITE_DONE);  // the last value bound
  EXPECT_EQ(database.Rows(), "3 G 3;4 G 4;4 G 4;");
}
