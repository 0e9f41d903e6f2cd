// Writing audit entries: the immediate send, the local copy, the parking of entries that were not
// accepted, and the document that the audit object receives.
#include <gtest/gtest.h>
#include <json/json.h>
#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <sched.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audit_support.h"
#include "host.h"

using namespace testing_support;

namespace {

// The kind expected with an audit upload. It is compared in the accepted-entry test, while the
// other tests look at the number of uploads or at their text.
constexpr int kUploadKind = 2;
// The order matters: the expected rows in StoresEveryFieldInItsColumn list their values in it. ID
// is left out so that a row of one log table can be compared with its copy in the other, whatever
// number each table gave it.
const std::string kLogColumns =
    "UserID,UserName,ComputerID,ComputerName,IPAddr,FileGuid,FileName,FilePath,FileSec,SecType,"
    "TierstampState,LogTime,Type,Result,Comment,Notes,PackageName,FileVersion,Reserved1,"
    "Reserved2,Reserved3,Reserved4";

using Rows = std::vector<std::vector<std::optional<std::string>>>;

// Rows come back in the order of their IDs, so comparing the results for two tables pairs the
// entries in the order they were written. The table name goes into the statement as it is, so pass
// only a literal name.
Rows LogRows(Db& db, const char* table) {
  return db.Rows("SELECT " + kLogColumns + " FROM " + table + " ORDER BY ID;");
}

int64_t RowCount(Db& db, const char* table) {
  return db.Int(std::string("SELECT COUNT(*) FROM ") + table + ";");
}

// Replaces the value of one member line by a placeholder.
std::string Substitute(std::string document, const std::string& name, const std::string& with) {
  // The line break, the six spaces and the spaced colon tie the match to a member line of an
  // object inside the array. The same name inside a value cannot match, because a line break in a
  // JSON text is escaped.
  const std::string start = "\n      \"" + name + "\" : ";
  size_t at = document.find(start);
  // A missing member leaves the document as it was, so the caller's comparison fails and prints
  // the whole text.
  if (at == std::string::npos) return document;
  at += start.size();
  size_t end = document.find('\n', at);
  if (document[end - 1] == ',') --end;
  return document.replace(at, end - at, with);
}

std::string ThisHostName() {
  const std::string name = MachineHostName();
  // Mirrors a 64-byte buffer that also needs room for the terminator: a name of 63 characters is
  // expected as it is, one of 64 as an empty text.
  return name.size() < 64 ? name : "";
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The logger messages of one function (the host lookup may add its own on some machines).
std::vector<LogMessage> MessagesOf(Host& host, const std::string& function) {
  std::vector<LogMessage> messages;
  for (LogMessage& m : host.scribe().Messages())
    if (m.function == function) messages.push_back(m);
  return messages;
}

// A host with one marking store, released at the end of the case.
struct Fixture {
  explicit Fixture(HostOptions options = {}) : host(options), store(host.CreateStore()) {}
  // The body of a destructor runs before the members are destroyed, so the store is released while
  // its host still exists.
  ~Fixture() { host.ReleaseStore(store); }
  // Must stay declared before store: members are initialised in the order of declaration, and the
  // store is created from the host.
  Host host;
  ITierstampLocalData* store;
};

}  // namespace

// An answer of 0 means that the audit object took the entry. It then needs no later sending, so
// only TierStampLog gets a row.
TEST(WriteTierstampLog, AcceptedEntryIsKeptOnlyInTheLocalLog) {
  Fixture f;
  f.host.courier().SetAnswer(0);
  // Drops whatever opening the store traced, since the output is compared as a whole below.
  f.host.ClearDebugOutput();
  TIERSTAMP_LOG entry = SampleLogEntry();
  EXPECT_EQ(f.store->WriteTierstampLog(&entry, 1), 0);

  ASSERT_EQ(f.host.courier().UploadCount(), 1);
  EXPECT_EQ(f.host.courier().UploadKind(0), kUploadKind);
  Db db(f.host.DatabasePath());
  EXPECT_EQ(RowCount(db, "TierStampLog"), 1);
  EXPECT_EQ(RowCount(db, "TierStampLog_Field"), 0);
  // The two traces follow each other without a separator; any further trace during the call would
  // break this match.
  EXPECT_EQ(f.host.DebugOutput(), "####WriteTierstampLog in###WriteTierstampLog out");
  EXPECT_TRUE(MessagesOf(f.host, "UploadTierStampLog").empty());
  // The log keeps only the folder of the path, but the cut must be made on a copy: the caller
  // still sees the file name in its record.
  EXPECT_EQ(entry.FilePath, std::string("C:\\Docs\\plan.docx"));  // the host's record is untouched
}

// A nonzero answer is a refusal, yet the call returns 0: the entry is kept in the local log and
// parked in TierStampLog_Field.
TEST(WriteTierstampLog, RefusedEntryIsParkedAndLoggedWithTheDocument) {
  Fixture f;
  f.host.courier().SetAnswer(7);
  TIERSTAMP_LOG entry = SampleLogEntry();
  EXPECT_EQ(f.store->WriteTierstampLog(&entry, 1), 0);

  ASSERT_EQ(f.host.courier().UploadCount(), 1);
  const std::string document = f.host.courier().UploadText(0);
  Db db(f.host.DatabasePath());
  EXPECT_EQ(RowCount(db, "TierStampLog"), 1);
  // Compares all columns but ID, so the parked row must be a full copy of the local one.
  EXPECT_EQ(LogRows(db, "TierStampLog_Field"), LogRows(db, "TierStampLog"));

  std::vector<LogMessage> messages = MessagesOf(f.host, "UploadTierStampLog");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].format, "error UploadOperLog,ret=[%d],buffer=【%s】\n");
  // The 7 is the answer set above, and the text between the brackets is the sent document, byte
  // for byte.
  EXPECT_EQ(messages[0].text, "error UploadOperLog,ret=[7],buffer=【" + document + "】\n");
}

