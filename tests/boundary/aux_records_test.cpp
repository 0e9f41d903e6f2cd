// Mark-file info and the key-value store, through the exported boundary: upserts, reads and
// their copy rules, argument and open-state checks, and failures of each statement.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "host.h"
#include "store_case.h"

using namespace testing_support;

namespace {

using Texts = std::vector<std::string>;
using Row = std::vector<std::optional<std::string>>;

// Logged once for each attempt of a write that finds the file locked.
constexpr char kBusy[] = "数据库忙碌，稍后重试\n";

// The MD5 field has 36 bytes and strcpy adds a terminator, so md5 may have at most 35 characters.
// FilePath is filled so that a test can see that it is not stored.
MARK_FILE_INFO MarkInfo(const char* md5, int label, int seal, int watermark) {
  MARK_FILE_INFO info{};
  strcpy(info.FilePath, "C:\\Docs\\Plan.docx");
  strcpy(info.MD5, md5);
  info.LabelIndex = label;
  info.SealIndex = seal;
  info.WatermarkIndex = watermark;
  return info;
}

// A record filled with a byte pattern, to show what a read leaves untouched.
MARK_FILE_INFO Patterned() {
  MARK_FILE_INFO info;
  // Fills the whole record, padding included, so that two patterned records can be compared with
  // memcmp.
  memset(&info, 0x5A, sizeof info);
  return info;
}

// The base class brings the host, an open store and db(), a connection for looking into the
// store's file or preparing it. A test calls the store, then compares the status, the rows, the
// logger texts and the debug output.
class AuxRecords : public StoreCase {
 protected:
  // The logger texts since the last call.
  Texts TakeTexts() { return host_.scribe().Take(); }
};

}  // namespace

TEST_F(AuxRecords, MarkFileInfoIsStoredAndReadBackOnTheLogger) {
  const char md5[] = "0123456789abcdef0123456789ABCDEF";
  // The negative index and the one above 65535 show that sign and full width survive storing and
  // reading.
  MARK_FILE_INFO info = MarkInfo(md5, 3, -4, 70000);
  ASSERT_EQ(store_->SetMarkFileInfo("{8F1C-guid}", &info), 0);
  auto messages = host_.scribe().Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].text, "####SetMarkFileInfo in");
  EXPECT_EQ(messages[1].text, "###SetMarkFileInfo out");
  for (auto& message : messages) {
    EXPECT_EQ(message.function, "CTierstampLocalData::SetMarkFileInfo");
    EXPECT_EQ(message.file, "src/vTierstampImpl.cpp");
  }
  // Drops the two messages of the write, so that the read below can be checked for exactly two of
  // its own.
  TakeTexts();

  // FilePath and the reserved columns are never written.
  EXPECT_EQ(db().Rows("SELECT FileGUID, FilePath, MD5, LabelIndex, SealIndex, WatermarkIndex, "
                      "Reserved1, Reserved2 FROM MarkFileInfo"),
            (std::vector<Row>{{"{8F1C-guid}", std::nullopt, md5, "3", "-4", "70000", std::nullopt,
                               std::nullopt}}));

  MARK_FILE_INFO read{};
  // The column is NULL and the read does not touch this field, so the caller's text must survive.
  strcpy(read.FilePath, "kept");
  ASSERT_EQ(store_->GetMarkFileInfo("{8F1C-guid}", &read), 0);
  EXPECT_STREQ(read.FilePath, "kept");
  EXPECT_STREQ(read.MD5, md5);
  EXPECT_EQ(read.LabelIndex, 3);
  EXPECT_EQ(read.SealIndex, -4);
  EXPECT_EQ(read.WatermarkIndex, 70000);
  messages = host_.scribe().Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].text, "####GetMarkFileInfo in");
  EXPECT_EQ(messages[1].text, "###GetMarkFileInfo out");
  EXPECT_EQ(messages[1].function, "CTierstampLocalData::GetMarkFileInfo");
  // Successful calls report on the logger only.
  EXPECT_EQ(host_.DebugOutput(), "");
}

