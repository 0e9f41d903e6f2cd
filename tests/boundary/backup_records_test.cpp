// Fingerprint and backup entries, through the exported boundary: the upsert by path and
// fingerprint, the two-call listing, deletion, letter-case rules, and failures of each statement.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <sstream>

#include "host.h"
#include "store_case.h"

using namespace testing_support;

namespace {

using Row = std::vector<std::optional<std::string>>;

// Exercises the store's add, count, list and delete calls for backup entries. A test judges a call
// by its status, by the debug output it leaves, and by the rows read back with SQL through db().
// Entry builds a record from a seed, while Describe and the byte pattern show which parts of a
// returned record were written. Debug output gathers across calls, so a test drains what its
// set-up calls left before it compares the output of a later one.
constexpr char kPath[] = "C:\\Docs\\Plan.docx";
// Appears between the in and out marks of a listing when the caller asked for more records than
// the path has; the status is then 3.
constexpr char kShort[] = "查询结果有误！";

// An entry whose every field tells the seed it was made from.
BACKUP_FILE_INFO Entry(const char* path, const char* fingerprint, int seed) {
  // Starts from zero, since snprintf writes no further than the terminator and would leave the
  // rest of each array undefined.
  BACKUP_FILE_INFO e{};
  // snprintf cuts a text that is too long and still terminates it, so an unterminated field has to
  // be made by hand after this call.
  snprintf(e.FilePath, sizeof e.FilePath, "%s", path);
  snprintf(e.Fingerprint, sizeof e.Fingerprint, "%s", fingerprint);
  snprintf(e.FingerprintParent, sizeof e.FingerprintParent, "parent-%d", seed);
  e.Type = seed;
  e.Version = seed + 1;
  // The widening to 64 bits must come before the shift: shifting a 32-bit int by 33 is undefined.
  // Seed 1 gives 8589934599 and seed 2 gives 17179869191, the values expected in the rows below.
  e.FileSize = (int64_t{seed} << 33) + 7;  // needs more than 32 bits
  // The seed follows a literal 0, so it has to stay between 1 and 9 for the text to remain a date.
  snprintf(e.ModifiedTime, sizeof e.ModifiedTime, "2024-05-0%d 10:00:00", seed);
  snprintf(e.RecordTime, sizeof e.RecordTime, "2024-06-0%d 11:30:00", seed);
  snprintf(e.BackUpPath, sizeof e.BackUpPath, "D:\\Backup\\%d.bak", seed);
  // Each integer field has its own offset, so two swapped columns cannot go unseen. Seed 1 gives
  // Type 1, Version 2, Compress 3, BackUpStatus 4, then 5, 6 and -7 for the reserved numbers; the
  // last one also shows that the sign survives.
  e.Compress = seed + 2;
  e.BackUpStatus = seed + 3;
  e.Reserved1 = seed + 4;
  e.Reserved2 = seed + 5;
  e.Reserved3 = -(seed + 6);
  snprintf(e.Reserved4, sizeof e.Reserved4, "r4-%d", seed);
  snprintf(e.Reserved5, sizeof e.Reserved5, "r5-%d", seed);
  snprintf(e.Reserved6, sizeof e.Reserved6, "r6-%d", seed);
  return e;
}

// Every field of a record as text, so a mismatch shows which field differs.
std::string Describe(const BACKUP_FILE_INFO& e) {
  std::ostringstream out;
  auto text = [&](const char* name, const char* field, size_t capacity) {
    // Bounded by the capacity, so a field without a terminator is not read past its end. Such a
    // field has length equal to capacity and is marked <open>, which makes it differ from a
    // terminated one with the same visible text.
    size_t length = strnlen(field, capacity);
    out << name << "=" << std::string(field, length) << (length == capacity ? "<open>" : "")
        << "\n";
  };
  text("FilePath", e.FilePath, sizeof e.FilePath);
  text("Fingerprint", e.Fingerprint, sizeof e.Fingerprint);
  text("FingerprintParent", e.FingerprintParent, sizeof e.FingerprintParent);
  out << "Type=" << e.Type << " Version=" << e.Version << " FileSize=" << e.FileSize << "\n";
  text("ModifiedTime", e.ModifiedTime, sizeof e.ModifiedTime);
  text("RecordTime", e.RecordTime, sizeof e.RecordTime);
  text("BackUpPath", e.BackUpPath, sizeof e.BackUpPath);
  out << "Compress=" << e.Compress << " BackUpStatus=" << e.BackUpStatus
      << " Reserved1=" << e.Reserved1 << " Reserved2=" << e.Reserved2
      << " Reserved3=" << e.Reserved3 << "\n";
  text("Reserved4", e.Reserved4, sizeof e.Reserved4);
  text("Reserved5", e.Reserved5, sizeof e.Reserved5);
  text("Reserved6", e.Reserved6, sizeof e.Reserved6);
  return out.str();
}

// A record filled with a byte pattern, to show what a call leaves untouched.
BACKUP_FILE_INFO Patterned() {
  BACKUP_FILE_INFO e;
  // The pattern has no zero byte, so a text field that a call skips stays unterminated and
  // Describe marks it as open.
  memset(&e, 0x5A, sizeof e);
  return e;
}

bool IsPatterned(const BACKUP_FILE_INFO& e) {
  BACKUP_FILE_INFO pattern = Patterned();
  // Compares the raw bytes of the whole record, so even one byte written into a record that should
  // be left alone is noticed.
  return memcmp(&e, &pattern, sizeof e) == 0;
}

// The column order is the order of the expected rows in the tests; changing one means changing the
// other. ID is left out of the comparison.
constexpr char kAllColumns[] =
    "SELECT FilePath, Fingerprint, FingerprintParent, Type, Version, FileSize, ModifiedTime, "
    "RecordTime, BackUpPath, Compress, BackUpStatus, Reserved1, Reserved2, Reserved3, "
    "Reserved4, Reserved5, Reserved6 FROM FileFingerPrint";

class BackupRecords : public StoreCase {
 protected:
  // The debug output since the last call.
  std::string TakeOutput() {
    std::string output = host_.DebugOutput();
    // Without the clearing, the next comparison would also see the output of earlier calls.
    host_.ClearDebugOutput();
    return output;
  }

