// Failing allocations for tests, in the test process: SQLite's allocator (replaced through
// SQLITE_CONFIG_MALLOC of the process's one SQLite, which the stores linked into it use) and the
// global operator new of C++ (replaced in the test executable, and so for the stores' code in it). While a window is open the allocations of the chosen kind are counted,
// and the nth can be made to fail, once or from then on: SQLite then sees a null pointer,
// operator new throws std::bad_alloc and its nothrow form answers null.
#pragma once

namespace fault {

enum class Allocation { Sqlite, New };
const char* AllocationName(Allocation kind);

// Replaces SQLite's allocator. Call before any other SQLite call of the process.
void InstallFaultAllocator();

// Opens a window over allocations of kind; nth 0 counts only.
void StartAllocation(Allocation kind, long nth = 0, bool persistent = false);

struct AllocationCounts {
  long calls = 0;
  long fired = 0;
};
AllocationCounts StopAllocation();

// SQLite allocations not yet freed, to find what a call leaked.
long LiveSqliteAllocations();

}  // namespace fault
