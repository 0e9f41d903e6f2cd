// A hardened connection (HardenConnection) runs the statements it is given and nothing that the
// file's schema adds: no trigger, no view, no CHECK; it refuses values and schema texts far
// longer than the stores use; and a step of a Statement that runs past its budget ends.
#include <chrono>
#include <string>

#include "marking/marking_store.h"
#include "statements/statement.h"
#include "unit_support.h"

using namespace tierstamp;

using namespace testing_support;

namespace {

int g_overruns = 0;
void CountOverrun() { ++g_overruns; }
constexpr StatementBudget kShortBudget = {200, CountOverrun};

// A hardened connection to the file, with the short budget.
class Hardened {
 public:
  explicit Hardened(const std::string& path) {
    sqlite3_open(path.c_str(), &db_);
    rc_ = HardenConnection(db_, &kShortBudget);
  }
  ~Hardened() { sqlite3_close(db_); }
  sqlite3* get() const { return db_; }
  int rc() const { return rc_; }
  // Steps the statement to its end: SQLITE_DONE, or the code that ended it.
  int Run(const std::string& sql) {
    Statement statement(db_, sql.c_str());
    if (!statement.prepared()) return sqlite3_errcode(db_);
    int rc;
    while ((rc = statement.Step()) == SQLITE_ROW) {
    }
    return rc;
  }

 private:
  sqlite3* db_ = nullptr;
  int rc_ = SQLITE_ERROR;
};

const char kEndless[] =
    "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c;";

}  // namespace

TEST(HardenedConnection, RunsNothingOfTheSchemaAndRefusesWhatIsFarTooLong) {
  struct Case {
    const char* what;
    const char* schema;  // made by a connection without the settings
    const char* sql;     // then run on the hardened one
    int rc;
    const char* after;   // a count that the plain connection reads afterwards
    int64_t rows;
  } cases[] = {
      {"a trigger does not fire",
       "CREATE TABLE t(x); CREATE TABLE seen(x);"
       "CREATE TRIGGER t AFTER INSERT ON t BEGIN INSERT INTO seen VALUES(NEW.x); END;",
       "INSERT INTO t VALUES(1);", SQLITE_DONE, "SELECT COUNT(*) FROM seen", 0},
      {"a view is no table", "CREATE TABLE rows(x); CREATE VIEW t AS SELECT x FROM rows;",
       "SELECT x FROM t;", SQLITE_ERROR, nullptr, 0},
      {"a CHECK constraint is not evaluated", "CREATE TABLE t(x CHECK (x > 5));",
       "INSERT INTO t VALUES(1);", SQLITE_DONE, "SELECT COUNT(*) FROM t", 1},
      {"a value of two megabytes is refused", "CREATE TABLE t(x);",
       "INSERT INTO t VALUES(zeroblob(2097152));", SQLITE_TOOBIG, "SELECT COUNT(*) FROM t", 0},
      {"a schema text of megabytes is refused",
       "CREATE TABLE t(x DEFAULT (length(printf('%.*c', 10, 'x')))); PRAGMA writable_schema=ON;"
       "UPDATE sqlite_master SET sql = replace(sql, '10', '1' || printf('%.*c', 200000, '0'));",
       "SELECT COUNT(*) FROM t;", SQLITE_CORRUPT, nullptr, 0},
      {"a database may not be attached", "CREATE TABLE t(x);", "ATTACH ':memory:' AS other;",
       SQLITE_ERROR, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.File("file.db");
    Db plain(path);
    plain.Exec(c.schema);
    Hardened hardened(path);
    ASSERT_EQ(hardened.rc(), SQLITE_OK);
    EXPECT_EQ(hardened.Run(c.sql) & 0xff, c.rc) << sqlite3_errmsg(hardened.get());
    if (c.after) {
      EXPECT_EQ(plain.Int(c.after), c.rows);
    }
  }
}

// The longest statements that run on the store's database, PRAGMA integrity_check of tierstamp
// among them, fit the limits.
TEST(HardenedConnection, TheStoresLongestStatementsFit) {
  TempDir dir;
  const std::string path = dir.File("store.db");
  {
    CTierstampLocalData store(path.c_str(), NoAuditSource());
    ASSERT_TRUE(store.DatabaseForTests().Ready());
  }
  Hardened hardened(path);
  Statement check(hardened.get(), "PRAGMA integrity_check;");
  ASSERT_TRUE(check.prepared()) << sqlite3_errmsg(hardened.get());
  ASSERT_EQ(check.Step(), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0)), "ok");
}

TEST(HardenedConnection, AStepPastItsBudgetEndsOnceSaid) {
  TempDir dir;
  Hardened hardened(dir.File("file.db"));
  ASSERT_EQ(hardened.rc(), SQLITE_OK);
  g_overruns = 0;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(hardened.Run(kEndless), SQLITE_INTERRUPT);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(seconds, 0.2);
  EXPECT_LT(seconds, 10.0);
  EXPECT_EQ(g_overruns, 1);
  // The budget is each step's: the next statement runs as ever.
  EXPECT_EQ(hardened.Run("SELECT 1;"), SQLITE_DONE);
  EXPECT_EQ(g_overruns, 1);
}
