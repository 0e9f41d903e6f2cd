// The entries that prepare puts in the access lists of the store's files, as it builds them and
// without a file system (Wine keeps no access list of a file, so only here does the Windows
// stage see them): exactly the four files, read and write for the grantee on each, nothing that
// deletes a file or changes its access list or owner, nothing inherited or passed on, and
// nothing on the folder.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#include <aclapi.h>
#endif

#include <string>
#include <vector>

#include "platform/permissions.h"

namespace {

TEST(ToolGrantPlan, ReadAndWriteOnEachFileItselfAndNothingElse) {
#ifdef _WIN32
  const std::string folder = "C:\\Program Files\\Client\\store", separator = "\\";
  const std::string group = "", trustee = "S-1-5-32-545";  // the local Users group by default
#else
  const std::string folder = "/srv/client/store", separator = "/";
  const std::string group = "0", trustee = "0";  // a group that every system has
#endif
  permissions::Grantee grantee;
  std::string reason;
  ASSERT_TRUE(permissions::FindGrantee(group, &grantee, &reason)) << reason;
  const std::string database = folder + separator + "vTierStampData.db";
  const std::vector<std::string> files = {database, database + "-wal", database + "-shm",
                                          database + "-replay"};
  const std::vector<permissions::PlannedGrant> plan = permissions::GrantPlan(files, grantee);
  ASSERT_EQ(plan.size(), files.size());
  for (size_t i = 0; i < plan.size(); ++i) {
    SCOPED_TRACE(files[i]);
    EXPECT_EQ(plan[i].path, files[i]);  // the folder is none of them
    ASSERT_EQ(plan[i].entries.size(), 1u);
    const permissions::GrantEntry& entry = plan[i].entries[0];
    EXPECT_EQ(entry.trustee, trustee);
#ifdef _WIN32
    EXPECT_EQ(entry.mask, static_cast<unsigned long>(FILE_GENERIC_READ | FILE_GENERIC_WRITE));
    EXPECT_EQ(entry.mask & (DELETE | FILE_DELETE_CHILD | WRITE_DAC | WRITE_OWNER | GENERIC_ALL |
                            GENERIC_WRITE),
              0u);
    EXPECT_EQ(entry.mode, GRANT_ACCESS);
    // No (OI)(CI): nothing made in the folder later inherits a right.
    EXPECT_EQ(entry.inheritance, static_cast<unsigned long>(NO_INHERITANCE));
    EXPECT_EQ(entry.inheritance & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE), 0u);
#else
    EXPECT_EQ(entry.mask, 0660u);  // the group reads and writes; nobody else
    EXPECT_EQ(entry.inheritance, 0u);
#endif
  }
}

}  // namespace
