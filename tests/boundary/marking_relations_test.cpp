// A marked file's knowledge range and marking basis: replacing a list, counting and listing the
// entries of one state.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host.h"
#include "store_case.h"

using namespace testing_support;

namespace {

// The name expected with each scribe message; it is compared as text and has to match what
// SetTierstampBasis passes on.
const char kBasisFunction[] = "CTierstampLocalData::SetTierstampBasis";
// The tab and the line break belong to the message and are compared too.
const char kBasisIn[] = "###SetTierstampBasis in!\t\n";
const char kBasisOut[] = "###SetTierstampBasis out!\t\n";

using Texts = std::vector<std::string>;

KNOWN_RANGE_NODE Range(int type, int id) { return KNOWN_RANGE_NODE{type, id}; }

// The node is cleared first, so a name shorter than the field ends in a zero byte. The copy stops
// at the field's size, and a name that fills it entirely is left without a terminator.
TIERSTAMP_BASIS_NODE Basis(int id, const std::string& name) {
  TIERSTAMP_BASIS_NODE node;
  memset(&node, 0, sizeof node);
  node.BasisID = id;
  memcpy(node.BasisName, name.data(), std::min(name.size(), sizeof node.BasisName));
  return node;
}

// Reads no further than the field, so a name without a terminator still gives a bounded string
// instead of running into the memory behind it.
std::string Name(const TIERSTAMP_BASIS_NODE& node) {
  return std::string(node.BasisName, strnlen(node.BasisName, sizeof node.BasisName));
}

// Relations can be written only for a file that has a marking record, so the fixture supplies one
// per stage. Range calls and reads report to the debug output, SetTierstampBasis to the scribe,
// and the tests check the two separately.
class MarkingRelations : public StoreCase {
 protected:
  // The store, with marking records for "G" in both tables; two records stand before them in
  // each table so that the IDs of the two records of "G" differ.
  void SetUp() override {
    StoreCase::SetUp();
    // A failed ASSERT in the base SetUp returns from that function only. Without this check the
    // inserts would go on against a store that was not set up.
    if (HasFatalFailure()) return;
    // "G" is the third row here and the second in the formal table, so a TierStampID of 3 or 2 in
    // a relation row tells which table was consulted.
    db().Exec("INSERT INTO PreTierStampFile(FileName,FileGUID,FileSec,State) VALUES"
              "('p1','P1',1,1),('p2','P2',1,1),('g','G',1,1);");
    db().Exec("INSERT INTO TierstampFile(FileName,FileGUID,FileSec,Permission,State) VALUES"
              "('f1','F1',1,1,2),('g','G',1,1,2);");
    host_.ClearDebugOutput();
    host_.scribe().Reset();
  }

  // With no list given the call only counts. The -1 would show a count that was never written, and
  // EXPECT is used because a failing ASSERT cannot return from a function that gives back a value.
  int RangeCount(int state, const char* guid = "G") {
    int count = -1;
    EXPECT_EQ(store_->GetKnownRange(state, guid, nullptr, &count), 0);
    return count;
  }
  int BasisCount(int state, const char* guid = "G") {
    int count = -1;
    EXPECT_EQ(store_->GetTierstampBasis(state, guid, nullptr, &count), 0);
    return count;
  }
  // Every relation row, to show that a failed write changed nothing.
  std::vector<std::vector<std::optional<std::string>>> AllRelations() {
    // Whole rows are compared, ID included and in ID order, so a changed value or a different
    // order is noticed as well as a lost row.
    auto rows = db().Rows("SELECT * FROM KnowRangeShip ORDER BY ID");
    auto basis = db().Rows("SELECT * FROM TierstampBasisShip ORDER BY ID");
    rows.insert(rows.end(), basis.begin(), basis.end());
    return rows;
  }
};

}  // namespace

