// Test support for units linked directly against the store: replacing entries of the platform's
// table of services. Not for tests through the exported boundary: a loaded copy of the library
// has a table of its own that a test cannot reach.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace testing_support {

namespace platform = tierstamp::platform;

// Replaces one entry of the table in use for the life of the object, then puts back what the
// entry held before. The store must not run on another thread meanwhile.
//   ScopedService clock(&platform::Services::LocalNow, +[](platform::LocalTime*) { return false;
//   });
template <typename Entry>
class ScopedService {
  template <typename T>
  struct Same {
    using type = T;
  };

 public:
  ScopedService(Entry platform::Services::*entry, typename Same<Entry>::type replacement)
      : entry_(entry), saved_(platform::Current().*entry) {
    platform::Current().*entry = replacement;
  }
  ~ScopedService() { platform::Current().*entry_ = saved_; }
  ScopedService(const ScopedService&) = delete;
  ScopedService& operator=(const ScopedService&) = delete;

 private:
  Entry platform::Services::*entry_;
  Entry saved_;
};

// SleepMs and MonotonicMs replaced by a clock of the test's own for the life of the object: each
// sleep is recorded, in order, and moves the clock on by its length at once, so no time is spent
// waiting. afterSleep, when given, runs after each sleep with the time slept so far (a lock
// holder letting go at some point of a wait, say).
class RecordedSleeps {
 public:
  explicit RecordedSleeps(void (*afterSleep)(uint64_t sleptMs) = nullptr) {
    State() = {};
    State().afterSleep = afterSleep;
  }
  const std::vector<unsigned>& waits() const { return State().waits; }
  // The time slept in all, in milliseconds.
  uint64_t total() const { return State().now; }

 private:
  struct Clock {
    std::vector<unsigned> waits;
    uint64_t now = 0;
    void (*afterSleep)(uint64_t) = nullptr;
  };
  static Clock& State() {
    static Clock clock;
    return clock;
  }
  static void Record(unsigned milliseconds) {
    State().waits.push_back(milliseconds);
    State().now += milliseconds;
    if (State().afterSleep) State().afterSleep(State().now);
  }
  static uint64_t Now() { return State().now; }

  ScopedService<void (*)(unsigned)> sleep_{&platform::Services::SleepMs, &Record};
  ScopedService<uint64_t (*)()> clock_{&platform::Services::MonotonicMs, &Now};
};

}  // namespace testing_support
