// The marking record in its two stages: insert-or-update, item read, list read with the
// existence test of each file, deletion with the record's relations.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "host.h"
#include "store_case.h"

using namespace testing_support;

namespace {

// Cut to 32 bits, this value would come back as 705032827 (5000000123 - 4294967296), so a size
// that is narrowed anywhere on its way to the column or back fails the comparisons.
constexpr int64_t kLargeSize = 5000000123LL;  // above 2^31 - 1

// The memset also clears padding and the unused tails of the text fields. The tests compare whole
// records with memcmp, so a stray byte left in either would fail a test although every field is
// equal.
TIERSTAMP_INFO Zeroed() {
  TIERSTAMP_INFO info;
  memset(&info, 0, sizeof info);
  return info;
}

// Gives every byte a known pattern, so that a test can tell which bytes a call wrote: an int field
// that was left alone still reads as the byte repeated, 0x5A as 0x5A5A5A5A.
TIERSTAMP_INFO Filled(unsigned char byte) {
  TIERSTAMP_INFO info;
  memset(&info, byte, sizeof info);
  return info;
}

// A preliminary record with a distinct value in every field it stores.
TIERSTAMP_INFO PreRecord(const std::string& guid, const std::string& folder,
                         const std::string& name = "a.doc") {
  TIERSTAMP_INFO r = Zeroed();
  SetField(r.FileGUID, guid);
  r.State = 1;
  SetField(r.FileName, name);
  SetField(r.FilePath, folder);
  SetField(r.UnitName, kGbkText);
  r.FileSize = kLargeSize;
  r.FileSec = 11;
  r.SubmitUserID = 12;
  SetField(r.SubmitUserName, "submitter");
  SetField(r.SubmitTime, "2024-01-02 03:04:05");
  r.Pre.AuditUserID = 13;
  SetField(r.Pre.AuditUserName, "auditor");
  r.DeadlineType = 14;
  r.DeadlineSpace = 15;
  SetField(r.DeadlineDate, "2030-12-31");
  SetField(r.DeadlineDesc, "long term");
  SetField(r.Notes, "notes");
  r.KnownRangeType = 16;
  SetField(r.KnownRange, "range text");
  r.SecType = 17;
  r.RecommendSecType = 18;
  r.RecommendSec = 19;
  return r;
}

// A formal record with a distinct value in every field it stores.
TIERSTAMP_INFO FormalRecord(const std::string& guid, const std::string& path, int state = 2) {
  // For a formal record the path argument is the complete path of the file or directory, while a
  // preliminary record holds the folder and its file name is joined to it. The fixed name "b.doc"
  // plays no part in finding a formal file.
  TIERSTAMP_INFO r = PreRecord(guid, path, "b.doc");
  // The formal fields share their bytes with the auditor fields that PreRecord has just filled.
  // The formal table has no auditor columns, so values left here would not be stored and the
  // comparison of the record read back with the one written would fail.
  memset(&r.Formal, 0, sizeof r.Formal);
  r.State = state;
  r.Permission = 20;
  r.Formal.IsUpload = true;
  SetField(r.Formal.DownloadTime, "2024-02-03 04:05:06");
  SetField(r.Formal.TierstampTime, "2024-03-04 05:06:07");
  r.Formal.ResponseUserID = 21;
  SetField(r.Formal.ResponseUserName, "responder");
  r.Formal.IssueUserID = 22;
  SetField(r.Formal.IssueUserName, "issuer");
  SetField(r.Formal.IssueTime, "2024-04-05 06:07:08");
  return r;
}

class MarkingRecords : public StoreCase {
 protected:
  // A file in the host's directory; answers its full path.
  std::string MakeFile(const std::string& name) {
    // What the file contains does not matter to these tests; the list read is only expected to
    // notice whether the path exists.
    WriteFile(host_.File(name), "content");
    return host_.File(name);
  }
  // The closing slash is needed because the list read puts folder and file name together as they
  // are: without it the joined path would name a different file.
  std::string Folder() const { return host_.dir() + "/"; }
};

using Columns = std::vector<std::pair<std::string, std::string>>;

// Reads the table's only row and compares it as text, column by column; the select list is built
// in the order of the expected pairs, so value i belongs to pair i. A table with no row or with
// two fails at the row count. A failed ASSERT leaves only this helper, and the calling test runs
// on.
void ExpectColumns(Db& db, const std::string& table, const Columns& expected) {
  std::string sql = "SELECT ";
  for (size_t i = 0; i < expected.size(); ++i) sql += (i ? "," : "") + expected[i].first;
  auto rows = db.Rows(sql + " FROM " + table);
  ASSERT_EQ(rows.size(), 1u);
  for (size_t i = 0; i < expected.size(); ++i) {
    // A NULL column holds no text, so it must be ruled out before the value is dereferenced below.
    ASSERT_TRUE(rows[0][i].has_value()) << expected[i].first;
    EXPECT_EQ(*rows[0][i], expected[i].second) << expected[i].first;
  }
}

}  // namespace

// ---- SetTierstampInfo and GetTierstampInfoItem --------------------------------------------------