TEST_F(MarkingRelations, RangeIsReplacedAndReadPerState) {
  const KNOWN_RANGE_NODE three[] = {Range(1, 10), Range(2, 20), Range(3, 30)};
  // State 1 makes the call look up "G" in PreTierStampFile, which yields the TierStampID 3
  // expected in the rows below.
  ASSERT_EQ(store_->SetKnownRange(1, "G", three, 3), 0);
  EXPECT_EQ(host_.DebugOutput(), "###SetKnownRange in");
  EXPECT_EQ(db().Rows("SELECT TierStampID,State,FileGUID,KnownNodeType,KnownNodeID,Reserved1,"
                      "Reserved2 FROM KnowRangeShip ORDER BY ID"),
            (std::vector<std::vector<std::optional<std::string>>>{
                {"3", "1", "G", "1", "10", std::nullopt, std::nullopt},
                {"3", "1", "G", "2", "20", std::nullopt, std::nullopt},
                {"3", "1", "G", "3", "30", std::nullopt, std::nullopt}}));

  host_.ClearDebugOutput();
  EXPECT_EQ(RangeCount(1), 3);
  // Reads filter by state, so the three rows stored at state 1 are not seen at state 2; that is a
  // count of 0, not an error.
  EXPECT_EQ(RangeCount(2), 0);
  EXPECT_EQ(host_.DebugOutput(),
            "###GetKnownRange in###GetKnownRange out###GetKnownRange in###GetKnownRange out");
  KNOWN_RANGE_NODE nodes[3] = {Range(-1, -1), Range(-1, -1), Range(-1, -1)};
  int count = 3;
  ASSERT_EQ(store_->GetKnownRange(1, "G", nodes, &count), 0);
  EXPECT_EQ(count, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(nodes[i].KnownNodeType, three[i].KnownNodeType);
    EXPECT_EQ(nodes[i].KnownNodeID, three[i].KnownNodeID);
  }

  // A write at another state replaces the rows of every state.
  const KNOWN_RANGE_NODE two[] = {Range(4, 40), Range(5, 50)};
  ASSERT_EQ(store_->SetKnownRange(2, "G", two, 2), 0);
  // The write first deletes by GUID whatever the state, so a file has one range at a time,
  // belonging to the state written last.
  EXPECT_EQ(RangeCount(1), 0);
  EXPECT_EQ(RangeCount(2), 2);
  // The new rows point to the formal record, whose ID is 2, and no longer to the preliminary one
  // with ID 3.
  EXPECT_EQ(db().Int("SELECT COUNT(*) FROM KnowRangeShip WHERE TierStampID=2"), 2);
}

TEST_F(MarkingRelations, BasisIsReplacedAndReadPerState) {
  // The first name is GBK text and has to come back byte for byte, with no conversion on the way
  // in or out.
  const TIERSTAMP_BASIS_NODE entries[] = {Basis(7, kGbkText), Basis(8, "rule 8")};
  ASSERT_EQ(store_->SetTierstampBasis(3, "G", entries, 2), 0);
  EXPECT_EQ(host_.scribe().Texts(), (Texts{kBasisIn, kBasisOut}));
  for (const LogMessage& message : host_.scribe().Messages()) {
    EXPECT_EQ(message.function, kBasisFunction);
    EXPECT_EQ(message.format, message.text);  // handed over as the format, without arguments
  }
  // The row keeps state 3 as passed, while TierStampID 2 is the ID of the formal record, even
  // though that record itself has state 2.
  EXPECT_EQ(db().Rows("SELECT TierStampID,State,FileGUID,BasisID,BasisName FROM TierstampBasisShip"
                      " ORDER BY ID"),
            (std::vector<std::vector<std::optional<std::string>>>{{"2", "3", "G", "7", kGbkText},
                                                                  {"2", "3", "G", "8", "rule 8"}}));
  // State 3 chooses the formal record, and its entries are found at state 3 only.
  EXPECT_EQ(BasisCount(2), 0);
  EXPECT_EQ(BasisCount(3), 2);

  host_.ClearDebugOutput();
  TIERSTAMP_BASIS_NODE nodes[2];
  // The pattern has no zero bytes, so the names compare equal only if the read itself ends them.
  memset(nodes, 0x5A, sizeof nodes);
  int count = 2;
  ASSERT_EQ(store_->GetTierstampBasis(3, "G", nodes, &count), 0);
  EXPECT_EQ(host_.DebugOutput(), "###GetTierstampBasis in###GetTierstampBasis out");
  EXPECT_EQ(nodes[0].BasisID, 7);
  EXPECT_EQ(Name(nodes[0]), kGbkText);
  EXPECT_EQ(nodes[1].BasisID, 8);
  EXPECT_EQ(Name(nodes[1]), "rule 8");
}

