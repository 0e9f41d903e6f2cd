// What tierstamp refuses and how it reports failures: input errors caught before the library
// sees them, the stores' failure results with their exit codes, status on a missing or foreign
// database, the trace, and the help.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <sstream>

#include "tool_support.h"

namespace {

using testing_support::Db;
using testing_support::Repeat;
using testing_support::WriteFile;
using tool_testing::Exists;
using tool_testing::MakeDirectory;
using tool_testing::Result;
using tool_testing::ToolDir;

// Two tests share this type but fill it differently. In the first, arguments is a whole command
// line; in the monitor test it holds just the TIME, which the loop puts into a fixed command. The
// message is searched for as a substring, so a case may name only the telling part of a long error
// text.
struct InputCase {
  std::vector<std::string> arguments;
  std::string message;  // part of the error text
};

// Each input error gives exit code 1 and a message naming the problem, and the store is never
// opened: no database appears beside the library.
TEST(ToolInput, ErrorsAreReportedBeforeTheLibraryIsUsed) {
  ToolDir tool;
  // A UTF-16 byte-order mark before a lone low surrogate.
  const std::string broken = tool.File("utf16-broken.json");
  WriteFile(broken, std::string("\xFF\xFE{\0\0\xDC", 6));
  const std::string guid36 = Repeat('g', 36);
  const InputCase cases[] = {
      {{"info", "set", R"({"FileGUID":"g","State":1,"FileGuid":"x"})"},
       R"(unknown member "FileGuid": TIERSTAMP_INFO has no such field (did you mean "FileGUID"?))"},
      {{"info", "set", R"({"FileGUID":"g","State":"1"})"}, R"(member "State" must be an integer)"},
      {{"info", "set", R"({"FileGUID":"g","State":1.5})"}, R"(member "State" must be an integer)"},
      {{"info", "set", R"({"FileGUID":"g","State":1,"FileName":5})"},
       R"(member "FileName" must be a text)"},
      {{"info", "set", R"({"FileGUID":"g","State":2,"IsUpload":1})"},
       R"(member "IsUpload" must be true or false)"},
      {{"info", "set", R"({"FileGUID":"g","State":1,"FileSec":2147483648})"},
       R"(member "FileSec" is out of range)"},
      {{"info", "set", R"({"FileGUID":"g","State":1,"FileSize":9223372036854775808})"},
       R"(member "FileSize" is out of range)"},
      {{"--code-page", "UTF-8", "info", "set", R"({"FileGUID":")" + guid36 + R"(","State":1})"},
       R"(member "FileGUID" is 36 bytes in UTF-8; the field holds at most 35)"},
      {{"--code-page=UTF-8", "info", "set",
        R"({"FileGUID":"g","State":1,"Notes":")" + Repeat('n', 512) + R"("})"},
       R"(member "Notes" is 512 bytes in UTF-8; the field holds at most 511)"},
      {{"info", "set", R"({"State":1})"}, R"(missing member "FileGUID")"},
      {{"info", "set", R"({"FileGUID":"g","State":1,"IsUpload":true})"},
       R"(member "IsUpload" belongs to formal records)"},
      {{"info", "set", R"({"FileGUID":"g","State":2,"AuditUserName":"a"})"},
       R"(member "AuditUserName" belongs to preliminary records)"},
      {{"info", "set", R"({"FileGUID":"a\u0000b","State":1})"}, "holds a NUL character"},
      {{"info", "set", R"({"FileGUID":"g","State":1,"State":2})"}, "the JSON does not parse"},
      {{"info", "set", R"({"FileGUID":"g",)"}, "the JSON does not parse"},
      // What a cmd.exe line with a shell's quoting hands over: the message shows what came.
      {{"info", "set", R"('{"FileGUID":"g","State":1}')"},
       R"(; the text received begins: '{"FileGUID":"g","State":1}')" "\n"},
      {{"info", "set", "{FileGUID:\t" + Repeat('x', 60) + "}"},
       "; the text received begins: {FileGUID:\\x09" + Repeat('x', 29) + "...\n"},
      {{"info", "set", "{\"FileName\":\"" + Repeat('x', 26) + "计划"},
       "; the text received begins: {\"FileName\":\"" + Repeat('x', 26) + "...\n"},
      {{"info", "set", ""}, "; the text received is empty\n"},
      {{"info", "set", "[1]"}, "a TIERSTAMP_INFO must be a JSON object"},
      {{"info", "get", "one", "g"}, R"(STATE must be a positive number, 1 for a preliminary )"
                                    R"(record, any other (2, 3, ...) for a formal one, not "one")"},
      {{"info", "get", "1"}, "missing GUID"},
      {{"--code-page", "UTF-8", "info", "get", "1", guid36},
       "GUID is 36 bytes in UTF-8; the store holds at most 35"},
      {{"range", "set", "1", "g", "[]"}, "the array is empty"},
      {{"range", "set", "1", "g", R"([{"KnownNodeType":1}])"},
       R"(entry 0: missing member "KnownNodeID")"},
      {{"basis", "set", "1", "g", R"({"BasisID":1})"}, "must be an array of TIERSTAMP_BASIS_NODE"},
      {{"log", "write", R"({"ID":4})"}, R"(member "ID" is not stored by the store)"},
      {{"mark", "set", "g", R"({"FilePath":"/x"})"}, R"(member "FilePath" is not stored)"},
      {{"mark", "set", "g", R"({"MD5":")" + Repeat('f', 33) + R"("})"}, "holds at most 32"},
      {{"backup", "add", R"({"FilePath":"/x"})"}, R"(missing member "Fingerprint")"},
      {{"backup", "list", Repeat('p', 520)}, "the store holds at most 519"},
      {{"monitor", "add", R"({"CheckType":"usb","UserName":"li"})"}, "missing --db FILE"},
      {{"monitor", "count", "--db", "m.db", "li", "usb"}, "missing TIME"},
      {{"kv", "get", "a", "b"}, R"(unexpected argument "b")"},
      {{"kv", "set", "k", "\xFF"}, tool_testing::kBadArgument},
      {{"frobnicate"}, R"(unknown command "frobnicate")"},
      {{"info", "frobnicate"}, R"(unknown action "frobnicate" of info)"},
      {{"--code-page", "NO-SUCH-PAGE", "kv", "get", "k"}, R"(unknown code page "NO-SUCH-PAGE")"},
      {{"--colour", "status"}, "unknown option --colour"},
      // STATE: a positive number without leading zeros that fits 32 bits
      {{"info", "get", "0", "g"}, R"(STATE must be a positive number, 1 for a preliminary)"},
      {{"info", "list", "2147483648"}, R"(STATE must be a positive number, 1 for a )"
                                       R"(preliminary record, any other (2, 3, ...) for a )"
                                       R"(formal one, not "2147483648")"},
      {{"range", "get", "-1", "g"}, R"(STATE must be a positive number, 1 for a preliminary)"},
      {{"info", "delete", "02", "g"}, R"(formal one, not "02")"},
      {{"basis", "get", "+3", "g"}, R"(formal one, not "+3")"},
      {{"info", "list", ""}, R"(formal one, not "")"},
      {{"info", "set", R"({"FileGUID":"g","State":0})"},
       R"(member "State" must be a positive number, 1 for a preliminary record, any other )"
       R"((2, 3, ...) for a formal one, not 0)"},
      {{"info", "set", R"({"FileGUID":"g","State":-2})"}, R"(formal one, not -2)"},
      // an empty key, in every command that finds rows by one
      {{"info", "set", R"({"FileGUID":"","State":1})"}, R"(member "FileGUID" is empty)"},
      {{"info", "get", "1", ""}, "GUID is empty"},
      {{"basis", "set", "2", "", R"([{"BasisID":1,"BasisName":"b"}])"}, "GUID is empty"},
      {{"kv", "set", "", "v"}, "KEY is empty: the store finds its rows by a non-empty key"},
      {{"kv", "get", ""}, "KEY is empty"},
      {{"mark", "set", "", "{}"}, "GUID is empty: the store finds its rows by a non-empty key"},
      {{"mark", "get", ""}, "GUID is empty"},
      {{"backup", "add", R"({"FilePath":"/x","Fingerprint":""})"},
       R"(member "Fingerprint" is empty: the store finds its rows by a non-empty key)"},
      {{"backup", "add", R"({"FilePath":"","Fingerprint":"a1"})"}, R"(member "FilePath" is empty)"},
      {{"backup", "list", ""}, "PATH is empty"},
      {{"backup", "delete", ""}, "PATH is empty"},
      {{"monitor", "count", "--db", "m.db", "", "usb", "2024-01-01"}, "USER is empty"},
      {{"monitor", "count", "--db", "m.db", "li", "", "2024-01-01"}, "CHECKTYPE is empty"},
      {{"monitor", "delete", "--db", "m.db", ""}, "USER is empty"},
      // what tierstamp reads instead of an argument
      {{"kv", "set", "k", "@no-such-file"}, "cannot read the VALUE file no-such-file"},
      {{"kv", "set", "k", "@" + tool.path()}, "cannot read the VALUE file " + tool.path() +
                                                ": it is a directory"},
      {{"info", "set", "@" + tool.path()}, ": it is a directory"},
      {{"info", "set", "@" + broken}, "the JSON file " + broken + " begins with a UTF-16 "
                                      "little-endian byte-order mark but is no UTF-16 text"},
      {{"backup-db", "-"}, R"(FILE is "-": backup-db writes a database file, not standard output)"},
      // code pages the store cannot use
      {{"--code-page", "UTF-16", "kv", "get", "k"},
       R"(code page "UTF-16" cannot hold the store's texts: it must write ASCII as ASCII, read )"
       "it back unchanged and never write a NUL byte (UTF-8, GBK"},
      {{"--code-page=UCS-4", "kv", "get", "k"}, R"(code page "UCS-4" cannot hold)"},
      {{"--code-page", "UTF-7", "kv", "get", "k"}, R"(code page "UTF-7" cannot hold)"},
      {{"--code-page", "EBCDIC-US", "kv", "get", "k"}, R"(code page "EBCDIC-US" cannot hold)"},
#ifdef _WIN32
      // A code page that Windows names but has no table for (Wine lacks GB18030's).
      {{"--code-page", "GB18030", "kv", "get", "k"},
       "tierstamp: code page 54936 (GB18030) is not installed on this system\n"},
#endif
      // the shell's forms
      {{"--lib"}, "--lib needs a value"},
      {{"info", "set", "@no-such-file.json"}, "cannot read the JSON file no-such-file.json"},
      {{"kv", "get", "--", "a", "b"}, R"(unexpected argument "b")"},
      {{"status", "--jsn"}, R"(unexpected argument "--jsn")"},
      // an empty value is no value
      {{"monitor", "add", "--db=", R"({"CheckType":"usb","UserName":"li"})"},
       "--db is empty: it needs a value"},
      {{"monitor", "count", "--db", "", "li", "usb", "2000-01-01"}, "--db is empty"},
      {{"--lib=", "kv", "get", "k"}, "--lib is empty: it needs a value"},
      {{"--lib", "", "status"}, "--lib is empty: it needs a value"},
      {{"--code-page=", "kv", "get", "k"}, "--code-page is empty: it needs a value"},
      {{"--code-page", "", "kv", "get", "k"}, "--code-page is empty: it needs a value"},
      // conversions are strict: no suffix that lets the converter replace or drop characters
      {{"--code-page", "GBK//TRANSLIT", "kv", "set", "k", "caf\xC3\xA9"},
       R"(code page "GBK//TRANSLIT": a name takes no suffix such as //TRANSLIT or //IGNORE)"},
      {{"--code-page=UTF-8//IGNORE", "kv", "get", "k"}, "takes no suffix"},
      {{"--code-page", "CP1252//TRANSLIT//IGNORE", "kv", "get", "k"}, "takes no suffix"},
  };
  for (const InputCase& c : cases) {
    Result result = tool.Run(c.arguments);
    std::string shown = c.arguments.back().substr(0, 60);
    EXPECT_EQ(result.exit, 1) << shown << "\n" << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << shown << "\n" << result.err;
    EXPECT_EQ(result.out, "") << shown;
  }
  EXPECT_FALSE(Exists(tool.DatabasePath()));
}

// Unlike InputCase this carries the exit code, because here the code depends on which store failed
// and with what status.
struct StatusCase {
  std::vector<std::string> arguments;
  int exit;
  std::string message;
};

// A failure result of the library gives its number and meaning on stderr and a documented
// exit code: 10 + status for the marking store, 20 for the monitor-log store.
TEST(ToolFailure, StoreResultsGiveTheirExitCodes) {
  ToolDir tool;
  std::string spool = tool.File("spool");
  MakeDirectory(spool);
  // Parks one audit entry, which the log replay case needs: a replay has to find an entry before
  // one can be refused again. ASSERT ends the test here if the setup fails, as the replay result
  // would then mean nothing.
  ASSERT_EQ(tool.Run({"log", "write", "--no-upload", R"({"UserID":1})"}).exit, 0);
  // By the rule above, status 4 (no matching row) gives 14 and the refused replay, status 5, gives
  // 15. The monitor case names a file in directories that were never made, so SetDataBasePath
  // fails and the exit code is 20 with no status added.
  const StatusCase cases[] = {
      {{"info", "get", "1", "unknown"}, 14,
       "GetTierstampInfoItem answered status 4: no matching row"},
      {{"range", "set", "1", "unknown", R"([{"KnownNodeType":1,"KnownNodeID":2}])"}, 14,
       "the file has no marking record in the table of that state"},
      {{"kv", "get", "unknown"}, 14, "GetKeyValue answered status 4"},
      {{"mark", "get", "unknown"}, 14, "GetMarkFileInfo answered status 4"},
      {{"log", "replay"}, 15, "at least one entry was refused again and stays parked"},
      {{"monitor", "add", "--db", tool.File("no/such/dir/m.db"),
        R"({"CheckType":"usb","UserName":"li"})"},
       20, "SetDataBasePath answered 0"},
  };
  for (const StatusCase& c : cases) {
    // The refusal matters to log replay; the other cases merely run with it set. The courier's own
    // answer, 3, does not enter the exit code, which stays at 15 for any refusal number tried in
    // these tests.
    Result result = tool.Run(c.arguments, {{"TIERSTAMP_COURIER_REFUSE", "3"}});
    // The failure text uses the first two arguments, so a case added here needs at least a group
    // and an action.
    EXPECT_EQ(result.exit, c.exit) << c.arguments[0] << " " << c.arguments[1] << "\n" << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
}

// A TIME that is not a time stamp would count and purge by the order of its characters: it is
// refused before the store is asked, and no event is deleted. A --db that does not exist is
// reported and not created.
TEST(ToolInput, MonitorTimeAndDatabaseAreCheckedBeforeAnythingIsPurged) {
  ToolDir tool;
  std::string db = tool.File("monitor.db");
  // The same user twice gives two events with equal content. Both must be kept as rows of their
  // own, since the checks below expect a count of 2.
  for (const char* user : {"li", "li"})
    ASSERT_EQ(tool.Run({"monitor", "add", "--db", db,
                        R"({"CheckType":"usb","UserName":")" + std::string(user) + R"("})"})
                  .exit,
              0);
  // Two kinds of refusal are covered: a text of the wrong shape, and one of the right shape that
  // names no real moment. The shape matters because "9999" or "yesterday" would sort after any
  // stamp of the present, so every event would look older than the threshold. 1900-02-29 is
  // refused because a century year is a leap year only when 400 divides it; 23:59:60 shows that
  // leap seconds are not accepted.
  const InputCase cases[] = {
      {{"yesterday"}, R"(TIME must be a time stamp YYYY-MM-DD HH:MM:SS or a date YYYY-MM-DD, )"
                      R"(not "yesterday")"},
      {{"9999"}, "TIME must be a time stamp"},
      {{""}, "TIME must be a time stamp"},
      {{"2024-03-05T14:07:09"}, "TIME must be a time stamp"},
      {{"2024-03-05 14:07"}, "TIME must be a time stamp"},
      {{"2024-3-5 14:07:09"}, "TIME must be a time stamp"},
      {{"2024-03-05 14:07:09 "}, "TIME must be a time stamp"},
      {{"+024-03-05 14:07:09"}, "TIME must be a time stamp"},
      {{"2024-13-01"}, R"(TIME "2024-13-01" is not a valid date and time)"},
      {{"2024-00-10"}, "is not a valid date and time"},
      {{"2024-99-01 00:00:00"}, R"(TIME "2024-99-01 00:00:00" is not a valid date and time)"},
      {{"2024-13-31 23:59:59"}, "is not a valid date and time"},
      {{"2023-02-29"}, "is not a valid date and time"},
      {{"1900-02-29 00:00:00"}, "is not a valid date and time"},
      {{"2024-04-31 00:00:00"}, "is not a valid date and time"},
      {{"2024-03-05 24:00:00"}, "is not a valid date and time"},
      {{"2024-03-05 23:60:00"}, "is not a valid date and time"},
      {{"2024-03-05 23:59:60"}, "is not a valid date and time"},
  };
  for (const InputCase& c : cases) {
    // Everything but the TIME is valid and matches the two stored events, so a refusal can come
    // from the TIME alone, and a TIME that slipped through would act on real rows.
    Result result = tool.Run({"monitor", "count", "--db", db, "li", "usb", c.arguments[0]});
    EXPECT_EQ(result.exit, 1) << c.arguments[0] << "\n" << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "") << c.arguments[0];
  }
  // A count is not a plain read: it also purges events of that user and type that lie before the
  // threshold. Both rows still being there shows that none of the refused values got as far as the
  // store.
  EXPECT_EQ(Db(db).Int("SELECT COUNT(*) FROM MonitorLog"), 2);
  // A leap day and a date alone are times; the date lies before every time of its day.
  for (const char* time : {"2000-02-29 23:59:59", "2000-02-29"}) {
    // Both times lie long before the events were added, so both events are counted and none is
    // purged; that is why the second pass can expect 2 again. The year 2000 is divisible by 400
    // and so has a 29 February, in contrast to 1900 above.
    Result result = tool.Run({"monitor", "count", "--db=" + db, "li", "usb", time});
    EXPECT_EQ(result.exit, 0) << result.err;
    EXPECT_EQ(result.out, "2\n") << time;
  }

  // The path is never created. Count and delete must both report that, as opening it the way
  // monitor add does would turn a mistyped name into a new, empty database that answers 0.
  std::string missing = tool.File("typo.db");
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"monitor", "count", "--db", missing, "li", "usb", "2000-01-01"},
        std::vector<std::string>{"monitor", "delete", "--db", missing, "li"}}) {
    Result result = tool.Run(arguments);
    // Exit code 2 stands for a database that is not there, apart from 1 for bad input and 20 for a
    // failure inside the monitor store.
    EXPECT_EQ(result.exit, 2) << arguments[1];
    EXPECT_NE(result.err.find("no monitor-log database at " + missing +
                              " (`tierstamp monitor add` creates one)"),
              std::string::npos)
        << result.err;
  }
  EXPECT_FALSE(Exists(missing));
}