TEST_F(MarkingRecords, PreliminaryRecordLandsInItsColumnsAndReadsBackWhole) {
  // No file is made for this record. The item read is expected to deliver it all the same, unlike
  // the list read, which passes over records whose file is missing.
  TIERSTAMP_INFO written = PreRecord("GUID-1", "/docs/");
  ASSERT_EQ(store_->SetTierstampInfo(&written), 0);
  EXPECT_EQ(host_.DebugOutput(), "####SetTierstampInfo in###SetTierstampInfo out");

  Db db(host_.DatabasePath());
  ExpectColumns(db, "PreTierStampFile",
                {{"FileName", "a.doc"}, {"FileGUID", "GUID-1"}, {"FilePath", "/docs/"},
                 {"FileSize", "5000000123"}, {"FileSec", "11"}, {"SecType", "17"},
                 {"RecommendSec", "19"}, {"RecommendSecType", "18"}, {"UnitName", kGbkText},
                 {"State", "1"}, {"SubmitUserID", "12"}, {"SubmitUserName", "submitter"},
                 {"SubmitTime", "2024-01-02 03:04:05"}, {"AuditUserID", "13"},
                 {"AuditUserName", "auditor"}, {"DeadlineType", "14"}, {"DeadlineSpace", "15"},
                 {"DeadlineDate", "2030-12-31"}, {"DeadlineDesc", "long term"},
                 {"KnownRangeType", "16"}, {"KnownRange", "range text"}, {"Notes", "notes"}});
  EXPECT_EQ(db.Int("SELECT COUNT(*) FROM TierstampFile"), 0);

  host_.ClearDebugOutput();
  TIERSTAMP_INFO read = Zeroed();
  ASSERT_EQ(store_->GetTierstampInfoItem(1, "GUID-1", &read), 0);
  // This compares every byte, including those after each text's terminator. It can hold only
  // because both records started out zeroed and the read writes nothing beyond the stored values.
  EXPECT_EQ(memcmp(&read, &written, sizeof read), 0);
  EXPECT_EQ(host_.DebugOutput(), "###GetTierstampInfoItem in###GetTierstampInfoItem out");
}

TEST_F(MarkingRecords, FormalRecordLandsInItsColumnsAndReadsBackWhole) {
  TIERSTAMP_INFO written = FormalRecord("GUID-2", "/docs/b.doc");
  ASSERT_EQ(store_->SetTierstampInfo(&written), 0);

  Db db(host_.DatabasePath());
  ExpectColumns(db, "TierstampFile",
                {{"FileName", "b.doc"}, {"FileGUID", "GUID-2"}, {"FilePath", "/docs/b.doc"},
                 {"FileSize", "5000000123"}, {"IsUpload", "1"},
                 {"DownloadTime", "2024-02-03 04:05:06"}, {"FileSec", "11"}, {"SecType", "17"},
                 {"RecommendSec", "19"}, {"RecommendSecType", "18"}, {"UnitName", kGbkText},
                 {"Permission", "20"}, {"State", "2"}, {"SubmitTime", "2024-01-02 03:04:05"},
                 {"SubmitUserID", "12"}, {"SubmitUserName", "submitter"},
                 {"ResponseUserID", "21"}, {"ResponseUserName", "responder"},
                 {"TierstampTime", "2024-03-04 05:06:07"}, {"IssueUserID", "22"},
                 {"IssueUserName", "issuer"}, {"IssueTime", "2024-04-05 06:07:08"},
                 {"DeadlineType", "14"}, {"DeadlineSpace", "15"}, {"DeadlineDate", "2030-12-31"},
                 {"DeadlineDesc", "long term"}, {"KnownRangeType", "16"},
                 {"KnownRange", "range text"}, {"Notes", "notes"}});
  EXPECT_EQ(db.Int("SELECT COUNT(*) FROM PreTierStampFile"), 0);

  TIERSTAMP_INFO read = Zeroed();
  ASSERT_EQ(store_->GetTierstampInfoItem(2, "GUID-2", &read), 0);
  EXPECT_EQ(memcmp(&read, &written, sizeof read), 0);
}

TEST_F(MarkingRecords, SecondWriteOfAGuidUpdatesItsOneRow) {
  // Both stages use the GUID "G". The two tables are keyed apart, so the second round neither
  // finds nor changes the preliminary row of the first.
  for (int state : {1, 2}) {
    SCOPED_TRACE(state);
    TIERSTAMP_INFO first = state == 1 ? PreRecord("G", "/a/") : FormalRecord("G", "/a");
    ASSERT_EQ(store_->SetTierstampInfo(&first), 0);
    TIERSTAMP_INFO second = first;
    SetField(second.FileName, "renamed.doc");
    second.FileSize = kLargeSize * 3;
    second.FileSec = 99;
    ASSERT_EQ(store_->SetTierstampInfo(&second), 0);

    TIERSTAMP_INFO read = Zeroed();
    ASSERT_EQ(store_->GetTierstampInfoItem(state, "G", &read), 0);
    EXPECT_EQ(memcmp(&read, &second, sizeof read), 0);
  }
  Db db(host_.DatabasePath());
  // Two writes per table and one row in each: the second write found the GUID and updated its row.
  // Had it inserted another one, these counts would be 2.
  EXPECT_EQ(db.Int("SELECT COUNT(*) FROM PreTierStampFile"), 1);
  EXPECT_EQ(db.Int("SELECT COUNT(*) FROM TierstampFile"), 1);
}