TEST(WriteTierstampLog, EntryNotAskedToBeSentIsParked) {
  // The values 2 and -1 show that only an exact 1 asks for sending; a test for nonzero or for
  // positive would send one of them.
  for (int upload : {0, 2, -1}) {
    // Each value gets a fresh host, so the counts of one row below speak of this entry alone.
    Fixture f;
    TIERSTAMP_LOG entry = SampleLogEntry();
    EXPECT_EQ(f.store->WriteTierstampLog(&entry, upload), 0) << upload;
    EXPECT_EQ(f.host.courier().UploadCount(), 0) << upload;
    Db db(f.host.DatabasePath());
    EXPECT_EQ(RowCount(db, "TierStampLog"), 1) << upload;
    EXPECT_EQ(RowCount(db, "TierStampLog_Field"), 1) << upload;
  }
}

TEST(WriteTierstampLog, WithoutAuditObjectEntryIsParkedSilently) {
  // Both ways of having no audit object must end alike: the entry is parked as after a refusal,
  // but no upload error is logged because nothing was tried.
  for (Courier courier : {Courier::None, Courier::NullObject}) {
    Fixture f(HostOptions{.courier = courier});
    f.host.scribe().Reset();
    TIERSTAMP_LOG entry = SampleLogEntry();
    EXPECT_EQ(f.store->WriteTierstampLog(&entry, 1), 0);
    Db db(f.host.DatabasePath());
    EXPECT_EQ(RowCount(db, "TierStampLog"), 1);
    EXPECT_EQ(RowCount(db, "TierStampLog_Field"), 1);
    EXPECT_TRUE(MessagesOf(f.host, "UploadTierStampLog").empty());
  }
}

