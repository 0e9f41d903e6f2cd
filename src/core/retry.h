// The one way the store waits for something that another connection or process holds: an
// attempt tried again, with short sleeps, until it answers other than busy or its time is up.
// Writes wait so for a locked database file (SQLITE_BUSY), a replay for the replay lock
// (platform::kReplayLockBusy).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace tierstamp {

// How an attempt waits while what it needs is held: for about budgetMs in all, with one busy
// message for each sliceMs of the wait begun, so an attempt that waits the whole budget writes
// budgetMs / sliceMs of them. busy is the answer of an attempt that found it held.
struct RetryPolicy {
  unsigned budgetMs;
  unsigned sliceMs;
  int busy;
};

// The sleeps between two attempts, in milliseconds: short at first, so that a lock held for a
// moment is taken within a millisecond or two of its release, then growing, as SQLite's own
// busy handler does, but only to 5 ms, which repeats: with longer sleeps the writers that arrive
// meanwhile take the lock first, and a waiter can lose most of its budget to them (with 16
// processes writing without pause, sleeps growing to 25 ms gave calls of up to 0.9 s, 5 ms about
// 0.2 s). A sleep never passes the end of its slice.
inline constexpr unsigned kBusyPollMs[] = {1, 2, 5};

// Calls attempt() until it answers anything but the policy's busy answer, or until the policy's
// budget has passed on the platform's clock; the last attempt comes at the end of the budget.
// While the answers are busy it calls onBusy() once for each slice of the wait begun (once more
// at the end for any slice that a late clock skipped) and sleeps between the attempts
// (kBusyPollMs). Answers the last answer of attempt(), of attempt()'s own type.
template <typename Attempt, typename OnBusy>
auto RunWithRetry(const RetryPolicy& policy, Attempt&& attempt, OnBusy&& onBusy)
    -> decltype(attempt()) {
  const uint64_t start = platform::MonotonicMs();
  const unsigned slices = policy.budgetMs / policy.sliceMs;
  unsigned said = 0;
  size_t poll = 0;
  while (true) {
    const auto rc = attempt();
    if (rc != policy.busy) return rc;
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

}  // namespace tierstamp
