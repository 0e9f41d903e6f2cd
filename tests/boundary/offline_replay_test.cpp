// Replay of parked audit entries: each one sent alone in ascending ID, accepted ones removed,
// refused or undeletable ones kept for the next replay.
#include <gtest/gtest.h>
#include <json/json.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audit_support.h"
#include "host.h"

using namespace testing_support;

namespace {

// Each test fills the offline table TierStampLog_Field, runs UploadOfflineLogList once or more and
// checks four traces: the returned status, the documents the courier got, the rows left, and the
// logger or debug text. Rows come in two ways: Park goes through WriteTierstampLog, while ParkRow
// and raw SQL write the table directly, for IDs and contents the store would not produce itself.
// UserID serves as the label that ties a sent document back to its row. In these tests 0 means
// nothing was left undone, 3 a failed count, read or deletion, and 5 an entry that could not be
// sent or a table lacking columns.
constexpr const char kReplay[] = "CTierstampLocalData::UploadOfflineLogList";

TIERSTAMP_LOG Entry(int userId) {
  TIERSTAMP_LOG entry;
  // Zeroing first gives the fields not set below a fixed content, so entries made here differ only
  // in UserID and UserName.
  memset(&entry, 0, sizeof entry);
  entry.UserID = userId;
  SetField(entry.UserName, "user " + std::to_string(userId));
  SetField(entry.ComputerID, "HOST-CID");
  SetField(entry.FileGuid, "0123456789ABCDEF0123456789ABCDEF");
  SetField(entry.FilePath, "C:\\Docs\\plan.docx");
  entry.FileSec = 3;
  entry.Result = 5;
  SetField(entry.Comment, "comment");
  return entry;
}

// Parks a row directly with the given ID and UserID.
void ParkRow(Db& db, int64_t id, int userId) {
  // The text columns are left out and stay NULL. The insert bypasses WriteTierstampLog, so no
  // matching row appears in TierStampLog.
  db.Exec("INSERT INTO TierStampLog_Field(ID,UserID,FileSec,SecType,TierstampState,Type,Result) "
          "VALUES(" + std::to_string(id) + "," + std::to_string(userId) + ",0,0,0,0,0);");
}

std::vector<int64_t> ParkedIds(Db& db) {
  std::vector<int64_t> ids;
  // The explicit order lets callers compare whole vectors. The values are read as 64-bit because
  // one test parks an ID above 2^32.
  for (auto& row : db.Rows("SELECT ID FROM TierStampLog_Field ORDER BY ID;"))
    ids.push_back(std::stoll(*row[0]));
  return ids;
}

int64_t RowCount(Db& db, const char* table) {
  return db.Int(std::string("SELECT COUNT(*) FROM ") + table + ";");
}

// The one object of every upload from the first-th on; each document must hold exactly one.
std::vector<Json::Value> SentObjects(Host& host, int first = 0) {
  std::vector<Json::Value> objects;
  CourierControl courier = host.courier();
  // The index counts uploads since the host was made, not since the last replay. A second replay
  // is therefore checked by passing the number already sent, such as 3 after three uploads.
  for (int i = first; i < courier.UploadCount(); ++i) {
    Json::Value document = ParseJson(courier.UploadText(i));
    // This check does not stop the loop, so a document of the wrong size is reported with its text
    // and its first element is still collected.
    EXPECT_EQ(document.size(), 1u) << courier.UploadText(i);
    objects.push_back(document[0]);
  }
  return objects;
}

std::vector<int> SentUserIds(Host& host, int first = 0) {
  std::vector<int> ids;
  for (const Json::Value& object : SentObjects(host, first)) ids.push_back(object["UserID"].asInt());
  return ids;
}

std::vector<std::string> TextsOf(Host& host, const std::string& function) {
  std::vector<std::string> texts;
  // The function name must match exactly, and the texts keep the logger's order, so a test can
  // compare the full sequence of one function.
  for (const LogMessage& m : host.scribe().Messages())
    if (m.function == function) texts.push_back(m.text);
  return texts;
}

int Count(const std::vector<std::string>& texts, const std::string& text) {
  int n = 0;
  for (const std::string& t : texts) n += t == text;
  return n;
}

// The member order matters: host is declared first and so is built before the store created from
// it. The destructor releases the store while host still exists.
struct Fixture {
  explicit Fixture(HostOptions options = {}) : host(options), store(host.CreateStore()) {}
  ~Fixture() { host.ReleaseStore(store); }
  // Parks entries through the store, as a host that did not ask for a send.
  void Park(std::initializer_list<int> userIds) {
    for (int userId : userIds) {
      TIERSTAMP_LOG entry = Entry(userId);
      // The 0 asks for no send, so the entry lands in TierStampLog_Field as well as in
      // TierStampLog. A failed assertion leaves only Park, not the test that called it.
      ASSERT_EQ(store->WriteTierstampLog(&entry, 0), 0);
    }
  }
  Host host;
  ITierstampLocalData* store;
};

}  // namespace