TEST(WriteTierstampLog, StoresEveryFieldInItsColumn) {
  Fixture f;
  TIERSTAMP_LOG entry = SampleLogEntry();
  // With 0 the entry is not sent and is therefore parked, so one call fills both tables for the
  // comparison.
  EXPECT_EQ(f.store->WriteTierstampLog(&entry, 0), 0);
  const Rows expected = {{"17", "alice", "HOST-CID", "host-name", "10.1.2.3",
                          "0123456789ABCDEF0123456789ABCDEF", "plan.docx", "C:\\Docs\\", "3", "-2",
                          "1", "2024-05-06 07:08:09", "12", "5", "comment", "notes", "package",
                          "9.8.7.6", "-7", std::nullopt, "r3", std::nullopt}};
  Db db(f.host.DatabasePath());
  EXPECT_EQ(LogRows(db, "TierStampLog"), expected);
  EXPECT_EQ(LogRows(db, "TierStampLog_Field"), expected);
}

TEST(WriteTierstampLog, SendsTheEntryWithThisComputersIdentity) {
  Fixture f;
  TIERSTAMP_LOG entry = SampleLogEntry();
  EXPECT_EQ(f.store->WriteTierstampLog(&entry, 1), 0);
  ASSERT_EQ(f.host.courier().UploadCount(), 1);
  const std::string document = f.host.courier().UploadText(0);

  // Host name and address belong to the machine: the name is the system's, the address a dotted
  // IPv4 address or empty.
  EXPECT_EQ(MemberValue(document, "ComputerName"), "\"" + ThisHostName() + "\"");
  std::string address = MemberValue(document, "IPAddr");
  // Guards the next line: without both quotes there is nothing to strip, and the length less two
  // would wrap around.
  ASSERT_GE(address.size(), 2u);
  address = address.substr(1, address.size() - 2);
  in_addr parsed;
  EXPECT_TRUE(address.empty() || inet_pton(AF_INET, address.c_str(), &parsed) == 1) << address;

  // The text is compared exactly, so the sorted member names, the indentation and the final line
  // break all count. The Result column has no member of that name: its 5 appears as LegalID.
  const std::string expected = R"([
   {
      "Comment" : "comment",
      "ComputerID" : "PC-0042",
      "ComputerName" : NAME,
      "FileGuid" : "0123456789ABCDEF0123456789ABCDEF",
      "FileName" : "plan.docx",
      "FilePath" : "C:\\Docs\\",
      "FileSec" : 3,
      "FileVersion" : "1.0.0.1",
      "IPAddr" : ADDRESS,
      "LegalID" : 5,
      "LogTime" : "2024-05-06 07:08:09",
      "Notes" : "notes",
      "PackageName" : "package",
      "Reserved1" : -7,
      "Reserved2" : 0,
      "Reserved3" : "r3",
      "Reserved4" : "",
      "SecType" : -2,
      "TierstampState" : 1,
      "Type" : 12,
      "UserID" : 17,
      "UserName" : "alice"
   }
]
)";
  // Only the two values that depend on the machine are replaced; everything else must match
  // literally.
  EXPECT_EQ(Substitute(Substitute(document, "ComputerName", "NAME"), "IPAddr", "ADDRESS"),
            expected);
}

TEST(WriteTierstampLog, CutsFilePathBackToItsFolder) {
  // The path is kept up to and including its last separator, of either kind: in C:\a\b/c.txt the
  // slash comes last, so C:\a\b/ remains. Without a separator the text stays whole. A folder given
  // without a closing separator loses its last name, as C:\Docs\Sub shows.
  struct Case {
    const char* path;
    const char* kept;
  } cases[] = {
      {"C:\\Docs\\plan.docx", "C:\\Docs\\"}, {"C:\\Docs\\Sub", "C:\\Docs\\"},
      {"C:\\Docs\\", "C:\\Docs\\"},          {"plan.docx", "plan.docx"},
      {"/home/u/plan.docx", "/home/u/"},     {"C:\\a/b\\c.txt", "C:\\a/b\\"},
      {"C:\\a\\b/c.txt", "C:\\a\\b/"},       {"", ""},
  };
  Fixture f;
  Db db(f.host.DatabasePath());
  for (const Case& c : cases) {
    TIERSTAMP_LOG entry = SampleLogEntry();
    SetField(entry.FilePath, c.path);
    EXPECT_EQ(f.store->WriteTierstampLog(&entry, 1), 0) << c.path;
    // All cases share one store, so uploads and rows pile up. The newest upload and the row with
    // the highest ID belong to the current case.
    const int last = f.host.courier().UploadCount() - 1;
    EXPECT_EQ(ParseJson(f.host.courier().UploadText(last))[0]["FilePath"].asString(), c.kept)
        << c.path;
    EXPECT_EQ(db.Text("SELECT FilePath FROM TierStampLog ORDER BY ID DESC LIMIT 1;"),
              std::optional<std::string>(c.kept))
        << c.path;
  }
}

