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
void HeapArm(bool) {}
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
bool g_precise = false;
uint64_t g_allocations = 0;
int64_t g_current = 0;
int64_t g_peak = 0;
uint32_t g_window = 0;

// Precise mode: the blocks taken in the current window, so that freeing a block taken before
// the window (a buffer of the stand-in or a page of SQLite's cache) does not lower the count.
// Open addressing with linear probing and backward-shift deletion.
struct Slot {
  uintptr_t block;
  uint32_t window;
  uint32_t size;
};
constexpr size_t kSlotBits = 21;
constexpr size_t kSlots = size_t{1} << kSlotBits;
Slot g_slots[kSlots];
size_t g_used = 0;

inline size_t Home(uintptr_t block) {
  return static_cast<size_t>(((block >> 4) * 0x9E3779B97F4A7C15ULL) >> (64 - kSlotBits));
}

void Remember(uintptr_t block, uint32_t size) {
  for (size_t i = Home(block);; i = (i + 1) & (kSlots - 1)) {
    if (g_slots[i].block == block || g_slots[i].block == 0) {
      if (g_slots[i].block == 0) {
        if (g_used + 1 >= kSlots - kSlots / 8) return;  // full: stop remembering
        ++g_used;
      }
      g_slots[i] = {block, g_window, size};
      return;
    }
  }
}

// Forgets the block; answers its size when it was taken in the current window, else 0.
uint32_t Forget(uintptr_t block) {
  size_t i = Home(block);
  while (g_slots[i].block != block) {
    if (g_slots[i].block == 0) return 0;
    i = (i + 1) & (kSlots - 1);
  }
  const uint32_t size = g_slots[i].window == g_window ? g_slots[i].size : 0;
  for (size_t j = (i + 1) & (kSlots - 1); g_slots[j].block != 0; j = (j + 1) & (kSlots - 1)) {
    const size_t k = Home(g_slots[j].block);
    const bool move = i <= j ? (k <= i || k > j) : (k <= i && k > j);
    if (move) {
      g_slots[i] = g_slots[j];
      i = j;
    }
  }
  g_slots[i].block = 0;
  --g_used;
  return size;
}

inline void Taken(void* block) {
  if (!g_armed || !block) return;
  ++g_allocations;
  const size_t size = malloc_usable_size(block);
  if (g_precise) Remember(reinterpret_cast<uintptr_t>(block), static_cast<uint32_t>(size));
  g_current += static_cast<int64_t>(size);
  if (g_current > g_peak) g_peak = g_current;
}

inline void Given(void* block) {
  if (!g_armed || !block) return;
  g_current -= g_precise ? Forget(reinterpret_cast<uintptr_t>(block))
                         : static_cast<int64_t>(malloc_usable_size(block));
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

void HeapArm(bool precise) {
  g_precise = precise;
  ++g_window;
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
