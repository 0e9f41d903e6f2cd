// What the stores' code includes to run statements: the statement handle and the record binders
// of statement.h and the one runner of retries (core/retry.h), which both stores wait with, and
// the one reader of COUNT statements, which only the marking store runs (its list counts and the
// count of an insert-or-update); the monitor store counts the rows its runner steps.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <initializer_list>

#include "core/retry.h"
#include "statements/statement.h"

namespace tierstamp {

// Where a COUNT statement ended.
enum class CountEnd { kCounted, kNotPrepared, kNotStepped };

// Prepares a table's COUNT statement, binds its parameters from record and arguments
// (Statement) and steps it once, without retry; on success *rows holds the count. A statement
// that did not bind is not stepped.
inline CountEnd CountRows(sqlite3* db, const TableStatement& sql, const void* record,
                          const Argument* arguments, size_t count, int64_t* rows) {
  Statement statement(db, sql, record, arguments, count);
  if (!statement.prepared()) return CountEnd::kNotPrepared;
  if (statement.Step() != SQLITE_ROW) return CountEnd::kNotStepped;
  *rows = sqlite3_column_int64(statement.get(), 0);
  return CountEnd::kCounted;
}
inline CountEnd CountRows(sqlite3* db, const TableStatement& sql, const void* record,
                          std::initializer_list<Argument> arguments, int64_t* rows) {
  return CountRows(db, sql, record, arguments.begin(), arguments.size(), rows);
}

}  // namespace tierstamp