TEST_F(AuxRecords, SettingMarkFileInfoAgainUpdatesTheOneRow) {
  MARK_FILE_INFO first = MarkInfo("11111111111111111111111111111111", 1, 2, 3);
  MARK_FILE_INFO second = MarkInfo("22222222222222222222222222222222", 4, 5, 6);
  ASSERT_EQ(store_->SetMarkFileInfo("guid-1", &first), 0);
  // The second call finds the GUID and updates its row. A second insert would show up as a second
  // row in the result.
  ASSERT_EQ(store_->SetMarkFileInfo("guid-1", &second), 0);
  EXPECT_EQ(db().Rows("SELECT FileGUID, MD5, LabelIndex, SealIndex, WatermarkIndex "
                      "FROM MarkFileInfo"),
            (std::vector<Row>{{"guid-1", "22222222222222222222222222222222", "4", "5", "6"}}));
}

TEST_F(AuxRecords, GuidsMatchExactly) {
  MARK_FILE_INFO info = MarkInfo("abc", 1, 2, 3);
  ASSERT_EQ(store_->SetMarkFileInfo("GUID-A", &info), 0);
  // Differing letter case, another letter and a trailing space: the comparison is by bytes, so
  // none of them finds the row. Status 4 means that no row was found, and the record is left as it
  // was.
  for (const char* guid : {"guid-a", "GUID-B", "GUID-A "}) {
    SCOPED_TRACE(guid);
    MARK_FILE_INFO read = Patterned();
    EXPECT_EQ(store_->GetMarkFileInfo(guid, &read), 4);
    MARK_FILE_INFO untouched = Patterned();
    EXPECT_EQ(memcmp(&read, &untouched, sizeof read), 0);
  }
  // A GUID in other letters is another file: its own row.
  ASSERT_EQ(store_->SetMarkFileInfo("guid-a", &info), 0);
  EXPECT_EQ(db().Int("SELECT COUNT(*) FROM MarkFileInfo"), 2);
}

TEST_F(AuxRecords, Md5IsReadBackAsItsFirst32Characters) {
  // Inserted by SQL, since 40 characters do not fit into the record's field.
  const std::string longMd5 = "0123456789abcdef0123456789abcdefXYZW0123";  // 40 characters
  db().Exec("INSERT INTO MarkFileInfo(FileGUID, MD5, LabelIndex) VALUES('long', '" + longMd5 +
            "', 1)");
  MARK_FILE_INFO read{};
  ASSERT_EQ(store_->GetMarkFileInfo("long", &read), 0);
  // Compares all 36 bytes: 32 characters and four zeros, so nothing of the longer text gets past
  // the cut.
  EXPECT_EQ(std::string(read.MD5, sizeof read.MD5), longMd5.substr(0, 32) + std::string(4, '\0'));

  // An MD5 field without a terminator is taken up to its capacity less one, stored so, and read
  // back cut to 32 characters.
  MARK_FILE_INFO full = MarkInfo("", 1, 1, 1);
  // Overwrites the terminator as well, so only the field's capacity can end the text: 35 of the 36
  // bytes are stored.
  memset(full.MD5, 'm', sizeof full.MD5);
  ASSERT_EQ(store_->SetMarkFileInfo("full", &full), 0);
  EXPECT_EQ(db().Text("SELECT MD5 FROM MarkFileInfo WHERE FileGUID='full'"), Repeat('m', 35));
  MARK_FILE_INFO again{};
  ASSERT_EQ(store_->GetMarkFileInfo("full", &again), 0);
  EXPECT_EQ(std::string(again.MD5), Repeat('m', 32));
}

TEST_F(AuxRecords, NullColumnsReadAsZeroAndLeaveTheMd5AsPassed) {
  db().Exec("INSERT INTO MarkFileInfo(FileGUID) VALUES('bare')");
  // The 9s and the text make the difference visible: a NULL number overwrites the caller's value
  // with 0, a NULL text leaves the caller's bytes alone.
  MARK_FILE_INFO read = MarkInfo("caller", 9, 9, 9);
  ASSERT_EQ(store_->GetMarkFileInfo("bare", &read), 0);
  EXPECT_STREQ(read.MD5, "caller");
  EXPECT_EQ(read.LabelIndex, 0);
  EXPECT_EQ(read.SealIndex, 0);
  EXPECT_EQ(read.WatermarkIndex, 0);
}