  int Count(const char* path) {
    // A call that returned 0 without setting the count would leave -7, which cannot pass for a
    // real count.
    int count = -7;
    // A null list asks for the number of entries only. EXPECT is needed here because the ASSERT
    // macros return without a value and do not compile in a function that returns int.
    EXPECT_EQ(store_->GetBackUpFileInfo(path, nullptr, &count), 0);
    return count;
  }
};

}  // namespace

TEST_F(BackupRecords, AnAddedEntryIsStoredCountedAndListedWithEveryField) {
  BACKUP_FILE_INFO entry = Entry(kPath, "FP-1", 1);
  ASSERT_EQ(store_->AddBackUpFileInfo(&entry), 0);
  EXPECT_EQ(TakeOutput(), "####AddBackUpFileInfo in###AddBackUpFileInfo out");
  // Rows gives each value as text, so numbers are compared as strings; 8589934599 is (1 << 33) +
  // 7.
  EXPECT_EQ(db().Rows(kAllColumns),
            (std::vector<Row>{{kPath, "FP-1", "parent-1", "1", "2", "8589934599",
                               "2024-05-01 10:00:00", "2024-06-01 11:30:00", "D:\\Backup\\1.bak",
                               "3", "4", "5", "6", "-7", "r4-1", "r5-1", "r6-1"}}));

  int count = -7;
  ASSERT_EQ(store_->GetBackUpFileInfo(kPath, nullptr, &count), 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(TakeOutput(), "###GetBackUpFileInfo in###GetBackUpFileInfo out");
  // Starting from the pattern proves that the listing itself writes every field: anything it
  // skipped would show up in Describe.
  BACKUP_FILE_INFO listed = Patterned();
  ASSERT_EQ(store_->GetBackUpFileInfo(kPath, &listed, &count), 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(Describe(listed), Describe(entry));
  EXPECT_EQ(TakeOutput(), "###GetBackUpFileInfo in###GetBackUpFileInfo out");
  EXPECT_TRUE(host_.scribe().Texts().empty());
}

TEST_F(BackupRecords, AddingAgainInAnyLetterCaseUpdatesTheOneEntry) {
  BACKUP_FILE_INFO first = Entry(kPath, "fp-ab", 1);
  // Differs from the first entry in letter case in both path and fingerprint, so one row
  // afterwards shows that both halves of the key ignore case. Seed 2 makes the updated columns
  // recognisable.
  BACKUP_FILE_INFO second = Entry("c:\\docs\\PLAN.DOCX", "FP-AB", 2);
  ASSERT_EQ(store_->AddBackUpFileInfo(&first), 0);
  ASSERT_EQ(store_->AddBackUpFileInfo(&second), 0);
  // The key keeps its first letter case; the other fifteen columns are the second call's.
  EXPECT_EQ(db().Rows(kAllColumns),
            (std::vector<Row>{{kPath, "fp-ab", "parent-2", "2", "3", "17179869191",
                               "2024-05-02 10:00:00", "2024-06-02 11:30:00", "D:\\Backup\\2.bak",
                               "4", "5", "6", "7", "-8", "r4-2", "r5-2", "r6-2"}}));
}

TEST_F(BackupRecords, EntriesAreCountedPerPathWithoutRegardToLetterCase) {
  for (int i = 1; i <= 3; ++i) {
    BACKUP_FILE_INFO entry = Entry(kPath, ("fp-" + std::to_string(i)).c_str(), i);
    ASSERT_EQ(store_->AddBackUpFileInfo(&entry), 0);
  }
  // Shares the fingerprint fp-1 with an entry of kPath. The total is four rows, so a count that
  // ignored the path would give 4 and not 3.
  BACKUP_FILE_INFO other = Entry("C:\\Docs\\Other.docx", "fp-1", 4);
  ASSERT_EQ(store_->AddBackUpFileInfo(&other), 0);
  EXPECT_EQ(Count(kPath), 3);
  EXPECT_EQ(Count("c:\\DOCS\\plan.DOCX"), 3);
  EXPECT_EQ(Count("C:\\Docs\\Other.docx"), 1);
  EXPECT_EQ(Count("C:\\Docs\\None.docx"), 0);
  EXPECT_EQ(Count(Repeat('p', 519).c_str()), 0);  // the longest path that fits the record
}

TEST_F(BackupRecords, ListingFillsAtMostCountRecordsAndReportsARunShort) {
  // Kept as a set because the order of the listed records is not part of what is checked.
  std::set<std::string> stored;
  for (int i = 1; i <= 3; ++i) {
    BACKUP_FILE_INFO entry = Entry(kPath, ("fp-" + std::to_string(i)).c_str(), i);
    ASSERT_EQ(store_->AddBackUpFileInfo(&entry), 0);
    // Listed under the path as the caller spells it below.
    snprintf(entry.FilePath, sizeof entry.FilePath, "%s", "C:\\DOCS\\PLAN.DOCX");
    stored.insert(Describe(entry));
  }
  // Drops the output of the three adds, so that the first case compares only its own.
  TakeOutput();
  // Three entries are stored. A count of -1 or 0 succeeds and fills nothing, 2 and 3 are met in
  // full, and 5 gives status 3 although the three existing records are still delivered.
  const struct {
    int count, status, filled;
  } cases[] = {{-1, 0, 0}, {0, 0, 0}, {2, 0, 2}, {3, 0, 3}, {5, 3, 3}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.count);
    // One slot more than the largest count, so a write past the requested number lands in a
    // patterned record and is seen.
    BACKUP_FILE_INFO list[6];
    for (auto& record : list) record = Patterned();
    int count = c.count;
    EXPECT_EQ(store_->GetBackUpFileInfo("C:\\DOCS\\PLAN.DOCX", list, &count), c.status);
    // A listing leaves the count as the caller set it, even when it runs short: asked for 5 with 3
    // found, it stays 5.
    EXPECT_EQ(count, c.count);
    std::set<std::string> listed;
    for (int i = 0; i < c.filled; ++i) listed.insert(Describe(list[i]));
    // A record listed twice collapses in the set, so the size falls below the number filled.
    EXPECT_EQ(listed.size(), static_cast<size_t>(c.filled));
    for (auto& record : listed) EXPECT_EQ(stored.count(record), 1u) << record;
    for (int i = c.filled; i < 6; ++i) EXPECT_TRUE(IsPatterned(list[i])) << i;
    EXPECT_EQ(TakeOutput(), std::string("###GetBackUpFileInfo in") + (c.status ? kShort : "") +
                                "###GetBackUpFileInfo out");
  }
}

TEST_F(BackupRecords, ListedRowsWrittenElsewhereAreBoundedByTheirFields) {
  // Only the key is given, so the other columns stay NULL.
  db().Exec("INSERT INTO FileFingerPrint(FilePath, Fingerprint) VALUES('C:/a.txt', 'bare')");
  // SQLite does not enforce the length in a VARCHAR declaration, so a row can hold texts longer
  // than the record's fields. The listing has to cut them: 200 letters meet a Fingerprint field of
  // 130 bytes.
  db().Exec(
      "INSERT INTO FileFingerPrint(FilePath, Fingerprint, FingerprintParent, FileSize, "
      "ModifiedTime, RecordTime, BackUpPath, Reserved4, Reserved5, Reserved6) VALUES("
      "'C:/a.txt', '" +
      Repeat('f', 200) + "', '" + Repeat('p', 300) + "', 1099511627776, '" + Repeat('m', 50) +
      "', '" + Repeat('r', 40) + "', '" + Repeat('b', 1000) + "', '" + Repeat('4', 130) + "', '" +
      Repeat('5', 131) + "', '" + Repeat('6', 600) + "')");
  BACKUP_FILE_INFO list[2] = {Patterned(), Patterned()};
  int count = 2;
  ASSERT_EQ(store_->GetBackUpFileInfo("C:/a.txt", list, &count), 0);
  // The order of the two rows is not assumed; the first letter tells them apart, b for "bare" and
  // f for the long fingerprint.
  if (list[0].Fingerprint[0] != 'b') std::swap(list[0], list[1]);

  // NULL columns: empty texts and zeros in a record zeroed whole.
  BACKUP_FILE_INFO bare;
  // memset and not field-by-field assignment, because the memcmp below also covers padding bytes
  // and the bytes behind each terminator.
  memset(&bare, 0, sizeof bare);
  strcpy(bare.FilePath, "C:/a.txt");
  strcpy(bare.Fingerprint, "bare");
  EXPECT_EQ(memcmp(&list[0], &bare, sizeof bare), 0) << Describe(list[0]);

  BACKUP_FILE_INFO wide;
  memset(&wide, 0, sizeof wide);
  strcpy(wide.FilePath, "C:/a.txt");
  // Leaves the last byte at the zero set above, so the expected text is cut to capacity less one
  // and terminated.
  auto fill = [](char* field, size_t capacity, char c) { memset(field, c, capacity - 1); };
  fill(wide.Fingerprint, sizeof wide.Fingerprint, 'f');
  fill(wide.FingerprintParent, sizeof wide.FingerprintParent, 'p');
  // Equals 1099511627776, the size inserted above.
  wide.FileSize = int64_t{1} << 40;
  fill(wide.ModifiedTime, sizeof wide.ModifiedTime, 'm');
  fill(wide.RecordTime, sizeof wide.RecordTime, 'r');
  fill(wide.BackUpPath, sizeof wide.BackUpPath, 'b');
  fill(wide.Reserved4, sizeof wide.Reserved4, '4');
  fill(wide.Reserved5, sizeof wide.Reserved5, '5');
  fill(wide.Reserved6, sizeof wide.Reserved6, '6');
  EXPECT_EQ(memcmp(&list[1], &wide, sizeof wide), 0) << Describe(list[1]);
}

TEST_F(BackupRecords, RecordTextsWithoutTerminatorAreTakenToCapacityLessOne) {
  BACKUP_FILE_INFO entry = Entry("", "", 1);
  // Fills the whole array and overwrites the terminator, so nothing but the field's capacity tells
  // the store where the text ends.
  memset(entry.FilePath, 'p', sizeof entry.FilePath);
  memset(entry.Fingerprint, 'f', sizeof entry.Fingerprint);
  memset(entry.RecordTime, 't', sizeof entry.RecordTime);
  memset(entry.Reserved6, '6', sizeof entry.Reserved6);
  ASSERT_EQ(store_->AddBackUpFileInfo(&entry), 0);
  ASSERT_EQ(store_->AddBackUpFileInfo(&entry), 0);  // the same key again: an update
  // The lengths are each capacity less one: 520 bytes give 519, 130 give 129 and 40 give 39. The
  // single row shows that the second add found the key under its cut form.
  EXPECT_EQ(db().Rows("SELECT length(FilePath), length(Fingerprint), length(RecordTime), "
                      "length(Reserved6), FingerprintParent FROM FileFingerPrint"),
            (std::vector<Row>{{"519", "129", "39", "519", "parent-1"}}));
  EXPECT_EQ(Count(Repeat('p', 519).c_str()), 1);
}

TEST_F(BackupRecords, BadArgumentsAreRefusedBeforeAnythingIsTouched) {
  // One good row is in place, so a refused call that wrote or deleted after all would change the
  // final query.
  BACKUP_FILE_INFO stored = Entry(kPath, "fp", 1);
  ASSERT_EQ(store_->AddBackUpFileInfo(&stored), 0);
  TakeOutput();
  const std::string tooLong = Repeat('p', 520);  // does not fit FilePath with its terminator
  BACKUP_FILE_INFO list[1] = {Patterned()};
  int count = 1;
  // Seed 2 would turn Type into 2, so the 1 expected at the end rules out an update.
  BACKUP_FILE_INFO noPath = Entry("", "fp", 2);
  BACKUP_FILE_INFO noFingerprint = Entry(kPath, "", 2);
  const std::string get = "###GetBackUpFileInfo in###GetBackUpFileInfo out";
  const std::string add = "####AddBackUpFileInfo in####error param###AddBackUpFileInfo out";
  const std::string del = "###DeleteBackUpFileInfo in###DeleteBackUpFileInfo out";
  // The lambdas and the output references point at the locals above, which therefore have to be
  // declared first. Only the add reports a parameter error in its output; the others leave just
  // their in and out marks.
  const struct {
    const char* name;
    std::function<int()> call;
    const std::string& output;
  } cases[] = {
      {"count, null path", [&] { return store_->GetBackUpFileInfo(nullptr, nullptr, &count); },
       get},
      {"count, empty path", [&] { return store_->GetBackUpFileInfo("", nullptr, &count); }, get},
      {"count, null count", [&] { return store_->GetBackUpFileInfo(kPath, nullptr, nullptr); },
       get},
      {"count, long path",
       [&] { return store_->GetBackUpFileInfo(tooLong.c_str(), nullptr, &count); }, get},
      {"list, null path", [&] { return store_->GetBackUpFileInfo(nullptr, list, &count); }, get},
      {"list, null count", [&] { return store_->GetBackUpFileInfo(kPath, list, nullptr); }, get},
      {"list, long path", [&] { return store_->GetBackUpFileInfo(tooLong.c_str(), list, &count); },
       get},
      {"add, null record", [&] { return store_->AddBackUpFileInfo(nullptr); }, add},
      {"add, empty path", [&] { return store_->AddBackUpFileInfo(&noPath); }, add},
      {"add, empty fingerprint", [&] { return store_->AddBackUpFileInfo(&noFingerprint); }, add},
      {"delete, null path", [&] { return store_->DeleteBackUpFileInfo(nullptr, "fp"); }, del},
      {"delete, empty path", [&] { return store_->DeleteBackUpFileInfo("", nullptr); }, del},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(), 1);
    EXPECT_EQ(TakeOutput(), c.output);
  }
  // count is shared by the cases and not reset between them, so the 1 it started with must have
  // survived all of them.
  EXPECT_EQ(count, 1);
  EXPECT_TRUE(IsPatterned(list[0]));
  EXPECT_EQ(db().Rows("SELECT FilePath, Fingerprint, Type FROM FileFingerPrint"),
            (std::vector<Row>{{kPath, "fp", "1"}}));
}