TEST_F(MarkingRecords, UpdateRewritesEveryRowOfTheGuidAndItemReadTakesTheFirst) {
  Db db(host_.DatabasePath());
  // The duplicates have to be inserted directly, since SetTierstampInfo would update the first row
  // when given the same GUID again. That the insert succeeds also shows that the table does not
  // force FileGUID to be unique.
  db.Exec("INSERT INTO PreTierStampFile(FileName,FileGUID,FileSec,State) VALUES"
          "('one','DUP',1,1),('two','DUP',2,1),('other','ELSE',3,1);");
  TIERSTAMP_INFO read = Zeroed();
  ASSERT_EQ(store_->GetTierstampInfoItem(1, "DUP", &read), 0);
  EXPECT_EQ(FieldText(read.FileName), "one");

  TIERSTAMP_INFO update = PreRecord("DUP", "/x/", "same.doc");
  ASSERT_EQ(store_->SetTierstampInfo(&update), 0);
  // Both 'DUP' rows now carry the new name, so the update goes by GUID and not by the ID of the
  // row it found; the 'ELSE' row checks that it reaches no further.
  EXPECT_EQ(db.Int("SELECT COUNT(*) FROM PreTierStampFile WHERE FileName='same.doc'"), 2);
  EXPECT_EQ(db.Text("SELECT FileName FROM PreTierStampFile WHERE FileGUID='ELSE'"), "other");
}

TEST_F(MarkingRecords, StateChoosesTheTableAndTheRowKeepsItsOwnState) {
  TIERSTAMP_INFO pre = PreRecord("G", "/pre/");
  // State 3 is neither of the two usual values: the record must land in the formal table, and its
  // State column must keep 3 instead of being normalised to 2.
  TIERSTAMP_INFO formal = FormalRecord("G", "/formal", 3);
  ASSERT_EQ(store_->SetTierstampInfo(&pre), 0);
  ASSERT_EQ(store_->SetTierstampInfo(&formal), 0);

  Db db(host_.DatabasePath());
  EXPECT_EQ(db.Int("SELECT State FROM TierstampFile WHERE FileGUID='G'"), 3);

  TIERSTAMP_INFO read = Zeroed();
  ASSERT_EQ(store_->GetTierstampInfoItem(1, "G", &read), 0);
  EXPECT_EQ(FieldText(read.FilePath), "/pre/");
  EXPECT_EQ(read.State, 1);
  read = Zeroed();
  ASSERT_EQ(store_->GetTierstampInfoItem(2, "G", &read), 0);  // any state but 1: formal table
  EXPECT_EQ(FieldText(read.FilePath), "/formal");
  // The state passed in only selects the table. The one delivered comes from the row, so a request
  // with 2 answers 3 here.
  EXPECT_EQ(read.State, 3);
}

TEST_F(MarkingRecords, PreliminaryReadLeavesTheFormalOnlyBytesAsPassed) {
  TIERSTAMP_INFO written = PreRecord("G", "/docs/");
  ASSERT_EQ(store_->SetTierstampInfo(&written), 0);

  TIERSTAMP_INFO read = Filled(0x5A);
  ASSERT_EQ(store_->GetTierstampInfoItem(1, "G", &read), 0);
  EXPECT_EQ(read.Pre.AuditUserID, 13);
  EXPECT_EQ(read.Permission, 0x5A5A5A5A);
  const auto* bytes = reinterpret_cast<const unsigned char*>(&read);
  // The auditor's name is the last thing a preliminary read may write in the part shared with the
  // formal fields. From its end up to DeadlineType, bytes are checked one by one, so that padding
  // and every formal-only field are covered.
  const size_t preEnd = offsetof(TIERSTAMP_INFO, Pre.AuditUserName) + sizeof read.Pre.AuditUserName;
  for (size_t i = preEnd; i < offsetof(TIERSTAMP_INFO, DeadlineType); ++i)
    ASSERT_EQ(bytes[i], 0x5A) << "byte " << i;
}

TEST_F(MarkingRecords, ItemReadOfNullColumnsAndForeignValues) {
  Db db(host_.DatabasePath());
  // A direct insert is needed for values the interface would not write: 7 in the flag column, a
  // NULL size, and columns such as SubmitUserID and UnitName that are not named and so stay NULL.
  db.Exec("INSERT INTO TierstampFile(FileName,FileGUID,FileSec,Permission,State,IsUpload,FileSize)"
          " VALUES('n','G',1,2,4,7,NULL);");
  TIERSTAMP_INFO read = Zeroed();
  // The three values set before the read tell the two NULL rules apart: the numbers 77 and 88 must
  // be overwritten with 0, while the text must survive.
  SetField(read.UnitName, "kept");
  read.FileSize = 77;
  read.SubmitUserID = 88;
  ASSERT_EQ(store_->GetTierstampInfoItem(2, "G", &read), 0);
  EXPECT_TRUE(read.Formal.IsUpload);   // any non-zero value
  EXPECT_EQ(read.FileSize, 0);         // NULL integers read as 0
  EXPECT_EQ(read.SubmitUserID, 0);
  EXPECT_EQ(FieldText(read.UnitName), "kept");  // NULL texts leave the field as passed
  EXPECT_EQ(read.State, 4);
}