TEST_F(AuxRecords, KeyValuesAreStoredUpdatedAndReadPerExactKeyName) {
  // If the value were pasted into the statement, its quote would end the literal and the rest
  // would drop the table. The calls below still find the table in place.
  ASSERT_EQ(store_->SetKeyValue("LastUser", "it's; DROP TABLE KeyValueTemp;--"), 0);
  EXPECT_EQ(TakeTexts(), (Texts{"####SetKeyValue in \n", "###SetKeyValue out\n"}));
  ASSERT_EQ(store_->SetKeyValue("LastUser", kGbkText), 0);
  ASSERT_EQ(store_->SetKeyValue("lastuser", "other"), 0);
  // Three writes give two rows: the second call updated the first row, while the name in other
  // letters is a key of its own.
  EXPECT_EQ(db().Rows("SELECT KeyName, Value FROM KeyValueTemp ORDER BY ID"),
            (std::vector<Row>{{"LastUser", kGbkText}, {"lastuser", "other"}}));
  TakeTexts();

  // Zeroed beforehand, because the read adds no terminator and the comparison below needs one.
  char value[64] = {};
  ASSERT_EQ(store_->GetKeyValue("LastUser", value, sizeof value), 0);
  EXPECT_STREQ(value, kGbkText);
  auto messages = host_.scribe().Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].text, "####GetKeyValue in \n");
  EXPECT_EQ(messages[1].text, "###GetKeyValue out \n");
  EXPECT_EQ(messages[0].function, "CTierstampLocalData::GetKeyValue");
  char other[64] = {};
  ASSERT_EQ(store_->GetKeyValue("lastuser", other, sizeof other), 0);
  EXPECT_STREQ(other, "other");
  EXPECT_EQ(host_.DebugOutput(), "");
}

TEST_F(AuxRecords, AnEmptyValueIsStoredAsEmptyText) {
  // Only a null value is refused. An empty one is stored as an empty text, not as NULL.
  ASSERT_EQ(store_->SetKeyValue("k", ""), 0);
  EXPECT_EQ(db().Rows("SELECT Value FROM KeyValueTemp WHERE KeyName='k'"),
            (std::vector<Row>{{""}}));
  char value[8] = {};
  EXPECT_EQ(store_->GetKeyValue("k", value, sizeof value), 0);
  EXPECT_EQ(std::string(value, sizeof value), std::string(sizeof value, '\0'));
}

TEST_F(AuxRecords, GetKeyValueCopiesAtMostCapacityBytesAndNoTerminator) {
  ASSERT_EQ(store_->SetKeyValue("k", "abcdef"), 0);
  // The copied length is the smaller of capacity and 6. With a capacity of 7 the seventh byte
  // still holds its '#', so no terminator is written even where there is room. A capacity of 0 is
  // valid and copies nothing.
  const struct {
    int capacity;
    size_t copied;
  } cases[] = {{0, 0}, {1, 1}, {3, 3}, {6, 6}, {7, 6}, {64, 6}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.capacity);
    char value[64];
    memset(value, '#', sizeof value);
    ASSERT_EQ(store_->GetKeyValue("k", value, c.capacity), 0);
    EXPECT_EQ(std::string(value, sizeof value),
              std::string("abcdef", c.copied) + std::string(sizeof value - c.copied, '#'));
  }
}

TEST_F(AuxRecords, ValuesAreNotCutToTheirDeclaredWidth) {
  // SQLite does not enforce a declared text width, and the store must not cut the value either.
  const std::string value = Repeat('v', 3000);
  ASSERT_EQ(store_->SetKeyValue("big", value.c_str()), 0);
  EXPECT_EQ(db().Int("SELECT length(Value) FROM KeyValueTemp WHERE KeyName='big'"), 3000);
  // Larger than the value and filled with zeros, so the text read back ends after its 3000 bytes.
  std::vector<char> read(4096, '\0');
  ASSERT_EQ(store_->GetKeyValue("big", read.data(), static_cast<int>(read.size())), 0);
  EXPECT_EQ(std::string(read.data()), value);
}

TEST_F(AuxRecords, NullValueAndUnknownKeysLeaveTheBuffer) {
  db().Exec("INSERT INTO KeyValueTemp(KeyName) VALUES('nullkey')");
  // A key whose value is NULL counts as found and gives 0, while an unknown key gives 4. The
  // buffer stays untouched in both cases, so only the status tells them apart.
  const struct {
    const char* key;
    int status;
  } cases[] = {{"nullkey", 0}, {"NULLKEY", 4}, {"missing", 4}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.key);
    char value[8];
    memset(value, '#', sizeof value);
    EXPECT_EQ(store_->GetKeyValue(c.key, value, sizeof value), c.status);
    EXPECT_EQ(std::string(value, sizeof value), std::string(sizeof value, '#'));
    // A key that is not found is no error to the logger: only the entry and exit lines appear.
    EXPECT_EQ(TakeTexts(), (Texts{"####GetKeyValue in \n", "###GetKeyValue out \n"}));
  }
}

