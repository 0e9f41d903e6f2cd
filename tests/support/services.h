// Test support for units linked directly against the store: replacing entries of the platform's
// table of services. Not for tests through the exported boundary: a loaded copy of the library
// has a table of its own that a test cannot reach.
#pragma once

#include <vector>

#include "platform/platform.h"

namespace testing_support {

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

// SleepMs replaced by a recorder for the life of the object: the waits asked for, in order, and
// no time spent waiting.
class RecordedSleeps {
 public:
  RecordedSleeps() { Waits().clear(); }
  const std::vector<unsigned>& waits() const { return Waits(); }

 private:
  static std::vector<unsigned>& Waits() {
    static std::vector<unsigned> waits;
    return waits;
  }
  static void Record(unsigned milliseconds) { Waits().push_back(milliseconds); }

  ScopedService<void (*)(unsigned)> sleep_{&platform::Services::SleepMs, &Record};
};

}  // namespace testing_support
