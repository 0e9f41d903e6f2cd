// The calls of the store under conditions that every operation meets in its own way: a store
// whose database did not open, tables missing from the file, and a file that another connection
// holds in the default journal mode. Each condition is a table of rows over the table of store
// calls: the status, what the logger and the debug output got, the documents sent, and whether
// a read left its output as it was. A condition that every operation meets has a row for each
// operation of the marking store (operations.h).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host.h"
#include "operations.h"
#include "store_calls.h"

using namespace testing_support;

namespace {

using Texts = std::vector<std::string>;

struct Row {
  const char* call;
  int status;
  Texts logged;
  std::string debugOutput;
  int sends = 0;
  bool untouched = true;  // a read's output is as before the call
};

void ExpectRows(Host& host, ITierstampLocalData* store, const std::vector<Row>& rows) {
  const StoreSet stores{store, nullptr, host.dir()};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.call);
    const PreparedCall call = StoreCallNamed(row.call).prepare(stores);
    const std::string before = call.output();
    host.scribe().Reset();
    host.ClearDebugOutput();
    const int uploads = host.courier().UploadCount();
    EXPECT_EQ(call.run(), row.status);
    EXPECT_EQ(host.scribe().Texts(), row.logged);
    EXPECT_EQ(host.DebugOutput(), row.debugOutput);
    EXPECT_EQ(host.courier().UploadCount() - uploads, row.sends);
    EXPECT_EQ(call.output() == before, row.untouched);
    EXPECT_TRUE(call.inside());
  }
}

// The rows of a condition that every operation of the marking store meets: one for each.
std::vector<Row> ForEveryOperation(std::vector<Row> rows) {
  std::vector<std::string> names;
  for (const Row& row : rows) names.push_back(row.call);
  EXPECT_EQ(TableGaps(names, MarkingOperations()), Texts());
  return rows;
}

TEST(StoreConditions, AStoreThatFailedToOpenAnswersTwoAfterTheArgumentChecks) {
  Host host;
  ITierstampLocalData* store = host.CreateStoreThatFailedToOpen();
  ASSERT_NE(store, nullptr);
  ExpectRows(
      host, store,
      ForEveryOperation({
          {"SetTierstampInfo update", 2, {},
           "####SetTierstampInfo in####error open###SetTierstampInfo out"},
          {"SetTierstampInfo state 0", 1, {},
           "####SetTierstampInfo in####error param###SetTierstampInfo out"},
          {"GetTierstampInfoItem", 2, {}, "###GetTierstampInfoItem in###GetTierstampInfoItem out"},
          {"GetTierstampInfoList count", 2, {}, "###GetTierstampInfoList in"},
          {"GetTierstampInfoList", 2, {}, "###GetTierstampInfoList in"},
          {"DeleteTierstampInfo", 2, {}, ""},
          {"DeleteTierstampInfo empty GUID", 1, {}, ""},
          {"SetKnownRange", 2, {}, "###SetKnownRange in"},
          {"GetKnownRange count", 2, {}, "###GetKnownRange in###GetKnownRange out"},
          {"GetKnownRange", 2, {}, "###GetKnownRange in###GetKnownRange out"},
          {"SetTierstampBasis", 2,
           {"###SetTierstampBasis in!\t\n", "###error SetTierstampBasis db not open!\t\n",
            "###SetTierstampBasis out!\t\n"},
           ""},
          {"GetTierstampBasis count", 2, {}, "###GetTierstampBasis in###GetTierstampBasis out"},
          {"GetTierstampBasis", 2, {}, "###GetTierstampBasis in###GetTierstampBasis out"},
          // The entry is still sent; only its local copies are not made.
          {"WriteTierstampLog accepted", 2, {},
           "####WriteTierstampLog in####error open###WriteTierstampLog out", 1},
          {"UploadOfflineLogList", 2, {"###UploadOfflineLogList in\n"},
           "###UploadOfflineLogList out"},
          {"SetMarkFileInfo", 2,
           {"####SetMarkFileInfo in", "####error open db\n", "###SetMarkFileInfo out"}, ""},
          {"GetMarkFileInfo", 2,
           {"####GetMarkFileInfo in", "####error open db\n", "###GetMarkFileInfo out"}, ""},
          {"GetMarkFileInfo empty GUID", 1,
           {"####GetMarkFileInfo in", "error NULL == guidFile\n", "###GetMarkFileInfo out"}, ""},
          {"SetKeyValue", 2,
           {"####SetKeyValue in \n", "####error open db\n", "###SetKeyValue out\n"}, ""},
          {"SetKeyValue without value", 1,
           {"####SetKeyValue in \n", "error param\n", "###SetKeyValue out\n"}, ""},
          {"GetKeyValue", 2,
           {"####GetKeyValue in \n", "####error open db\n", "###GetKeyValue out \n"}, ""},
          {"AddBackUpFileInfo", 2, {},
           "####AddBackUpFileInfo in####error open###AddBackUpFileInfo out"},
          {"AddBackUpFileInfo without entry", 1, {},
           "####AddBackUpFileInfo in####error param###AddBackUpFileInfo out"},
          {"GetBackUpFileInfo count", 2, {}, "###GetBackUpFileInfo in###GetBackUpFileInfo out"},
          {"GetBackUpFileInfo", 2, {}, "###GetBackUpFileInfo in###GetBackUpFileInfo out"},
          {"DeleteBackUpFileInfo", 2, {}, "###DeleteBackUpFileInfo in###DeleteBackUpFileInfo out"},
          {"DeleteBackUpFileInfo one", 2, {},
           "###DeleteBackUpFileInfo in###DeleteBackUpFileInfo out"},
      }));
  host.ReleaseStore(store);
}

