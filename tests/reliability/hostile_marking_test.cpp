// Hostile texts through every text input of the marking store: every text field of its records
// and every text argument, stored and read back unchanged or cut exactly at capacity, with the
// schema unchanged and the logger receiving callers' texts only as arguments. The test process
// has the stand-in logger loaded.
#include <gtest/gtest.h>
#include <json/json.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "hostile_input.h"

using namespace testing_support;
using namespace hostile;

namespace {

// Makes a table entry for one text field of TIERSTAMP_INFO. The callback stores a record under a
// fresh GUID, reads it back by state and GUID, and fetches the column directly: state 1 is looked
// up in PreTierStampFile, state 2 in TierstampFile. The captures are by value because the callback
// runs after this function has returned.
Input InfoInput(const char* name, int state, FieldRef field, const char* column) {
  return {name, field.capacity, [=](Context& c, const std::string& text) {
            const std::string guid = c.Key("info");
            TIERSTAMP_INFO info = Filled<TIERSTAMP_INFO>();
            SetRaw(&info, FIELD(TIERSTAMP_INFO, FileGUID), guid);
            info.State = state;
            // The fill leaves 0x5A in this flag, which is no valid bool, so a formal record gets a
            // real value before it is stored.
            if (state != 1) info.Formal.IsUpload = true;
            SetRaw(&info, field, text);
            EXPECT_EQ(c.store->SetTierstampInfo(&info), 0);
            TIERSTAMP_INFO got = Zeroed<TIERSTAMP_INFO>();
            EXPECT_EQ(c.store->GetTierstampInfoItem(state, guid.c_str(), &got), 0);
            const char* table = state == 1 ? "PreTierStampFile" : "TierstampFile";
            // A GUID made by Key is plain letters and digits and can stand in an SQL literal; the
            // column holds arbitrary bytes and is fetched as hex.
            return Result{Stored(*c.db, std::string("SELECT hex(") + column + ") FROM " + table +
                                            " WHERE FileGUID='" + guid + "';"),
                          GetText(&got, field)};
          }};
}

// The GUID of a record, then the GUID argument of every operation that takes one: the record,
// its range and basis are found by it, and deleted by it.
Result GuidRoundTrip(Context& c, const std::string& text) {
  // The marker goes into FileName so that the record read by GUID can be recognised as the one
  // this case wrote.
  const std::string marker = c.Key("guid");
  TIERSTAMP_INFO info = Zeroed<TIERSTAMP_INFO>();
  SetRaw(&info, FIELD(TIERSTAMP_INFO, FileGUID), text);
  SetRaw(&info, FIELD(TIERSTAMP_INFO, FileName), marker);
  info.State = 1;
  EXPECT_EQ(c.store->SetTierstampInfo(&info), 0);
  const std::string guid = text.substr(0, sizeof info.FileGUID - 1);  // what the store keeps
  TIERSTAMP_INFO got = Zeroed<TIERSTAMP_INFO>();
  // The result is kept instead of checked here; a failed lookup becomes "<not found>" at the end,
  // which RunTable reports as a mismatch.
  const int read = c.store->GetTierstampInfoItem(1, guid.c_str(), &got);
  const KNOWN_RANGE_NODE range[] = {{1, 11}, {2, 22}};
  EXPECT_EQ(c.store->SetKnownRange(1, guid.c_str(), range, 2), 0);
  // A null array asks for the count alone. The two ranges give 2, and the basis query below must
  // replace that 2 with 1, so a call that left count untouched would fail.
  int count = 0;
  EXPECT_EQ(c.store->GetKnownRange(1, guid.c_str(), nullptr, &count), 0);
  EXPECT_EQ(count, 2);
  TIERSTAMP_BASIS_NODE basis = Zeroed<TIERSTAMP_BASIS_NODE>();
  basis.BasisID = 7;
  EXPECT_EQ(c.store->SetTierstampBasis(1, guid.c_str(), &basis, 1), 0);
  EXPECT_EQ(c.store->GetTierstampBasis(1, guid.c_str(), nullptr, &count), 0);
  EXPECT_EQ(count, 1);
  // The GUID itself is hostile, so the test's own SQL matches it by hex: O'Brien becomes
  // 4F27427269656E, and its quote cannot end the literal.
  const std::string where = " WHERE hex(FileGUID)='" + Hex(guid) + "';";
  // Two range rows carry this GUID while Stored accepts exactly one row, hence LIMIT 1; the substr
  // drops the semicolon of where so that the clause can follow it.
  const std::optional<std::string> stored = Stored(*c.db, "SELECT hex(FileGUID) FROM KnowRangeShip" +
                                                              where.substr(0, where.size() - 1) +
                                                              " LIMIT 1;");
  // Deletion by GUID has to clear the range and basis rows along with the record. It also frees
  // the GUID for the past-capacity text, which is cut to the same GUID as the at-capacity one.
  EXPECT_EQ(c.store->DeleteTierstampInfo(1, guid.c_str()), 0);
  EXPECT_EQ(c.db->Int("SELECT COUNT(*) FROM PreTierStampFile" + where), 0);
  EXPECT_EQ(c.db->Int("SELECT COUNT(*) FROM KnowRangeShip" + where), 0);
  EXPECT_EQ(c.db->Int("SELECT COUNT(*) FROM TierstampBasisShip" + where), 0);
  return {stored, read == 0 && FieldText(got.FileName) == marker ? guid : "<not found>"};
}

// Stores one basis node under a fresh formal record and reads it back. Both arrays have two
// elements though only one is passed: a second node taken from the input would make two rows, for
// which Stored answers nullopt, and the second output node is checked to be untouched.
Result BasisNameRoundTrip(Context& c, const std::string& text) {
  const std::string guid = c.Key("basis");
  TIERSTAMP_INFO info = Zeroed<TIERSTAMP_INFO>();
  SetField(info.FileGUID, guid);
  info.State = 2;
  EXPECT_EQ(c.store->SetTierstampInfo(&info), 0);
  TIERSTAMP_BASIS_NODE nodes[2] = {Filled<TIERSTAMP_BASIS_NODE>(),
                                   Filled<TIERSTAMP_BASIS_NODE>()};
  nodes[0].BasisID = 1;
  SetRaw(&nodes[0], FIELD(TIERSTAMP_BASIS_NODE, BasisName), text);
  EXPECT_EQ(c.store->SetTierstampBasis(2, guid.c_str(), nodes, 1), 0);
  TIERSTAMP_BASIS_NODE got[2] = {Zeroed<TIERSTAMP_BASIS_NODE>(), Zeroed<TIERSTAMP_BASIS_NODE>()};
  int count = 1;
  EXPECT_EQ(c.store->GetTierstampBasis(2, guid.c_str(), got, &count), 0);
  EXPECT_EQ(got[1].BasisID, 0);  // nothing written beyond the one node asked for
  return {Stored(*c.db, "SELECT hex(BasisName) FROM TierstampBasisShip WHERE FileGUID='" + guid +
                            "';"),
          FieldText(got[0].BasisName)};
}

// Together with a Reserved1 taken from the case counter, this user selects the one log row of a
// case in either table.
constexpr int kHostileUser = 424242;
const char kRefusalFormat[] = "error UploadOperLog,ret=[%d],buffer=【%s】\n";

// Takes one member out of an upload document, a JSON array that must hold exactly one entry.
// Parsing undoes the JSON escapes of quotes, backslashes and control bytes, so the result can be
// compared with the raw text.
std::string SentMember(const std::string& document, const char* member) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  EXPECT_TRUE(reader->parse(document.data(), document.data() + document.size(), &root, &errors))
      << errors;
  EXPECT_EQ(root.size(), 1u);
  return root[0][member].asString();
}

