// The table of store calls: one row for every call the cross-cutting cases and the fault sweeps
// make, each with its arguments. The keys are those of the fault sweeps' seeded databases
// ("pre-1", "formal-0", "mark-1", "key-1", "/docs/file-0", ...); a case over other rows reads
// them as missing.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vTierStampLocalData.h"

namespace testing_support {

// A buffer that a read fills, between guard bytes that must stay untouched; zero inside.
class Guarded {
 public:
  explicit Guarded(size_t size);
  void* data() { return bytes_.data() + kGuard; }
  bool GuardsIntact() const;
  std::string Inside() const;  // the bytes between the guards

 private:
  static constexpr size_t kGuard = 64;
  std::vector<unsigned char> bytes_;
};

// What a call runs on: the two stores and a directory whose path the records carry, so that
// the list read finds their files.
struct StoreSet {
  ITierstampLocalData* marking = nullptr;
  ISafeFileDB* monitor = nullptr;
  std::string dir;
};

// One call with its arguments made: run() makes the library call and nothing else, so that a
// fault window around it meets only the library's own calls. output() is what a read delivered
// (its buffer's bytes and its count), empty for a write; inside() says the read wrote nowhere
// beyond its buffer.
struct PreparedCall {
  std::function<int()> run;
  std::function<std::string()> output = [] { return std::string(); };
  std::function<bool()> inside = [] { return true; };
};

struct StoreCall {
  std::string name;
  std::function<PreparedCall(const StoreSet&)> prepare;
};

const std::vector<StoreCall>& StoreCalls();
const StoreCall& StoreCallNamed(const std::string& name);

// The records the calls write, also for seeding.
TIERSTAMP_INFO SampleRecord(const std::string& dir, int state, const std::string& guid,
                            int version);
std::vector<KNOWN_RANGE_NODE> SampleRange(int count, int version);
std::vector<TIERSTAMP_BASIS_NODE> SampleBasis(int count, int version);
TIERSTAMP_LOG SampleLogEntryOf(const std::string& guid);
MARK_FILE_INFO SampleMark(int version);
BACKUP_FILE_INFO SampleBackup(const std::string& path, const std::string& fingerprint);
MONITOR_LOG_ITEM SampleEvent(const std::string& user);

}  // namespace testing_support