// A read whose step fails, as on a damaged page, answers 3: 4 is kept for a read that ran to its
// end without a row. The record and the buffer stay as passed.
TEST_F(AuxRecords, AReadOfADamagedTableAnswers3) {
  MARK_FILE_INFO info = MarkInfo("9e107d9d372bb6826bd81d3542a419d6", 1, 2, 3);
  ASSERT_EQ(store_->SetMarkFileInfo("g", &info), 0);
  ASSERT_EQ(store_->SetKeyValue("k", "v"), 0);
  host_.ReleaseStore(store_);
  store_ = nullptr;
  size_t page = 0;
  std::vector<size_t> roots;
  {
    Db file(host_.DatabasePath());
    file.Exec("PRAGMA wal_checkpoint(TRUNCATE);");
    page = static_cast<size_t>(file.Int("PRAGMA page_size"));
    for (const char* table : {"MarkFileInfo", "KeyValueTemp"})
      roots.push_back(static_cast<size_t>(
          file.Int(std::string("SELECT rootpage FROM sqlite_master WHERE name='") + table + "'")));
  }
  std::string bytes = ReadFile(host_.DatabasePath());
  for (size_t root : roots) {
    ASSERT_GE(bytes.size(), root * page);
    bytes.replace((root - 1) * page, page, page, '\x55');
  }
  WriteFile(host_.DatabasePath(), bytes);
  store_ = host_.CreateStore();
  ASSERT_NE(store_, nullptr);
  TakeTexts();

  const MARK_FILE_INFO passed = Patterned();
  MARK_FILE_INFO read = passed;
  EXPECT_EQ(store_->GetMarkFileInfo("g", &read), 3);
  EXPECT_EQ(memcmp(&read, &passed, sizeof read), 0);
  EXPECT_EQ(TakeTexts(), (Texts{"####GetMarkFileInfo in", "###GetMarkFileInfo out"}));
  char value[8];
  memset(value, '#', sizeof value);
  EXPECT_EQ(store_->GetKeyValue("k", value, sizeof value), 3);
  EXPECT_EQ(std::string(value, sizeof value), std::string(sizeof value, '#'));
  EXPECT_EQ(TakeTexts(), (Texts{"####GetKeyValue in \n", "###GetKeyValue out \n"}));
}

TEST_F(AuxRecords, BadArgumentsAreRefusedBeforeAnythingIsTouched) {
  // Rows that a read would find, so a refusal shows as an untouched record or buffer.
  db().Exec("INSERT INTO MarkFileInfo(FileGUID, MD5) VALUES('g', 'stored')");
  db().Exec("INSERT INTO KeyValueTemp(KeyName, Value) VALUES('k', 'stored')");
  MARK_FILE_INFO info = MarkInfo("new", 1, 2, 3);
  MARK_FILE_INFO read = Patterned();
  char value[8];
  memset(value, '#', sizeof value);
  // One message serves all bad arguments of a call, so the guidFile text is logged for a null
  // record too.
  const Texts setMark{"####SetMarkFileInfo in", "error NULL == guidFile\n",
                      "###SetMarkFileInfo out"};
  const Texts getMark{"####GetMarkFileInfo in", "error NULL == guidFile\n",
                      "###GetMarkFileInfo out"};
  const Texts setKey{"####SetKeyValue in \n", "error param\n", "###SetKeyValue out\n"};
  const Texts getKey{"####GetKeyValue in \n", "error NULL == keyName\n", "###GetKeyValue out \n"};
  const struct {
    const char* name;
    // The calls capture by reference and run in the loop, not while the table is built, so each
    // case's messages can be taken on their own.
    std::function<int()> call;
    const Texts& texts;
  } cases[] = {
      {"set mark, null guid", [&] { return store_->SetMarkFileInfo(nullptr, &info); }, setMark},
      {"set mark, empty guid", [&] { return store_->SetMarkFileInfo("", &info); }, setMark},
      {"set mark, null record", [&] { return store_->SetMarkFileInfo("g", nullptr); }, setMark},
      {"get mark, null guid", [&] { return store_->GetMarkFileInfo(nullptr, &read); }, getMark},
      {"get mark, empty guid", [&] { return store_->GetMarkFileInfo("", &read); }, getMark},
      {"get mark, null record", [&] { return store_->GetMarkFileInfo("g", nullptr); }, getMark},
      {"set key, null key", [&] { return store_->SetKeyValue(nullptr, "v"); }, setKey},
      {"set key, empty key", [&] { return store_->SetKeyValue("", "v"); }, setKey},
      {"set key, null value", [&] { return store_->SetKeyValue("k", nullptr); }, setKey},
      {"get key, null key", [&] { return store_->GetKeyValue(nullptr, value, 8); }, getKey},
      {"get key, empty key", [&] { return store_->GetKeyValue("", value, 8); }, getKey},
      {"get key, null buffer", [&] { return store_->GetKeyValue("k", nullptr, 8); }, getKey},
      {"get key, negative capacity", [&] { return store_->GetKeyValue("k", value, -1); }, getKey},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Status 1 marks a bad argument, as opposed to 4 for a missing row and 3 for a failed write.
    EXPECT_EQ(c.call(), 1);
    EXPECT_EQ(TakeTexts(), c.texts);
  }
  MARK_FILE_INFO untouched = Patterned();
  EXPECT_EQ(memcmp(&read, &untouched, sizeof read), 0);
  EXPECT_EQ(std::string(value, sizeof value), std::string(sizeof value, '#'));
  // Several refused writes name the existing keys g and k, so an accepted one would have changed
  // these rows.
  EXPECT_EQ(db().Rows("SELECT FileGUID, MD5 FROM MarkFileInfo"),
            (std::vector<Row>{{"g", "stored"}}));
  EXPECT_EQ(db().Rows("SELECT KeyName, Value FROM KeyValueTemp"),
            (std::vector<Row>{{"k", "stored"}}));
}