// A failed operation names its cause, found on the database file after the failure; a hint is
// given only with the status it explains. What failed was not stored.
TEST(ToolFailure, CausesOfFailuresAreNamed) {
  const std::string range = R"([{"KnownNodeType":1,"KnownNodeID":2}])";
  {  // another process holds the write lock
    // Each cause gets a block with a directory of its own, so a locked, foreign or write-protected
    // file cannot affect the next cause.
    ToolDir tool;
    // The marking record has to exist before the lock is taken. Otherwise range set could fail for
    // want of a record, and the test could not tell that from the lock.
    ASSERT_EQ(tool.Run({"info", "set", R"({"FileGUID":"g","State":1})"}).exit, 0);
    ASSERT_EQ(tool.Run({"kv", "set", "k", "before"}).exit, 0);
    Db holder(tool.DatabasePath());
    // In SQLite's rollback-journal mode an exclusive transaction keeps other connections from
    // reading as well as writing. The tool can therefore meet the lock at whichever step touches
    // the database first.
    holder.Exec("BEGIN EXCLUSIVE;");
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"kv", "set", "k", "after"},
          std::vector<std::string>{"range", "set", "1", "g", range}}) {
      Result result = tool.Run(arguments);
      // Any status from 2 to 5 is accepted, giving exit codes 12 to 15, because the step at which
      // an operation meets the lock decides which one it answers. What is fixed is the cause named
      // in the message.
      EXPECT_GE(result.exit, 12) << result.err;
      EXPECT_LE(result.exit, 15) << result.err;
      EXPECT_NE(result.err.find("; cause: the database is locked by another process\n"),
                std::string::npos)
          << result.err;
      // The hint about a missing marking record belongs to status 4, which is exit code 14. With
      // another status it would send the user after the wrong problem, so it must be absent.
      if (result.exit != 14) {
        EXPECT_EQ(result.err.find("no marking record"), std::string::npos) << result.err;
      }
    }
    // The lock has to be released before the reads that follow, or they would fail on it too.
    holder.Exec("ROLLBACK;");
    // The old value and an empty range list show that neither command left a partial write behind.
    EXPECT_EQ(tool.Run({"kv", "get", "k"}).out, "before\n");
    EXPECT_EQ(tool.Run({"range", "get", "1", "g"}).out, "[]\n");
  }
  {  // no database: a file of something else
    ToolDir tool;
    // The content must not be empty: SQLite takes a file of zero length for a new database and
    // would simply fill it. These 4096 bytes lack the header that a SQLite file begins with.
    WriteFile(tool.DatabasePath(), Repeat('x', 4096));
    Result result = tool.Run({"kv", "set", "k", "v"});
    EXPECT_NE(result.exit, 0);
    EXPECT_NE(result.err.find("; cause: not a database: " + tool.DatabasePath() + "\n"),
              std::string::npos)
        << result.err;
    // The file belongs to someone else, so the failed command must leave it byte for byte as it
    // was.
    EXPECT_EQ(testing_support::ReadFile(tool.DatabasePath()), Repeat('x', 4096));
  }
