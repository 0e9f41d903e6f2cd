// Statement running shared by both stores: the retry policies of the one runner and the one
// reader of COUNT statements, over the statement handle and the record binders of statement.h.
#pragma once

#include <sqlite3.h>

#include <cstdint>

#include "platform/platform.h"
#include "statement.h"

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
