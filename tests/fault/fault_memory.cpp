/*
 * Makes a chosen memory allocation fail, so that callers can exercise their out-of-memory paths.
 * InstallFaultAllocator puts counting methods under SQLite, and the global operators new and
 * delete are replaced for the whole process. StartAllocation opens a window for one of the two
 * kinds, both allocation paths ask Fails whether to refuse, and StopAllocation closes the window
 * and returns what it counted. Outside a window requests go straight through to malloc. The number
 * of live SQLite blocks is kept apart from the window, so it carries on across runs.
 */
#include "fault_memory.h"

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

namespace fault {
namespace {

// The window starts closed, so allocations made before the first StartAllocation are neither
// counted nor refused.
struct Window {
  bool open = false;
  Allocation kind = Allocation::Sqlite;
  long nth = 0;
  bool persistent = false;
  AllocationCounts counts;
} g_window;

// Only SqliteMalloc and SqliteFree change this; a resized block stays one block.
long g_liveSqlite = 0;

// True when this allocation of kind is to fail.
bool Fails(Allocation kind) {
  if (!g_window.open || g_window.kind != kind) return false;
  // Only calls of the chosen kind get this far. SQLite's blocks come from malloc directly, so they
  // never count as operator new.
  const long n = ++g_window.counts.calls;
  // With nth 3, calls 1 and 2 pass and call 3 fails; call 4 and later fail only if persistent is
  // set. With nth 0 nothing fails, which gives the total number of calls.
  if (g_window.nth == 0 || n < g_window.nth || (n > g_window.nth && !g_window.persistent))
    return false;
  ++g_window.counts.fired;
  return true;
}

// SQLite asks for 8-byte alignment and for the size of every allocation: each block carries its
// size in a 16-byte header before the memory handed out.
constexpr size_t kHeader = 16;

// The caller gets the address 16 bytes into the block, so the other methods must step back by the
// same amount. Since 16 is a multiple of 8, the alignment SQLite needs is kept.
void* SqliteMalloc(int size) {
  if (Fails(Allocation::Sqlite)) return nullptr;
  auto* block = static_cast<char*>(malloc(kHeader + static_cast<size_t>(size)));
  if (!block) return nullptr;
  memcpy(block, &size, sizeof size);
  ++g_liveSqlite;
  return block + kHeader;
}

void SqliteFree(void* memory) {
  if (!memory) return;
  --g_liveSqlite;
  free(static_cast<char*>(memory) - kHeader);
}

// A refused or failed resize leaves the old block untouched and still owned by SQLite, header
// included.
void* SqliteRealloc(void* memory, int size) {
  if (Fails(Allocation::Sqlite)) return nullptr;
  auto* block = static_cast<char*>(realloc(static_cast<char*>(memory) - kHeader,
                                           kHeader + static_cast<size_t>(size)));
  if (!block) return nullptr;
  // realloc carried the old size over, so the header must be rewritten or SqliteSize would report
  // the former size.
  memcpy(block, &size, sizeof size);
  return block + kHeader;
}

int SqliteSize(void* memory) {
  int size = 0;
  if (memory) memcpy(&size, static_cast<char*>(memory) - kHeader, sizeof size);
  return size;
}

// Rounds up to a multiple of 8: 1 gives 8, 8 stays 8 and 13 gives 16.
int SqliteRoundup(int size) { return (size + 7) & ~7; }
int SqliteInit(void*) { return SQLITE_OK; }
void SqliteShutdown(void*) {}

const sqlite3_mem_methods kSqliteMethods = {SqliteMalloc,  SqliteFree, SqliteRealloc,
                                            SqliteSize,    SqliteRoundup, SqliteInit,
                                            SqliteShutdown, nullptr};

// Blocks aligned beyond what malloc gives carry the address malloc answered just before them,
// for the aligned forms of operator delete to free.
void* NewBlock(size_t size, size_t alignment) {
  if (Fails(Allocation::New)) return nullptr;
  // operator new must return a real address even for size 0, while malloc(0) may answer null,
  // which ThrowingNew would take for exhausted memory.
  if (size == 0) size = 1;
  if (alignment <= alignof(std::max_align_t)) return malloc(size);
  // The extra bytes leave room for the stored address and the shift. For alignment 64 and 8-byte
  // pointers, raw at 1008 gives start 1016 and block 1024, with the address of raw kept at 1016.
  auto* raw = static_cast<char*>(malloc(size + alignment + sizeof(void*)));
  if (!raw) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(raw + sizeof(void*));
  auto* block = reinterpret_cast<char*>((start + alignment - 1) / alignment * alignment);
  memcpy(block - sizeof(void*), &raw, sizeof raw);
  return block;
}

// Valid only for blocks aligned beyond max_align_t, since only for those does NewBlock store an
// address in front.
void FreeAligned(void* block) {
  if (!block) return;
  void* raw;
  memcpy(&raw, static_cast<char*>(block) - sizeof(void*), sizeof raw);
  free(raw);
}

void* ThrowingNew(size_t size, size_t alignment = alignof(std::max_align_t)) {
  void* block = NewBlock(size, alignment);
  if (!block) throw std::bad_alloc();
  return block;
}

}  // namespace

const char* AllocationName(Allocation kind) {
  return kind == Allocation::Sqlite ? "sqlite3 allocator" : "operator new";
}

void InstallFaultAllocator() {
  // SQLite accepts this setting only before it is initialized, so the call must precede any other
  // use of the library.
  if (sqlite3_config(SQLITE_CONFIG_MALLOC, &kSqliteMethods) != SQLITE_OK)
    throw std::runtime_error("SQLite was used before its allocator could be replaced");
}

void StartAllocation(Allocation kind, long nth, bool persistent) {
  // A fresh window drops the counts of the previous run, so they must be read before the next
  // start.
  g_window = Window{};
  g_window.kind = kind;
  g_window.nth = nth;
  g_window.persistent = persistent;
  g_window.open = true;
}

AllocationCounts StopAllocation() {
  g_window.open = false;
  return g_window.counts;
}

long LiveSqliteAllocations() { return g_liveSqlite; }

}  // namespace fault

