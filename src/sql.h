// Statement handling shared by both stores: an owning statement handle, the one runner of
// statements with its retry policies, the one reader of COUNT statements, and the binders and
// readers of record fields that the table descriptions drive.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "tables.h"

// A prepared statement, finalised when it goes out of scope. handle() lends its address to a
// runner that finalises it and nulls it (DBExecSql); a null handle finalises as a no-op.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql);
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool prepared() const { return stmt_ != nullptr; }
  sqlite3_stmt* get() const { return stmt_; }
  sqlite3_stmt** handle() { return &stmt_; }
  // One step, without retry: reads take the file as they find it.
  int Step() { return sqlite3_step(stmt_); }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// How a statement waits while another connection holds the file: up to `attempts` attempts,
// with a busy message and a sleep of waitMs after each busy answer (the last one included).
struct RetryPolicy {
  int attempts;
  unsigned waitMs;
};

// Calls attempt() until it answers anything but SQLITE_BUSY, at most policy.attempts times;
// after each busy answer calls onBusy() and sleeps. Answers the last answer of attempt().
template <typename Attempt, typename OnBusy>
int RunWithRetry(const RetryPolicy& policy, Attempt&& attempt, OnBusy&& onBusy) {
  int rc = SQLITE_BUSY;
  for (int i = 0; i < policy.attempts; ++i) {
    rc = attempt();
    if (rc != SQLITE_BUSY) break;
    onBusy();
    platform::SleepMs(policy.waitMs);
  }
  return rc;
}

// Where a COUNT statement ended.
enum class CountEnd { kCounted, kNotPrepared, kNotStepped };

// Prepares sql, binds its parameters with bind(stmt) (which answers an SQLite code) and steps it
// once, without retry; on success *rows holds the count.
template <typename Bind>
CountEnd CountRows(sqlite3* db, const char* sql, Bind&& bind, int64_t* rows) {
  Statement count(db, sql);
  if (!count.prepared()) return CountEnd::kNotPrepared;
  if (bind(count.get()) != SQLITE_OK || count.Step() != SQLITE_ROW) return CountEnd::kNotStepped;
  *rows = sqlite3_column_int64(count.get(), 0);
  return CountEnd::kCounted;
}

// The binder of a statement without parameters.
inline int NoParameters(sqlite3_stmt*) { return SQLITE_OK; }

// Binds a text argument of the caller (up to its terminator).
int BindText(sqlite3_stmt* stmt, int index, const char* text);

// Binds one field of a record at a placeholder: a text up to its terminator and never beyond its
// capacity less one; Int64 at 64 bits; Flag as 0 or 1; Int32 at 32 bits.
int BindField(sqlite3_stmt* stmt, int index, const void* record, const Field& field);

// Binds fields[0..count) at placeholders firstIndex, firstIndex + 1, ...
int BindFields(sqlite3_stmt* stmt, int firstIndex, const void* record, const Field* fields,
               size_t count);

// Reads one column into a field: integers at their width (NULL reads 0), Flag true for any
// non-zero value; a text that is not NULL is copied, at most textLimit bytes (0: the field's
// capacity less one), without a terminator; a NULL text leaves the field as it was.
void ReadField(sqlite3_stmt* stmt, int column, void* record, const Field& field,
               size_t textLimit = 0);

// Reads columns firstColumn, firstColumn + 1, ... into fields[0..count).
void ReadFields(sqlite3_stmt* stmt, int firstColumn, void* record, const Field* fields,
                size_t count);

// "A,B,C" from the fields' column names; with suffix "=?" gives "A=?,B=?,C=?".
std::string ColumnList(const Field* fields, size_t count, const char* suffix = "");

// "?,?,?" with count placeholders.
std::string Placeholders(size_t count);

// The same for a statement's column order, as the table descriptions give it.
inline int BindFields(sqlite3_stmt* stmt, int firstIndex, const void* record,
                      const std::vector<Field>& fields) {
  return BindFields(stmt, firstIndex, record, fields.data(), fields.size());
}
inline void ReadFields(sqlite3_stmt* stmt, int firstColumn, void* record,
                       const std::vector<Field>& fields) {
  ReadFields(stmt, firstColumn, record, fields.data(), fields.size());
}
inline std::string ColumnList(const std::vector<Field>& fields, const char* suffix = "") {
  return ColumnList(fields.data(), fields.size(), suffix);
}