TEST(WriteTierstampLog, UnterminatedTextsAreStoredAndSentToCapacityLessOne) {
  Fixture f;
  // A refusal parks the entry, so that both tables hold a row for the loop below.
  f.host.courier().SetAnswer(3);
  TIERSTAMP_LOG entry;
  memset(&entry, 'x', sizeof entry);  // no terminator anywhere, no separator in the path
  EXPECT_EQ(f.store->WriteTierstampLog(&entry, 1), 0);
  // Parsed here, unlike in the escaping test, because only the length and content of the texts
  // matter.
  Json::Value sent = ParseJson(f.host.courier().UploadText(0))[0];
  struct Case {
    const char* column;
    size_t length;
    // False where the document carries this computer's own identity, or a version of its own, in
    // place of the record's text; the length of the stored text says nothing about it.
    bool sent;
  } cases[] = {
      {"UserName", 127, true},     {"ComputerID", 32, false}, {"ComputerName", 127, false},
      {"IPAddr", 19, false},       {"FileGuid", 32, true},    {"FileName", 519, true},
      {"FilePath", 519, true},     {"LogTime", 35, true},     {"Comment", 1023, true},
      {"Notes", 511, true},        {"PackageName", 127, true}, {"FileVersion", 31, false},
      {"Reserved3", 255, true},
  };
  Db db(f.host.DatabasePath());
  for (const char* table : {"TierStampLog", "TierStampLog_Field"}) {
    for (const Case& c : cases) {
      EXPECT_EQ(db.Text(std::string("SELECT ") + c.column + " FROM " + table + ";"),
                std::optional<std::string>(std::string(c.length, 'x')))
          << table << "." << c.column;
      if (c.sent) {
        EXPECT_EQ(sent[c.column].asString(), std::string(c.length, 'x')) << c.column;
      }
    }
  }
}

TEST(WriteTierstampLog, TextsKeepTheirBytesAndAreEscapedOnlyInTheDocument) {
  Fixture f;
  TIERSTAMP_LOG entry = SampleLogEntry();
  // Mixes characters that JSON must escape (quote, backslash, tab, escape) with ones that stay as
  // they are: the slash and the bytes of kGbkText.
  const std::string comment = std::string("a \"quote\", a \\ and a / \t\x1B") + kGbkText;
  SetField(entry.Comment, comment);
  EXPECT_EQ(f.store->WriteTierstampLog(&entry, 1), 0);
  // Looks at the raw text of the member, since a parser would undo the very escapes that are
  // checked.
  EXPECT_EQ(MemberValue(f.host.courier().UploadText(0), "Comment"),
            std::string("\"a \\\"quote\\\", a \\\\ and a / \\t\\u001B") + kGbkText + "\"");
  Db db(f.host.DatabasePath());
  // The row holds the text as given, so escaping must not happen before the insert.
  EXPECT_EQ(db.Text("SELECT Comment FROM TierStampLog;"), std::optional<std::string>(comment));
}