// An audit entry refused by the courier: stored in both tables, sent in a document that the
// logger receives as an argument of the refusal message, then read back from the offline table
// and sent again by the replay. member is null for the fields that are stored but never sent.
Input LogInput(const char* name, FieldRef field, const char* column, const char* member) {
  Input input{name, field.capacity, [=](Context& c, const std::string& text) {
    TIERSTAMP_LOG entry = Filled<TIERSTAMP_LOG>();
    entry.UserID = kHostileUser;
    entry.Reserved1 = ++c.next;
    SetRaw(&entry, field, text);
    // Answer 7 makes the courier refuse the upload. The write still returns 0, since the entry is
    // kept in TierStampLog_Field for the replay, and the 7 reappears in the expected message as
    // ret=[7].
    CourierControl courier = c.host.courier();
    courier.SetAnswer(7);
    EXPECT_EQ(c.store->WriteTierstampLog(&entry, 1), 0);
    const std::string sent = courier.UploadText(courier.UploadCount() - 1);
    const std::vector<LogMessage> messages = c.host.scribe().Messages();
    EXPECT_FALSE(messages.empty());
    // EXPECT_FALSE does not leave the callback, and back() on an empty vector is undefined, so the
    // check is repeated as a condition.
    if (!messages.empty()) {
      EXPECT_EQ(messages.back().format, kRefusalFormat);
      EXPECT_EQ(messages.back().text, "error UploadOperLog,ret=[7],buffer=【" + sent + "】\n");
    }
    const std::string select = std::string("SELECT hex(") + column + ") FROM ";
    const std::string where =
        " WHERE UserID=" + std::to_string(kHostileUser) + " AND Reserved1=" +
        std::to_string(entry.Reserved1) + ";";
    const std::optional<std::string> stored = Stored(*c.db, select + "TierStampLog" + where);
    EXPECT_EQ(Stored(*c.db, select + "TierStampLog_Field" + where), stored);
    // The courier has to accept before the replay, or the entry would be refused again. The count
    // covers the whole table, not just this row, so it also relies on every earlier log case
    // having emptied it.
    courier.SetAnswer(0);
    EXPECT_EQ(c.store->UploadOfflineLogList(), 0);
    EXPECT_EQ(c.db->Int("SELECT COUNT(*) FROM TierStampLog_Field;"), 0);
    // With no member to look up, nullopt makes RunTable skip its read-back comparison.
    if (!member) return Result{stored, std::nullopt};
    const std::string replayed = courier.UploadText(courier.UploadCount() - 1);
    EXPECT_EQ(SentMember(replayed, member), SentMember(sent, member));
    return Result{stored, SentMember(sent, member)};
  }};
  // The log's path is expected cut to its folder, C:\dir\sub/file as C:\dir\sub/, both in the
  // tables and in the sent document.
  if (strcmp(column, "FilePath") == 0) input.storedForm = CutToFolder;
  return input;
}