TEST_F(AuxRecords, AMarkFileWriteThatDoesNotPrepareIsRefusedByTheRunner) {
  // A column of the writes renamed: the count still prepares, the writes do not.
  db().Exec("ALTER TABLE MarkFileInfo RENAME COLUMN MD5 TO Other;");
  MARK_FILE_INFO info = MarkInfo("abc", 1, 2, 3);
  for (const char* path : {"insert", "update"}) {
    SCOPED_TRACE(path);
    host_.ClearDebugOutput();
    EXPECT_EQ(store_->SetMarkFileInfo("g", &info), 3);
    EXPECT_EQ(TakeTexts(), (Texts{"####SetMarkFileInfo in", "写入文件标签信息失败!\n",
                                  "###SetMarkFileInfo out"}));
    EXPECT_EQ(host_.DebugOutput(), "###DBExecSql param");
    db().Exec("INSERT INTO MarkFileInfo(FileGUID, Other) VALUES('g', 'old')");
  }
  EXPECT_EQ(db().Text("SELECT Other FROM MarkFileInfo"), "old");
}

TEST_F(AuxRecords, AKeyValueWriteThatFailsChangesNothing) {
  ASSERT_EQ(store_->SetKeyValue("old", "kept"), 0);
  db().Exec(RefuseRows("refuse", "KeyValueTemp", "Value IS Value"));
  TakeTexts();
  for (const char* key : {"new", "old"}) {
    SCOPED_TRACE(key);
    host_.ClearDebugOutput();
    EXPECT_EQ(store_->SetKeyValue(key, "changed"), 3);
    EXPECT_EQ(TakeTexts(),
              (Texts{"####SetKeyValue in \n", "写入key-value信息失败!\n", "###SetKeyValue out\n"}));
    EXPECT_EQ(host_.DebugOutput(), kRowRefused);
  }
  EXPECT_EQ(db().Rows("SELECT KeyName, Value FROM KeyValueTemp"),
            (std::vector<Row>{{"old", "kept"}}));
}

TEST_F(AuxRecords, AWriteWaitsForALockedFileAndThenFails) {
  // A reserved lock lets the count read but keeps the write waiting through the whole retry.
  Db locker(host_.DatabasePath());
  locker.Exec("BEGIN IMMEDIATE");
  EXPECT_EQ(store_->SetKeyValue("k", "v"), 3);
  Texts expected{"####SetKeyValue in \n"};
  // Ten busy lines stand for ten attempts that found the file locked; only then is the write
  // reported as failed.
  expected.insert(expected.end(), 10, kBusy);
  expected.push_back("写入key-value信息失败!\n");
  expected.push_back("###SetKeyValue out\n");
  EXPECT_EQ(TakeTexts(), expected);
  locker.Exec("ROLLBACK");
  // Counted after the lock is released: the failed write must not be made up for later.
  EXPECT_EQ(db().Int("SELECT COUNT(*) FROM KeyValueTemp"), 0);
}