TEST_F(MarkingRecords, TextsAreBoundedByTheirFields) {
  // Written fields without a terminator are stored with their capacity less one character.
  TIERSTAMP_INFO written = FormalRecord("", "/p");
  // Filling the whole array leaves no terminator in it. A write that looked for one would run on
  // into the next field, so the stored length must come from the field's size: 36 bytes give 35
  // characters, and the 128 of UnitName give 127.
  memset(written.FileGUID, 'g', sizeof written.FileGUID);
  memset(written.UnitName, 'u', sizeof written.UnitName);
  memset(written.Formal.IssueTime, 't', sizeof written.Formal.IssueTime);
  ASSERT_EQ(store_->SetTierstampInfo(&written), 0);
  Db db(host_.DatabasePath());
  const std::string guid = Repeat('g', 35);
  EXPECT_EQ(db.Text("SELECT FileGUID FROM TierstampFile"), guid);
  EXPECT_EQ(db.Text("SELECT UnitName FROM TierstampFile"), Repeat('u', 127));
  EXPECT_EQ(db.Text("SELECT IssueTime FROM TierstampFile"), Repeat('t', 35));

  // A GUID at its field's capacity less one is found; stored texts longer than their fields are
  // cut there, and the following field keeps what the caller passed.
  db.Exec("UPDATE TierstampFile SET FileName='" + Repeat('n', 600) + "', DownloadTime='" +
          Repeat('d', 50) + "', FilePath=NULL, TierstampTime=NULL;");
  // The caller's own texts are placed in the fields whose columns are now NULL. FileName must be
  // cut from 600 to 519 characters and DownloadTime from 50 to 35, each leaving room for a
  // terminator.
  TIERSTAMP_INFO read = Zeroed();
  SetField(read.FilePath, "kept");
  SetField(read.Formal.TierstampTime, "kept");
  ASSERT_EQ(store_->GetTierstampInfoItem(2, guid.c_str(), &read), 0);
  EXPECT_EQ(FieldText(read.FileName), Repeat('n', 519));
  EXPECT_EQ(FieldText(read.FilePath), "kept");
  EXPECT_EQ(FieldText(read.Formal.DownloadTime), Repeat('d', 35));
  EXPECT_EQ(FieldText(read.Formal.TierstampTime), "kept");
}

TEST_F(MarkingRecords, ItemReadWithoutAMatch) {
  TIERSTAMP_INFO written = PreRecord("KNOWN", "/d/");
  ASSERT_EQ(store_->SetTierstampInfo(&written), 0);

  TIERSTAMP_INFO read = Zeroed();
  EXPECT_EQ(store_->GetTierstampInfoItem(1, "known", &read), 4);  // exact comparison
  // On a miss the record is not left untouched: the requested GUID has already been put into it,
  // although no row was found. A caller must go by the answer 4, not by whether the GUID field is
  // filled.
  EXPECT_EQ(FieldText(read.FileGUID), "known");
  EXPECT_EQ(read.State, 0);

  // A GUID longer than its field can never have been stored through it.
  const std::string tooLong = Repeat('k', 36);
  // With its terminator the GUID needs 37 bytes and the field has 36. This is refused as a bad
  // argument before anything is written, so here, unlike after a plain miss, the whole record must
  // keep its pattern.
  read = Filled(0x33);
  const TIERSTAMP_INFO before = read;
  EXPECT_EQ(store_->GetTierstampInfoItem(1, tooLong.c_str(), &read), 1);
  EXPECT_EQ(memcmp(&read, &before, sizeof read), 0);
}

TEST_F(MarkingRecords, BadArgumentsAnswerOneAndTouchNothing) {
  TIERSTAMP_INFO noGuid = PreRecord("", "/d/");
  TIERSTAMP_INFO stateZero = PreRecord("G", "/d/");
  stateZero.State = 0;
  TIERSTAMP_INFO stateNegative = PreRecord("G", "/d/");
  stateNegative.State = -1;
  // A null record, an empty GUID, and the states 0 and -1 must each be refused before the database
  // is reached. State 0 is wrong only for writing, item reads and deletion; the list read accepts
  // it and lists formal records.
  const TIERSTAMP_INFO* const records[] = {nullptr, &noGuid, &stateZero, &stateNegative};
  for (const TIERSTAMP_INFO* info : records) {
    host_.ClearDebugOutput();
    EXPECT_EQ(store_->SetTierstampInfo(info), 1);
    EXPECT_EQ(host_.DebugOutput(), "####SetTierstampInfo in####error param###SetTierstampInfo out");
  }

  struct Case {
    int state;
    const char* guid;
    bool withRecord;
  };
  const Case itemCases[] = {{1, nullptr, true}, {1, "", true}, {0, "G", true}, {-2, "G", true},
                            {1, "G", false}};
  for (const Case& c : itemCases) {
    TIERSTAMP_INFO read = Filled(0x11);
    const TIERSTAMP_INFO before = read;
    EXPECT_EQ(store_->GetTierstampInfoItem(c.state, c.guid, c.withRecord ? &read : nullptr), 1);
    EXPECT_EQ(memcmp(&read, &before, sizeof read), 0);
  }
  EXPECT_EQ(store_->DeleteTierstampInfo(1, nullptr), 1);
  EXPECT_EQ(store_->DeleteTierstampInfo(1, ""), 1);
  EXPECT_EQ(store_->DeleteTierstampInfo(0, "G"), 1);
  // The list may stay uninitialised because the call must refuse before using it. The count
  // pointer is required in both uses, whether the rows are only counted or delivered too.
  TIERSTAMP_INFO list[1];
  EXPECT_EQ(store_->GetTierstampInfoList(1, 0, nullptr, nullptr), 1);
  EXPECT_EQ(store_->GetTierstampInfoList(1, 0, list, nullptr), 1);

  Db db(host_.DatabasePath());
  EXPECT_EQ(db.Int("SELECT COUNT(*) FROM PreTierStampFile"), 0);
}

