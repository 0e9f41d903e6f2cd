// The statements that the table descriptions give are statements of the schema they describe:
// each prepares on the store's own tables, with one placeholder per parameter column and its
// result columns in the order the reader fills fields by; and no write stores a column that the
// description says is never written.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host.h"
#include "marking/marking_store.h"
#include "schema/tables.h"
#include "unit_support.h"

using namespace tierstamp;

using namespace testing_support;

namespace {

std::vector<std::pair<const char*, const TableStatement*>> Named(const TableStatements& s) {
  std::vector<std::pair<const char*, const TableStatement*>> named;
  ForEachStatementKind(
      [&](const char* name, const TableStatement& statement) {
        named.emplace_back(name, &statement);
      },
      s);
  return named;
}

}  // namespace

TEST(TableStatements, EachPreparesOnTheSchemaWithTheColumnsItNames) {
  TempDir dir;
  CTierstampLocalData store(dir.File("store.db").c_str(), NoAuditSource());
  sqlite3* db = store.DatabaseForTests().db();
  ASSERT_NE(db, nullptr);
  // The monitor store's table, made as that store makes it, in the same database.
  const std::string monitor =
      "CREATE TABLE MonitorLog (" + ColumnDeclarations(MonitorLogTable()) + ");";
  ASSERT_EQ(sqlite3_exec(db, monitor.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);

  size_t count = 0;
  const Table* local = LocalTables(&count);
  std::vector<const Table*> tables;
  for (size_t i = 0; i < count; ++i) tables.push_back(&local[i]);
  tables.push_back(&MonitorLogTable());

  size_t statements = 0;
  for (const Table* table : tables) {
    for (const auto& [name, statement] : Named(StatementsOf(*table))) {
      if (statement->text.empty()) continue;
      ++statements;
      SCOPED_TRACE(std::string(table->name) + " " + name + ": " + statement->text);
      for (const StatementColumn& column : statement->parameters) ASSERT_NE(column.column, nullptr);
      for (const StatementColumn& column : statement->results) ASSERT_NE(column.column, nullptr);
      Statement prepared(db, statement->sql());
      ASSERT_TRUE(prepared.prepared()) << sqlite3_errmsg(db);
      EXPECT_EQ(static_cast<size_t>(sqlite3_bind_parameter_count(prepared.get())),
                statement->parameters.size());
      if (!statement->results.empty()) {
        ASSERT_EQ(static_cast<size_t>(sqlite3_column_count(prepared.get())),
                  statement->results.size());
        for (size_t i = 0; i < statement->results.size(); ++i)
          EXPECT_STREQ(sqlite3_column_name(prepared.get(), static_cast<int>(i)),
                       statement->results[i].column->name);
      }
      if (statement == &StatementsOf(*table).insert || statement == &StatementsOf(*table).update) {
        for (const StatementColumn& column : statement->parameters)
          EXPECT_FALSE(column.column->flags & kNotWritten) << column.column->name;
      }
    }
  }
  // Every operation of both stores runs one of them.
  EXPECT_GE(statements, 40u);
}