TEST(WriteTierstampLog, ComputerIdComesFromTheClientsIniFile) {
#ifndef _WIN32
  // A system directory this long still fits its buffer, but the INI path after it does not.
  TempDir holder;
  // Grows by 11 characters at a time until it has at least 241: a start of 20 characters ends at
  // 251.
  std::string deep = holder.path();
  while (deep.size() < 241) deep += "/dddddddddd";
  std::filesystem::create_directories(deep);
#endif
  struct Case {
    const char* what;
    HostOptions options;
    const char* sent;
  } cases[] = {
      {"INI file", HostOptions{}, "\"PC-0042\""},
      {"no INI file", HostOptions{.computerId = ""}, "\"\""},
#ifndef _WIN32  // on Windows the system directory is the system's
      {"INI path too long", HostOptions{.systemDir = deep, .computerId = "PC-DEEP"}, "\"\""},
#endif
  };
  for (const Case& c : cases) {
    Fixture f(c.options);
    TIERSTAMP_LOG entry = SampleLogEntry();
    // An ID that cannot be read is no error: the call succeeds and the entry is still sent, with
    // an empty ComputerID.
    EXPECT_EQ(f.store->WriteTierstampLog(&entry, 1), 0) << c.what;
    ASSERT_EQ(f.host.courier().UploadCount(), 1) << c.what;
    EXPECT_EQ(MemberValue(f.host.courier().UploadText(0), "ComputerID"), c.sent) << c.what;
  }
}

TEST(WriteTierstampLog, FailedInsertLeavesNeitherRow) {
  const std::string refuseParked = RefuseRows("no", "TierStampLog_Field");
  const std::string refuseLocal = RefuseRows("no", "TierStampLog");
  // A table of that name without the columns, found by the store when it opens.
  const std::string noParkedColumns = "CREATE TABLE TierStampLog_Field(ID INTEGER PRIMARY KEY);";
  const std::string noLocalColumns = "CREATE TABLE TierStampLog(ID INTEGER PRIMARY KEY);";
  struct Case {
    const char* what;
    int answer;
    std::string before, after;  // run before the store opens the file, and after
    int status;
    const char* trace;
  } cases[] = {
      {"parked row refused", 7, "", refuseParked, 3, "写入数据库日志失败!"},
      {"local row of a parked entry refused", 7, "", refuseLocal, 3, "写入数据库日志失败!"},
      {"local row of an accepted entry refused", 0, "", refuseLocal, 3, "写入数据库日志失败!"},
      {"offline insert does not prepare", 7, noParkedColumns, "", 5, "####error sqlite3_prepare"},
      {"local insert of a parked entry does not prepare", 7, noLocalColumns, "", 5,
       "####error sqlite3_prepare"},
      {"local insert of an accepted entry does not prepare", 0, noLocalColumns, "", 5,
       "####error sqlite3_prepare"},
  };
  for (const Case& c : cases) {
    Host host;
    if (!c.before.empty()) Db(host.DatabasePath()).Exec(c.before);
    ITierstampLocalData* store = host.CreateStore();
    host.courier().SetAnswer(c.answer);
    Db db(host.DatabasePath());
    if (!c.after.empty()) db.Exec(c.after);
    host.ClearDebugOutput();
    TIERSTAMP_LOG entry = SampleLogEntry();
    EXPECT_EQ(store->WriteTierstampLog(&entry, 1), c.status) << c.what;
    EXPECT_TRUE(Contains(host.DebugOutput(), c.trace)) << c.what << ": " << host.DebugOutput();
    EXPECT_EQ(RowCount(db, "TierStampLog"), 0) << c.what;
    EXPECT_EQ(RowCount(db, "TierStampLog_Field"), 0) << c.what;
    host.ReleaseStore(store);
  }
}

