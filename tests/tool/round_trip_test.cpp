// Records through tierstamp and back: every record kind goes in as JSON and comes out equal,
// texts in UTF-8 and in GBK, and the audit road from a refused send to a replayed delivery.
#include <gtest/gtest.h>
#include <json/writer.h>

#include <optional>
#include <string>
#include <vector>

#include "tool_support.h"

namespace {

using testing_support::Db;
using testing_support::Repeat;
using testing_support::WriteFile;
using tool_testing::Environment;
using tool_testing::FilesIn;
using tool_testing::InJson;
using tool_testing::MakeDirectory;
using tool_testing::ParseJson;
using tool_testing::Result;
using tool_testing::ToolDir;

// Every member of expected is in actual with the same value.
void ExpectMembers(const Json::Value& expected, const Json::Value& actual) {
  for (const std::string& name : expected.getMemberNames())
    EXPECT_EQ(expected[name], actual[name]) << "member " << name;
}

void ExpectOk(const Result& result) {
  EXPECT_EQ(result.exit, 0) << result.err;
  EXPECT_EQ(result.err, "");
}

// Runs a command that must succeed and answers its output as JSON.
Json::Value Json(const ToolDir& tool, const std::vector<std::string>& arguments,
                 const Environment& environment = {}) {
  Result result = tool.Run(arguments, environment);
  ExpectOk(result);
  return ParseJson(result.out);
}

std::string Compact(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value);
}

TEST(ToolRoundTrip, MarkingRecordsOfBothStages) {
  ToolDir tool;
  WriteFile(tool.File("plan.docx"), "plan");
  // Every member of each stage, a 64-bit size, and texts at the full capacity of their fields.
  const std::string preliminary = R"({"FileGUID":")" + Repeat('p', 35) + R"(","State":1,
      "FileName":"plan.docx","FilePath":")" + InJson(tool.path()) + R"(/","UnitName":"unit",
      "FileSize":6000000000,"FileSec":3,"SubmitUserID":11,"SubmitUserName":"wang",
      "SubmitTime":"2024-03-05 14:07:09","AuditUserID":12,"AuditUserName":")" +
                                  Repeat('a', 127) + R"(","DeadlineType":1,"DeadlineSpace":-2,
      "DeadlineDate":"2030-01-01","DeadlineDesc":"ten years","Notes":"n","KnownRangeType":4,
      "KnownRange":"unit A","SecType":5,"RecommendSecType":6,"RecommendSec":7})";
  const std::string formal = R"({"FileGUID":"f1","State":2,"FileName":"x","FilePath":")" +
                             InJson(tool.File("plan.docx")) + R"(","FileSize":-1,"FileSec":2,
      "Permission":9,"IsUpload":true,"DownloadTime":"d","TierstampTime":"t",
      "ResponseUserID":21,"ResponseUserName":"r","IssueUserID":22,"IssueUserName":"i",
      "IssueTime":")" + Repeat('9', 35) + R"(","Notes":"formal"})";
  for (const std::string& text : {preliminary, formal}) {
    Json::Value record = ParseJson(text);
    ExpectOk(tool.Run({"info", "set", "-"}, {}, text));  // from standard input
    std::string state = std::to_string(record["State"].asInt());
    Json::Value back = Json(tool, {"info", "get", state, record["FileGUID"].asString()});
    ExpectMembers(record, back);
    // Only the members of the record's own stage come out.
    EXPECT_EQ(back.isMember("AuditUserName"), record["State"].asInt() == 1);
    EXPECT_EQ(back.isMember("IsUpload"), record["State"].asInt() != 1);
    // The list read shows the record, its file being there, and names what it cut of the
    // texts at their full capacity.
    Result listed = tool.Run({"info", "list", state});
    EXPECT_EQ(listed.exit, 0) << listed.err;
    Json::Value list = ParseJson(listed.out);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["FileName"], record["FileName"]);
    // The preliminary record's 35-byte key is listed as its first 32 bytes.
    EXPECT_EQ(list[0].isMember("Truncated"), record["State"].asInt() == 1) << listed.out;
  }
}