// The global allocation functions of the process, every form, over malloc and free.
void* operator new(size_t size) { return fault::ThrowingNew(size); }
void* operator new[](size_t size) { return fault::ThrowingNew(size); }
void* operator new(size_t size, std::align_val_t align) {
  return fault::ThrowingNew(size, static_cast<size_t>(align));
}
void* operator new[](size_t size, std::align_val_t align) {
  return fault::ThrowingNew(size, static_cast<size_t>(align));
}
// The nothrow forms share the count of the throwing ones but report a refusal as null.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return fault::NewBlock(size, alignof(std::max_align_t));
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return fault::NewBlock(size, alignof(std::max_align_t));
}
void* operator new(size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return fault::NewBlock(size, static_cast<size_t>(align));
}
void* operator new[](size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return fault::NewBlock(size, static_cast<size_t>(align));
}
// Blocks of ordinary alignment are exactly what malloc returned, so free takes them directly.
void operator delete(void* block) noexcept { free(block); }
void operator delete[](void* block) noexcept { free(block); }
void operator delete(void* block, size_t) noexcept { free(block); }
void operator delete[](void* block, size_t) noexcept { free(block); }
void operator delete(void* block, std::align_val_t) noexcept { fault::FreeAligned(block); }
void operator delete[](void* block, std::align_val_t) noexcept { fault::FreeAligned(block); }
void operator delete(void* block, size_t, std::align_val_t) noexcept {
  fault::FreeAligned(block);
}
void operator delete[](void* block, size_t, std::align_val_t) noexcept {
  fault::FreeAligned(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept { free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { free(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  fault::FreeAligned(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  fault::FreeAligned(block);
}