TEST(StoreConditions, TablesMissingFromTheFileFailAtPreparation) {
  Host host;
  // An index in MarkFileInfo's name stops the table creation there: neither MarkFileInfo nor
  // the tables after it (KeyValueTemp, FileFingerPrint) exist.
  ITierstampLocalData* store =
      host.CreateStoreOver("CREATE TABLE Other(x); CREATE INDEX MarkFileInfo ON Other(x);");
  ASSERT_NE(store, nullptr);
  ExpectRows(
      host, store,
      {
          {"SetMarkFileInfo", 3,
           {"####SetMarkFileInfo in", "####error select prepare\n", "###SetMarkFileInfo out"},
           ""},
          {"GetMarkFileInfo", 3, {"####GetMarkFileInfo in", "###GetMarkFileInfo out"}, ""},
          {"SetKeyValue", 3,
           {"####SetKeyValue in \n", "####error select prepare\n", "###SetKeyValue out\n"}, ""},
          {"GetKeyValue", 3, {"####GetKeyValue in \n", "###GetKeyValue out \n"}, ""},
          {"AddBackUpFileInfo", 3, {},
           "####AddBackUpFileInfo in####error select prepare###AddBackUpFileInfo out"},
          {"GetBackUpFileInfo count", 4, {}, "###GetBackUpFileInfo in###GetBackUpFileInfo out"},
          {"GetBackUpFileInfo", 5, {}, "###GetBackUpFileInfo in###GetBackUpFileInfo out"},
          {"DeleteBackUpFileInfo", 5, {}, "###DeleteBackUpFileInfo in###DeleteBackUpFileInfo out"},
          {"DeleteBackUpFileInfo one", 5, {},
           "###DeleteBackUpFileInfo in###DeleteBackUpFileInfo out"},
      });
  host.ReleaseStore(store);
}

// What a write logs while it waits: one busy message for each of its ten tries.
Texts Waited(Texts before, const Texts& after) {
  for (int i = 0; i < 10; ++i) before.push_back("数据库忙碌，稍后重试\n");
  before.insert(before.end(), after.begin(), after.end());
  return before;
}