TEST_F(MarkingRelations, WriteNeedsTheRecordInTheTableOfItsState) {
  // This GUID has a record at the preliminary stage only: writing at state 1 succeeds, and the
  // same write at state 2 finds no record to attach to.
  db().Exec("INSERT INTO PreTierStampFile(FileName,FileGUID,FileSec,State)"
            " VALUES('o','ONLYPRE',1,1);");
  const KNOWN_RANGE_NODE range[] = {Range(1, 1)};
  const TIERSTAMP_BASIS_NODE basis[] = {Basis(1, "b")};
  ASSERT_EQ(store_->SetKnownRange(1, "ONLYPRE", range, 1), 0);
  ASSERT_EQ(store_->SetTierstampBasis(1, "ONLYPRE", basis, 1), 0);
  const auto before = AllRelations();

  // Three ways to miss: a record in the other table only, no record at all, and a GUID that
  // differs in case. None of them may delete the lists stored at state 1.
  for (const char* guid : {"ONLYPRE", "NONE", "onlypre"}) {
    SCOPED_TRACE(guid);
    host_.scribe().Reset();
    EXPECT_EQ(store_->SetKnownRange(2, guid, range, 1), 4);
    EXPECT_EQ(store_->SetTierstampBasis(2, guid, basis, 1), 4);
    // The middle text says that the marking information has not been set yet, the cause behind
    // answer 4.
    EXPECT_EQ(host_.scribe().Texts(),
              (Texts{kBasisIn, "error SetTierstampBasis 还未设置定密信息", kBasisOut}));
  }
  EXPECT_EQ(AllRelations(), before);
}

TEST_F(MarkingRelations, RecordIdIsTheFirstRowOfTheGuid) {
  db().Exec("INSERT INTO TierstampFile(FileName,FileGUID,FileSec,Permission,State) VALUES"
            "('d','DUP',1,1,2),('d','DUP',1,1,2);");
  const KNOWN_RANGE_NODE range[] = {Range(1, 1)};
  ASSERT_EQ(store_->SetKnownRange(2, "DUP", range, 1), 0);
  // Both 'DUP' rows match, and the lower ID is taken, in line with the item read, which also
  // delivers the first row.
  EXPECT_EQ(db().Int("SELECT TierStampID FROM KnowRangeShip"),
            db().Int("SELECT MIN(ID) FROM TierstampFile WHERE FileGUID='DUP'"));
}

TEST_F(MarkingRelations, BadArgumentsAnswerOneAndChangeNothing) {
  const KNOWN_RANGE_NODE range[] = {Range(1, 1)};
  const TIERSTAMP_BASIS_NODE basis[] = {Basis(1, "b")};
  // Lists exist before the bad calls, so a call that deleted the old rows before checking its
  // arguments would be caught.
  ASSERT_EQ(store_->SetKnownRange(1, "G", range, 1), 0);
  ASSERT_EQ(store_->SetTierstampBasis(1, "G", basis, 1), 0);
  const auto before = AllRelations();

  struct Case {
    int state;
    const char* guid;
    bool withNodes;
    int nodeCount;
  };
  // One argument is wrong in each case. A node count of 0 is refused like a negative one, so a
  // list cannot be emptied by writing an empty one.
  const Case cases[] = {{1, nullptr, true, 1}, {1, "", true, 1}, {1, "G", false, 1},
                        {1, "G", true, 0},     {1, "G", true, -1}, {0, "G", true, 1},
                        {-1, "G", true, 1}};
  for (const Case& c : cases) {
    host_.scribe().Reset();
    EXPECT_EQ(store_->SetKnownRange(c.state, c.guid, c.withNodes ? range : nullptr,
                                    c.nodeCount), 1);
    EXPECT_EQ(store_->SetTierstampBasis(c.state, c.guid, c.withNodes ? basis : nullptr,
                                        c.nodeCount), 1);
    EXPECT_EQ(host_.scribe().Texts(),
              (Texts{kBasisIn, "###error SetTierstampBasis param!\t\n", kBasisOut}));
  }
  EXPECT_EQ(AllRelations(), before);

  struct ReadCase {
    int state;
    const char* guid;
    bool withCount;
  };
  const ReadCase reads[] = {{1, nullptr, true}, {1, "", true}, {0, "G", true}, {-3, "G", true},
                            {1, "G", false}};
  for (const ReadCase& c : reads) {
    // The output buffers hold -1 so that a refused read can be shown to have written neither a
    // node nor the count.
    KNOWN_RANGE_NODE rangeOut[1] = {Range(-1, -1)};
    TIERSTAMP_BASIS_NODE basisOut[1] = {Basis(-1, "x")};
    int count = 1;
    int* countArg = c.withCount ? &count : nullptr;
    EXPECT_EQ(store_->GetKnownRange(c.state, c.guid, nullptr, countArg), 1);
    // The same arguments are tried with and without a list, since counting and filling must both
    // refuse them.
    EXPECT_EQ(store_->GetKnownRange(c.state, c.guid, rangeOut, countArg), 1);
    EXPECT_EQ(store_->GetTierstampBasis(c.state, c.guid, nullptr, countArg), 1);
    EXPECT_EQ(store_->GetTierstampBasis(c.state, c.guid, basisOut, countArg), 1);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(rangeOut[0].KnownNodeID, -1);
    EXPECT_EQ(basisOut[0].BasisID, -1);
  }
}

