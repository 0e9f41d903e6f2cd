// The fault sweeps' process: SQLite's allocator and the fault VFS are put in place before
// anything else uses SQLite, so that the stores, linked into this process from the store's static
// core with its SQLite, run over both.
#include <gtest/gtest.h>

#include "fault_memory.h"
#include "fault_vfs.h"

int main(int argc, char** argv) {
  fault::InstallFaultAllocator();
  fault::InstallFaultVfs();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