TEST(ToolRoundTrip, ListShowsOnlyRecordsWhoseFilesExist) {
  ToolDir tool;
  WriteFile(tool.File("here.doc"), "x");
  for (const char* name : {"here.doc", "gone.doc"})
    ExpectOk(tool.Run({"info", "set", R"({"FileGUID":")" + std::string(name) +
                                          R"(","State":1,"FileName":")" + name +
                                          R"(","FilePath":")" + InJson(tool.path()) + R"(/"})"}));
  Json::Value list = Json(tool, {"info", "list", "1"});
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["FileGUID"], "here.doc");
  EXPECT_EQ(Json(tool, {"info", "list", "2"}), Json::Value(Json::arrayValue));

  ExpectOk(tool.Run({"info", "delete", "1", "here.doc"}));
  EXPECT_EQ(tool.Run({"info", "get", "1", "here.doc"}).exit, 14);
}

TEST(ToolRoundTrip, RangeAndBasisLists) {
  ToolDir tool;
  ExpectOk(tool.Run({"info", "set", R"({"FileGUID":"g","State":2})"}));
  const std::string range =
      R"([{"KnownNodeID":1001,"KnownNodeType":1},{"KnownNodeID":-7,"KnownNodeType":2}])";
  ExpectOk(tool.Run({"range", "set", "2", "g", range}));
  EXPECT_EQ(Compact(Json(tool, {"range", "get", "2", "g"})), range);
  EXPECT_EQ(Json(tool, {"range", "get", "1", "g"}), Json::Value(Json::arrayValue));

  const std::string basis = R"([{"BasisID":7,"BasisName":"规定第七条"},)"
                            R"({"BasisID":8,"BasisName":")" +
                            Repeat('b', 127) + R"("}])";
  // Chinese in UTF-8, named: on Windows the default is the system's ANSI code page.
  ExpectOk(tool.Run({"--code-page", "UTF-8", "basis", "set", "2", "g", basis}));
  EXPECT_EQ(Compact(Json(tool, {"--code-page", "UTF-8", "basis", "get", "2", "g"})), basis);
}

TEST(ToolRoundTrip, MarkInfoAndKeyValues) {
  ToolDir tool;
  const std::string mark = R"({"LabelIndex":1,"MD5":"9e107d9d372bb6826bd81d3542a419d6",)"
                           R"("SealIndex":-2,"WatermarkIndex":3})";
  ExpectOk(tool.Run({"mark", "set", "g", mark}));
  EXPECT_EQ(Compact(Json(tool, {"mark", "get", "g"})), mark);

  // Values shorter than, exactly at and beyond the first read buffer, and an empty one.
  for (size_t length : {0, 1, 255, 256, 257, 5000}) {
    std::string value = Repeat('v', length);
    ExpectOk(tool.Run({"kv", "set", "key", value}));
    Result result = tool.Run({"kv", "get", "key"});
    ExpectOk(result);
    EXPECT_EQ(result.out, value + "\n") << "length " << length;
  }
}

TEST(ToolRoundTrip, BackupEntries) {
  ToolDir tool;
  const std::string first = R"({"BackUpPath":"/b/a1","BackUpStatus":2,"Compress":1,
      "FilePath":"/docs/Plan.docx","FileSize":6000000000,"Fingerprint":"a1",
      "FingerprintParent":"a0","ModifiedTime":"m","RecordTime":"r","Reserved1":1,
      "Reserved2":2,"Reserved3":3,"Reserved4":"four","Reserved5":"five","Reserved6":"six",
      "Type":4,"Version":5})";
  ExpectOk(tool.Run({"backup", "add", first}));
  ExpectOk(tool.Run({"backup", "add", R"({"FilePath":"/docs/plan.docx","Fingerprint":"a2"})"}));
  Json::Value list = Json(tool, {"backup", "list", "/docs/Plan.docx"});
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], ParseJson(first));

  ExpectOk(tool.Run({"backup", "delete", "/docs/plan.docx", "a1"}));
  list = Json(tool, {"backup", "list", "/docs/plan.docx"});
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["Fingerprint"], "a2");
  ExpectOk(tool.Run({"backup", "delete", "/docs/plan.docx"}));
  EXPECT_EQ(Json(tool, {"backup", "list", "/docs/plan.docx"}), Json::Value(Json::arrayValue));
}

