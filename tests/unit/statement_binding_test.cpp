// A statement whose placeholders did not all bind is never run: the operation answers as for a
// step that failed and changes nothing. A length limit on the store's own connection below the
// length of a key makes the key's bind fail (SQLITE_TOOBIG) while every statement still prepares.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/status.h"
#include "host.h"
#include "marking/marking_store.h"
#include "unit_support.h"

using namespace tierstamp;

using namespace testing_support;

TEST(FailedBind, RunsNothingAndAnswersAsAFailedStep) {
  TempDir dir;
  CTierstampLocalData store(dir.File("store.db").c_str(), NoAuditSource());
  const std::string guid(20, 'a');
  TIERSTAMP_INFO info = {};
  SetField(info.FileGUID, guid);
  SetField(info.FileName, "plan.docx");
  info.State = 1;
  ASSERT_EQ(store.SetTierstampInfo(&info), kOk);
  const KNOWN_RANGE_NODE node = {1, 7};
  ASSERT_EQ(store.SetKnownRange(1, guid.c_str(), &node, 1), kOk);

  sqlite3* db = store.DatabaseForTests().db();
  const int length = sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 16);
  struct Case {
    const char* what;
    std::function<int()> call;
    int status;
    const char* messages;
  } cases[] = {
      {"item read",
       [&] {
         TIERSTAMP_INFO read = {};
         return store.GetTierstampInfoItem(1, guid.c_str(), &read);
       },
       kStepFailed, "###GetTierstampInfoItem in###GetTierstampInfoItem out"},
      {"deletion", [&] { return store.DeleteTierstampInfo(1, guid.c_str()); }, kStepFailed,
       "###删除定密依据关系失败"},
      {"range count",
       [&] {
         int count = 0;
         return store.GetKnownRange(1, guid.c_str(), nullptr, &count);
       },
       kStepFailed, "###GetKnownRange in###GetKnownRange out"},
      {"range write", [&] { return store.SetKnownRange(1, guid.c_str(), &node, 1); }, kNoRow,
       "###SetKnownRange in"},
  };
  for (const Case& c : cases) {
    TakeUnitDebugOutput();
    EXPECT_EQ(c.call(), c.status) << c.what;
    EXPECT_EQ(TakeUnitDebugOutput(), c.messages) << c.what;
  }

  // The record and its range are as they were.
  sqlite3_limit(db, SQLITE_LIMIT_LENGTH, length);
  TIERSTAMP_INFO read = {};
  EXPECT_EQ(store.GetTierstampInfoItem(1, guid.c_str(), &read), kOk);
  EXPECT_STREQ(read.FileName, "plan.docx");
  int count = 0;
  EXPECT_EQ(store.GetKnownRange(1, guid.c_str(), nullptr, &count), kOk);
  EXPECT_EQ(count, 1);
}
