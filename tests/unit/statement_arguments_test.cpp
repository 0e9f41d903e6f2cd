// A table's statement takes exactly the values its placeholders need: an argument that names no
// placeholder, or one that the record already gives, and a placeholder that nothing gives, make
// the binding fail where the statement is made, and the statement never runs. A statement keeps
// what its preparation answered.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "host.h"
#include "marking/marking_store.h"
#include "unit_support.h"

using namespace tierstamp;

using namespace testing_support;

namespace {

const TableStatements& Of(LocalTableId id) { return StatementsOf(LocalTable(id)); }

}  // namespace

TEST(StatementArguments, BindOnlyWhenTheyAreExactlyThePlaceholdersWithoutAField) {
  TempDir dir;
  CTierstampLocalData store(dir.File("store.db").c_str(), NoAuditSource());
  sqlite3* db = store.DatabaseForTests().db();
  ASSERT_NE(db, nullptr);
  const MARK_FILE_INFO mark = {};
  struct Case {
    const char* what;
    const TableStatement& statement;
    const void* record;
    std::initializer_list<Argument> arguments;
    bool bound;
  } cases[] = {
      {"every placeholder by its argument", Of(LocalTableId::kKeyValueTemp).insert, nullptr,
       {{"Value", "v"}, {"KeyName", "k"}}, true},
      {"the fields from the record, the rest by argument", Of(LocalTableId::kMarkFileInfo).insert,
       &mark, {{"FileGUID", "g"}}, true},
      {"a placeholder without a value", Of(LocalTableId::kKeyValueTemp).insert, nullptr,
       {{"KeyName", "k"}}, false},
      {"an argument of a column the statement does not take", Of(LocalTableId::kKeyValueTemp).item,
       nullptr, {{"KeyName", "k"}, {"Value", "v"}}, false},
      {"an argument of a column of another table", Of(LocalTableId::kKeyValueTemp).item, nullptr,
       {{"KeyName", "k"}, {"State", 1}}, false},
      {"an argument of a field that the record gives", Of(LocalTableId::kMarkFileInfo).insert,
       &mark, {{"FileGUID", "g"}, {"MD5", "m"}}, false},
      {"a relation's state left out", Of(LocalTableId::kKnowRangeShip).remove, nullptr,
       {{"FileGUID", "g"}}, false},
  };
  for (const Case& c : cases) {
    Statement statement(db, c.statement, c.record, c.arguments);
    ASSERT_TRUE(statement.prepared()) << c.what;
    EXPECT_EQ(statement.bound(), c.bound) << c.what;
    if (!c.bound) {
      EXPECT_EQ(statement.Step(), SQLITE_MISUSE) << c.what;
    }
    // A reset binds by the same rules.
    statement.Reset(c.record, c.arguments);
    EXPECT_EQ(statement.bound(), c.bound) << c.what << ", reset";
  }
  Db check(dir.File("store.db"));
  EXPECT_EQ(check.Int("SELECT COUNT(*) FROM KeyValueTemp"), 0);
  EXPECT_EQ(check.Int("SELECT COUNT(*) FROM MarkFileInfo"), 0);
}

TEST(StatementArguments, AStatementKeepsWhatItsPreparationAnswered) {
  TempDir dir;
  CTierstampLocalData store(dir.File("store.db").c_str(), NoAuditSource());
  sqlite3* db = store.DatabaseForTests().db();
  Statement prepared(db, "SELECT COUNT(*) FROM KeyValueTemp;");
  EXPECT_TRUE(prepared.prepared());
  EXPECT_EQ(prepared.prepareCode(), SQLITE_OK);
  Statement missing(db, "SELECT * FROM NoSuchTable;");
  EXPECT_FALSE(missing.prepared());
  EXPECT_EQ(missing.prepareCode(), SQLITE_ERROR);
  TakeUnitDebugOutput();
}