TEST(ToolRoundTrip, MonitorEvents) {
  ToolDir tool;
  std::string db = tool.File("monitor.db");
  for (const char* user : {"li", "li", "wang"})
    ExpectOk(tool.Run({"monitor", "add", "--db", db,
                       R"({"CheckType":"usb","UserName":")" + std::string(user) +
                           R"(","FileGUID":"g","FileName":"f","Reserved1":1,"Reserved2":"r"})"}));
  Result count = tool.Run({"monitor", "count", "--db", db, "li", "usb", "2000-01-01"});
  ExpectOk(count);
  EXPECT_EQ(count.out, "2\n");
  // A threshold after every event counts none and purges the user's events of the type.
  count = tool.Run({"monitor", "count", "--db", db, "li", "usb", "9999-12-31"});
  EXPECT_EQ(count.out, "0\n");
  Db monitor(db);
  EXPECT_EQ(monitor.Int("SELECT COUNT(*) FROM MonitorLog"), 1);
  auto rows = monitor.Rows(
      "SELECT CheckType, UserName, FileGUID, FileName, Reserved1, Reserved2 FROM MonitorLog");
  ASSERT_EQ(rows.size(), 1u);
  std::vector<std::optional<std::string>> expected = {"usb", "wang", "g", "f", "1", "r"};
  EXPECT_EQ(rows[0], expected);
  ExpectOk(tool.Run({"monitor", "delete", "--db", db, "wang"}));
  EXPECT_EQ(monitor.Int("SELECT COUNT(*) FROM MonitorLog"), 0);
}

// The audit road: refused sends are parked, a replay delivers them to the spool.
TEST(ToolRoundTrip, AuditEntriesParkedThenDelivered) {
  ToolDir tool;
  std::string spool = tool.File("spool");
  MakeDirectory(spool);
  Environment refusing = {{"TIERSTAMP_COURIER_SPOOL", spool}, {"TIERSTAMP_COURIER_REFUSE", "7"}};
  Environment accepting = {{"TIERSTAMP_COURIER_SPOOL", spool}};
  const std::string entry = R"({"UserID":7,"UserName":"li","FileGuid":"g",
      "FilePath":"/docs/plan.docx","Type":1,"Result":5,"Comment":"机密 \"quoted\"",
      "ComputerID":"PC-7","FileVersion":"2.0"})";
  Result parked = tool.Run({"--code-page", "UTF-8", "log", "write", entry}, refusing);
  EXPECT_EQ(parked.exit, 0);
  EXPECT_EQ(parked.err,
            "tierstamp: log write: the entry was not sent and is parked in TierStampLog_Field "
            "(the courier answered 7); `tierstamp log replay` sends it again\n");
  ExpectOk(tool.Run({"log", "write", "--no-upload", R"({"UserID":8})"}, accepting));
  EXPECT_TRUE(FilesIn(spool).empty());
  Db db(tool.DatabasePath());
  EXPECT_EQ(db.Int("SELECT COUNT(*) FROM TierStampLog_Field"), 2);
  Result status = tool.Run({"status"});
  EXPECT_NE(status.out.find("parked audit entries: 2"), std::string::npos) << status.out;

  Result again = tool.Run({"log", "replay"}, refusing);
  EXPECT_EQ(again.exit, 15);
  EXPECT_NE(again.err.find("at least one entry was refused again and stays parked: the courier "
                           "answered 7, 7)"),
            std::string::npos)
      << again.err;
  ExpectOk(tool.Run({"log", "replay"}, accepting));
  EXPECT_EQ(db.Int("SELECT COUNT(*) FROM TierStampLog_Field"), 0);
  std::vector<std::string> documents = FilesIn(spool);
  ASSERT_EQ(documents.size(), 2u);
  Json::Value first = ParseJson(testing_support::ReadFile(documents[0]));
  EXPECT_EQ(first[0]["UserName"], "li");
  EXPECT_EQ(first[0]["FilePath"], "/docs/");
  EXPECT_EQ(first[0]["LegalID"], 5);
  EXPECT_EQ(first[0]["Comment"], "机密 \"quoted\"");
  // Members that are stored but not sent.
  EXPECT_EQ(db.Text("SELECT ComputerID || ' ' || FileVersion FROM TierStampLog WHERE UserID = 7"),
            "PC-7 2.0");

  // An accepted send is delivered at once and parks nothing.
  ExpectOk(tool.Run({"log", "write", R"({"UserID":9})"}, accepting));
  EXPECT_EQ(FilesIn(spool).size(), 3u);
  EXPECT_EQ(db.Int("SELECT COUNT(*) FROM TierStampLog_Field"), 0);
  EXPECT_EQ(db.Int("SELECT COUNT(*) FROM TierStampLog"), 3);
}