#ifndef _WIN32  // Wine runs as the build machine's user: root in CI, whom permissions do not stop
  {  // a read-only database file
    ToolDir tool;
    ASSERT_EQ(tool.Run({"kv", "set", "k", "before"}).exit, 0);
    // Permission bits do not hold root back, so the privileges go before the run that should fail.
    // The database is created earlier, while writing is still allowed.
    tool.DropPrivileges();
    chmod(tool.DatabasePath().c_str(), 0444);
    Result result = tool.Run({"kv", "set", "k", "after"});
    EXPECT_NE(result.exit, 0);
    EXPECT_NE(result.err.find("; cause: the database file is read-only\n"), std::string::npos)
        << result.err;
    // Mode 0444 still lets the file be read, so the kept value can be checked without restoring
    // the mode.
    EXPECT_EQ(Db(tool.DatabasePath()).Text("SELECT Value FROM KeyValueTemp"), "before");
  }
  {  // a directory that may not be written: neither the database nor its journal can be made
    ToolDir tool;
    tool.DropPrivileges();
    // Mode 0555 allows entering and listing the directory but not creating a file in it. The
    // expected cause therefore names the directory and not the database path, which does not
    // exist.
    chmod(tool.path().c_str(), 0555);
    Result result = tool.Run({"kv", "set", "k", "v"});
    EXPECT_NE(result.exit, 0);
    EXPECT_NE(result.err.find("; cause: permission denied: " + tool.path() + "\n"),
              std::string::npos)
        << result.err;
    EXPECT_FALSE(Exists(tool.DatabasePath()));
    // Entries can be removed from a directory only with write permission on it, so the permission
    // is given back before the block ends.
    chmod(tool.path().c_str(), 0755);
  }