// In WAL a reader never waits for a writer. A store in the default journal mode, as where WAL
// cannot be used, shows how each call fares on a file that another connection holds: the reads
// fail at once, a relation write fails at its record look-up (which reads as a missing record),
// and the other writes fail after the busy retry.
TEST(StoreConditions, OnAHeldFileInTheDefaultJournalModeReadsFailAtOnce) {
  WithoutSharedMemory noSharedMemory;  // before the store opens its file
  Host host;
  ITierstampLocalData* store = host.CreateStore();
  ASSERT_NE(store, nullptr);
  for (const char* guid : {"pre-0", "pre-1", "formal-0", "formal-1"}) {
    TIERSTAMP_INFO info = SampleRecord(host.dir(), guid[0] == 'p' ? 1 : 2, guid, 1);
    ASSERT_EQ(store->SetTierstampInfo(&info), 0);
  }
  Db other(host.DatabasePath());
  other.Exec("BEGIN EXCLUSIVE;");
  ExpectRows(
      host, store,
      ForEveryOperation({
          {"SetTierstampInfo update", 3, Waited({}, {}),
           "####SetTierstampInfo in###SetTierstampInfo 添加或更新定密记录失败"
           "###SetTierstampInfo out"},
          // The item read copies the key before its step fails.
          {"GetTierstampInfoItem", 3, {}, "###GetTierstampInfoItem in###GetTierstampInfoItem out",
           0, false},
          {"GetTierstampInfoList count", 3, {}, "###GetTierstampInfoList in"},
          {"GetTierstampInfoList", 3, {}, "###GetTierstampInfoList in查询总数有误！"},
          {"DeleteTierstampInfo", 3, Waited({}, {}), ""},
          {"SetKnownRange", 4, {}, "###SetKnownRange in"},
          {"GetKnownRange count", 3, {}, "###GetKnownRange in###GetKnownRange out"},
          {"GetKnownRange", 3, {}, "###GetKnownRange in查询总数有误！###GetKnownRange out"},
          {"SetTierstampBasis", 4,
           {"###SetTierstampBasis in!\t\n", "error SetTierstampBasis 还未设置定密信息",
            "###SetTierstampBasis out!\t\n"},
           ""},
          {"GetTierstampBasis count", 3, {}, "###GetTierstampBasis in###GetTierstampBasis out"},
          {"GetTierstampBasis", 3, {},
           "###GetTierstampBasis in查询总数有误！###GetTierstampBasis out"},
          // Sent, but neither copy could be written.
          {"WriteTierstampLog accepted", 3, Waited({}, {}),
           "####WriteTierstampLog in写入数据库日志失败!###WriteTierstampLog out", 1},
          {"UploadOfflineLogList", 3, {"###UploadOfflineLogList in\n"},
           "###UploadOfflineLogList out"},
          {"SetMarkFileInfo", 3,
           Waited({"####SetMarkFileInfo in"}, {"写入文件标签信息失败!\n", "###SetMarkFileInfo out"}),
           ""},
          // A failed step is a failure, not a missing row.
          {"GetMarkFileInfo", 3, {"####GetMarkFileInfo in", "###GetMarkFileInfo out"}, ""},
          {"SetKeyValue", 3,
           Waited({"####SetKeyValue in \n"}, {"写入key-value信息失败!\n", "###SetKeyValue out\n"}),
           ""},
          {"GetKeyValue", 3, {"####GetKeyValue in \n", "###GetKeyValue out \n"}, ""},
          {"AddBackUpFileInfo", 3, Waited({}, {}),
           "####AddBackUpFileInfo in###添加或更新文件指纹记录失败###AddBackUpFileInfo out"},
          {"GetBackUpFileInfo count", 3, {}, "###GetBackUpFileInfo in###GetBackUpFileInfo out"},
          {"GetBackUpFileInfo", 3, {},
           "###GetBackUpFileInfo in查询结果有误！###GetBackUpFileInfo out"},
          {"DeleteBackUpFileInfo", 3, Waited({}, {}),
           "###DeleteBackUpFileInfo in###删除备份指纹信息失败###DeleteBackUpFileInfo out"},
      }));
  other.Exec("ROLLBACK;");
  // Once the file is free the same store goes on.
  ExpectRows(host, store,
             {
                 {"SetKeyValue", 0, {"####SetKeyValue in \n", "###SetKeyValue out\n"}, ""},
                 {"GetTierstampInfoItem", 0, {},
                  "###GetTierstampInfoItem in###GetTierstampInfoItem out", 0, false},
             });
  host.ReleaseStore(store);
}

}  // namespace