TEST(UploadOfflineLogList, EmptyTableSendsNothing) {
  Fixture f;
  // Both channels are emptied so that nothing recorded while the store was created enters the
  // exact comparisons below.
  f.host.scribe().Reset();
  f.host.ClearDebugOutput();
  EXPECT_EQ(f.store->UploadOfflineLogList(), 0);
  EXPECT_EQ(f.host.courier().UploadCount(), 0);
  EXPECT_EQ(TextsOf(f.host, kReplay),
            (std::vector<std::string>{"###UploadOfflineLogList in\n", "没有离线日志需要上传\n"}));
  EXPECT_EQ(f.host.DebugOutput(), "###UploadOfflineLogList out");
}

TEST(UploadOfflineLogList, SendsEachEntryAloneInAscendingIdAndRemovesIt) {
  Fixture f;
  f.Park({1, 2, 3});
  Db db(f.host.DatabasePath());
  // Inserting 30, 10, 20 makes insertion order differ from ID order, so the expected 10, 20, 30
  // can only come from sorting. Park's rows hold IDs 1 to 3 and go first.
  for (int id : {30, 10, 20}) ParkRow(db, id, id);
  f.host.ClearDebugOutput();

  EXPECT_EQ(f.store->UploadOfflineLogList(), 0);
  EXPECT_EQ(SentUserIds(f.host), (std::vector<int>{1, 2, 3, 10, 20, 30}));
  EXPECT_EQ(ParkedIds(db), std::vector<int64_t>{});
  // Three, not six: only the entries from Park were written to the local log, and the replay adds
  // no row there.
  EXPECT_EQ(RowCount(db, "TierStampLog"), 3);
  std::string deletes;
  // One in/out pair for each of the six rows shows that deletion happens row by row, not once for
  // the whole table.
  for (int i = 0; i < 6; ++i) deletes += "###DeleteOfflineLogList in###DeleteOfflineLogList out";
  EXPECT_EQ(f.host.DebugOutput(), deletes + "###UploadOfflineLogList out");
}

TEST(UploadOfflineLogList, ReplayedEntryIsTheDocumentOfItsFirstSend) {
  Fixture f;
  TIERSTAMP_LOG entry = Entry(8);
  f.host.courier().QueueAnswer(4);
  ASSERT_EQ(f.store->WriteTierstampLog(&entry, 1), 0);  // refused, so parked
  ASSERT_EQ(f.store->UploadOfflineLogList(), 0);
  ASSERT_EQ(f.host.courier().UploadCount(), 2);
  // The raw texts are compared, so a change in member order or formatting between the first send
  // and the replay fails too.
  EXPECT_EQ(f.host.courier().UploadText(1), f.host.courier().UploadText(0));
}

TEST(UploadOfflineLogList, RefusedEntryStaysAndTheOthersGoOn) {
  Fixture f;
  f.Park({1, 2, 3});
  // Answers are used one per upload, in ID order: 1 is accepted, 2 is refused with 9, 3 is
  // accepted.
  f.host.courier().QueueAnswer(0);
  f.host.courier().QueueAnswer(9);
  f.host.courier().QueueAnswer(0);
  f.host.scribe().Reset();

  // The refusal decides the status even though the entry after it was accepted; a later success
  // does not reset it to 0.
  EXPECT_EQ(f.store->UploadOfflineLogList(), 5);
  EXPECT_EQ(SentUserIds(f.host), (std::vector<int>{1, 2, 3}));
  Db db(f.host.DatabasePath());
  EXPECT_EQ(ParkedIds(db), std::vector<int64_t>{2});
  EXPECT_EQ(Count(TextsOf(f.host, kReplay), "一条离线上报失败"), 1);
  EXPECT_EQ(TextsOf(f.host, "UploadTierStampLog").size(), 1u);

  f.host.courier().SetAnswer(0);
  EXPECT_EQ(f.store->UploadOfflineLogList(), 0);
  // Skipping the three uploads of the first replay leaves only the second one, which must hold
  // entry 2 alone.
  EXPECT_EQ(SentUserIds(f.host, 3), std::vector<int>{2});
  EXPECT_EQ(ParkedIds(db), std::vector<int64_t>{});
}