// A read delivers at most 32 bytes of MD5, while the database keeps up to the field's capacity
// less one. The last initializer, readLimit, makes RunTable compare the stored text in full but
// the text read back with only the first 32 bytes.
Input MarkMd5Input() {
  return {"MARK_FILE_INFO.MD5", sizeof MARK_FILE_INFO::MD5,
          [](Context& c, const std::string& text) {
            const std::string guid = c.Key("mark");
            MARK_FILE_INFO info = Filled<MARK_FILE_INFO>();
            SetRaw(&info, FIELD(MARK_FILE_INFO, MD5), text);
            EXPECT_EQ(c.store->SetMarkFileInfo(guid.c_str(), &info), 0);
            MARK_FILE_INFO got = Zeroed<MARK_FILE_INFO>();
            EXPECT_EQ(c.store->GetMarkFileInfo(guid.c_str(), &got), 0);
            return Result{Stored(*c.db, "SELECT hex(MD5) FROM MarkFileInfo WHERE FileGUID='" +
                                            guid + "';"),
                          FieldText(got.MD5)};
          },
          32};
}

// Passes the text whole as the guidFile argument, since no field limits it. The row is found
// through a marker in MD5, which is short enough to come back complete within the 32 bytes a read
// delivers.
Result MarkGuidRoundTrip(Context& c, const std::string& text) {
  const std::string marker = c.Key("m");
  MARK_FILE_INFO info = Zeroed<MARK_FILE_INFO>();
  SetField(info.MD5, marker);
  EXPECT_EQ(c.store->SetMarkFileInfo(text.c_str(), &info), 0);
  MARK_FILE_INFO got = Zeroed<MARK_FILE_INFO>();
  const int read = c.store->GetMarkFileInfo(text.c_str(), &got);
  return {Stored(*c.db, "SELECT hex(FileGUID) FROM MarkFileInfo WHERE MD5='" + marker + "';"),
          read == 0 && FieldText(got.MD5) == marker ? text : "<not found>"};
}