// Without a courier, or without a spool for it, an entry is parked and the answer said.
TEST(ToolRoundTrip, ParkedEntriesSayWhy) {
  ToolDir tool;
  Result result = tool.Run({"log", "write", R"({"UserID":1})"});
  EXPECT_EQ(result.exit, 0);
  EXPECT_NE(result.err.find("(the courier answered 2)"), std::string::npos) << result.err;
  remove(tool.File(tool_testing::kCourierFile).c_str());
  result = tool.Run({"log", "write", R"({"UserID":2})"});
  EXPECT_EQ(result.exit, 0);
  EXPECT_NE(result.err.find(std::string("is parked in TierStampLog_Field (no courier: ") +
                            tool_testing::kCourierFile +
                            " is not beside the library); `tierstamp log replay` sends it again"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(Db(tool.DatabasePath()).Int("SELECT COUNT(*) FROM TierStampLog_Field"), 2);
}

// A text that the list read cut in the middle of a character is shown without that character,
// and the record names what was cut; so is a key that the list read cut.
TEST(ToolRoundTrip, CutTextsAreShownWithTruncated) {
  std::string chinese100, chinese40;
  for (int i = 0; i < 100; ++i) chinese100 += "中";
  for (int i = 0; i < 40; ++i) chinese40 += "中";
  struct Case {
    std::string codePage, member, text;
    size_t shownCharacters;  // what the list read keeps, in whole characters
  };
  const Case cases[] = {
      {"UTF-8", "Notes", chinese100, 86},  // 259 bytes of 300: 86 characters and one byte
      {"GBK", "UnitName", chinese40, 31},  // 63 bytes of 80: 31 characters and one byte
      {"UTF-8", "KnownRange", Repeat('n', 300), 259},  // cut between characters
  };
  for (const Case& c : cases) {
    ToolDir tool;
    std::string file = "plan.docx";
    WriteFile(tool.File(file), "x");
    std::string record = R"({"FileGUID":"g","State":1,"FilePath":")" + InJson(tool.path()) +
                         R"(/","FileName":")" + file + R"(",")" + c.member + R"(":")" + c.text +
                         R"("})";
    ExpectOk(tool.Run({"--code-page", c.codePage, "info", "set", record}));
    Result list = tool.Run({"--code-page", c.codePage, "info", "list", "1"});
    EXPECT_EQ(list.exit, 0) << list.err;
    EXPECT_EQ(list.err,
              "tierstamp: the store's read cut texts of 1 record of TIERSTAMP_INFO; each names "
              "them in its \"Truncated\" member\n");
    Json::Value listed = ParseJson(list.out);
    ASSERT_EQ(listed.size(), 1u);
    std::string shown = listed[0][c.member].asString();
    EXPECT_EQ(shown, c.text.substr(0, c.shownCharacters * (c.text[0] == 'n' ? 1 : 3)))
        << c.member;
    EXPECT_EQ(Compact(listed[0]["Truncated"]), "[\"" + c.member + "\"]");
    // The record read whole is not cut.
    Json::Value whole = Json(tool, {"--code-page", c.codePage, "info", "get", "1", "g"});
    EXPECT_EQ(whole[c.member], c.text);
    EXPECT_FALSE(whole.isMember("Truncated"));
  }
  ToolDir tool;
  const std::string guid = Repeat('k', 35);
  WriteFile(tool.File("plan.docx"), "x");
  ExpectOk(tool.Run({"info", "set", R"({"FileGUID":")" + guid + R"(","State":2,"FilePath":")" +
                                        InJson(tool.File("plan.docx")) + R"("})"}));
  Result list = tool.Run({"info", "list", "2"});
  EXPECT_EQ(list.exit, 0);
  Json::Value listed = ParseJson(list.out);
  EXPECT_EQ(listed[0]["FileGUID"], Repeat('k', 32));
  EXPECT_EQ(Compact(listed[0]["Truncated"]), R"(["FileGUID"])");
}

