// Heap counter: the benchmark program's own malloc family, which forwards to the C library's and
// counts while armed. Being defined in the program, these functions also serve the loaded
// library, SQLite and the stand-in courier. The benchmark is single-threaded.
#include <malloc.h>

#include <cstddef>
#include <cstdint>

#include "bench_support.h"

#if defined(__SANITIZE_ADDRESS__)

namespace bench {
bool HeapCounterAvailable() { return false; }
void HeapArm() {}
HeapStats HeapDisarm() { return {}; }
}  // namespace bench

#else

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

namespace {

bool g_armed = false;
uint64_t g_allocations = 0;
int64_t g_current = 0;
int64_t g_peak = 0;

inline void Taken(void* block) {
  if (!g_armed || !block) return;
  ++g_allocations;
  g_current += static_cast<int64_t>(malloc_usable_size(block));
  if (g_current > g_peak) g_peak = g_current;
}

inline void Given(void* block) {
  if (g_armed && block) g_current -= static_cast<int64_t>(malloc_usable_size(block));
}

}  // namespace

extern "C" {

void* malloc(size_t size) {
  void* block = __libc_malloc(size);
  Taken(block);
  return block;
}

void* calloc(size_t count, size_t size) {
  void* block = __libc_calloc(count, size);
  Taken(block);
  return block;
}

void* realloc(void* block, size_t size) {
  Given(block);
  void* moved = __libc_realloc(block, size);
  Taken(moved);
  return moved;
}

void free(void* block) {
  Given(block);
  __libc_free(block);
}

void* memalign(size_t alignment, size_t size) {
  void* block = __libc_memalign(alignment, size);
  Taken(block);
  return block;
}

void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }

int posix_memalign(void** out, size_t alignment, size_t size) {
  void* block = memalign(alignment, size);
  if (!block) return 12;  // ENOMEM
  *out = block;
  return 0;
}

}  // extern "C"

namespace bench {

bool HeapCounterAvailable() { return true; }

void HeapArm() {
  g_allocations = 0;
  g_current = 0;
  g_peak = 0;
  g_armed = true;
}

HeapStats HeapDisarm() {
  g_armed = false;
  return {g_allocations, g_peak, g_current};
}

}  // namespace bench

#endif