// Uses the text as a key name and finds its row through the unique value stored under it.
Result KeyNameRoundTrip(Context& c, const std::string& text) {
  const std::string marker = c.Key("value");
  EXPECT_EQ(c.store->SetKeyValue(text.c_str(), marker.c_str()), 0);
  char value[64] = {};
  // A value that fills the capacity comes back without a terminator, as ValueRoundTrip checks;
  // offering 63 of the 64 zeroed bytes keeps value terminated.
  const int read = c.store->GetKeyValue(text.c_str(), value, sizeof value - 1);
  return {Stored(*c.db, "SELECT hex(KeyName) FROM KeyValueTemp WHERE Value='" + marker + "';"),
          read == 0 && marker == value ? text : "<not found>"};
}

// The value comes back whole into a buffer of exactly its length, and cut exactly at a smaller
// capacity, with nothing written beyond it.
Result ValueRoundTrip(Context& c, const std::string& text) {
  const std::string key = c.Key("key");
  EXPECT_EQ(c.store->SetKeyValue(key.c_str(), text.c_str()), 0);
  const int length = static_cast<int>(text.size());
  // The eight spare zeros end the string for strnlen; a non-zero byte written right after the text
  // would lengthen the result and fail the comparison.
  std::vector<char> whole(text.size() + 8, '\0');
  EXPECT_EQ(c.store->GetKeyValue(key.c_str(), whole.data(), length), 0);
  // The non-zero fill makes a stray terminator visible too. For the 3000-byte text the buffer has
  // 3008 bytes, the read may write 2999, and the remaining 9 must still be 0x5A. The text needs at
  // least one byte, as size() - 1 would wrap around for an empty one.
  std::vector<char> cut(text.size() + 8, '\x5A');
  EXPECT_EQ(c.store->GetKeyValue(key.c_str(), cut.data(), length - 1), 0);
  EXPECT_EQ(std::string(cut.data(), text.size() - 1), text.substr(0, text.size() - 1));
  EXPECT_EQ(std::string(cut.data() + text.size() - 1, 9), std::string(9, '\x5A'));
  return {Stored(*c.db, "SELECT hex(Value) FROM KeyValueTemp WHERE KeyName='" + key + "';"),
          std::string(whole.data(), strnlen(whole.data(), whole.size()))};
}

// A field of a backup entry other than its key: listed back under the entry's path.
Input BackupInput(const char* name, FieldRef field, const char* column) {
  return {name, field.capacity, [=](Context& c, const std::string& text) {
            const std::string path = c.Key("/backup/");
            BACKUP_FILE_INFO info = Filled<BACKUP_FILE_INFO>();
            SetField(info.FilePath, path);
            SetField(info.Fingerprint, "fp");
            SetRaw(&info, field, text);
            EXPECT_EQ(c.store->AddBackUpFileInfo(&info), 0);
            // One entry is asked for and the second is a guard: the stored Type consists of 'Z'
            // bytes, so another copy written there would leave a non-zero Type.
            BACKUP_FILE_INFO got[2] = {Zeroed<BACKUP_FILE_INFO>(), Zeroed<BACKUP_FILE_INFO>()};
            int count = 1;
            EXPECT_EQ(c.store->GetBackUpFileInfo(path.c_str(), got, &count), 0);
            EXPECT_EQ(got[1].Type, 0);
            return Result{Stored(*c.db, std::string("SELECT hex(") + column +
                                            ") FROM FileFingerPrint WHERE FilePath='" + path +
                                            "';"),
                          GetText(&got[0], field)};
          }};
}