// The habits of a shell tool: --version, --NAME=VALUE, --, @FILE, status --json.
TEST(ToolShell, Habits) {
  ToolDir tool;
  Result version = tool.Run({"--version"});
  EXPECT_EQ(version.exit, 0);
  EXPECT_EQ(version.out, "tierstamp " TIERSTAMP_PROJECT_VERSION "\n");

  WriteFile(tool.File("record.json"), R"({"FileGUID":"g","State":1,"FileName":"a"})");
  ExpectOk(tool.Run({"--code-page=GBK", "--lib=" + tool.File(tool_testing::kLibraryFile),
                     "info", "set", "@" + tool.File("record.json")}));
  EXPECT_EQ(Json(tool, {"--code-page", "GBK", "info", "get", "1", "g"})["FileName"], "a");
  // After --, words that look like options are arguments.
  ExpectOk(tool.Run({"kv", "set", "--", "--help", "--db"}));
  EXPECT_EQ(tool.Run({"kv", "get", "--", "--help"}).out, "--db\n");
  ExpectOk(tool.Run({"--", "kv", "get", "--help"}));  // the help of kv get

  std::string db = tool.File("m.db");
  ExpectOk(tool.Run({"monitor", "add", "--db=" + db, R"({"CheckType":"usb","UserName":"li"})"}));
  EXPECT_EQ(tool.Run({"monitor", "count", "li", "--db=" + db, "usb", "2000-01-01"}).out, "1\n");

  Json::Value status = Json(tool, {"status", "--json"});
  EXPECT_EQ(status["database"], tool.DatabasePath());
  EXPECT_EQ(status["library"], tool.File(tool_testing::kLibraryFile));
  EXPECT_EQ(status["objectsCreated"], true);
  EXPECT_EQ(status["tables"]["PreTierStampFile"], 1);
  EXPECT_EQ(status["tables"]["KeyValueTemp"], 1);
  EXPECT_EQ(status["tables"].size(), 10u);
  EXPECT_EQ(status["parked"], 0);
}

