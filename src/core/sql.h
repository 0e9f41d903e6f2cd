// Statement running shared by both stores: the retry policies of the one runner and the one
// reader of COUNT statements, over the statement handle and the record binders of statement.h.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <initializer_list>

#include "platform/platform.h"
#include "statements/statement.h"

// How a statement waits while another connection holds the file: for about budgetMs in all,
// with one busy message for each sliceMs of the wait begun, so a statement that waits the whole
// budget writes budgetMs / sliceMs of them.
struct RetryPolicy {
  unsigned budgetMs;
  unsigned sliceMs;
};

// The sleeps between two attempts, in milliseconds: short at first, so that a lock held for a
// moment is taken within a millisecond or two of its release, then growing, as SQLite's own
// busy handler does, but only to 5 ms, which repeats: with longer sleeps the writers that arrive
// meanwhile take the lock first, and a waiter can lose most of its budget to them (with 16
// processes writing without pause, sleeps growing to 25 ms gave calls of up to 0.9 s, 5 ms about
// 0.2 s). A sleep never passes the end of its slice.
inline constexpr unsigned kBusyPollMs[] = {1, 2, 5};

// Calls attempt() until it answers anything but SQLITE_BUSY, or until the policy's budget has
// passed on the platform's clock; the last attempt comes at the end of the budget. While the
// answers are busy it calls onBusy() once for each slice of the wait begun (once more at the
// end for any slice that a late clock skipped) and sleeps between the attempts (kBusyPollMs).
// Answers the last answer of attempt().
template <typename Attempt, typename OnBusy>
int RunWithRetry(const RetryPolicy& policy, Attempt&& attempt, OnBusy&& onBusy) {
  const uint64_t start = platform::MonotonicMs();
  const unsigned slices = policy.budgetMs / policy.sliceMs;
  unsigned said = 0;
  size_t poll = 0;
  while (true) {
    const int rc = attempt();
    if (rc != SQLITE_BUSY) return rc;
    const uint64_t waited = platform::MonotonicMs() - start;
    const bool spent = waited >= policy.budgetMs;
    const unsigned slice = static_cast<unsigned>(waited / policy.sliceMs);
    for (const unsigned due = spent ? slices : slice + 1; said < due; ++said) onBusy();
    if (spent) return rc;
    const uint64_t sliceLeft = static_cast<uint64_t>(slice + 1) * policy.sliceMs - waited;
    const unsigned sleep = kBusyPollMs[poll];
    platform::SleepMs(sleep < sliceLeft ? sleep : static_cast<unsigned>(sliceLeft));
    if (poll + 1 < sizeof kBusyPollMs / sizeof kBusyPollMs[0]) ++poll;
  }
}

// Where a COUNT statement ended.
enum class CountEnd { kCounted, kNotPrepared, kNotStepped };

// Prepares a table's COUNT statement, binds its parameters from record and arguments
// (Statement) and steps it once, without retry; on success *rows holds the count. A statement
// that did not bind is not stepped.
inline CountEnd CountRows(sqlite3* db, const TableStatement& sql, const void* record,
                          std::initializer_list<Argument> arguments, int64_t* rows) {
  Statement count(db, sql, record, arguments);
  if (!count.prepared()) return CountEnd::kNotPrepared;
  if (count.Step() != SQLITE_ROW) return CountEnd::kNotStepped;
  *rows = sqlite3_column_int64(count.get(), 0);
  return CountEnd::kCounted;
}
