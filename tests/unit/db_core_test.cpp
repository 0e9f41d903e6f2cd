// The marking store's connection and its statement runner, reached directly.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "host.h"
#include "marking_store.h"
#include "services.h"
#include "unit_support.h"

using namespace testing_support;

namespace {

// Every case gets a new store file and its own connection to it. SetUp empties the debug output
// before and after opening the store, so a case that compares the output exactly sees only what
// its own calls wrote. The store is declared last and therefore destroyed first, while the
// directory and the logger control still exist.
struct StoreFixture : testing::Test {
  void SetUp() override {
    TakeUnitDebugOutput();
    store = std::make_unique<CTierstampLocalData>(dir.File("store.db").c_str());
    ASSERT_TRUE(store->DatabaseForTests().IsDBOpen());
    TakeUnitDebugOutput();
    scribe.Reset();
  }
  // Compiles on the store's own connection, because DBExecSql takes its error text from there. The
  // caller holds the statement until DBExecSql takes it over; if compiling fails, the case is
  // marked failed and null is returned.
  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(store->DatabaseForTests().db(), sql, -1, &stmt, nullptr), SQLITE_OK);
    return stmt;
  }
  TempDir dir;
  ScribeControl scribe;
  std::unique_ptr<CTierstampLocalData> store;
};

}  // namespace

TEST_F(StoreFixture, ExecRunsAStatementToItsEndAndTakesItOver) {
  sqlite3_stmt* stmt = Prepare("INSERT INTO KeyValueTemp(KeyName, Value) VALUES('a', 'b')");
  EXPECT_EQ(store->DatabaseForTests().DBExecSql(&stmt), SQLITE_DONE);
  EXPECT_EQ(stmt, nullptr);
  // A second connection reads the file, so the count shows a committed row and not just one
  // visible inside the store's connection.
  Db db(dir.File("store.db"));
  EXPECT_EQ(db.Int("SELECT COUNT(*) FROM KeyValueTemp"), 1);
  EXPECT_EQ(TakeUnitDebugOutput(), "");
}

TEST_F(StoreFixture, ExecRefusesANullStatement) {
  sqlite3_stmt* stmt = nullptr;
  EXPECT_EQ(store->DatabaseForTests().DBExecSql(&stmt), 1);
  EXPECT_EQ(store->DatabaseForTests().DBExecSql(nullptr), 1);
  // Both refusals are there, the null statement and the null pointer to one; the texts run
  // together because neither ends in a line break.
  EXPECT_EQ(TakeUnitDebugOutput(), "###DBExecSql param###DBExecSql param");
}

TEST_F(StoreFixture, AStatementThatYieldsARowCountsAsAFailure) {
  sqlite3_stmt* stmt = Prepare("SELECT 1");
  // The runner expects SQLITE_DONE. A row is handed back as the result code, and the statement is
  // still taken over, so a query cannot be run this way.
  EXPECT_EQ(store->DatabaseForTests().DBExecSql(&stmt), SQLITE_ROW);
  EXPECT_EQ(stmt, nullptr);
  EXPECT_EQ(TakeUnitDebugOutput(), sqlite3_errstr(SQLITE_ROW));
}

TEST_F(StoreFixture, AnErrorIsReportedWithTheDatabaseText) {
  // Both rows carry the key 'k', so the second breaks the UNIQUE rule within a single statement.
  // The text expected below is the connection's own message, which names the column, not the
  // general text of the code.
  sqlite3_stmt* stmt = Prepare("INSERT INTO KeyValueTemp(KeyName) VALUES('k'), ('k')");
  EXPECT_EQ(store->DatabaseForTests().DBExecSql(&stmt), SQLITE_CONSTRAINT);
  EXPECT_EQ(stmt, nullptr);
  EXPECT_EQ(TakeUnitDebugOutput(), "UNIQUE constraint failed: KeyValueTemp.KeyName");
}

// The one case that waits in real time: the ten attempts take about one second.
TEST_F(StoreFixture, AWriteThatKeepsFindingTheFileLockedGivesUpAfterTenAttempts) {
  Db other(dir.File("store.db"));
  other.Exec("BEGIN EXCLUSIVE");
  // Compiling succeeds although the file is locked; the write lock is needed only once the
  // statement runs, so the retries all happen inside DBExecSql.
  sqlite3_stmt* stmt = Prepare("INSERT INTO KeyValueTemp(KeyName, Value) VALUES('a', 'b')");
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(store->DatabaseForTests().DBExecSql(&stmt), SQLITE_BUSY);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(stmt, nullptr);
  // Ten waits of 100 ms make 1.0 s. The lower bound leaves a little room for timer rounding, the
  // upper one for a slow machine.
  EXPECT_GE(seconds, 0.95);
  EXPECT_LT(seconds, 5.0);
  auto messages = scribe.Messages();
  ASSERT_EQ(messages.size(), 10u);
  for (auto& message : messages) {
    EXPECT_EQ(message.text, "数据库忙碌，稍后重试\n");
    EXPECT_EQ(message.function, "CTierstampLocalData::DBExecSql");
    EXPECT_EQ(message.file, "src/vTierstampImpl.cpp");
  }
  other.Exec("ROLLBACK");
  Db db(dir.File("store.db"));
  // Giving up must not leave the insert pending: with the lock gone, the table is still empty.
  EXPECT_EQ(db.Int("SELECT COUNT(*) FROM KeyValueTemp"), 0);
}