// The key of a backup entry, then the same text as the path or fingerprint argument: the entry
// is counted, listed and deleted by it.
Input BackupKeyInput(const char* name, bool path) {
  // path chooses which half of the key is under test; the other half gets a fresh plain text,
  // which later finds the row without relying on the hostile one.
  FieldRef field = path ? FIELD(BACKUP_FILE_INFO, FilePath) : FIELD(BACKUP_FILE_INFO, Fingerprint);
  return {name, field.capacity, [=](Context& c, const std::string& text) {
            const std::string other = c.Key(path ? "fp" : "/key/");
            BACKUP_FILE_INFO info = Filled<BACKUP_FILE_INFO>();
            SetRaw(&info, path ? FIELD(BACKUP_FILE_INFO, Fingerprint)
                               : FIELD(BACKUP_FILE_INFO, FilePath), other);
            SetRaw(&info, field, text);
            EXPECT_EQ(c.store->AddBackUpFileInfo(&info), 0);
            const std::string key = text.substr(0, field.capacity - 1);  // what the store keeps
            const std::string& filePath = path ? key : other;
            const std::string& fingerprint = path ? other : key;
            int count = 0;
            EXPECT_EQ(c.store->GetBackUpFileInfo(filePath.c_str(), nullptr, &count), 0);
            BACKUP_FILE_INFO got = Zeroed<BACKUP_FILE_INFO>();
            int one = 1;
            const int listed = c.store->GetBackUpFileInfo(filePath.c_str(), &got, &one);
            const std::optional<std::string> stored =
                Stored(*c.db, std::string("SELECT hex(") + (path ? "FilePath" : "Fingerprint") +
                                  ") FROM FileFingerPrint WHERE hex(" +
                                  (path ? "Fingerprint" : "FilePath") + ")='" + Hex(other) + "';");
            // Deletion takes both halves of the key, so the column had to be read first. When the
            // path is tested, it also keeps the at-capacity and past-capacity texts, equal after
            // the cut, from leaving two entries under one path.
            EXPECT_EQ(c.store->DeleteBackUpFileInfo(filePath.c_str(), fingerprint.c_str()), 0);
            EXPECT_EQ(c.store->GetBackUpFileInfo(filePath.c_str(), nullptr, &count), 0);
            EXPECT_EQ(count, 0);
            // The path has already selected the entry; the fingerprint confirms that it is this
            // case's, and is itself the hostile text when that half is tested.
            const bool found = listed == 0 && FieldText(got.Fingerprint) == fingerprint;
            return Result{stored, found ? key : "<not found>"};
          }};
}