// A command takes the options that its table row declares: to any other command a word that
// looks like one of them is an argument, and an option that it does not declare is refused as
// an argument too many.
TEST(ToolShell, OptionShapedWordsOfOtherCommandsAreArguments) {
  ToolDir tool;
  struct Case {
    std::vector<std::string> set;
    std::vector<std::string> get;
    std::string shown;
  };
  const Case cases[] = {
      {{"kv", "set", "k1", "--group=staff"}, {"kv", "get", "k1"}, "--group=staff\n"},
      {{"kv", "set", "k2", "--db"}, {"kv", "get", "k2"}, "--db\n"},
      {{"kv", "set", "--json", "--no-upload"}, {"kv", "get", "--json"}, "--no-upload\n"},
      {{"kv", "set", "--lib=x", "--code-page=GBK"}, {"kv", "get", "--lib=x"}, "--code-page=GBK\n"},
      {{"info", "set", R"({"FileGUID":"--parked","State":1})"}, {"info", "get", "1", "--parked"},
       R"("FileGUID" : "--parked")"},
  };
  for (const Case& c : cases) {
    Result set = tool.Run(c.set);
    EXPECT_EQ(set.exit, 0) << c.set[2] << "\n" << set.err;
    Result get = tool.Run(c.get);
    EXPECT_EQ(get.exit, 0) << c.get[2] << "\n" << get.err;
    EXPECT_NE(get.out.find(c.shown), std::string::npos) << get.out;
  }
  const std::vector<std::string> refused[] = {
      {"status", "--parked"}, {"kv", "list", "--json"}, {"log", "list", "--db=x"},
      {"check", "--dry-run"},
  };
  for (const std::vector<std::string>& arguments : refused) {
    Result result = tool.Run(arguments);
    EXPECT_EQ(result.exit, 1) << arguments[1];
    EXPECT_NE(result.err.find("unexpected argument \"" + arguments.back() + "\""),
              std::string::npos)
        << result.err;
  }
}

// Texts in GBK: stored as GBK bytes, shown as UTF-8, and measured in the store's code page.
TEST(ToolRoundTrip, GbkCodePage) {
  ToolDir tool;
  const std::string chinese = "机密文件";  // UTF-8 here; kGbkText holds its GBK bytes
  ExpectOk(tool.Run({"--code-page", "GBK", "info", "set",
                     R"({"FileGUID":"g","State":1,"FileName":")" + chinese + R"("})"}));
  Db db(tool.DatabasePath());
  EXPECT_EQ(db.Text("SELECT FileName FROM PreTierStampFile"), testing_support::kGbkText);
  EXPECT_EQ(Json(tool, {"--code-page", "GBK", "info", "get", "1", "g"})["FileName"], chinese);
  // Read as UTF-8, the GBK bytes are no text: the tool says so and names the member.
  Result wrong = tool.Run({"--code-page", "UTF-8", "info", "get", "1", "g"});
  EXPECT_EQ(wrong.exit, 3);
  EXPECT_NE(wrong.err.find("\"FileName\""), std::string::npos) << wrong.err;

  // 60 Chinese characters: 120 bytes in GBK fit UnitName (127); 180 bytes in UTF-8 do not.
  std::string unit;
  for (int i = 0; i < 15; ++i) unit += chinese;
  const std::string record = R"({"FileGUID":"u","State":1,"UnitName":")" + unit + R"("})";
  ExpectOk(tool.Run({"--code-page", "GBK", "info", "set", record}));
  EXPECT_EQ(Json(tool, {"--code-page", "GBK", "info", "get", "1", "u"})["UnitName"], unit);
  EXPECT_EQ(tool.Run({"--code-page", "UTF-8", "info", "set", record}).exit, 1);

  // Arguments are converted too: a key name in GBK.
  ExpectOk(tool.Run({"--code-page", "GBK", "kv", "set", chinese, chinese}));
  EXPECT_EQ(db.Text("SELECT KeyName FROM KeyValueTemp"), testing_support::kGbkText);
  EXPECT_EQ(tool.Run({"--code-page", "GBK", "kv", "get", chinese}).out, chinese + "\n");

  // A character that GBK cannot write is refused, not replaced.
  Result emoji = tool.Run({"--code-page", "GBK", "kv", "set", "k", "\xF0\x9F\x98\x80"});
  EXPECT_EQ(emoji.exit, 1);
  EXPECT_NE(emoji.err.find("code page GBK"), std::string::npos) << emoji.err;
}

}  // namespace