TEST_F(BackupRecords, DeletingRemovesOneEntryOrEveryEntryOfAPath) {
  // The ASSERT leaves only this lambda, not the test, so a failed add is recorded and the test
  // runs on.
  auto add = [&](const char* path, const char* fingerprint) {
    BACKUP_FILE_INFO entry = Entry(path, fingerprint, 1);
    ASSERT_EQ(store_->AddBackUpFileInfo(&entry), 0);
  };
  auto keys = [&] {
    // Sorting by ID gives the order of insertion, which the expected lists rely on.
    return db().Rows("SELECT FilePath, Fingerprint FROM FileFingerPrint ORDER BY ID");
  };
  add(kPath, "fp-1");
  add(kPath, "fp-2");
  // Has the same fingerprint as an entry of kPath and must survive the deletion of that entry.
  add("C:\\Docs\\Other.docx", "fp-1");
  add("C:\\Docs\\Third.docx", "fp-3");
  TakeOutput();

  EXPECT_EQ(store_->DeleteBackUpFileInfo("c:\\docs\\plan.docx", "FP-1"), 0);
  EXPECT_EQ(TakeOutput(), "###DeleteBackUpFileInfo in###DeleteBackUpFileInfo out");
  EXPECT_EQ(keys(), (std::vector<Row>{{kPath, "fp-2"},
                                      {"C:\\Docs\\Other.docx", "fp-1"},
                                      {"C:\\Docs\\Third.docx", "fp-3"}}));
  // Puts a second entry back, so the next call has to remove two rows of the path at once.
  add(kPath, "fp-1");
  // An empty fingerprint selects every entry of the path, as the null one does further down.
  EXPECT_EQ(store_->DeleteBackUpFileInfo("C:\\DOCS\\PLAN.DOCX", ""), 0);
  EXPECT_EQ(keys(),
            (std::vector<Row>{{"C:\\Docs\\Other.docx", "fp-1"}, {"C:\\Docs\\Third.docx", "fp-3"}}));
  EXPECT_EQ(store_->DeleteBackUpFileInfo("C:\\Docs\\Other.docx", nullptr), 0);
  EXPECT_EQ(keys(), (std::vector<Row>{{"C:\\Docs\\Third.docx", "fp-3"}}));
  // Deleting what is not there succeeds.
  EXPECT_EQ(store_->DeleteBackUpFileInfo(kPath, nullptr), 0);
  // The path exists but the fingerprint does not match, so the entry stays and the call still
  // reports success.
  EXPECT_EQ(store_->DeleteBackUpFileInfo("C:\\Docs\\Third.docx", "fp-9"), 0);
  EXPECT_EQ(keys(), (std::vector<Row>{{"C:\\Docs\\Third.docx", "fp-3"}}));
}