#endif
}

// A directory where the database file belongs: the store does not open, every operation
// answers 2.
TEST(ToolFailure, DatabaseNotOpen) {
  ToolDir tool;
  MakeDirectory(tool.DatabasePath());
  Result result = tool.Run({"kv", "set", "k", "v"});
  // Status 2 plus 10.
  EXPECT_EQ(result.exit, 12);
  EXPECT_NE(result.err.find("status 2: the local database is not open"), std::string::npos)
      << result.err;
  result = tool.Run({"status"});
  // The status command reports with its own code 2, not with 12: it judges the path itself and
  // says what is wrong with it.
  EXPECT_EQ(result.exit, 2);
  EXPECT_NE(result.err.find("is not a file"), std::string::npos) << result.err;
}

// The stages share one path and run in order: no file, a file of other content, a foreign SQLite
// database, a whole store, a partial one. The first three all end with exit code 2, so the message
// is what tells them apart. Each change of stage removes the previous file first.
TEST(ToolStatus, MissingForeignAndPartialDatabases) {
  ToolDir tool;
  Result result = tool.Run({"status"});
  EXPECT_EQ(result.exit, 2);
  EXPECT_NE(result.err.find("no store database at " + tool.DatabasePath()), std::string::npos)
      << result.err;
  EXPECT_FALSE(Exists(tool.DatabasePath()));  // status reads only

  WriteFile(tool.DatabasePath(), Repeat('x', 4096));
  result = tool.Run({"status"});
  EXPECT_EQ(result.exit, 2);
  EXPECT_NE(result.err.find("is not a SQLite database"), std::string::npos) << result.err;

  // SQLite could not create a table in the file of x's, so it has to go first. The Db on the next
  // line lives within its own braces and is gone before the tool runs.
  remove(tool.DatabasePath().c_str());
  { Db(tool.DatabasePath()).Exec("CREATE TABLE Other(x);"); }
  result = tool.Run({"status"});
  EXPECT_EQ(result.exit, 2);
  EXPECT_NE(result.err.find("not a store"), std::string::npos) << result.err;

  // A whole store is read without being changed.
  remove(tool.DatabasePath().c_str());
  ASSERT_EQ(tool.Run({"kv", "set", "k", "v"}).exit, 0);
  // Comparing the whole file, not just its rows, also catches a write that leaves the rows equal,
  // such as a table created or a header field updated.
  std::string before = testing_support::ReadFile(tool.DatabasePath());
  result = tool.Run({"status"});
  EXPECT_EQ(result.exit, 0) << result.err;
  EXPECT_NE(result.out.find("objects:  TierstampFileInfo and IFileSecDB created and released"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(testing_support::ReadFile(tool.DatabasePath()), before);

  // A store missing some of its tables is shown as it is, and not completed by status.
  remove(tool.DatabasePath().c_str());
  { Db(tool.DatabasePath()).Exec("CREATE TABLE KeyValueTemp(ID INTEGER, KeyName, Value);"
                                 "INSERT INTO KeyValueTemp VALUES (1, 'k', 'v');"); }
  result = tool.Run({"status"});
  EXPECT_EQ(result.exit, 0) << result.err;
  // The searched texts include the padding between name and value, so a change of the column width
  // in the status output has to be repeated here.
  EXPECT_NE(result.out.find("KeyValueTemp         1"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("TierstampFile        missing"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("objects:  not created"), std::string::npos) << result.out;
  // The table written by hand is the one entry in the schema; its ID is no primary key and nothing
  // is UNIQUE, so no automatic index adds to the count. A second entry would mean that status had
  // created something.
  EXPECT_EQ(Db(tool.DatabasePath()).Int("SELECT COUNT(*) FROM sqlite_master"), 1);
}

TEST(ToolTrace, ShowsDebugOutputAndLoggerMessages) {
  ToolDir tool;
  // The run without --trace is the baseline: an empty stderr shows that the texts found below come
  // from the option.
  Result quiet = tool.Run({"kv", "set", "k", "v"});
  EXPECT_EQ(quiet.err, "");
  Result traced = tool.Run({"--trace", "kv", "set", "k", "v"});
  EXPECT_EQ(traced.exit, 0);
  EXPECT_NE(traced.err.find("[scribe] src/vTierstampImpl.cpp:"), std::string::npos) << traced.err;
  EXPECT_NE(traced.err.find("CTierstampLocalData::SetKeyValue: ####SetKeyValue in"),
            std::string::npos)
      << traced.err;
  // No marking record was ever stored, so this fails with status 4 and the tool adds its own
  // message after the debug texts. The search below takes all three as one unbroken string, which
  // checks their order and that each starts on a new line.
  traced = tool.Run({"--trace", "info", "get", "1", "g"});
  EXPECT_EQ(traced.exit, 14);
  // Debug texts and the tool's own message, none overwriting another.
  EXPECT_NE(traced.err.find("###GetTierstampInfoItem in\n###GetTierstampInfoItem out\ntierstamp: "),
            std::string::npos)
      << traced.err;
}

// Every command that the overview lists has a help with an example.
TEST(ToolHelp, EveryCommandExplainsItself) {
  ToolDir tool;
  Result overview = tool.Run({"--help"});
  ASSERT_EQ(overview.exit, 0);
  std::istringstream lines(overview.out.substr(overview.out.find("Commands:\n")));
  std::string line;
  std::getline(lines, line);
  int commands = 0;
  while (std::getline(lines, line) && !line.empty()) {
    if (line.rfind("   ", 0) == 0) continue;  // a summary on a line of its own
    std::istringstream words(line);
    std::string group, action;
    words >> group >> action;
    std::vector<std::string> arguments = {group};
    if (group != "status" && group != "check" && group != "backup-db" && group != "prepare")
      arguments.push_back(action);
    arguments.push_back("--help");
    Result help = tool.Run(arguments);
    EXPECT_EQ(help.exit, 0) << line;
    EXPECT_NE(help.out.find("usage: tierstamp"), std::string::npos) << line;
    EXPECT_NE(help.out.find("\nExample:\n  tierstamp " + group), std::string::npos) << line;
    // "help COMMAND" is the command's own help.
    arguments.pop_back();
    arguments.insert(arguments.begin(), "help");
    Result asked = tool.Run(arguments);
    EXPECT_EQ(asked.exit, 0) << line;
    EXPECT_EQ(asked.out, help.out) << line;
#ifdef _WIN32
    // The examples' paths are Windows paths.
    for (const char* posix : {"/srv/", "/tmp/", "/var/", "/backup/"})
      EXPECT_EQ(help.out.find(posix), std::string::npos) << help.out;
#endif
    ++commands;
  }
  EXPECT_EQ(commands, 26);
  EXPECT_EQ(tool.Run({}).exit, 1);
  EXPECT_EQ(tool.Run({"info"}).exit, 1);
  Result group = tool.Run({"info", "--help"});
  EXPECT_EQ(group.exit, 0);
  for (const char* name : {"info", "kv", "log"}) {
    Result asked = tool.Run({"help", name});
    EXPECT_EQ(asked.exit, 0) << name;
    EXPECT_EQ(asked.out, tool.Run({name, "--help"}).out) << name;
    EXPECT_EQ(asked.out.find("usage: tierstamp [OPTIONS] " + std::string(name) + " ACTION"), 0u)
        << asked.out;
  }
  EXPECT_EQ(tool.Run({"help"}).out, overview.out);
  EXPECT_EQ(tool.Run({"help", "--help"}).out, overview.out);
  Result unknown = tool.Run({"help", "frobnicate"});
  EXPECT_EQ(unknown.exit, 1);
  EXPECT_EQ(unknown.err, "tierstamp: unknown command \"frobnicate\" (see tierstamp --help)\n");
  // Where the library is looked for: beside the program, and on POSIX in an installed tree's
  // library directory, which Windows has not.
#ifdef _WIN32
  EXPECT_EQ(overview.out.find("installed tree"), std::string::npos) << overview.out;
#else
  EXPECT_NE(overview.out.find("installed tree"), std::string::npos) << overview.out;
#endif
}

#ifdef _WIN32
// The help's examples as a .bat file holds them, run by cmd.exe: each one stores what it says,
// and its record reads back.
TEST(ToolHelp, WindowsExamplesRunInCmd) {
  ToolDir tool;
  struct Case {
    std::vector<std::string> command;  // whose example runs
    std::vector<std::string> check;    // a read of what it stored
    std::string shown;                 // part of that read's output
  };
  const Case cases[] = {
      {{"info", "set"}, {"info", "get", "1", "5f0c1d2e"},
       R"("FilePath" : "C:\\Users\\li\\Documents\\")"},
      {{"range", "set"}, {"range", "get", "1", "5f0c1d2e"}, R"("KnownNodeID" : 1001)"},
      {{"mark", "set"}, {"mark", "get", "5f0c1d2e"}, "9e107d9d372bb6826bd81d3542a419d6"},
      {{"kv", "set"}, {"kv", "get", "last-sync"}, "2024-03-05 14:07:09\n"},
      {{"backup", "add"}, {"backup", "list", "C:\\Users\\li\\Documents\\plan.docx"},
       R"("BackUpPath" : "D:\\backup\\a1b2")"},
      {{"log", "write"}, {"log", "list", "--parked"}, R"("UserName" : "li")"},
  };
  const std::string batch = tool.File("example.bat");
  for (const Case& c : cases) {
    std::vector<std::string> help = c.command;
    help.push_back("--help");
    const std::string out = tool.Run(help).out;
    const std::string marker = "\nExample:\n  tierstamp ";
    const size_t at = out.find(marker);
    ASSERT_NE(at, std::string::npos) << out;
    const size_t start = at + marker.size();
    const std::string example = out.substr(start, out.find('\n', start) - start);
    WriteFile(batch, "@echo off\r\n\"" + tool.File(tool_testing::kToolFile) + "\" " + example +
                         "\r\n");
    testing_support::ProcessSetup setup;
    setup.clearPrefix = "TIERSTAMP_";
    setup.inputFile = tool.File(".stdin");
    setup.outputFile = tool.File(".stdout");
    setup.errorFile = tool.File(".stderr");
    WriteFile(setup.inputFile, "");
    // A .bat file is run by cmd.exe /c.
    const int exit = testing_support::RunProcess({batch}, setup);
    EXPECT_EQ(exit, 0) << example << "\n" << testing_support::ReadFile(setup.errorFile);
    Result read = tool.Run(c.check);
    EXPECT_EQ(read.exit, 0) << example << "\n" << read.err;
    EXPECT_NE(read.out.find(c.shown), std::string::npos) << example << "\n" << read.out;
  }
}
#endif

}  // namespace