TEST(WriteTierstampLog, LockedDatabaseParksNothing) {
  Fixture f;
  f.host.courier().SetAnswer(7);
  Db other(f.host.DatabasePath());
  // Takes the write lock at once, without changing anything, so the store's inserts find the file
  // busy.
  other.Exec("BEGIN IMMEDIATE;");
  f.host.ClearDebugOutput();
  TIERSTAMP_LOG entry = SampleLogEntry();
  EXPECT_EQ(f.store->WriteTierstampLog(&entry, 1), 3);  // after about one second of retries
  EXPECT_TRUE(Contains(f.host.DebugOutput(), "写入数据库日志失败!"));
  other.Exec("COMMIT;");
  EXPECT_EQ(RowCount(other, "TierStampLog"), 0);
  EXPECT_EQ(RowCount(other, "TierStampLog_Field"), 0);
  // The same store works again once the lock is gone. One parked row, not two, shows that the
  // failed call left nothing behind to be written later.
  EXPECT_EQ(f.store->WriteTierstampLog(&entry, 1), 0);
  EXPECT_EQ(RowCount(other, "TierStampLog_Field"), 1);
}

TEST(WriteTierstampLog, MissingEntryIsRefused) {
  Fixture f;
  // Status 1 marks a bad argument. It is found before anything is sent, although sending was asked
  // for.
  EXPECT_EQ(f.store->WriteTierstampLog(nullptr, 1), 1);
  EXPECT_EQ(f.host.courier().UploadCount(), 0);
}

#ifndef _WIN32
// The host name is the machine's: this case runs again in a child process (through the one
// launcher, the variable naming its output directory), which takes a namespace of its own and a
// name of 64 characters, one more than the buffer holds, that also cannot be resolved.
TEST(WriteTierstampLog, HostNameThatDoesNotFitIsSentEmpty) {
  constexpr char kChildOutput[] = "TIERSTAMP_TEST_CHILD_OUTPUT";
  // The variable tells the two runs apart: set, this is the child that does the work; unset, the
  // parent that starts it and checks its files.
  if (const char* childOutput = getenv(kChildOutput)) {
    const std::string name(64, 'h');
    // Changing the host name needs rights that the user may lack. Exit code 77 reports that to the
    // parent, which then skips the test.
    if (unshare(CLONE_NEWUTS) != 0 || sethostname(name.data(), name.size()) != 0) _exit(77);
    {
      // The inner block destroys the fixture, and so releases the store, before _exit, which runs
      // no destructors.
      Fixture f;
      TIERSTAMP_LOG entry = SampleLogEntry();
      f.store->WriteTierstampLog(&entry, 1);
      // The child checks nothing itself: it exits with 0 whatever it saw, so its results go into
      // files for the parent.
      WriteFile(std::string(childOutput) + "/document", f.host.courier().UploadText(0));
      std::string log;
      for (const LogMessage& m : f.host.scribe().Messages())
        log += m.function + "|" + m.format + "|" + m.text + "\x01";
      WriteFile(std::string(childOutput) + "/log", log);
    }
    _exit(0);
  }
  TempDir out;
  ProcessSetup setup;
  setup.variables = {{kChildOutput, out.path()}};
  setup.outputFile = out.File("child-output.txt");
  // The filter names this very test, so the child enters it again and takes the branch above.
  const int exit = RunProcess(
      {ThisProgram(), "--gtest_filter=WriteTierstampLog.HostNameThatDoesNotFitIsSentEmpty"}, setup);
  if (exit == 77) GTEST_SKIP() << "no UTS namespace for this user";
  ASSERT_EQ(exit, 0) << ReadFile(setup.outputFile);
  const std::string document = ReadFile(out.File("document"));
  EXPECT_EQ(MemberValue(document, "ComputerName"), "\"\"");
  // Without a name that resolves there is no address either, and both are sent as empty texts.
  EXPECT_EQ(MemberValue(document, "IPAddr"), "\"\"");
  const std::string log = ReadFile(out.File("log"));
  // Matches the function, the format and the start of the text, and stops before the error number,
  // which may differ between systems.
  EXPECT_TRUE(Contains(log, "GetLocalHostAndIp|gethostbyname 失败 ， error== %d \n|"
                            "gethostbyname 失败 ， error== "))
      << log;
}
#endif
