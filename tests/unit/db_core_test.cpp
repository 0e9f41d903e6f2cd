// The marking store's connection and its statement runner, reached directly.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "host.h"
#include "marking/marking_store.h"
#include "marking/write_transaction.h"
#include "services.h"
#include "unit_support.h"

using namespace tierstamp;

using namespace testing_support;

namespace {

struct StoreFixture : testing::Test {
  void SetUp() override {
    TakeUnitDebugOutput();
    store = std::make_unique<CTierstampLocalData>(dir.File("store.db").c_str(), NoAuditSource());
    ASSERT_TRUE(store->DatabaseForTests().Ready());
    TakeUnitDebugOutput();
    scribe.Reset();
  }
  std::unique_ptr<Statement> Prepare(const char* sql) {
    auto statement = std::make_unique<Statement>(store->DatabaseForTests().db(), sql);
    EXPECT_TRUE(statement->prepared());
    return statement;
  }
  TempDir dir;
  ScribeControl scribe;
  std::unique_ptr<CTierstampLocalData> store;
};

}  // namespace

TEST_F(StoreFixture, ExecRunsAStatementToItsEnd) {
  auto stmt = Prepare("INSERT INTO KeyValueTemp(KeyName, Value) VALUES('a', 'b')");
  EXPECT_EQ(store->DatabaseForTests().RunWrite(*stmt), WriteResult::kDone);
  Db db(dir.File("store.db"));
  EXPECT_EQ(db.Int("SELECT COUNT(*) FROM KeyValueTemp"), 1);
  EXPECT_EQ(TakeUnitDebugOutput(), "");
}

TEST_F(StoreFixture, ExecRefusesAStatementThatDidNotPrepare) {
  Statement unprepared(store->DatabaseForTests().db(), "INSERT INTO NoSuchTable VALUES(1)");
  ASSERT_FALSE(unprepared.prepared());
  EXPECT_EQ(store->DatabaseForTests().RunWrite(unprepared), WriteResult::kNotPrepared);
  EXPECT_EQ(store->DatabaseForTests().RunWrite(unprepared), WriteResult::kNotPrepared);
  EXPECT_EQ(TakeUnitDebugOutput(), "###DBExecSql param###DBExecSql param");
}

// A statement whose binding failed is never stepped: the runner answers a failure at once,
// without a retry or a message of its own, and nothing is written.
TEST_F(StoreFixture, ExecDoesNotRunAStatementThatDidNotBind) {
  sqlite3* db = store->DatabaseForTests().db();
  const TableStatement& insert = StatementsOf(LocalTable(LocalTableId::kKeyValueTemp)).insert;
  Statement unbound(db, insert, nullptr, {{"KeyName", "k"}});  // no Value given
  ASSERT_TRUE(unbound.prepared());
  EXPECT_FALSE(unbound.bound());
  RecordedSleeps sleeps;
  EXPECT_EQ(store->DatabaseForTests().RunWrite(unbound), WriteResult::kFailed);
  EXPECT_EQ(unbound.Step(), SQLITE_MISUSE);
  EXPECT_EQ(sleeps.total(), 0u);
  EXPECT_EQ(TakeUnitDebugOutput(), "");
  Db check(dir.File("store.db"));
  EXPECT_EQ(check.Int("SELECT COUNT(*) FROM KeyValueTemp"), 0);
}

TEST_F(StoreFixture, AStatementThatYieldsARowCountsAsAFailure) {
  auto stmt = Prepare("SELECT 1");
  EXPECT_EQ(store->DatabaseForTests().RunWrite(*stmt), WriteResult::kFailed);
  EXPECT_EQ(TakeUnitDebugOutput(), sqlite3_errstr(SQLITE_ROW));
}

TEST_F(StoreFixture, AnErrorIsReportedWithTheDatabaseText) {
  auto stmt = Prepare("INSERT INTO KeyValueTemp(KeyName) VALUES('k'), ('k')");
  EXPECT_EQ(store->DatabaseForTests().RunWrite(*stmt), WriteResult::kFailed);
  EXPECT_EQ(TakeUnitDebugOutput(), "UNIQUE constraint failed: KeyValueTemp.KeyName");
}

// The one case that waits in real time: the wait lasts about one second, with a busy message for
// each 100 ms of it.
TEST_F(StoreFixture, AWriteThatKeepsFindingTheFileLockedGivesUpAfterAboutOneSecond) {
  Db other(dir.File("store.db"));
  other.Exec("BEGIN EXCLUSIVE");
  auto stmt = Prepare("INSERT INTO KeyValueTemp(KeyName, Value) VALUES('a', 'b')");
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(store->DatabaseForTests().RunWrite(*stmt), WriteResult::kBusy);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  stmt.reset();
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
  EXPECT_EQ(db.Int("SELECT COUNT(*) FROM KeyValueTemp"), 0);
}