// Runs the whole table for the marking store. Its 40 fields get 12 texts each and its 3 plain
// arguments 11, which makes 513 round trips in one Context, so rows of earlier cases stay in the
// database unless their callback removes them.
TEST(HostileInput, MarkingStoreTextInputs) {
  Context c;
  ASSERT_NE(c.store, nullptr);
  // Taken before any text is stored, so a fragment that ran as a statement, such as the DROP TABLE
  // among the base texts, would show as a difference at the end.
  const std::string schema = Schema(*c.db);
  // State 1 goes with the Pre field and the common ones, state 2 with the Formal ones, since the
  // callback picks the table to query by state.
  const std::vector<Input> inputs = {
      {"TIERSTAMP_INFO.FileGUID and every guidFile argument", sizeof TIERSTAMP_INFO::FileGUID,
       GuidRoundTrip},
      InfoInput("TIERSTAMP_INFO.FileName", 1, FIELD(TIERSTAMP_INFO, FileName), "FileName"),
      InfoInput("TIERSTAMP_INFO.FilePath", 1, FIELD(TIERSTAMP_INFO, FilePath), "FilePath"),
      InfoInput("TIERSTAMP_INFO.UnitName", 1, FIELD(TIERSTAMP_INFO, UnitName), "UnitName"),
      InfoInput("TIERSTAMP_INFO.SubmitUserName", 1, FIELD(TIERSTAMP_INFO, SubmitUserName),
                "SubmitUserName"),
      InfoInput("TIERSTAMP_INFO.SubmitTime", 1, FIELD(TIERSTAMP_INFO, SubmitTime), "SubmitTime"),
      InfoInput("TIERSTAMP_INFO.Pre.AuditUserName", 1, FIELD(TIERSTAMP_INFO, Pre.AuditUserName),
                "AuditUserName"),
      InfoInput("TIERSTAMP_INFO.DeadlineDate", 1, FIELD(TIERSTAMP_INFO, DeadlineDate),
                "DeadlineDate"),
      InfoInput("TIERSTAMP_INFO.DeadlineDesc", 1, FIELD(TIERSTAMP_INFO, DeadlineDesc),
                "DeadlineDesc"),
      InfoInput("TIERSTAMP_INFO.Notes", 1, FIELD(TIERSTAMP_INFO, Notes), "Notes"),
      InfoInput("TIERSTAMP_INFO.KnownRange", 1, FIELD(TIERSTAMP_INFO, KnownRange), "KnownRange"),
      InfoInput("TIERSTAMP_INFO.Formal.DownloadTime", 2, FIELD(TIERSTAMP_INFO, Formal.DownloadTime),
                "DownloadTime"),
      InfoInput("TIERSTAMP_INFO.Formal.TierstampTime", 2,
                FIELD(TIERSTAMP_INFO, Formal.TierstampTime), "TierstampTime"),
      InfoInput("TIERSTAMP_INFO.Formal.ResponseUserName", 2,
                FIELD(TIERSTAMP_INFO, Formal.ResponseUserName), "ResponseUserName"),
      InfoInput("TIERSTAMP_INFO.Formal.IssueUserName", 2,
                FIELD(TIERSTAMP_INFO, Formal.IssueUserName), "IssueUserName"),
      InfoInput("TIERSTAMP_INFO.Formal.IssueTime", 2, FIELD(TIERSTAMP_INFO, Formal.IssueTime),
                "IssueTime"),
      {"TIERSTAMP_BASIS_NODE.BasisName", sizeof TIERSTAMP_BASIS_NODE::BasisName,
       BasisNameRoundTrip},
      LogInput("TIERSTAMP_LOG.UserName", FIELD(TIERSTAMP_LOG, UserName), "UserName", "UserName"),
      LogInput("TIERSTAMP_LOG.ComputerID", FIELD(TIERSTAMP_LOG, ComputerID), "ComputerID",
               nullptr),
      LogInput("TIERSTAMP_LOG.ComputerName", FIELD(TIERSTAMP_LOG, ComputerName), "ComputerName",
               nullptr),
      LogInput("TIERSTAMP_LOG.IPAddr", FIELD(TIERSTAMP_LOG, IPAddr), "IPAddr", nullptr),
      LogInput("TIERSTAMP_LOG.FileGuid", FIELD(TIERSTAMP_LOG, FileGuid), "FileGuid", "FileGuid"),
      LogInput("TIERSTAMP_LOG.FileName", FIELD(TIERSTAMP_LOG, FileName), "FileName", "FileName"),
      LogInput("TIERSTAMP_LOG.FilePath", FIELD(TIERSTAMP_LOG, FilePath), "FilePath", "FilePath"),
      LogInput("TIERSTAMP_LOG.LogTime", FIELD(TIERSTAMP_LOG, LogTime), "LogTime", "LogTime"),
      LogInput("TIERSTAMP_LOG.Comment", FIELD(TIERSTAMP_LOG, Comment), "Comment", "Comment"),
      LogInput("TIERSTAMP_LOG.Notes", FIELD(TIERSTAMP_LOG, Notes), "Notes", "Notes"),
      LogInput("TIERSTAMP_LOG.PackageName", FIELD(TIERSTAMP_LOG, PackageName), "PackageName",
               "PackageName"),
      LogInput("TIERSTAMP_LOG.FileVersion", FIELD(TIERSTAMP_LOG, FileVersion), "FileVersion",
               nullptr),
      LogInput("TIERSTAMP_LOG.Reserved3", FIELD(TIERSTAMP_LOG, Reserved3), "Reserved3",
               "Reserved3"),
      MarkMd5Input(),
      {"SetMarkFileInfo/GetMarkFileInfo guidFile", 0, MarkGuidRoundTrip},
      {"SetKeyValue/GetKeyValue keyName", 0, KeyNameRoundTrip},
      {"SetKeyValue/GetKeyValue value", 0, ValueRoundTrip},
      BackupKeyInput("BACKUP_FILE_INFO.FilePath and the filePath arguments", true),
      BackupKeyInput("BACKUP_FILE_INFO.Fingerprint and the fingerprint argument", false),
      BackupInput("BACKUP_FILE_INFO.FingerprintParent", FIELD(BACKUP_FILE_INFO, FingerprintParent),
                  "FingerprintParent"),
      BackupInput("BACKUP_FILE_INFO.ModifiedTime", FIELD(BACKUP_FILE_INFO, ModifiedTime),
                  "ModifiedTime"),
      BackupInput("BACKUP_FILE_INFO.RecordTime", FIELD(BACKUP_FILE_INFO, RecordTime),
                  "RecordTime"),
      BackupInput("BACKUP_FILE_INFO.BackUpPath", FIELD(BACKUP_FILE_INFO, BackUpPath),
                  "BackUpPath"),
      BackupInput("BACKUP_FILE_INFO.Reserved4", FIELD(BACKUP_FILE_INFO, Reserved4), "Reserved4"),
      BackupInput("BACKUP_FILE_INFO.Reserved5", FIELD(BACKUP_FILE_INFO, Reserved5), "Reserved5"),
      BackupInput("BACKUP_FILE_INFO.Reserved6", FIELD(BACKUP_FILE_INFO, Reserved6), "Reserved6"),
  };
  const int tried = RunTable(c, inputs);
  EXPECT_EQ(Schema(*c.db), schema);
  ExpectFormatsFixed(c);
  printf("hostile input, marking store: %zu inputs, %d texts tried\n", inputs.size(), tried);
}