TEST(UploadOfflineLogList, WithoutAuditObjectEverythingStays) {
  Fixture f(HostOptions{.courier = Courier::None});
  f.Park({1, 2});
  f.host.scribe().Reset();
  // A missing courier gives the same status as a refusal. The failure text is expected twice, so
  // the replay goes through both rows rather than giving up at the first.
  EXPECT_EQ(f.store->UploadOfflineLogList(), 5);
  Db db(f.host.DatabasePath());
  EXPECT_EQ(ParkedIds(db), (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(Count(TextsOf(f.host, kReplay), "一条离线上报失败"), 2);
}

// An entry is sent before its row is deleted, with no transaction open. One whose row then stays
// (a full disk, here an index that the store's connection cannot write) was delivered: this
// process never sends it again, whichever of its stores replays next, and a later replay deletes
// its row without sending it once the row can go.
TEST(UploadOfflineLogList, DeliveredEntryWhoseRowStaysIsNeverSentAgain) {
  for (bool anotherStore : {false, true}) {
    SCOPED_TRACE(anotherStore ? "later replays by another store" : "by the same store");
    Fixture f;
    f.Park({1, 2});
    Db db(f.host.DatabasePath());
    db.Exec(RefuseRows("keep", "TierStampLog_Field", "ID <= 2"));
    f.host.scribe().Reset();
    f.host.ClearDebugOutput();

    EXPECT_EQ(f.store->UploadOfflineLogList(), 3);
    EXPECT_EQ(SentUserIds(f.host), (std::vector<int>{1, 2}));
    EXPECT_EQ(ParkedIds(db), (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(Count(TextsOf(f.host, kReplay), "删除一条离线日志失败"), 2);
    EXPECT_NE(f.host.DebugOutput().find("###删除离线日志记录失败###DeleteOfflineLogList out"),
              std::string::npos);

    // Still undeletable: nothing is sent again, and the replay says a step failed.
    ITierstampLocalData* later = anotherStore ? f.host.CreateStore() : f.store;
    f.Park({3});
    EXPECT_EQ(later->UploadOfflineLogList(), 3);
    EXPECT_EQ(SentUserIds(f.host), (std::vector<int>{1, 2, 3}));

    db.Exec("DROP INDEX keep;");
    EXPECT_EQ(later->UploadOfflineLogList(), 0);
    EXPECT_EQ(SentUserIds(f.host), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(ParkedIds(db), std::vector<int64_t>{});
    if (anotherStore) f.host.ReleaseStore(later);
  }
}

// A replay sends nothing and answers 3 while it could not delete the rows afterwards (another
// connection keeps the write lock through the replay's busy wait), or while another replay of
// the database runs (here another thread's, whose send hangs) through its bounded wait; it says
// why on the debug output and to the logger. Once the other lets go, every entry goes out once.
TEST(UploadOfflineLogList, SendsNothingWhileItCouldNotDeleteOrAnotherReplayRuns) {
  struct Case {
    const char* what;
    const char* why;
    bool anotherReplay;  // else another connection holds the write lock
  } cases[] = {
      {"write lock held", "###database not writable now, nothing sent\n", false},
      {"another replay runs", "###another replay is running, nothing sent\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    f.Park({1, 2, 3});
    Db other(f.host.DatabasePath());
    const std::string hold = f.host.File("hold");
    ITierstampLocalData* first = nullptr;
    std::thread firstReplay;
    if (c.anotherReplay) {
      WriteFile(hold, "");
      f.host.courier().HoldUploadsWhile(hold);
      first = f.host.CreateStore();
      firstReplay = std::thread([&] { EXPECT_EQ(first->UploadOfflineLogList(), 0); });
      EXPECT_TRUE(WaitForFile(hold + "-sending"));
    } else {
      other.Exec("BEGIN IMMEDIATE;");
    }
    f.host.scribe().Reset();
    f.host.ClearDebugOutput();

    EXPECT_EQ(f.store->UploadOfflineLogList(), 3);
    EXPECT_EQ(f.host.courier().UploadCount(), 0);
    EXPECT_EQ(ParkedIds(other), (std::vector<int64_t>{1, 2, 3}));
    EXPECT_NE(f.host.DebugOutput().find(c.why), std::string::npos) << f.host.DebugOutput();
    EXPECT_EQ(Count(TextsOf(f.host, kReplay), c.why), 1);

    if (c.anotherReplay) {
      std::filesystem::remove(FsPath(hold));
      firstReplay.join();
      f.host.ReleaseStore(first);
    } else {
      other.Exec("COMMIT;");
    }
    EXPECT_EQ(f.store->UploadOfflineLogList(), 0);
    EXPECT_EQ(SentUserIds(f.host), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(ParkedIds(other), std::vector<int64_t>{});
  }
}

// A lock file that cannot be opened (a link in its place on POSIX, which is never followed; a
// folder on Windows) sends nothing and answers 3; the logger message says why, as the system
// said it. Once the file can be opened, every entry goes out.
TEST(UploadOfflineLogList, ALockFileThatCannotBeOpenedSendsNothingAndSaysWhy) {
  Fixture f;
  f.Park({1, 2});
  const std::string lockFile = f.host.DatabasePath() + "-replay";
  std::filesystem::remove(FsPath(lockFile));
#ifdef _WIN32
  std::filesystem::create_directory(FsPath(lockFile));
#else
  std::filesystem::create_symlink(FsPath(f.host.File("elsewhere")), FsPath(lockFile));
#endif
  f.host.scribe().Reset();

  EXPECT_EQ(f.store->UploadOfflineLogList(), 3);
  EXPECT_EQ(f.host.courier().UploadCount(), 0);
  const std::string prefix = "###replay lock unavailable: open: ";
  std::vector<std::string> said;
  for (const std::string& text : TextsOf(f.host, kReplay))
    if (text.rfind("###replay lock", 0) == 0) said.push_back(text);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0].rfind(prefix, 0), 0u) << said[0];
  EXPECT_GT(said[0].size(), prefix.size() + 1) << said[0];  // a reason, then the line end
  EXPECT_EQ(said[0].back(), '\n');

  std::filesystem::remove(FsPath(lockFile));
  EXPECT_EQ(f.store->UploadOfflineLogList(), 0);
  EXPECT_EQ(SentUserIds(f.host), (std::vector<int>{1, 2}));
}

// A replay that found rows parked and then waited for the lock of another one finds, once it has
// the lock, that they were sent meanwhile: it answers 0, sends nothing, and says there is nothing
// to upload, once.
TEST(UploadOfflineLogList, AReplayThatWaitedFindsTheRowsGoneAndSendsNothing) {
  Fixture f;
  f.Park({1, 2, 3});
  Db other(f.host.DatabasePath());
  f.host.scribe().Reset();
  std::thread replay;
  int answer = -1;
  {
    HeldFileLock held(f.host.DatabasePath() + "-replay");
    replay = std::thread([&] { answer = f.store->UploadOfflineLogList(); });
    // Long after the replay counted the rows, well before it stops waiting for the lock (1 s).
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    other.Exec("DELETE FROM TierStampLog_Field;");
  }
  replay.join();
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(f.host.courier().UploadCount(), 0);
  const std::vector<std::string> texts = TextsOf(f.host, kReplay);
  EXPECT_EQ(Count(texts, "没有离线日志需要上传\n"), 1);
  for (const std::string& text : texts) EXPECT_EQ(text.find("nothing sent"), std::string::npos);
}

TEST(UploadOfflineLogList, NullTextColumnsAreSentEmpty) {
  Fixture f;
  Db db(f.host.DatabasePath());
  // UserID and the text columns are not given, so the read meets NULLs; the five numbers differ
  // from each other so that a swapped column shows up.
  db.Exec("INSERT INTO TierStampLog_Field(FileSec,SecType,TierstampState,Type,Result) "
          "VALUES(1,2,3,4,5);");
  EXPECT_EQ(f.store->UploadOfflineLogList(), 0);
  std::vector<Json::Value> sent = SentObjects(f.host);
  ASSERT_EQ(sent.size(), 1u);
  for (const char* member : {"Comment", "FileGuid", "FileName", "FilePath", "LogTime", "Notes",
                             "PackageName", "Reserved3", "Reserved4", "UserName"})
    EXPECT_EQ(sent[0][member], Json::Value("")) << member;
  // The insert names neither ComputerID nor FileVersion, yet both are expected with a value,
  // unlike the texts above, which go out empty.
  EXPECT_EQ(sent[0]["ComputerID"], Json::Value("PC-0042"));
  EXPECT_EQ(sent[0]["FileVersion"], Json::Value("1.0.0.1"));
  struct Number {
    const char* member;
    int value;
  } numbers[] = {{"FileSec", 1}, {"SecType", 2}, {"TierstampState", 3}, {"Type", 4},
                 {"LegalID", 5}, {"UserID", 0},  {"Reserved1", 0},      {"Reserved2", 0}};
  // The stored Result, 5, travels under the member name LegalID, and the missing UserID becomes 0.
  // Comparing Json values also checks the type, so a number sent as text would fail.
  for (const Number& n : numbers) EXPECT_EQ(sent[0][n.member], Json::Value(n.value)) << n.member;
}

TEST(UploadOfflineLogList, StoredTextsAreSentAsStoredWithinTheirFields) {
  Fixture f;
  Db db(f.host.DatabasePath());
  const std::string tooLong(2000, 'y');
  db.Exec("INSERT INTO TierStampLog_Field(UserName,ComputerID,ComputerName,IPAddr,FileGuid,"
          "FileName,FilePath,FileSec,SecType,TierstampState,LogTime,Type,Result,Comment,Notes,"
          "PackageName,FileVersion,Reserved3) VALUES('" + tooLong + "','" + tooLong + "','" +
          tooLong + "','" + tooLong + "','" + tooLong + "','" + tooLong + "','" + tooLong +
          "',0,0,0,'" + tooLong + "',0,0,'" + tooLong + "','" + tooLong + "','" + tooLong +
          "','" + tooLong + "','" + tooLong + "');");
  db.Exec("INSERT INTO TierStampLog_Field(FilePath,FileSec,SecType,TierstampState,Type,Result) "
          "VALUES('D:\\x\\y.txt',0,0,0,0,0);");
  EXPECT_EQ(f.store->UploadOfflineLogList(), 0);
  std::vector<Json::Value> sent = SentObjects(f.host);
  ASSERT_EQ(sent.size(), 2u);
  // Each text must arrive as exactly its limit's number of characters: a shorter one means lost
  // content, a longer one a read past the field's size.
  for (const SentTextLimit& c : kSentTextLimits)
    EXPECT_EQ(sent[0][c.member].asString(), std::string(c.length, 'y')) << c.member;
  EXPECT_EQ(sent[1]["FilePath"].asString(), "D:\\x\\y.txt");  // cut only when first written
}

TEST(UploadOfflineLogList, IdsOutsideTheRecordFieldAreRefused) {
  Fixture f;
  Db db(f.host.DatabasePath());
  ParkRow(db, 5, 50);
  ParkRow(db, 4294967301, 60);  // 2^32 + 5: its low 32 bits name the row above
  ParkRow(db, -3, 70);
  f.host.scribe().Reset();

  // In ID order the replay meets -3, then 5, then 4294967301. The first and last are refused
  // without an upload, and the refusal of -3 does not keep row 5 from being sent.
  EXPECT_EQ(f.store->UploadOfflineLogList(), 5);
  EXPECT_EQ(SentUserIds(f.host), std::vector<int>{50});
  EXPECT_EQ(ParkedIds(db), (std::vector<int64_t>{-3, 4294967301}));
  EXPECT_EQ(Count(TextsOf(f.host, kReplay), "一条离线上报失败"), 2);
}

TEST(UploadOfflineLogList, BrokenOfflineTableSendsNothing) {
  struct Case {
    const char* what;
    const char* before;  // run before the store opens the file
    const char* after;   // run on three parked entries
    int status;
    const char* trace;
  } cases[] = {
      // An index holding the table's name keeps the store from creating it.
      {"no offline table", "CREATE TABLE Blocker(x); CREATE INDEX TierStampLog_Field ON Blocker(x);",
       nullptr, 4, ""},
      {"columns missing",
       "CREATE TABLE TierStampLog_Field(ID INTEGER PRIMARY KEY);"
       "INSERT INTO TierStampLog_Field VALUES(1);",
       nullptr, 5, ""},
      // A view in the table's place: the store's connections run no view.
      {"count fails", nullptr,
       "ALTER TABLE TierStampLog_Field RENAME TO Parked;"
       "CREATE VIEW TierStampLog_Field AS SELECT * FROM Parked;",
       3, ""},
      // A value longer than the store's connections read.
      {"second row unreadable", nullptr,
       "UPDATE TierStampLog_Field SET Comment = zeroblob(2097152) WHERE ID = 2;",
       3, "查询日志信息end！###UploadOfflineLogList out"},
  };
  for (const Case& c : cases) {
    Host host;
    if (c.before) Db(host.DatabasePath()).Exec(c.before);
    ITierstampLocalData* store = host.CreateStore();
    if (c.after) {
      for (int userId : {1, 2, 3}) {
        TIERSTAMP_LOG entry = Entry(userId);
        ASSERT_EQ(store->WriteTierstampLog(&entry, 0), 0);
      }
      Db(host.DatabasePath()).Exec(c.after);
    }
    host.ClearDebugOutput();
    EXPECT_EQ(store->UploadOfflineLogList(), c.status) << c.what;
    EXPECT_EQ(host.courier().UploadCount(), 0) << c.what;
    EXPECT_NE(host.DebugOutput().find(c.trace), std::string::npos) << c.what;
    host.ReleaseStore(store);
  }
}

// A backlog of several pages: every entry is tried once, in ascending ID, the refused ones and
// the one whose row cannot be deleted stay, and an entry parked while the replay runs (here while
// its first send is held) goes out in the same replay, after the others.
TEST(UploadOfflineLogList, BacklogOfSeveralPagesGoesOutOnceInOrder) {
  constexpr int kParked = 600;
  Fixture f;
  Db db(f.host.DatabasePath());
  db.Exec("BEGIN;");
  for (int id = 1; id <= kParked; ++id) ParkRow(db, id, id);
  db.Exec("COMMIT;");
  db.Exec(RefuseRows("keep", "TierStampLog_Field", "ID = 400"));
  for (int id = 1; id <= 300; ++id) f.host.courier().QueueAnswer(id == 2 || id == 300 ? 9 : 0);
  const std::string hold = f.host.File("hold");
  WriteFile(hold, "");
  f.host.courier().HoldUploadsWhile(hold);

  int status = -1;
  std::thread replay([&] { status = f.store->UploadOfflineLogList(); });
  ASSERT_TRUE(WaitForFile(hold + "-sending"));
  ITierstampLocalData* other = f.host.CreateStore();
  TIERSTAMP_LOG late = Entry(kParked + 1);
  EXPECT_EQ(other->WriteTierstampLog(&late, 0), 0);
  std::filesystem::remove(FsPath(hold));
  replay.join();
  f.host.ReleaseStore(other);

  EXPECT_EQ(status, 3);  // the last failure: the row that stayed
  std::vector<int> expected;
  for (int id = 1; id <= kParked + 1; ++id) expected.push_back(id);
  EXPECT_EQ(SentUserIds(f.host), expected);
  EXPECT_EQ(ParkedIds(db), (std::vector<int64_t>{2, 300, 400}));

  // The refused entries go next time; the delivered one is deleted without a send.
  db.Exec("DROP INDEX keep;");
  EXPECT_EQ(f.store->UploadOfflineLogList(), 0);
  EXPECT_EQ(SentUserIds(f.host, kParked + 1), (std::vector<int>{2, 300}));
  EXPECT_EQ(ParkedIds(db), std::vector<int64_t>{});
}