TEST_F(MarkingRecords, StatementsThatDoNotPrepare) {
  TIERSTAMP_INFO info = PreRecord("G", "/d/");
  Db db(host_.DatabasePath());

  // The record's write does not prepare: the runner refuses the missing statement.
  db.Exec("ALTER TABLE PreTierStampFile DROP COLUMN Notes;");
  ReloadSchema();
  // The look-up of the GUID does not need the Notes column and still prepares; the statement that
  // writes the record does need it. The failure therefore comes at the second step, as the debug
  // output below shows.
  EXPECT_EQ(store_->SetTierstampInfo(&info), 3);
  EXPECT_EQ(host_.DebugOutput(), "####SetTierstampInfo in###DBExecSql param"
                                 "###SetTierstampInfo 添加或更新定密记录失败###SetTierstampInfo out");
  TIERSTAMP_INFO read = Zeroed();
  EXPECT_EQ(store_->GetTierstampInfoItem(1, "G", &read), 5);
  int count = 1;
  EXPECT_EQ(store_->GetTierstampInfoList(1, 0, &read, &count), 5);

  db.Exec("DROP TABLE PreTierStampFile;");
  ReloadSchema();
  // With the table gone the look-up itself does not prepare. The answer is 3 as before, so only
  // the debug text tells which of the two steps failed.
  EXPECT_EQ(store_->SetTierstampInfo(&info), 3);
  EXPECT_EQ(host_.DebugOutput(),
            "####SetTierstampInfo in####error select prepare###SetTierstampInfo out");
  count = 7;
  // Counting answers 4 when its statement does not prepare, while reading rows answers 5 above.
  // The caller's count must keep its 7 and not be reset to 0.
  EXPECT_EQ(store_->GetTierstampInfoList(1, 0, nullptr, &count), 4);
  EXPECT_EQ(count, 7);
  EXPECT_EQ(store_->DeleteTierstampInfo(1, "G"), 5);
  db.Exec("DROP TABLE KnowRangeShip;");
  ReloadSchema();
  // The formal record's own table is still there. One missing relation table is enough to make the
  // deletion fail, because it has to clear the relations as well.
  EXPECT_EQ(store_->DeleteTierstampInfo(2, "G"), 5);
}

TEST_F(MarkingRecords, AFailedWriteIsReported) {
  Db db(host_.DatabasePath());
  // Here the statement prepares and fails only when it runs. The output therefore carries the
  // message of the refused row where the missing column gave "###DBExecSql param", while the
  // answer is 3 in both cases.
  db.Exec(RefuseRows("refuse", "TierstampFile"));
  TIERSTAMP_INFO info = FormalRecord("G", "/d");
  EXPECT_EQ(store_->SetTierstampInfo(&info), 3);
  EXPECT_EQ(host_.DebugOutput(), std::string("####SetTierstampInfo in") + kRowRefused +
                                 "###SetTierstampInfo 添加或更新定密记录失败###SetTierstampInfo out");
  EXPECT_EQ(db.Int("SELECT COUNT(*) FROM TierstampFile"), 0);
}

// ---- GetTierstampInfoList -----------------------------------------------------------------------