// A client may leave any byte in the one-byte IsUpload flag: every non-zero byte is stored as 1
// and read back as true. (Read as a bool, a byte other than 0 and 1 is undefined behaviour,
// which the sanitizer build reports.)
TEST(HostileInput, FlagOfAnyByte) {
  Context c;
  for (const unsigned char byte : {0x00, 0x01, 0x22, 0x80, 0xFF}) {
    SCOPED_TRACE(static_cast<int>(byte));
    const std::string guid = c.Key("flag");
    TIERSTAMP_INFO info = Zeroed<TIERSTAMP_INFO>();
    SetField(info.FileGUID, guid);
    info.State = 2;
    // Assigning to the flag would turn any non-zero value into true; copying the byte puts 0x22 or
    // 0xFF there as it is.
    memcpy(&info.Formal.IsUpload, &byte, 1);
    EXPECT_EQ(c.store->SetTierstampInfo(&info), 0);
    EXPECT_EQ(c.db->Int("SELECT IsUpload FROM TierstampFile WHERE FileGUID='" + guid + "';"),
              byte ? 1 : 0);
    TIERSTAMP_INFO got = Zeroed<TIERSTAMP_INFO>();
    EXPECT_EQ(c.store->GetTierstampInfoItem(2, guid.c_str(), &got), 0);
    // The flag is examined as a raw byte: 0x80 handed back unchanged would read 128 here and fail,
    // though a plain test for true might pass.
    unsigned char read;
    memcpy(&read, &got.Formal.IsUpload, 1);
    EXPECT_EQ(read, byte ? 1 : 0);
  }
}

}  // namespace