TEST_F(StoreFixture, AWriteOnALockedFileWaitsTenTimesAHundredMilliseconds) {
  // Must be in place before the statement runs: it takes the waits down instead of sleeping, so
  // the lengths can be checked exactly and the case costs no real time.
  RecordedSleeps sleeps;
  Db other(dir.File("store.db"));
  other.Exec("BEGIN EXCLUSIVE");
  sqlite3_stmt* stmt = Prepare("INSERT INTO KeyValueTemp(KeyName, Value) VALUES('a', 'b')");
  EXPECT_EQ(store->DatabaseForTests().DBExecSql(&stmt), SQLITE_BUSY);
  // Ten elements of value 100, one for each busy message expected below.
  EXPECT_EQ(sleeps.waits(), std::vector<unsigned>(10, 100));
  EXPECT_EQ(scribe.Texts(), std::vector<std::string>(10, "数据库忙碌，稍后重试\n"));
  other.Exec("ROLLBACK");
}

namespace {

// The lock holder lets go during the runner's second wait.
Db* g_lockHolder = nullptr;
int g_waits = 0;
// Stands in for the sleep and ignores its length. Since it runs inside the runner's own wait, the
// lock is released at a known point without a second thread: attempt 1 is busy, wait 1; attempt 2
// is busy, wait 2 commits; attempt 3 succeeds. That gives two waits and two messages.
void CommitAtTheSecondWait(unsigned) {
  if (++g_waits == 2) g_lockHolder->Exec("COMMIT");
}

}  // namespace

TEST_F(StoreFixture, AWriteWaitsForALockThatIsReleasedInTime) {
  Db other(dir.File("store.db"));
  other.Exec("BEGIN EXCLUSIVE");
  // The replacement is a plain function without a context argument, so it reaches the lock holder
  // through this global. Both globals must be set before the statement runs.
  g_lockHolder = &other;
  g_waits = 0;
  ScopedService sleep(&platform::Services::SleepMs, &CommitAtTheSecondWait);
  sqlite3_stmt* stmt = Prepare("INSERT INTO KeyValueTemp(KeyName, Value) VALUES('a', 'b')");
  EXPECT_EQ(store->DatabaseForTests().DBExecSql(&stmt), SQLITE_DONE);
  EXPECT_GE(scribe.Messages().size(), 1u);
  EXPECT_LT(scribe.Messages().size(), 10u);
  EXPECT_EQ(g_waits, 2);
  EXPECT_EQ(scribe.Messages().size(), 2u);
  // The connection it points to ends with this case.
  g_lockHolder = nullptr;
}

TEST_F(StoreFixture, CloseReleasesTheConnectionOnceAndIsHarmlessAfterwards) {
  store->DatabaseForTests().Close();
  EXPECT_FALSE(store->DatabaseForTests().IsDBOpen());
  // The second call finds no connection and must neither fail nor write to the debug output.
  store->DatabaseForTests().Close();
  EXPECT_FALSE(store->DatabaseForTests().IsDBOpen());
  EXPECT_EQ(TakeUnitDebugOutput(), "");
}

TEST(StoreTables, CreationOnAClosedStoreSaysSo) {
  TempDir dir;
  CTierstampLocalData store(dir.File("store.db").c_str());
  store.DatabaseForTests().Close();
  // Drops whatever opening and closing wrote, so that the comparison below covers the table
  // creation alone.
  TakeUnitDebugOutput();
  store.DatabaseForTests().CreateTierstampTable();
  EXPECT_EQ(TakeUnitDebugOutput(),
            "###CreateTierstampTable in\n###IsDBOpen false\n###CreateTierstampTable out");
}

TEST(WriteTransactionTest, RollsBackUnlessCommitted) {
  TempDir dir;
  CTierstampLocalData store(dir.File("store.db").c_str());
  // Runs on the store's connection, the one the transaction is open on; an insert from another
  // connection would not be part of it and would meet its lock.
  auto insert = [&](const char* key) {
    sqlite3_stmt* stmt = nullptr;
    std::string sql = std::string("INSERT INTO KeyValueTemp(KeyName) VALUES('") + key + "')";
    sqlite3_prepare_v2(store.DatabaseForTests().db(), sql.c_str(), -1, &stmt, nullptr);
    return store.DatabaseForTests().DBExecSql(&stmt);
  };
  {
    // The insert itself succeeds, but the scope ends without Commit, so the destructor has to undo
    // it. It also has to end the transaction, or the Begin of the next block could not succeed.
    WriteTransaction transaction(store.DatabaseForTests());
    ASSERT_TRUE(transaction.Begin());
    EXPECT_EQ(insert("dropped"), SQLITE_DONE);
  }
  {
    WriteTransaction transaction(store.DatabaseForTests());
    ASSERT_TRUE(transaction.Begin());
    EXPECT_EQ(insert("kept"), SQLITE_DONE);
    EXPECT_TRUE(transaction.Commit());
  }
  Db db(dir.File("store.db"));
  auto rows = db.Rows("SELECT KeyName FROM KeyValueTemp");
  // Stops the case here if the count is wrong, since the next line reads the first row.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(*rows[0][0], "kept");
}

TEST(WriteTransactionTest, BeginWaitsForALockedFileAndThenFails) {
  // Set up before the store is opened, so the exact list below also shows that opening an
  // uncontended file waits for nothing.
  RecordedSleeps sleeps;
  TempDir dir;
  CTierstampLocalData store(dir.File("store.db").c_str());
  Db other(dir.File("store.db"));
  other.Exec("BEGIN EXCLUSIVE");
  WriteTransaction transaction(store.DatabaseForTests());
  // A locked file is reported by Begin and not by the first write after it, so a caller can give
  // up before doing any work. The wait budget is the same as that of a single statement.
  EXPECT_FALSE(transaction.Begin());
  EXPECT_EQ(sleeps.waits(), std::vector<unsigned>(10, 100));
  other.Exec("ROLLBACK");
}
