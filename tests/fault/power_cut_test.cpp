// A power cut right after an acknowledged write: the files keep only what was synced, and a file
// is there or gone as of its directory's last sync. Every acknowledged write of the marking store
// is still there when the power returns, in the write-ahead log and in the store's default
// journal mode, where the commit is the journal's deletion and must reach the disk as well.
#include <gtest/gtest.h>

#include "fault_vfs.h"
#include "scene.h"
#include "sweep_names.h"

namespace fault {
namespace {

// The writes of the marking store; the monitor store's database is the client's, in the mode the
// client made it.
std::vector<std::string> MarkingWrites() {
  std::vector<std::string> names;
  for (const std::string& name : NamesOf(WriteOperations()))
    if (name.find("Monitor") == std::string::npos && name.find("DataBasePath") == std::string::npos)
      names.push_back(name);
  return names;
}

struct Mode {
  const char* name;
  bool sharedMemory;  // without it the store keeps the default journal mode
  const char* journal;
};

class PowerCutAfterAWrite : public testing::TestWithParam<std::string> {};

TEST_P(PowerCutAfterAWrite, KeepsTheWrite) {
  for (const Mode& mode : {Mode{"WAL", true, "-wal"}, Mode{"default journal", false, "-journal"}}) {
    SCOPED_TRACE(mode.name);
    SetSharedMemory(mode.sharedMemory);
    {
      Scene scene(2);
      const Operation& op = OperationNamed(GetParam());
      scene.Reset();
      const std::string db = scene.dir() + "/" TIERSTAMP_DATABASE_FILE;
      StartPowerCut({db, db + mode.journal});
      scene.courier().SetAnswer(op.courierAnswer);
      std::string output;
      bool inside = true;
      const int status = RunOperation(scene, op, &output, &inside);
      scene.ReleaseStore();
      const Contents acknowledged = scene.Read();
      PowerCut();
      const Contents after = scene.Read();
      EXPECT_EQ(status, 0);
      EXPECT_TRUE(after.Intact()) << after.error;
      EXPECT_TRUE(after.SameRows(acknowledged)) << "the power cut took the acknowledged write back";
    }
    SetSharedMemory(true);
  }
}

INSTANTIATE_TEST_SUITE_P(Writes, PowerCutAfterAWrite, testing::ValuesIn(MarkingWrites()),
                         CaseName);

}  // namespace
}  // namespace fault