TEST_F(BackupRecords, WritesThatCannotRunReportFailureAndChangeNothing) {
  BACKUP_FILE_INFO entry = Entry(kPath, "fp", 1);
  ASSERT_EQ(store_->AddBackUpFileInfo(&entry), 0);
  db().Exec(RefuseRows("refuse_delete", "FileFingerPrint"));
  TakeOutput();
  EXPECT_EQ(store_->DeleteBackUpFileInfo(kPath, nullptr), 3);
  EXPECT_EQ(TakeOutput(),
            std::string("###DeleteBackUpFileInfo in") + kRowRefused +
            "###删除备份指纹信息失败"
            "###DeleteBackUpFileInfo out");

  // A column of the writes renamed: the count still prepares, the insert and the update do not.
  db().Exec("ALTER TABLE FileFingerPrint RENAME COLUMN Type TO Other;");
  for (const char* fingerprint : {"new", "fp"}) {
    SCOPED_TRACE(fingerprint);
    BACKUP_FILE_INFO changed = Entry(kPath, fingerprint, 2);
    EXPECT_EQ(store_->AddBackUpFileInfo(&changed), 3);
    EXPECT_EQ(TakeOutput(),
              "####AddBackUpFileInfo in###DBExecSql param"
              "###添加或更新文件指纹记录失败###AddBackUpFileInfo out");
  }
  EXPECT_EQ(db().Rows("SELECT Fingerprint, Other FROM FileFingerPrint"),
            (std::vector<Row>{{"fp", "1"}}));
}

TEST_F(BackupRecords, AWriteWaitsForALockedFileAndThenFails) {
  // A reserved lock lets the count read but keeps the insert waiting through the whole retry.
  Db locker(host_.DatabasePath());
  // IMMEDIATE takes the write lock at once; a plain BEGIN would take none until its first
  // statement.
  locker.Exec("BEGIN IMMEDIATE");
  BACKUP_FILE_INFO entry = Entry(kPath, "fp", 1);
  EXPECT_EQ(store_->AddBackUpFileInfo(&entry), 3);
  EXPECT_EQ(TakeOutput(),
            "####AddBackUpFileInfo in###添加或更新文件指纹记录失败"
            "###AddBackUpFileInfo out");
  // Ten busy messages, then the call gives up. The debug output above lacks the "DBExecSql param"
  // text of the view case, which tells a locked file from a statement that fails to prepare.
  EXPECT_EQ(host_.scribe().Texts(), std::vector<std::string>(10, "数据库忙碌，稍后重试\n"));
  locker.Exec("ROLLBACK");
  EXPECT_EQ(db().Int("SELECT COUNT(*) FROM FileFingerPrint"), 0);
}