TEST_F(MarkingRelations, ListReadsShorterOrLongerThanTheCount) {
  const KNOWN_RANGE_NODE range[] = {Range(1, 10), Range(2, 20)};
  const TIERSTAMP_BASIS_NODE basis[] = {Basis(1, "one"), Basis(2, "two")};
  ASSERT_EQ(store_->SetKnownRange(1, "G", range, 2), 0);
  ASSERT_EQ(store_->SetTierstampBasis(1, "G", basis, 2), 0);

  // More nodes asked for than stored: the rows run out.
  host_.ClearDebugOutput();
  KNOWN_RANGE_NODE rangeOut[3] = {Range(-1, -1), Range(-1, -1), Range(-1, -1)};
  int count = 3;
  // Two rows are stored and three are asked for, so the third step finds none and the answer is 3.
  // The first two nodes stay filled and the count stays 3, so it cannot be used to tell how many
  // arrived.
  EXPECT_EQ(store_->GetKnownRange(1, "G", rangeOut, &count), 3);
  EXPECT_EQ(host_.DebugOutput(), "###GetKnownRange in查询总数有误！###GetKnownRange out");
  EXPECT_EQ(count, 3);
  EXPECT_EQ(rangeOut[1].KnownNodeID, 20);
  EXPECT_EQ(rangeOut[2].KnownNodeID, -1);

  host_.ClearDebugOutput();
  TIERSTAMP_BASIS_NODE basisOut[3] = {Basis(-1, "x"), Basis(-1, "x"), Basis(-1, "x")};
  count = 3;
  EXPECT_EQ(store_->GetTierstampBasis(1, "G", basisOut, &count), 3);
  EXPECT_EQ(host_.DebugOutput(), "###GetTierstampBasis in查询总数有误！###GetTierstampBasis out");
  EXPECT_EQ(Name(basisOut[1]), "two");
  EXPECT_EQ(basisOut[2].BasisID, -1);

  // Fewer: exactly that many are filled. None: nothing is read.
  basisOut[1] = Basis(-1, "x");
  count = 1;
  EXPECT_EQ(store_->GetTierstampBasis(1, "G", basisOut, &count), 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(Name(basisOut[0]), "one");
  EXPECT_EQ(basisOut[1].BasisID, -1);
  // A list with a count of 0 is a valid request and succeeds, although a write with a node count
  // of 0 is refused.
  count = 0;
  EXPECT_EQ(store_->GetTierstampBasis(1, "G", basisOut, &count), 0);
  EXPECT_EQ(count, 0);
}

TEST_F(MarkingRelations, BasisNamesStayWithinTheirField) {
  // 127 characters are stored whole; a name without a terminator is stored with 127.
  TIERSTAMP_BASIS_NODE entries[2] = {Basis(1, Repeat('a', 127)), Basis(2, "")};
  // All 128 bytes are set, so the write must stop by itself after 127 characters instead of
  // searching for a terminator.
  memset(entries[1].BasisName, 'b', sizeof entries[1].BasisName);
  ASSERT_EQ(store_->SetTierstampBasis(1, "G", entries, 2), 0);
  EXPECT_EQ(db().Rows("SELECT BasisName FROM TierstampBasisShip ORDER BY ID"),
            (std::vector<std::vector<std::optional<std::string>>>{{Repeat('a', 127)},
                                                                  {Repeat('b', 127)}}));

  // Longer stored names are cut at the field; a NULL name reads as empty.
  db().Exec("INSERT INTO TierstampBasisShip(TierStampID,State,FileGUID,BasisID,BasisName) VALUES"
            "(3,1,'G',3,'" + Repeat('c', 400) + "'),(3,1,'G',4,NULL);");
  // Four rows are read into five nodes; the last one guards the end of the list.
  TIERSTAMP_BASIS_NODE out[5];
  memset(out, 0x5A, sizeof out);
  int count = 4;
  ASSERT_EQ(store_->GetTierstampBasis(1, "G", out, &count), 0);
  EXPECT_EQ(Name(out[0]), Repeat('a', 127));
  EXPECT_EQ(Name(out[1]), Repeat('b', 127));
  EXPECT_EQ(Name(out[2]), Repeat('c', 127));
  EXPECT_EQ(out[3].BasisID, 4);
  // The NULL name replaces the 0x5A pattern with an empty text. The item read of a marking record
  // behaves differently and leaves a text field as passed when its column is NULL.
  EXPECT_EQ(Name(out[3]), "");
  EXPECT_EQ(out[4].BasisID, 0x5A5A5A5A);
}

TEST_F(MarkingRelations, AFailedWriteKeepsTheOldList) {
  const KNOWN_RANGE_NODE oldRange[] = {Range(1, 1), Range(1, 2)};
  const TIERSTAMP_BASIS_NODE oldBasis[] = {Basis(1, "old")};
  ASSERT_EQ(store_->SetKnownRange(2, "G", oldRange, 2), 0);
  ASSERT_EQ(store_->SetTierstampBasis(2, "G", oldBasis, 1), 0);
  const auto before = AllRelations();
  const KNOWN_RANGE_NODE newRange[] = {Range(9, 1), Range(9, 99), Range(9, 3)};
  const TIERSTAMP_BASIS_NODE newBasis[] = {Basis(5, "new"), Basis(99, "refused")};

  // An insertion is refused half-way through the list.
  db().Exec(RefuseRows("refuseRange", "KnowRangeShip", "KnownNodeID = 99") +
            RefuseRows("refuseBasis", "TierstampBasisShip", "BasisID = 99"));
  host_.ClearDebugOutput();
  host_.scribe().Reset();
  EXPECT_EQ(store_->SetKnownRange(1, "G", newRange, 3), 3);
  EXPECT_EQ(host_.DebugOutput(), std::string("###SetKnownRange in") + kRowRefused);
  EXPECT_EQ(store_->SetTierstampBasis(1, "G", newBasis, 2), 3);
  EXPECT_EQ(host_.scribe().Texts(),
            (Texts{kBasisIn, "###error SetTierstampBasis Insert BasisShip!\t\n", kBasisOut}));
  EXPECT_EQ(AllRelations(), before);

  // The old list cannot be deleted.
  db().Exec("DROP INDEX refuseRange; DROP INDEX refuseBasis;" +
            RefuseRows("keepRange", "KnowRangeShip") +
            RefuseRows("keepBasis", "TierstampBasisShip"));
  host_.ClearDebugOutput();
  host_.scribe().Reset();
  EXPECT_EQ(store_->SetKnownRange(1, "G", newRange, 1), 3);
  EXPECT_EQ(host_.DebugOutput(),
            std::string("###SetKnownRange in") + kRowRefused + "###删除知悉范围失败");
  EXPECT_EQ(store_->SetTierstampBasis(1, "G", newBasis, 1), 3);
  EXPECT_EQ(host_.scribe().Texts(),
            (Texts{kBasisIn, "###SetTierstampBasis 删除定密依据失败!\t\n", kBasisOut}));
  EXPECT_EQ(AllRelations(), before);
}

TEST_F(MarkingRelations, StatementsThatDoNotPrepare) {
  const KNOWN_RANGE_NODE range[] = {Range(1, 1)};
  const TIERSTAMP_BASIS_NODE basis[] = {Basis(1, "old")};
  ASSERT_EQ(store_->SetKnownRange(1, "G", range, 1), 0);
  ASSERT_EQ(store_->SetTierstampBasis(1, "G", basis, 1), 0);
  // The same text reports each statement that does not prepare, so the log alone does not tell
  // which one it was.
  const Texts prepareFailed = {kBasisIn, "###error SetTierstampBasis sqlite3_prepare!\t\n",
                               kBasisOut};

  // The insertions do not prepare, after the deletion ran: the old lists stay.
  db().Exec("ALTER TABLE KnowRangeShip DROP COLUMN KnownNodeID;"
            "ALTER TABLE TierstampBasisShip DROP COLUMN BasisName;");
  ReloadSchema();
  // Taken after the columns were dropped, because SELECT * would otherwise return rows of a
  // different width than the later comparison.
  const auto before = AllRelations();
  host_.scribe().Reset();
  // Answer 5 stands for a statement that could not be prepared, 3 for one that failed while
  // running; in both cases the old list has to survive.
  EXPECT_EQ(store_->SetKnownRange(1, "G", range, 1), 5);
  EXPECT_EQ(store_->SetTierstampBasis(1, "G", basis, 1), 5);
  EXPECT_EQ(host_.scribe().Texts(), prepareFailed);
  EXPECT_EQ(AllRelations(), before);
  int count = 1;
  KNOWN_RANGE_NODE rangeOut[1];
  TIERSTAMP_BASIS_NODE basisOut[1];
  EXPECT_EQ(store_->GetKnownRange(1, "G", rangeOut, &count), 5);
  EXPECT_EQ(store_->GetTierstampBasis(1, "G", basisOut, &count), 5);

  // Neither the deletions nor the counts prepare.
  db().Exec("DROP TABLE KnowRangeShip; DROP TABLE TierstampBasisShip;");
  ReloadSchema();
  host_.scribe().Reset();
  EXPECT_EQ(store_->SetKnownRange(1, "G", range, 1), 5);
  EXPECT_EQ(store_->SetTierstampBasis(1, "G", basis, 1), 5);
  EXPECT_EQ(host_.scribe().Texts(), prepareFailed);
  // Counting has its own answer, 4, where reading the nodes answers 5 for the same kind of
  // failure. The count keeps the 1 it had.
  EXPECT_EQ(store_->GetKnownRange(1, "G", nullptr, &count), 4);
  EXPECT_EQ(store_->GetTierstampBasis(1, "G", nullptr, &count), 4);
  EXPECT_EQ(count, 1);

  // The record look-up does not prepare.
  db().Exec("DROP TABLE PreTierStampFile;");
  ReloadSchema();
  host_.scribe().Reset();
  EXPECT_EQ(store_->SetTierstampBasis(1, "G", basis, 1), 5);
  EXPECT_EQ(host_.scribe().Texts(), prepareFailed);
}

TEST_F(MarkingRelations, WriteWaitsForALockedFileThenFailsWithoutChange) {
  const TIERSTAMP_BASIS_NODE oldBasis[] = {Basis(1, "old")};
  ASSERT_EQ(store_->SetTierstampBasis(1, "G", oldBasis, 1), 0);
  const auto before = AllRelations();
  Db other(host_.DatabasePath());
  other.Exec("BEGIN IMMEDIATE;");  // readers pass, writers wait
  host_.scribe().Reset();

  const TIERSTAMP_BASIS_NODE newBasis[] = {Basis(2, "new")};
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(store_->SetTierstampBasis(1, "G", newBasis, 1), 3);
  const auto waited = std::chrono::steady_clock::now() - start;
  // The lower bound proves that the write waited for the lock, the upper one that it gives up in
  // the end.
  EXPECT_GE(waited, std::chrono::milliseconds(800));
  EXPECT_LT(waited, std::chrono::seconds(20));
  Texts expected = {kBasisIn};
  // The busy text appears ten times, once for each report of a retry, and no separate error text
  // follows before the exit text; the failure shows in answer 3.
  expected.insert(expected.end(), 10, "数据库忙碌，稍后重试\n");
  expected.push_back(kBasisOut);
  EXPECT_EQ(host_.scribe().Texts(), expected);
  other.Exec("ROLLBACK;");
  EXPECT_EQ(AllRelations(), before);
}

TEST_F(MarkingRelations, DeletingOneStateKeepsTheListsOfAnother) {
  const KNOWN_RANGE_NODE range[] = {Range(1, 1), Range(1, 2)};
  const TIERSTAMP_BASIS_NODE basis[] = {Basis(1, "b")};
  ASSERT_EQ(store_->SetKnownRange(1, "G", range, 2), 0);
  ASSERT_EQ(store_->SetTierstampBasis(1, "G", basis, 1), 0);
  // The relations stand at state 1, so this removes the formal record and finds no relation rows
  // of its own to delete.
  ASSERT_EQ(store_->DeleteTierstampInfo(2, "G"), 0);
  // Deletion goes by GUID and state together, unlike a write, which replaces the rows of a GUID at
  // every state.
  EXPECT_EQ(RangeCount(1), 2);
  EXPECT_EQ(BasisCount(1), 1);
  ASSERT_EQ(store_->DeleteTierstampInfo(1, "G"), 0);
  EXPECT_EQ(RangeCount(1), 0);
  EXPECT_EQ(BasisCount(1), 0);
}