// The wait polls the file every few milliseconds (no sleep longer than 5 ms), the first polls
// soonest, and no sleep runs past the end of a 100 ms slice, so each slice's message comes at its
// start.
TEST_F(StoreFixture, AWriteOnALockedFilePollsOftenWithinItsSecond) {
  RecordedSleeps sleeps;
  Db other(dir.File("store.db"));
  other.Exec("BEGIN EXCLUSIVE");
  auto stmt = Prepare("INSERT INTO KeyValueTemp(KeyName, Value) VALUES('a', 'b')");
  EXPECT_EQ(store->DatabaseForTests().RunWrite(*stmt), WriteResult::kBusy);
  EXPECT_EQ(sleeps.total(), 1000u);
  ASSERT_GE(sleeps.waits().size(), 40u);
  EXPECT_EQ(sleeps.waits().front(), 1u);
  uint64_t slept = 0;
  for (unsigned wait : sleeps.waits()) {
    EXPECT_GE(wait, 1u);
    EXPECT_LE(wait, 5u);
    EXPECT_LE((slept % 100) + wait, 100u) << "a sleep from " << slept << " ms";
    slept += wait;
  }
  EXPECT_EQ(scribe.Texts(), std::vector<std::string>(10, "数据库忙碌，稍后重试\n"));
  other.Exec("ROLLBACK");
}

namespace {

// The lock holder lets go once the runner has slept releaseAtMs.
Db* g_lockHolder = nullptr;
uint64_t g_releaseAtMs = 0;
void ReleaseInTime(uint64_t sleptMs) {
  if (g_lockHolder && sleptMs >= g_releaseAtMs) {
    g_lockHolder->Exec("COMMIT");
    g_lockHolder = nullptr;
  }
}

}  // namespace

// A lock released some way into the wait, at moments on and off any round number of
// milliseconds: the write goes on within a poll of it (5 ms at most), after the messages of the
// slices begun.
TEST_F(StoreFixture, AWriteTakesALockSoonAfterItsRelease) {
  struct Case {
    uint64_t releaseAtMs;
    size_t messages;
  };
  const Case cases[] = {{3, 1}, {40, 1}, {140, 2}, {150, 2}, {263, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE("released at " + std::to_string(c.releaseAtMs) + " ms");
    Db other(dir.File("store.db"));
    other.Exec("BEGIN EXCLUSIVE");
    g_lockHolder = &other;
    g_releaseAtMs = c.releaseAtMs;
    RecordedSleeps sleeps(&ReleaseInTime);
    const std::string insert = "INSERT INTO KeyValueTemp(KeyName, Value) VALUES('" +
                               std::to_string(c.releaseAtMs) + "', 'b')";
    auto stmt = Prepare(insert.c_str());
    EXPECT_EQ(store->DatabaseForTests().RunWrite(*stmt), WriteResult::kDone);
    EXPECT_EQ(g_lockHolder, nullptr);
    g_lockHolder = nullptr;
    stmt.reset();
    EXPECT_GE(sleeps.total(), c.releaseAtMs);
    EXPECT_LE(sleeps.total(), c.releaseAtMs + 5);
    EXPECT_EQ(scribe.Take(), std::vector<std::string>(c.messages, "数据库忙碌，稍后重试\n"));
  }
}

TEST_F(StoreFixture, CloseReleasesTheConnectionOnceAndIsHarmlessAfterwards) {
  store->DatabaseForTests().Close();
  EXPECT_FALSE(store->DatabaseForTests().Ready());
  store->DatabaseForTests().Close();
  EXPECT_FALSE(store->DatabaseForTests().Ready());
  EXPECT_EQ(TakeUnitDebugOutput(), "");
}

TEST(StoreTables, CreationOnAClosedStoreSaysSo) {
  TempDir dir;
  CTierstampLocalData store(dir.File("store.db").c_str(), NoAuditSource());
  store.DatabaseForTests().Close();
  TakeUnitDebugOutput();
  store.DatabaseForTests().CreateTablesAndIndexes();
  EXPECT_EQ(TakeUnitDebugOutput(),
            "###CreateTierstampTable in\n###IsDBOpen false\n###CreateTierstampTable out");
}

TEST(WriteTransactionTest, RollsBackUnlessCommitted) {
  TempDir dir;
  CTierstampLocalData store(dir.File("store.db").c_str(), NoAuditSource());
  auto insert = [&](const char* key) {
    std::string sql = std::string("INSERT INTO KeyValueTemp(KeyName) VALUES('") + key + "')";
    Statement statement(store.DatabaseForTests().db(), sql.c_str());
    return store.DatabaseForTests().RunWrite(statement);
  };
  {
    WriteTransaction transaction(store.DatabaseForTests());
    ASSERT_TRUE(transaction.Begin());
    EXPECT_EQ(insert("dropped"), WriteResult::kDone);
  }
  {
    WriteTransaction transaction(store.DatabaseForTests());
    ASSERT_TRUE(transaction.Begin());
    EXPECT_EQ(insert("kept"), WriteResult::kDone);
    EXPECT_TRUE(transaction.Commit());
  }
  Db db(dir.File("store.db"));
  auto rows = db.Rows("SELECT KeyName FROM KeyValueTemp");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(*rows[0][0], "kept");
}

TEST(WriteTransactionTest, BeginWaitsForALockedFileAndThenFails) {
  RecordedSleeps sleeps;
  TempDir dir;
  CTierstampLocalData store(dir.File("store.db").c_str(), NoAuditSource());
  Db other(dir.File("store.db"));
  other.Exec("BEGIN EXCLUSIVE");
  WriteTransaction transaction(store.DatabaseForTests());
  EXPECT_FALSE(transaction.Begin());
  EXPECT_EQ(sleeps.total(), 1000u);
  other.Exec("ROLLBACK");
}