namespace {

using testing_support::Db;
using tool_testing::Result;
using tool_testing::ToolDir;

// check: one line per finding, exit 0 only when all is well, the database left as it was.
TEST(ToolSupport, CheckFindsFaults) {
  ToolDir tool;
  EXPECT_EQ(tool.Run({"check"}).exit, 2);
  ASSERT_EQ(tool.Run({"info", "set", R"({"FileGUID":"g","State":1})"}).exit, 0);
  ASSERT_EQ(tool.Run({"range", "set", "1", "g", R"([{"KnownNodeType":1,"KnownNodeID":2}])"}).exit,
            0);
  Result healthy = tool.Run({"check"});
  EXPECT_EQ(healthy.exit, 0) << healthy.out << healthy.err;
  EXPECT_EQ(healthy.out, tool.DatabasePath() + ": all is well\n");

  ASSERT_EQ(tool.Run({"log", "write", "--no-upload", R"({"UserID":1})"}).exit, 0);
  {
    Db db(tool.DatabasePath());
    db.Exec("DELETE FROM PreTierStampFile; ALTER TABLE MarkFileInfo ADD COLUMN Extra TEXT;"
            "DROP TABLE KeyValueTemp; DROP TABLE FileFingerPrint;"
            "CREATE TABLE FileFingerPrint(ID INTEGER PRIMARY KEY, FilePath TEXT);");
  }
  std::string before = testing_support::ReadFile(tool.DatabasePath());
  Result faults = tool.Run({"check"});
  EXPECT_EQ(faults.exit, 4);
  EXPECT_NE(faults.out.find("column MarkFileInfo.Extra: not created by the library\n"
                            "table KeyValueTemp: missing\n"
                            "column FileFingerPrint.FilePath: declared \"TEXT\", the library "
                            "creates \"VARCHAR(520)"),
            std::string::npos)
      << faults.out;
  EXPECT_NE(faults.out.find("column FileFingerPrint.Fingerprint: missing\n"), std::string::npos)
      << faults.out;
  EXPECT_NE(faults.out.find("KnowRangeShip row (ID State FileGUID) 1 1 g: its marking record is "
                            "gone\n1 parked audit entry in TierStampLog_Field"),
            std::string::npos)
      << faults.out;
  EXPECT_NE(faults.err.find("tierstamp: check: "), std::string::npos);
  EXPECT_EQ(testing_support::ReadFile(tool.DatabasePath()), before);

  // An index that no longer matches its table: integrity_check speaks.
  remove(tool.DatabasePath().c_str());
  ASSERT_EQ(tool.Run({"kv", "set", "k", "v"}).exit, 0);
  {
    Db db(tool.DatabasePath());
    db.Exec("CREATE TABLE Extra(a, b); CREATE INDEX ExtraA ON Extra(a);"
            "INSERT INTO Extra VALUES (1, 2); PRAGMA writable_schema=ON;"
            "UPDATE sqlite_master SET sql='CREATE INDEX ExtraA ON Extra(b)' WHERE name='ExtraA';");
  }
  Result damaged = tool.Run({"check"});
  EXPECT_NE(damaged.exit, 0) << damaged.out;
  EXPECT_NE(damaged.out.find("integrity: "), std::string::npos) << damaged.out << damaged.err;
}

// backup-db: a consistent copy while another connection writes, in either journal mode; an
// existing file is never overwritten.
TEST(ToolSupport, BackupDbCopiesWithoutOverwriting) {
  for (const char* mode : {"DELETE", "WAL"}) {
    ToolDir tool;
    ASSERT_EQ(tool.Run({"kv", "set", "k", "committed"}).exit, 0);
    Db writer(tool.DatabasePath());
    writer.Exec(std::string("PRAGMA journal_mode=") + mode);
    // A reader holds the file in one mode, an open write in the other: the copy has only what
    // was committed.
    if (std::string(mode) == "WAL")
      writer.Exec("BEGIN IMMEDIATE; UPDATE KeyValueTemp SET Value='open';");
    else
      writer.Exec("BEGIN; SELECT COUNT(*) FROM KeyValueTemp;");
    std::string copy = tool.File("copy.db");
    Result result = tool.Run({"backup-db", copy});
    EXPECT_EQ(result.exit, 0) << mode << " " << result.err;
    writer.Exec("ROLLBACK;");
    EXPECT_EQ(Db(copy).Text("SELECT Value FROM KeyValueTemp"), "committed") << mode;
    EXPECT_EQ(Db(copy).Text("PRAGMA integrity_check"), "ok");

    WriteFile(copy, "mine");
    for (const std::string& target : {copy, std::string("")}) {
      Result refused = tool.Run({"backup-db", target});
      EXPECT_EQ(refused.exit, 1) << refused.err;
    }
    EXPECT_NE(tool.Run({"backup-db", copy}).err.find(copy + " exists; backup-db does not "
                                                            "overwrite a file"),
              std::string::npos);
    EXPECT_EQ(testing_support::ReadFile(copy), "mine");
    // A folder that is missing: the copy cannot be written, which is not "no store".
    Result nowhere = tool.Run({"backup-db", tool.File("no/such/dir/copy.db")});
    EXPECT_EQ(nowhere.exit, 8) << nowhere.err;
    EXPECT_NE(nowhere.err.find("cannot create " + tool.File("no/such/dir/copy.db")),
              std::string::npos)
        << nowhere.err;
  }
}

// What status calls no store is none to backup-db either; a source cut short fails the copy,
// which then leaves nothing, and the message says no copy is kept.
TEST(ToolSupport, BackupDbOfNoStoreOrOfACutSource) {
  ToolDir tool;
  for (int i = 0; i < 20; ++i)
    ASSERT_EQ(tool.Run({"kv", "set", "k" + std::to_string(i), Repeat('v', 1000)}).exit, 0);
  Db(tool.DatabasePath()).Exec("PRAGMA wal_checkpoint(TRUNCATE);");
  const std::string whole = testing_support::ReadFile(tool.DatabasePath());
  ASSERT_GT(whole.size(), 8u * 4096);
  const std::string copy = tool.File("copy.db");
  struct Case {
    const char* what;
    std::string bytes;
    int exit;
    std::string err;  // part of the error output
  };
  const Case cases[] = {
      {"zero-length", "", 2,
       tool.DatabasePath() + " is a SQLite database but not a store: it has none of the "
                             "store's tables\n"},
      {"cut after two pages", whole.substr(0, 2 * 4096), 4,
       "tierstamp: backup-db: the copy of " + tool.DatabasePath() +
           " failed: the database is damaged"},
  };
  for (const Case& c : cases) {
    WriteFile(tool.DatabasePath(), c.bytes);
    Result backup = tool.Run({"backup-db", copy});
    EXPECT_EQ(backup.exit, c.exit) << c.what << "\n" << backup.err;
    EXPECT_NE(backup.err.find(c.err), std::string::npos) << c.what << "\n" << backup.err;
    EXPECT_EQ(backup.out, "") << c.what;
    EXPECT_FALSE(tool_testing::Exists(copy)) << c.what;
    EXPECT_FALSE(tool_testing::Exists(copy + "-journal")) << c.what;
    EXPECT_EQ(backup.err.find("which is kept"), std::string::npos) << c.what;
    if (c.exit == 2) {
      Result status = tool.Run({"status"});
      EXPECT_EQ(status.exit, 2) << status.err;
      EXPECT_NE(status.err.find(c.err), std::string::npos) << status.err;
    }
  }
}

}  // namespace