TEST_F(MarkingRecords, ListDeliversEachStageLikeTheItemRead) {
  TIERSTAMP_INFO pre = PreRecord("P", Folder(), "pre.doc");
  MakeFile("pre.doc");
  TIERSTAMP_INFO formal = FormalRecord("F", MakeFile("formal.doc"));
  ASSERT_EQ(store_->SetTierstampInfo(&pre), 0);
  ASSERT_EQ(store_->SetTierstampInfo(&formal), 0);

  for (const TIERSTAMP_INFO* written : {&pre, &formal}) {
    const int state = written->State;
    SCOPED_TRACE(state);
    host_.ClearDebugOutput();
    int count = -1;
    // A null list asks only for the number of rows. A caller calls once this way to size its
    // array, then again with the array and that count.
    ASSERT_EQ(store_->GetTierstampInfoList(state, 0, nullptr, &count), 0);
    EXPECT_EQ(count, 1);
    // The slot starts full of 0x77 and must end equal to a record that was built on zeros, so the
    // list read has to clear a slot before filling it. The item read does not do this and leaves
    // unread bytes as passed.
    TIERSTAMP_INFO list[1] = {Filled(0x77)};
    // The second argument is 99 here and 0 in the other calls; the result must not depend on it.
    ASSERT_EQ(store_->GetTierstampInfoList(state, 99, list, &count), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(memcmp(&list[0], written, sizeof list[0]), 0);
    EXPECT_EQ(host_.DebugOutput(), "###GetTierstampInfoList in###GetTierstampInfoList in");
  }
}

TEST_F(MarkingRecords, ListPacksTheRecordsWhoseFileExists) {
  // Formal rows: FilePath alone names the file or directory, whatever FileName holds.
  const std::string present = MakeFile("present.doc");
  struct Row {
    const char* guid;
    std::string path;
    bool listed;
  };
  // A missing file comes first and another lies between the two that exist, so the result is right
  // only if the records move up: "FILE" from the second row to slot 0 and "DIR" from the fourth to
  // slot 1.
  const Row rows[] = {
      {"GONE-1", host_.File("missing.doc"), false},
      {"FILE", present, true},
      {"GONE-2", "", false},
      {"DIR", host_.dir(), true},
  };
  for (const Row& row : rows) {
    TIERSTAMP_INFO info = FormalRecord(row.guid, row.path);
    ASSERT_EQ(store_->SetTierstampInfo(&info), 0);
  }
  int count = 0;
  ASSERT_EQ(store_->GetTierstampInfoList(2, 0, nullptr, &count), 0);
  EXPECT_EQ(count, 4);  // rows of missing files count too

  std::vector<TIERSTAMP_INFO> list(5, Filled(0x5A));
  const TIERSTAMP_INFO untouched = Filled(0x5A);
  // The count goes in as 4, the number of rows to read, and comes out as 2, the number of slots
  // filled. The slots behind them must keep their pattern, so a skipped row may leave nothing half
  // written.
  ASSERT_EQ(store_->GetTierstampInfoList(0, 0, list.data(), &count), 0);  // 0 lists formal
  ASSERT_EQ(count, 2);
  EXPECT_EQ(FieldText(list[0].FileGUID), "FILE");
  EXPECT_EQ(FieldText(list[1].FileGUID), "DIR");
  EXPECT_EQ(list[1].Permission, 20);
  for (size_t i = 2; i < list.size(); ++i)
    EXPECT_EQ(memcmp(&list[i], &untouched, sizeof untouched), 0) << "slot " << i;
}

TEST_F(MarkingRecords, PreliminaryListJoinsPathAndNameWithoutASeparator) {
  MakeFile("a.doc");
  std::filesystem::create_directory(host_.File("docs"));
  WriteFile(host_.File("docs/a.doc"), "x");
  // Joined without a separator, "<dir>/docs" and "a.doc" name "<dir>/docsa.doc".
  TIERSTAMP_INFO joined = PreRecord("JOINED", host_.File("docs") + "/", "a.doc");
  // This record joins to "<dir>/docsa.doc", which does not exist, although "<dir>/docs/a.doc"
  // does. It is stored first, so the two records that are listed must also close the gap.
  TIERSTAMP_INFO unseparated = PreRecord("UNSEPARATED", host_.File("docs"), "a.doc");
  TIERSTAMP_INFO plain = PreRecord("PLAIN", Folder(), "a.doc");
  for (TIERSTAMP_INFO* info : {&unseparated, &joined, &plain})
    ASSERT_EQ(store_->SetTierstampInfo(info), 0);

  TIERSTAMP_INFO list[3];
  int count = 3;
  ASSERT_EQ(store_->GetTierstampInfoList(1, 0, list, &count), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(FieldText(list[0].FileGUID), "JOINED");
  EXPECT_EQ(FieldText(list[1].FileGUID), "PLAIN");
}

TEST_F(MarkingRecords, ListedPathMustFitThePathBuffer) {
  // A file whose full path is exactly 259 characters long.
  const std::string folder = Folder();
  // The subtraction below is unsigned: a folder longer than 259 characters would wrap round to a
  // huge length. Under this limit the name has at least 60 characters.
  ASSERT_LT(folder.size(), 200u);
  const std::string name = Repeat('f', 259 - folder.size());
  const std::string exact = MakeFile(name);
  ASSERT_EQ(exact.size(), 259u);

  Db db(host_.DatabasePath());
  // Preliminary: folder + name; formal: the path alone. Cut to 259 characters, the over-long
  // paths would name the existing file.
  db.Exec("INSERT INTO PreTierStampFile(FileName,FileGUID,FilePath,FileSec,State) VALUES"
          "('" + name + "','PRE-FITS','" + folder + "',1,1),"
          "('" + name + "tail','PRE-LONG','" + folder + "',1,1);");
  // The long path has 263 characters, four more than fit. It must count as missing and not be cut,
  // since its first 259 characters name the file that exists.
  db.Exec("INSERT INTO TierstampFile(FileName,FileGUID,FilePath,FileSec,Permission,State) VALUES"
          "('n','FORMAL-FITS','" + exact + "',1,1,2),"
          "('n','FORMAL-LONG','" + exact + "tail',1,1,2);");
  for (int state : {1, 2}) {
    SCOPED_TRACE(state);
    TIERSTAMP_INFO list[2];
    int count = 2;
    ASSERT_EQ(store_->GetTierstampInfoList(state, 0, list, &count), 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(FieldText(list[0].FileGUID), state == 1 ? "PRE-FITS" : "FORMAL-FITS");
  }
}

TEST_F(MarkingRecords, ListCutsTextsToItsLimits) {
  const std::string path = MakeFile("x.doc");
  Db db(host_.DatabasePath());
  // The path must name a real file, or the row would be left out of the list and none of the
  // limits would be seen. The texts checked below are longer than the list's limits, some by a
  // single character, such as 64 against 63.
  db.Exec("INSERT INTO TierstampFile(FileName,FileGUID,FilePath,FileSec,Permission,State,UnitName,"
          "SubmitTime,KnownRange,Notes,IssueUserName,DownloadTime) VALUES('" + Repeat('n', 300) +
          "','" + Repeat('g', 34) + "','" + path + "',1,1,2,'" + Repeat('u', 100) + "','" +
          Repeat('s', 40) + "','" + Repeat('k', 600) + "','" + Repeat('o', 260) + "','" +
          Repeat('i', 64) + "','" + Repeat('d', 36) + "');");
  TIERSTAMP_INFO list[1];
  int count = 1;
  ASSERT_EQ(store_->GetTierstampInfoList(2, 0, list, &count), 0);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(FieldText(list[0].FileName), Repeat('n', 259));
  // The list cuts a GUID to 32 characters although the field has room for 35. A longer one taken
  // from the list no longer equals the stored value, so it cannot be used to read or delete that
  // record.
  EXPECT_EQ(FieldText(list[0].FileGUID), Repeat('g', 32));
  EXPECT_EQ(FieldText(list[0].UnitName), Repeat('u', 63));
  EXPECT_EQ(FieldText(list[0].SubmitTime), Repeat('s', 35));
  EXPECT_EQ(FieldText(list[0].KnownRange), Repeat('k', 259));
  EXPECT_EQ(FieldText(list[0].Notes), Repeat('o', 259));
  EXPECT_EQ(FieldText(list[0].Formal.IssueUserName), Repeat('i', 63));
  EXPECT_EQ(FieldText(list[0].Formal.DownloadTime), Repeat('d', 35));

  // The item read cuts only at the field's capacity.
  TIERSTAMP_INFO read = Zeroed();
  ASSERT_EQ(store_->GetTierstampInfoItem(2, Repeat('g', 34).c_str(), &read), 0);
  EXPECT_EQ(FieldText(read.FileName), Repeat('n', 300));
  EXPECT_EQ(FieldText(read.UnitName), Repeat('u', 100));
}

TEST_F(MarkingRecords, ListShorterOrLongerThanTheCount) {
  for (const char* guid : {"A", "B", "C"}) {
    TIERSTAMP_INFO pre = PreRecord(guid, Folder(), "a.doc");
    // The host's directory serves as the formal record's path, as any existing path will do; only
    // the preliminary records need the file "a.doc".
    TIERSTAMP_INFO formal = FormalRecord(guid, host_.dir());
    ASSERT_EQ(store_->SetTierstampInfo(&pre), 0);
    ASSERT_EQ(store_->SetTierstampInfo(&formal), 0);
  }
  // The file is made after the records that name it, which works because existence is tested when
  // the list is read, not when a record is written.
  MakeFile("a.doc");

  // Fewer slots than rows: exactly that many rows are read.
  for (int state : {1, 2}) {
    TIERSTAMP_INFO list[3] = {Zeroed(), Zeroed(), Filled(0x5A)};
    int count = 2;
    ASSERT_EQ(store_->GetTierstampInfoList(state, 0, list, &count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(FieldText(list[1].FileGUID), "B");
    EXPECT_EQ(list[2].State, 0x5A5A5A5A);
  }

  // More slots than rows: the rows run out; the count stays and the filled slots keep their
  // records. The formal table answers 4, the preliminary one 3.
  for (int state : {1, 2}) {
    SCOPED_TRACE(state);
    host_.ClearDebugOutput();
    TIERSTAMP_INFO list[5];
    int count = 5;
    // Asking for five of three rows is reported as an error, yet the three records read so far are
    // delivered. The count is then no measure of the filled slots: it still says 5.
    EXPECT_EQ(store_->GetTierstampInfoList(state, 0, list, &count), state == 1 ? 3 : 4);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(FieldText(list[2].FileGUID), "C");
    EXPECT_EQ(list[2].State, state);
    EXPECT_EQ(host_.DebugOutput(), "###GetTierstampInfoList in查询总数有误！");
  }

  // A count of 0 reads nothing.
  int count = 0;
  TIERSTAMP_INFO list[1];
  EXPECT_EQ(store_->GetTierstampInfoList(1, 0, list, &count), 0);
  EXPECT_EQ(count, 0);
}

// ---- DeleteTierstampInfo ------------------------------------------------------------------------

class MarkingDeletion : public MarkingRecords {
 protected:
  // One GUID with a record in each table and relations recorded with states 1 and 2.
  void SetUp() override {
    // This override replaces the inherited set-up, so that has to be called by hand, before store_
    // is used.
    MarkingRecords::SetUp();
    TIERSTAMP_INFO pre = PreRecord("G", "/d/");
    TIERSTAMP_INFO formal = FormalRecord("G", "/d");
    ASSERT_EQ(store_->SetTierstampInfo(&pre), 0);
    ASSERT_EQ(store_->SetTierstampInfo(&formal), 0);
    // The GUID has one range relation for state 1 and two for state 2, and a second GUID has one
    // for state 2. A deletion that ignored either the state or the GUID would remove a row that
    // the tests count.
    db_.Exec("INSERT INTO KnowRangeShip(TierStampID,State,FileGUID,KnownNodeType,KnownNodeID)"
             " VALUES(1,1,'G',1,1),(1,2,'G',1,2),(1,2,'G',1,3),(1,2,'OTHER',1,4);");
    db_.Exec("INSERT INTO TierstampBasisShip(TierStampID,State,FileGUID,BasisID,BasisName)"
             " VALUES(1,1,'G',1,'b1'),(1,2,'G',2,'b2'),(1,2,'OTHER',3,'b3');");
    host_.ClearDebugOutput();
  }

  int64_t Count(const std::string& table, const std::string& where) {
    return db_.Int("SELECT COUNT(*) FROM " + table + " WHERE " + where);
  }
  // Rows of every table, to show that a failed deletion changed nothing.
  int64_t AllRows() {
    // Packs the four counts into one number: the rows made in SetUp give 4030101, that is 4
    // ranges, 3 bases, 1 preliminary and 1 formal record. The last three counts must stay below
    // 100, or they would run into the digits of their neighbour.
    return db_.Int("SELECT (SELECT COUNT(*) FROM KnowRangeShip) * 1000000 +"
                   " (SELECT COUNT(*) FROM TierstampBasisShip) * 10000 +"
                   " (SELECT COUNT(*) FROM PreTierStampFile) * 100 +"
                   " (SELECT COUNT(*) FROM TierstampFile)");
  }

  // Base classes are constructed before members, so host_ already exists when its path is asked
  // for here.
  Db db_{host_.DatabasePath()};
};

TEST_F(MarkingDeletion, RemovesTheRecordAndTheRelationsOfItsStateOnly) {
  ASSERT_EQ(store_->DeleteTierstampInfo(2, "G"), 0);
  EXPECT_EQ(host_.DebugOutput(), "");
  EXPECT_EQ(Count("TierstampFile", "FileGUID='G'"), 0);
  EXPECT_EQ(Count("PreTierStampFile", "FileGUID='G'"), 1);
  EXPECT_EQ(Count("KnowRangeShip", "State=2 AND FileGUID='G'"), 0);
  EXPECT_EQ(Count("TierstampBasisShip", "State=2 AND FileGUID='G'"), 0);
  // One row of state 1 and one of 'OTHER' must remain in each relation table, hence 2.
  EXPECT_EQ(Count("KnowRangeShip", "State=1 OR FileGUID='OTHER'"), 2);
  EXPECT_EQ(Count("TierstampBasisShip", "State=1 OR FileGUID='OTHER'"), 2);

  ASSERT_EQ(store_->DeleteTierstampInfo(1, "G"), 0);
  EXPECT_EQ(Count("PreTierStampFile", "1"), 0);
  EXPECT_EQ(Count("KnowRangeShip", "FileGUID='G'"), 0);

  // Nothing left to delete is no error.
  EXPECT_EQ(store_->DeleteTierstampInfo(1, "G"), 0);
  // State 3 selects the formal table like any state but 1, and no row there has this GUID.
  EXPECT_EQ(store_->DeleteTierstampInfo(3, "NEVER"), 0);
}

TEST_F(MarkingDeletion, AFailedStepLeavesEverythingInPlace) {
  struct Case {
    const char* table;
    const char* message;
  };
  const Case cases[] = {
      {"TierstampBasisShip", "###删除定密依据关系失败"},
      {"KnowRangeShip", "###删除执行范围关系失败"},
      {"TierstampFile", "###删除正式定密记录失败"},
  };
  // Whichever of the three steps runs last, the rows removed by the steps before it must be back
  // for this number to hold. The deletion therefore has to run as one transaction that is rolled
  // back on failure.
  const int64_t before = AllRows();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    db_.Exec(RefuseRows("refuse", c.table));
    host_.ClearDebugOutput();
    EXPECT_EQ(store_->DeleteTierstampInfo(2, "G"), 3);
    EXPECT_EQ(host_.DebugOutput(), std::string(kRowRefused) + c.message);
    EXPECT_EQ(AllRows(), before);
    // Without this the next round would still be refused at this table, and the message could be
    // that of the wrong step.
    db_.Exec("DROP INDEX refuse;");
  }
}

TEST_F(MarkingDeletion, WaitsForALockedFileThenFailsWithoutDeleting) {
  const int64_t before = AllRows();
  Db other(host_.DatabasePath());
  // BEGIN IMMEDIATE takes SQLite's write lock at once, without any change being made, so the
  // store's deletion cannot begin to write until this connection ends its transaction.
  other.Exec("BEGIN IMMEDIATE;");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(store_->DeleteTierstampInfo(2, "G"), 3);
  const auto waited = std::chrono::steady_clock::now() - start;
  // The lower bound shows that the deletion waits for the lock instead of failing at the first
  // attempt; the wide upper bound only rules out that it waits without end.
  EXPECT_GE(waited, std::chrono::milliseconds(800));
  EXPECT_LT(waited, std::chrono::seconds(20));
  other.Exec("ROLLBACK;");
  EXPECT_EQ(AllRows(), before);
}
