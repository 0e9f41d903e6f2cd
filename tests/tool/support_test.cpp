// What a support engineer meets: the causes named when a read or a write fails, inspection of a
// store this user cannot write, what check finds, the lists read by tierstamp's own connection,
// deletes of what is absent, and the exit codes that the help, the README and the manual page
// state alike.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "tool_support.h"

namespace {

using testing_support::CopyFile;
using testing_support::Db;
using testing_support::ReadFile;
using testing_support::Repeat;
using testing_support::WriteFile;
using tool_testing::Environment;
using tool_testing::FilesIn;
using tool_testing::InJson;
using tool_testing::MakeDirectory;
using tool_testing::ParseJson;
using tool_testing::Result;
using tool_testing::ToolDir;
using Arguments = std::vector<std::string>;

bool Exists(const std::string& path) {
  return std::filesystem::exists(testing_support::FsPath(path));
}

using tool_testing::Has;

// The reads of the store that answer "no matching row" or "did not run to its end" when they
// cannot read the database at all.
const Arguments kReads[] = {
    {"info", "list", "1"}, {"range", "get", "1", "g"}, {"basis", "get", "1", "g"},
    {"backup", "list", "/x"}, {"log", "replay"},       {"info", "get", "1", "g"},
    {"kv", "get", "k"},      {"mark", "get", "g"},
};

// A healthy store answers these reads with no cause; a store locked by another connection, and
// a file of random bytes, make every one of them fail with that cause named.
TEST(ToolCauses, ReadsThatCannotReadNameTheirCause) {
  ToolDir tool;
  ASSERT_EQ(tool.Run({"info", "set", R"({"FileGUID":"g","State":1})"}).exit, 0);
  ASSERT_EQ(tool.Run({"kv", "set", "k", "v"}).exit, 0);
  Result missing = tool.Run({"info", "get", "1", "unknown"});
  EXPECT_EQ(missing.exit, 14);
  EXPECT_EQ(missing.err,
            "tierstamp: info get: GetTierstampInfoItem answered status 4: no matching row\n");
  {
    Db holder(tool.DatabasePath());
    holder.Exec("PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; COMMIT;");
    for (const Arguments& read : kReads) {
      Result result = tool.Run(read);
      EXPECT_GE(result.exit, 12) << read[0] << " " << read[1] << "\n" << result.out;
      EXPECT_TRUE(Has(result.err, "; cause: the database is locked by another process\n"))
          << read[0] << " " << read[1] << "\n" << result.err;
    }
  }
  const std::string noise = Repeat('\x5a', 100) + Repeat('\x01', 8092);
  WriteFile(tool.DatabasePath(), noise);
  for (const Arguments& read : kReads) {
    Result result = tool.Run(read);
    EXPECT_GE(result.exit, 12) << read[0] << " " << read[1];
    EXPECT_TRUE(Has(result.err, "; cause: not a database: " + tool.DatabasePath() + "\n"))
        << read[0] << " " << read[1] << "\n" << result.err;
  }
  EXPECT_EQ(ReadFile(tool.DatabasePath()), noise);
}

struct OwnRead {
  Arguments arguments;
  int exit;
  std::string err;  // part of the error output
};

// tierstamp's own reads of a database that another connection keeps locked say so, with exit
// 6: a lock is no finding of check. A damaged database is exit 6 for status, a finding (4) for
// check, and for backup-db, whose copy is kept and fails quick_check as its source does.
TEST(ToolCauses, OwnReadsOfALockedOrDamagedDatabase) {
  ToolDir tool;
  for (int i = 0; i < 20; ++i)
    ASSERT_EQ(tool.Run({"info", "set", R"({"FileGUID":"g)" + std::to_string(i) +
                                           R"(","State":2,"Notes":")" + Repeat('n', 500) + "\"}"})
                  .exit,
              0);
  ASSERT_EQ(tool.Run({"kv", "set", "k", "v"}).exit, 0);
  const std::string locked = "the database is locked by another process\n";
  const std::string copy = tool.File("copy.db");
  const OwnRead whileLocked[] = {
      {{"status"}, 6, "tierstamp: status: cannot read " + tool.DatabasePath() + ": " + locked},
      {{"status", "--json"}, 6, locked},
      {{"check"}, 6, "tierstamp: check: cannot read " + tool.DatabasePath() + ": " + locked},
      {{"kv", "list"}, 6, "tierstamp: kv list: cannot read KeyValueTemp: " + locked},
      {{"log", "list"}, 6, "tierstamp: log list: cannot read TierStampLog: " + locked},
      {{"log", "list", "--parked"}, 6, "cannot read TierStampLog_Field: " + locked},
      {{"backup-db", copy}, 6,
       "tierstamp: backup-db: cannot copy " + tool.DatabasePath() + ": " + locked},
  };
  {
    Db holder(tool.DatabasePath());
    holder.Exec("PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; COMMIT;");
    for (const OwnRead& c : whileLocked) {
      Result result = tool.Run(c.arguments);
      EXPECT_EQ(result.exit, c.exit) << c.arguments[0] << "\n" << result.err;
      EXPECT_TRUE(Has(result.err, c.err)) << c.arguments[0] << "\n" << result.err;
      EXPECT_FALSE(Has(result.out + result.err, "damaged")) << result.out << result.err;
    }
    EXPECT_FALSE(Exists(copy));
  }
  ASSERT_EQ(tool.Run({"check"}).exit, 0);

  // Pages 5 to 7 overwritten.
  std::string bytes = ReadFile(tool.DatabasePath());
  const size_t page = static_cast<size_t>(Db(tool.DatabasePath()).Int("PRAGMA page_size"));
  ASSERT_GT(bytes.size(), 8 * page);
  bytes.replace(4 * page, 3 * page, 3 * page, '\x33');
  WriteFile(tool.DatabasePath(), bytes);
  const OwnRead whileDamaged[] = {
      {{"status"}, 6, "the database is damaged (`tierstamp check` says where)\n"},
      {{"check"}, 4, "findings in " + tool.DatabasePath() + "\n"},
      {{"backup-db", copy}, 4,
       "tierstamp: backup-db: " + tool.DatabasePath() + " is damaged: its copy " + copy +
           ", which is kept, fails PRAGMA quick_check: "},
  };
  for (const OwnRead& c : whileDamaged) {
    Result result = tool.Run(c.arguments);
    EXPECT_EQ(result.exit, c.exit) << c.arguments[0] << "\n" << result.err;
    EXPECT_TRUE(Has(result.err, c.err)) << c.arguments[0] << "\n" << result.err;
  }
  EXPECT_TRUE(Has(tool.Run({"backup-db", tool.File("again.db")}).err,
                  "; `tierstamp check` says where the database is damaged\n"));
  ASSERT_TRUE(Exists(copy));
  EXPECT_NE(Db(copy).Text("PRAGMA integrity_check"), "ok");
  EXPECT_EQ(ReadFile(tool.DatabasePath()), bytes);
}

// A monitor-log database in a folder, or on a drive, that does not exist: the cause names it,
// and nothing is made.
TEST(ToolCauses, MissingFoldersAndDrivesAreNamed) {
  ToolDir tool;
  struct Case {
    std::string database;
    std::string cause;
  };
  const std::string missing = tool.File("nodir") + tool_testing::kSeparator + "sub";
#ifdef _WIN32
  const Case cases[] = {
      {missing + "\\monitor.db", "no such folder: " + missing},
      {"Q:\\monitor.db", "no such drive: Q:"},
  };
#else
  const Case cases[] = {{missing + "/monitor.db", "no such directory: " + missing}};
#endif
  for (const Case& c : cases) {
    Result add =
        tool.Run({"monitor", "add", "--db", c.database, R"({"CheckType":"usb","UserName":"li"})"});
    EXPECT_EQ(add.exit, 20) << c.database;
    EXPECT_TRUE(Has(add.err, "; cause: " + c.cause + "\n")) << add.err;
    EXPECT_FALSE(Exists(c.database));
  }
  EXPECT_FALSE(Exists(tool.File("nodir")));
}

// status, check and backup-db read a store that this user may write without changing it: the
// database keeps its bytes and the -wal its size, both after a client that ended without
// closing its store, its last commits still in the -wal, and beside a client that keeps the
// store open. (A connection that could write would fold the -wal into the database when it
// closes as the last one.)
TEST(ToolReadOnly, InspectionLeavesAWritableStoreUnchanged) {
  const Arguments commands[] = {{"status"}, {"status", "--json"}, {"check"}, {"backup-db"}};
  for (bool clientOpen : {false, true}) {
    ToolDir tool;
    ASSERT_EQ(tool.Run({"kv", "set", "k", "v"}).exit, 0);
    const std::string database = tool.DatabasePath(), wal = database + "-wal";
    std::optional<Db> client;
    client.emplace(database);
    client->Exec("PRAGMA wal_autocheckpoint=0; INSERT INTO KeyValueTemp(KeyName, Value) "
                 "VALUES ('last', 'commit');");
    ASSERT_TRUE(Exists(wal));
    if (!clientOpen) {  // what a client that ended at once leaves
      const std::string savedDatabase = ReadFile(database), savedWal = ReadFile(wal);
      client.reset();
      WriteFile(database, savedDatabase);
      WriteFile(wal, savedWal);
      std::filesystem::remove(testing_support::FsPath(database + "-shm"));
    }
    const std::string bytes = ReadFile(database);
    const auto walSize = std::filesystem::file_size(testing_support::FsPath(wal));
    ASSERT_GT(walSize, 0u);
    int copies = 0;
    for (Arguments command : commands) {
      if (command[0] == "backup-db")
        command.push_back(tool.File("copy" + std::to_string(++copies)));
      Result result = tool.Run(command);
      EXPECT_EQ(result.exit, 0) << command[0] << " " << clientOpen << "\n" << result.err;
      EXPECT_EQ(ReadFile(database), bytes) << command[0] << " " << clientOpen;
      ASSERT_TRUE(Exists(wal)) << command[0] << " " << clientOpen;
      EXPECT_EQ(std::filesystem::file_size(testing_support::FsPath(wal)), walSize)
          << command[0] << " " << clientOpen;
    }
    // They read the last commit, which is in the -wal alone.
    EXPECT_EQ(Db(tool.File("copy1")).Text("SELECT Value FROM KeyValueTemp WHERE KeyName = 'last'"),
              "commit");
  }
}

// A schema of another version: status warns, and the failure of a read names it.
TEST(ToolCauses, TablesThatDifferFromTheLibrarysAreNamed) {
  ToolDir tool;
  ASSERT_EQ(tool.Run({"info", "set", R"({"FileGUID":"g","State":2})"}).exit, 0);
  Result healthy = tool.Run({"status"});
  EXPECT_EQ(healthy.exit, 0);
  EXPECT_FALSE(Has(healthy.out, "warning")) << healthy.out;
  {
    Db db(tool.DatabasePath());
    db.Exec("ALTER TABLE TierstampFile RENAME COLUMN FileName TO FileTitle;"
            "PRAGMA user_version=99;");
  }
  Result status = tool.Run({"status"});
  EXPECT_EQ(status.exit, 0) << status.err;
  EXPECT_TRUE(Has(status.out, "warning: not the library's schema: column TierstampFile.FileName: "
                              "missing\n"
                              "warning: not the library's schema: column TierstampFile.FileTitle: "
                              "not created by the library\n"
                              "warning: not the library's schema: user_version 99: the library "
                              "leaves it 0\n"))
      << status.out;
  Json::Value json = ParseJson(tool.Run({"status", "--json"}).out);
  EXPECT_EQ(json["warnings"].size(), 3u) << json;
  Result read = tool.Run({"info", "get", "2", "g"});
  EXPECT_EQ(read.exit, 15);
  EXPECT_TRUE(Has(read.err, "; cause: the database's tables differ from the library's (column "
                            "TierstampFile.FileName: missing, and 2 more; `tierstamp check` "
                            "lists them): it may be of another version of the store\n"))
      << read.err;
}

// Causes that have nothing to do with locks: a library that is no library, a new key that
// another process stored first, a database path the store cannot open.
TEST(ToolCauses, OtherCausesAreNamed) {
  ToolDir tool;
  const std::string text = tool.File("README.md");
  WriteFile(text, "# not a library\n");
  Result loaded = tool.Run({"--lib", text, "kv", "get", "k"});
  EXPECT_EQ(loaded.exit, 2);
  EXPECT_TRUE(Has(loaded.err, "tierstamp: kv get: cannot load " + text + ": ")) << loaded.err;
  EXPECT_FALSE(Has(loaded.err, "%1")) << loaded.err;

  // A monitor-log database is the client's own: its tables are not the marking store's.
  const std::string monitor = tool.File("monitor.db");
  { Db(monitor).Exec("CREATE TABLE MonitorLog(x);"); }
  Result count = tool.Run({"monitor", "count", "--db", monitor, "li", "usb", "2024-01-01"});
  EXPECT_EQ(count.exit, 20);
  EXPECT_FALSE(Has(count.err, "; cause:")) << count.err;

#ifndef _WIN32  // Windows programs cannot use such a path at all
  // A library whose database path is longer than the store can open.
  std::string deep = tool.path();
  for (char part : {'d', 'e', 'f'}) {
    deep += "/" + Repeat(part, 90);
    MakeDirectory(deep);
  }
  const std::string library = deep + "/" + tool_testing::kLibraryFile;
  CopyFile(tool.File(tool_testing::kLibraryFile), library);
  const std::string database = deep + "/" TIERSTAMP_DATABASE_FILE;
  Result longPath = tool.Run({"--lib", library, "kv", "set", "k", "v"});
  EXPECT_EQ(longPath.exit, 12);
  EXPECT_TRUE(Has(longPath.err, "; cause: the database path " + database + " is " +
                                    std::to_string(database.size()) +
                                    " bytes; the store opens at most 259 (put the library in a "
                                    "shorter path)\n"))
      << longPath.err;
  Result status = tool.Run({"--lib", library, "status"});
  EXPECT_EQ(status.exit, 2);
  EXPECT_TRUE(Has(status.err, "no store database at " + database + "; the database path " +
                                  database + " is "))
      << status.err;
#endif
}

#ifndef _WIN32  // the library's logger writes to a file of the test's choosing on POSIX only
// Another process stores the same new key between the store's count and its insert: the key is
// unique, the insert fails, and the message says why. The other process is this test, which
// holds the write lock, waits for the store to say that the file is busy, and then commits.
// Another process stores the same new key while the tool writes it: the tool's write waits for
// the other's commit and then updates the key, so the key has one row, with the tool's value.
TEST(ToolCauses, ANewKeyThatAnotherProcessStoresAtTheSameMomentIsUpdated) {
  ToolDir tool;
  ASSERT_EQ(tool.Run({"kv", "set", "old", "v"}).exit, 0);
  const std::string messages = tool.File("scribe.log");
  WriteFile(messages, "");  // the logger appends to a file that exists
  Db rival(tool.DatabasePath());
  rival.Exec("BEGIN IMMEDIATE; INSERT INTO KeyValueTemp(KeyName, Value) VALUES ('new', 'rival');");
  Result race;
  std::thread writer([&] {
    race = tool.Run({"kv", "set", "new", "mine"},
                    {{"LD_LIBRARY_PATH", tool.path()}, {"TIERSTAMP_SCRIBE_OUTPUT", messages}});
  });
  for (int i = 0; i < 2000 && !Has(ReadFile(messages), "DBExecSql"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  rival.Exec("COMMIT;");
  writer.join();
  EXPECT_EQ(race.exit, 0) << race.err;
  EXPECT_EQ(tool.Run({"kv", "get", "new"}).out, "mine\n");
  EXPECT_EQ(rival.Int("SELECT COUNT(*) FROM KeyValueTemp WHERE KeyName = 'new'"), 1);
}
#endif

// Text files as editors and PowerShell write them, for a JSON argument and for a kv value alike:
// with a byte-order mark of UTF-8, UTF-16LE (PowerShell's default) or UTF-16BE, which is not
// part of the text; UTF-16 without a mark is refused as such, and nothing is stored.
TEST(ToolInput, TextFilesWithAByteOrderMark) {
  ToolDir tool;
  const std::u16string json =
      u"{\"FileGUID\":\"bom\",\"State\":1,\"FileName\":\"计划 𝄞.docx\"}";
  const std::u16string value = u"计划 𝄞\r\n";
  // mark: with the byte-order mark of UTF-16.
  auto utf16 = [&](const std::u16string& text, bool big, bool mark) {
    std::string bytes = !mark ? "" : big ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t unit : text) {
      char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
      bytes += big ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
  };
  struct File {
    const char* name;
    std::string jsonBytes, valueBytes;
    const char* refusal;  // the error's text, or null when the file is read
  };
  const File files[] = {
      {"utf8", "\xEF\xBB\xBF{\"FileGUID\":\"bom\",\"State\":1,\"FileName\":\"计划 𝄞.docx\"}",
       "\xEF\xBB\xBF计划 𝄞\r\n", nullptr},
      {"utf16le", utf16(json, false, true), utf16(value, false, true), nullptr},
      {"utf16be", utf16(json, true, true), utf16(value, true, true), nullptr},
      {"utf16le-without-mark", utf16(json, false, false), utf16(value, false, false),
       "looks like UTF-16 little-endian text without a byte-order mark: save it as UTF-8, or as "
       "UTF-16 with a byte-order mark"},
      {"utf16be-without-mark", utf16(json, true, false), utf16(value, true, false),
       "looks like UTF-16 big-endian text without a byte-order mark"},
  };
  for (const File& file : files) {
    ASSERT_EQ(tool.Run({"--code-page", "UTF-8", "info", "delete", "1", "bom"}).exit, 0);
    const std::string jsonFile = tool.File(std::string(file.name) + ".json");
    const std::string valueFile = tool.File(std::string(file.name) + ".txt");
    WriteFile(jsonFile, file.jsonBytes);
    WriteFile(valueFile, file.valueBytes);
    Result set = tool.Run({"--code-page", "UTF-8", "info", "set", "@" + jsonFile});
    Result kv = tool.Run({"--code-page", "UTF-8", "kv", "set", file.name, "@" + valueFile});
    Result piped =
        tool.Run({"--code-page", "UTF-8", "kv", "set", "piped", "-"}, {}, file.valueBytes);
    if (file.refusal) {
      EXPECT_EQ(set.exit, 1) << file.name;
      EXPECT_TRUE(Has(set.err, "info set: the JSON file " + jsonFile + " " + file.refusal))
          << set.err;
      EXPECT_EQ(kv.exit, 1) << file.name;
      EXPECT_TRUE(Has(kv.err, "kv set: the VALUE file " + valueFile + " " + file.refusal))
          << kv.err;
      EXPECT_EQ(piped.exit, 1) << file.name;
      EXPECT_TRUE(Has(piped.err, "kv set: the VALUE on standard input " +
                                     std::string(file.refusal)))
          << piped.err;
      EXPECT_EQ(tool.Run({"info", "get", "1", "bom"}).exit, 14);
      EXPECT_EQ(tool.Run({"kv", "get", file.name}).exit, 14);
      continue;
    }
    EXPECT_EQ(set.exit, 0) << file.name << "\n" << set.err;
    EXPECT_EQ(kv.exit, 0) << file.name << "\n" << kv.err;
    EXPECT_EQ(piped.exit, 0) << file.name << "\n" << piped.err;
    Result get = tool.Run({"--code-page", "UTF-8", "info", "get", "1", "bom"});
    EXPECT_EQ(get.exit, 0) << file.name;
    EXPECT_EQ(ParseJson(get.out)["FileName"], "计划 𝄞.docx") << file.name;
    // Stored whole but for the mark: the line end is part of the value.
    Db db(tool.DatabasePath());
    EXPECT_EQ(db.Text(std::string("SELECT Value FROM KeyValueTemp WHERE KeyName = '") +
                      file.name + "'"),
              "计划 𝄞\r\n")
        << file.name;
    EXPECT_EQ(db.Text("SELECT Value FROM KeyValueTemp WHERE KeyName = 'piped'"), "计划 𝄞\r\n");
  }
}

// The store sends an audit entry before it stores it: when the local write fails after the
// courier took the entry, the message says that it was delivered, so that nobody sends it again.
TEST(ToolCauses, AuditEntryDeliveredButNotStored) {
  struct Case {
    const char* refuse;  // TIERSTAMP_COURIER_REFUSE, or empty
    size_t delivered;
    std::string message;
  };
  const Case cases[] = {
      {"", 1,
       "(the entry WAS DELIVERED by the courier but is not stored in the local audit log: do not "
       "send it again); cause: the database is locked by another process\n"},
      {"7", 0, "(the entry was neither sent, the courier answered 7, nor stored: nothing of it is "
               "kept); cause: the database is locked by another process\n"},
  };
  for (const Case& c : cases) {
    ToolDir tool;
    const std::string spool = tool.File("spool");
    MakeDirectory(spool);
    ASSERT_EQ(tool.Run({"kv", "set", "k", "v"}).exit, 0);
    Environment environment = {{"TIERSTAMP_COURIER_SPOOL", spool}};
    if (*c.refuse) environment.push_back({"TIERSTAMP_COURIER_REFUSE", c.refuse});
    {
      Db holder(tool.DatabasePath());
      holder.Exec("BEGIN EXCLUSIVE;");
      Result result = tool.Run({"log", "write", R"({"UserID":7,"FileGuid":"g"})"}, environment);
      EXPECT_EQ(result.exit, 13) << c.refuse << "\n" << result.err;
      EXPECT_TRUE(Has(result.err, "tierstamp: log write: WriteTierstampLog answered status 3: a "
                                  "statement did not run to its end " +
                                      c.message))
          << c.refuse << "\n" << result.err;
      holder.Exec("ROLLBACK;");
    }
    EXPECT_EQ(FilesIn(spool).size(), c.delivered) << c.refuse;
    Db db(tool.DatabasePath());
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM TierStampLog"), 0);
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM TierStampLog_Field"), 0);
  }
}

// The library sends the ComputerID of KeystoneClient.ini with each audit entry, an empty one when
// the file or its key is missing: log write and log replay say so, and the document shows it.
TEST(ToolCauses, AMissingComputerIdIsNamed) {
  struct Case {
    const char* ini;  // the file's text, or null for no file
    const char* state;
    std::string computerId;
  };
  const Case cases[] = {
      {"[SYSTEM]\r\nComputerID=PC-9\r\n", nullptr, "PC-9"},
      {nullptr, "is missing", ""},
      {"[SYSTEM]\r\nComputerID=\r\nOther=1\r\n", "has no ComputerID", ""},
      // The tool reads the file as the library does: names in any letter case, blanks
      // trimmed, the key only inside its section.
      {"[system]\ncomputerid = PC-42 \n", nullptr, "PC-42"},
      {"[OTHER]\r\nComputerID=PC-9\r\n[SYSTEM]\r\nOther=1\r\n", "has no ComputerID", ""},
  };
  for (const Case& c : cases) {
    ToolDir tool;
    const std::string spool = tool.File("spool");
    MakeDirectory(spool);
    tool.RemoveIni();
    if (c.ini) WriteFile(tool.iniFile(), c.ini);
    const std::string warning = "warning: the entry goes out with an empty ComputerID: " +
                                tool.iniFile() + " " + (c.state ? c.state : "") +
                                " (section SYSTEM, key ComputerID, written by the client's "
                                "installation)\n";
    Result write =
        tool.Run({"log", "write", R"({"UserID":1})"}, {{"TIERSTAMP_COURIER_SPOOL", spool}});
    EXPECT_EQ(write.exit, 0);
    EXPECT_EQ(write.err, c.state ? "tierstamp: log write: " + warning : "") << write.err;
    std::vector<std::string> documents = FilesIn(spool);
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_EQ(ParseJson(ReadFile(documents[0]))[0]["ComputerID"], c.computerId);
    // A replay of parked entries says the same; without a courier nothing goes out.
    ASSERT_EQ(tool.Run({"log", "write", "--no-upload", R"({"UserID":2})"}).exit, 0);
    Result replay = tool.Run({"log", "replay"}, {{"TIERSTAMP_COURIER_SPOOL", spool}});
    EXPECT_EQ(replay.exit, 0);
    EXPECT_EQ(Has(replay.err, "tierstamp: log replay: warning: each entry goes out with an "
                              "empty ComputerID"),
              c.state != nullptr)
        << replay.err;
    remove(tool.File(tool_testing::kCourierFile).c_str());
    EXPECT_EQ(tool.Run({"log", "write", R"({"UserID":3})"}).err.find("ComputerID"),
              std::string::npos);
  }
}

// Deleting what is not there succeeds and says so; deleting what is there says nothing.
TEST(ToolSupport, DeletesOfWhatIsAbsentSayNothingToDelete) {
  ToolDir tool;
  const std::string monitor = tool.File("monitor.db");
  ASSERT_EQ(tool.Run({"info", "set", R"({"FileGUID":"g","State":1})"}).exit, 0);
  ASSERT_EQ(tool.Run({"range", "set", "1", "g", R"([{"KnownNodeType":1,"KnownNodeID":2}])"}).exit,
            0);
  ASSERT_EQ(tool.Run({"backup", "add", R"({"FilePath":"/x","Fingerprint":"a1"})"}).exit, 0);
  ASSERT_EQ(tool.Run({"monitor", "add", "--db", monitor, R"({"CheckType":"usb","UserName":"li"})"})
                .exit,
            0);
  struct Case {
    Arguments arguments;
    std::string err;
  };
  const Case cases[] = {
      {{"info", "delete", "1", "absent"},
       "tierstamp: info delete: nothing to delete (no record, range or basis of that GUID and "
       "STATE)\n"},
      {{"info", "delete", "2", "g"}, "tierstamp: info delete: nothing to delete (no record, "
                                     "range or basis of that GUID and STATE)\n"},
      {{"info", "delete", "1", "g"}, ""},
      {{"info", "delete", "1", "g"}, "tierstamp: info delete: nothing to delete (no record, "
                                     "range or basis of that GUID and STATE)\n"},
      {{"backup", "delete", "/x", "b2"},
       "tierstamp: backup delete: nothing to delete (no entry of that path and fingerprint)\n"},
      {{"backup", "delete", "/y"},
       "tierstamp: backup delete: nothing to delete (no entry of that path)\n"},
      {{"backup", "delete", "/X", "A1"}, ""},  // letter case does not matter
      {{"monitor", "delete", "--db", monitor, "wang"},
       "tierstamp: monitor delete: nothing to delete (no event of that user)\n"},
      {{"monitor", "delete", "--db", monitor, "li"}, ""},
  };
  for (const Case& c : cases) {
    Result result = tool.Run(c.arguments);
    EXPECT_EQ(result.exit, 0) << c.arguments[0] << " " << c.arguments[2];
    EXPECT_EQ(result.err, c.err) << c.arguments[0] << " " << c.arguments[2];
  }
  Db db(tool.DatabasePath());
  EXPECT_EQ(db.Int("SELECT COUNT(*) FROM PreTierStampFile"), 0);
  EXPECT_EQ(db.Int("SELECT COUNT(*) FROM KnowRangeShip"), 0);
  EXPECT_EQ(db.Int("SELECT COUNT(*) FROM FileFingerPrint"), 0);
  EXPECT_EQ(Db(monitor).Int("SELECT COUNT(*) FROM MonitorLog"), 0);
}

// Records of a State other than 1 and 2 exist in clients' stores: every command takes them.
TEST(ToolRoundTrip, AnyPositiveState) {
  ToolDir tool;
  const std::string file = tool.File("plan.docx");
  WriteFile(file, "plan");
  for (const char* state : {"3", "2147483647"}) {
    const std::string record = R"({"FileGUID":"g)" + std::string(state) + R"(","State":)" +
                               state + R"(,"FilePath":")" + InJson(file) + R"("})";
    const std::string guid = std::string("g") + state;
    ASSERT_EQ(tool.Run({"info", "set", record}).exit, 0) << state;
    Result get = tool.Run({"info", "get", state, guid});
    ASSERT_EQ(get.exit, 0) << get.err;
    EXPECT_EQ(ParseJson(get.out)["State"].asString(), state);
    EXPECT_TRUE(ParseJson(get.out).isMember("IsUpload")) << "a formal record";
    Result list = tool.Run({"info", "list", state});
    EXPECT_EQ(list.exit, 0) << list.err;
    EXPECT_TRUE(Has(list.out, "\"FileGUID\" : \"" + guid + "\"")) << list.out;
    const std::string range = R"([{"KnownNodeType":1,"KnownNodeID":5}])";
    EXPECT_EQ(tool.Run({"range", "set", state, guid, range}).exit, 0);
    EXPECT_EQ(ParseJson(tool.Run({"range", "get", state, guid}).out).size(), 1u);
    EXPECT_EQ(tool.Run({"basis", "set", state, guid, R"([{"BasisID":1,"BasisName":"b"}])"}).exit,
              0);
    EXPECT_EQ(ParseJson(tool.Run({"basis", "get", state, guid}).out).size(), 1u);
    Db db(tool.DatabasePath());
    EXPECT_EQ(db.Text("SELECT State FROM TierstampFile WHERE FileGUID='" + guid + "'"), state);
    EXPECT_EQ(tool.Run({"info", "delete", state, guid}).err, "");
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM TierstampFile"), 0);
    EXPECT_EQ(db.Int("SELECT COUNT(*) FROM KnowRangeShip"), 0);
  }
  Result help = tool.Run({"--help"});
  EXPECT_TRUE(Has(help.out, "STATE (of the marking commands and of a record's State): 1 is a "
                            "preliminary record, any\nother positive number a formal one"))
      << help.out;
}

// The audit log, the parked entries and the key-value pairs as the store holds them, read by a
// connection of tierstamp's own; a value from a file or standard input, whole.
TEST(ToolRoundTrip, ListsOfTheAuditLogAndTheKeyValues) {
  ToolDir tool;
  const std::string spool = tool.File("spool");
  MakeDirectory(spool);
  EXPECT_EQ(tool.Run({"--code-page", "UTF-8", "log", "list"}).exit, 2);  // no database yet
  ASSERT_EQ(tool.Run({"--code-page", "UTF-8", "log", "write", R"({"UserID":1,"Comment":"sent"})"},
                     {{"TIERSTAMP_COURIER_SPOOL", spool}})
                .exit,
            0);
  ASSERT_EQ(tool.Run({"--code-page", "UTF-8", "log", "write", "--no-upload", R"({"UserID":2,"Comment":"机密"})"}).exit, 0);
  Json::Value log = ParseJson(tool.Run({"--code-page", "UTF-8", "log", "list"}).out);
  ASSERT_EQ(log.size(), 2u) << log;
  EXPECT_EQ(log[0]["ID"], 1);
  EXPECT_EQ(log[0]["Comment"], "sent");
  EXPECT_EQ(log[1]["UserID"], 2);
  EXPECT_EQ(log[1]["Comment"], "机密");
  Json::Value parked = ParseJson(tool.Run({"--code-page", "UTF-8", "log", "list", "--parked"}).out);
  ASSERT_EQ(parked.size(), 1u) << parked;
  EXPECT_EQ(parked[0]["UserID"], 2);

  const std::string large = Repeat('x', 1500) + "\n@line two\r\n";
  WriteFile(tool.File("value.txt"), large);
  EXPECT_EQ(tool.Run({"--code-page", "UTF-8", "kv", "set", "b-file", "@" + tool.File("value.txt")}).exit, 0);
  EXPECT_EQ(tool.Run({"--code-page", "UTF-8", "kv", "set", "a-stdin", "-"}, {}, "@from standard input").exit, 0);
  EXPECT_EQ(tool.Run({"--code-page", "UTF-8", "kv", "set", "c-plain", ""}).exit, 0);
  EXPECT_EQ(tool.Run({"--code-page", "UTF-8", "kv", "get", "b-file"}).out, large + "\n");
  EXPECT_EQ(tool.Run({"--code-page", "UTF-8", "kv", "get", "a-stdin"}).out, "@from standard input\n");
  Result list = tool.Run({"--code-page", "UTF-8", "kv", "list"});
  EXPECT_EQ(list.exit, 0) << list.err;
  Json::Value pairs = ParseJson(list.out);
  ASSERT_EQ(pairs.size(), 3u) << list.out;
  EXPECT_EQ(pairs[0]["KeyName"], "a-stdin");
  EXPECT_EQ(pairs[1]["Value"], large);
  EXPECT_EQ(pairs[2]["Value"], "");
  // The lists only read: the store's rows are as they were.
  Db db(tool.DatabasePath());
  EXPECT_EQ(db.Int("SELECT COUNT(*) FROM TierStampLog"), 2);
  EXPECT_EQ(db.Int("SELECT COUNT(*) FROM KeyValueTemp"), 3);
}

// check: relation rows of both tables whose record is gone or lies in the other state's table,
// keys held by more than one row, and a damaged file, each a finding with exit code 4.
TEST(ToolSupport, CheckFindsOrphansDuplicateKeysAndDamage) {
  ToolDir tool;
  ASSERT_EQ(tool.Run({"info", "set", R"({"FileGUID":"pre","State":1})"}).exit, 0);
  ASSERT_EQ(tool.Run({"info", "set", R"({"FileGUID":"formal","State":2})"}).exit, 0);
  ASSERT_EQ(tool.Run({"basis", "set", "2", "formal", R"([{"BasisID":1,"BasisName":"b"}])"}).exit,
            0);
  ASSERT_EQ(tool.Run({"mark", "set", "m", R"({"MD5":"d"})"}).exit, 0);
  ASSERT_EQ(tool.Run({"kv", "set", "k", "v"}).exit, 0);
  ASSERT_EQ(tool.Run({"backup", "add", R"({"FilePath":"/docs/Plan","Fingerprint":"a1"})"}).exit,
            0);
  EXPECT_EQ(tool.Run({"check"}).exit, 0);
  {
    Db db(tool.DatabasePath());
    // A basis row whose record is gone, a range row whose record is only in the other table.
    db.Exec("INSERT INTO TierstampBasisShip(TierStampID, State, FileGUID, BasisID, BasisName) "
            "VALUES (0, 2, 'gone', 1, 'b');"
            "INSERT INTO KnowRangeShip(TierStampID, State, FileGUID, KnownNodeType, KnownNodeID) "
            "VALUES (0, 2, 'pre', 1, 5);");
    // Second rows of keys, as another client may have written them.
    for (const char* table : {"PreTierStampFile", "TierstampFile", "MarkFileInfo"})
      db.Exec(std::string("CREATE TEMP TABLE copy AS SELECT * FROM ") + table +
              "; UPDATE copy SET ID = NULL; INSERT INTO " + table +
              " SELECT * FROM copy; DROP TABLE copy;");
    db.Exec("INSERT INTO MarkFileInfo(FileGUID, MD5) VALUES ('m', 'e');"
            "INSERT INTO FileFingerPrint(FilePath, Fingerprint) VALUES ('/DOCS/plan', 'A1');"
            "ALTER TABLE KeyValueTemp RENAME TO Old;"
            "CREATE TABLE KeyValueTemp(ID INTEGER PRIMARY KEY AUTOINCREMENT, KeyName VARCHAR(36),"
            " Value VARCHAR(2048));"
            "INSERT INTO KeyValueTemp(KeyName, Value) SELECT KeyName, Value FROM Old;"
            "INSERT INTO KeyValueTemp(KeyName, Value) VALUES ('k', 'w'); DROP TABLE Old;");
  }
  const std::string before = ReadFile(tool.DatabasePath());
  Result check = tool.Run({"check"});
  EXPECT_EQ(check.exit, 4) << check.err;
  for (const char* line : {
           "KnowRangeShip row (ID State FileGUID) 1 2 pre: its marking record is gone\n",
           "TierstampBasisShip row (ID State FileGUID) 2 2 gone: its marking record is gone\n",
           "PreTierStampFile: key (FileGUID) pre is held by 2 rows\n",
           "TierstampFile: key (FileGUID) formal is held by 2 rows\n",
           "MarkFileInfo: key (FileGUID) m is held by 3 rows\n",
           "KeyValueTemp: key (KeyName) k is held by 2 rows\n",
           "FileFingerPrint: key (FilePath, Fingerprint) ",
           // The table made again without its UNIQUE constraint.
           "definition of table KeyValueTemp: not the library's: declared as CREATE TABLE "
           "KeyValueTemp(ID INTEGER PRIMARY KEY AUTOINCREMENT, KeyName VARCHAR(36), Value "
           "VARCHAR(2048)); the library declares CREATE TABLE KeyValueTemp(",
       })
    EXPECT_TRUE(Has(check.out, line)) << line << "\n" << check.out;
  EXPECT_TRUE(Has(check.out, " a1 is held by 2 rows\n") ||
              Has(check.out, " A1 is held by 2 rows\n"))
      << check.out;
  EXPECT_EQ(check.err, "tierstamp: check: 8 findings in " + tool.DatabasePath() + "\n");
  EXPECT_EQ(ReadFile(tool.DatabasePath()), before);

  // A database cut short: its pages are gone, which is a finding too, not an unreadable file.
  WriteFile(tool.DatabasePath(), before.substr(0, before.size() / 2));
  Result cut = tool.Run({"check"});
  EXPECT_EQ(cut.exit, 4) << cut.out << cut.err;
  EXPECT_TRUE(Has(cut.out, "damaged: ") || Has(cut.out, "integrity: ")) << cut.out;
  WriteFile(tool.DatabasePath(), Repeat('x', 4096));
  EXPECT_EQ(tool.Run({"check"}).exit, 2);  // no SQLite database at all
}

// A text that another client stored longer than the record holds is cut by every read, not only
// the list read: here a 33-byte MD5 that ends in a two-byte character.
TEST(ToolRoundTrip, CutTextsOfSingleReads) {
  ToolDir tool;
  ASSERT_EQ(tool.Run({"--code-page", "UTF-8", "mark", "set", "m", R"({"MD5":"d","LabelIndex":4})"}).exit, 0);
  { Db(tool.DatabasePath()).Exec("UPDATE MarkFileInfo SET MD5='" + Repeat('a', 31) + "é';"); }
  Result get = tool.Run({"--code-page", "UTF-8", "mark", "get", "m"});
  EXPECT_EQ(get.exit, 0) << get.err;
  Json::Value mark = ParseJson(get.out);
  EXPECT_EQ(mark["MD5"], Repeat('a', 31));
  EXPECT_EQ(mark["Truncated"], ParseJson(R"(["MD5"])"));
  EXPECT_EQ(mark["LabelIndex"], 4);
  EXPECT_EQ(get.err, "tierstamp: the store's read cut texts of 1 record of MARK_FILE_INFO; each "
                     "names them in its \"Truncated\" member\n");
}

// status --json says what it found also when there is no database.
TEST(ToolStatus, JsonWithoutADatabase) {
  ToolDir tool;
  Result missing = tool.Run({"status", "--json"});
  EXPECT_EQ(missing.exit, 2);
  Json::Value json = ParseJson(missing.out);
  EXPECT_EQ(json["exists"], false);
  EXPECT_EQ(json["database"], tool.DatabasePath());
  EXPECT_TRUE(Has(json["error"].asString(), "no store database at " + tool.DatabasePath()));
  EXPECT_TRUE(Has(missing.err, "no store database at")) << missing.err;
  EXPECT_FALSE(Exists(tool.DatabasePath()));
  WriteFile(tool.DatabasePath(), Repeat('x', 4096));
  Result foreign = tool.Run({"status", "--json"});
  EXPECT_EQ(foreign.exit, 2);
  json = ParseJson(foreign.out);
  EXPECT_EQ(json["exists"], true);
  EXPECT_EQ(json["error"], tool.DatabasePath() + " is not a SQLite database, so not a store");
  remove(tool.DatabasePath().c_str());
  ASSERT_EQ(tool.Run({"kv", "set", "k", "v"}).exit, 0);
  json = ParseJson(tool.Run({"status", "--json"}).out);
  EXPECT_EQ(json["exists"], true);
  EXPECT_EQ(json["warnings"], Json::Value(Json::arrayValue));
  EXPECT_EQ(json["tables"]["KeyValueTemp"], 1);
}

#ifndef _WIN32  // Wine runs as the build machine's user: root in CI, whom permissions do not stop
// status, check and backup-db read a store whose directory this user may not write: through its
// -shm file when a client keeps it open, else as an immutable file with a warning. Without the
// -wal and -shm files status names the directory and the file that the store cannot make there;
// a write names it as its cause.
TEST(ToolReadOnly, InspectionOfAStoreThisUserCannotWrite) {
  const std::string immutable = "was read as a file that does not change, and the last commits";
  for (bool clientOpen : {false, true}) {
    ToolDir tool;
    ASSERT_EQ(tool.Run({"kv", "set", "k", "v"}).exit, 0);
    const std::string out = tool.File("out");
    MakeDirectory(out);
    std::optional<Db> client;
    if (clientOpen) {
      client.emplace(tool.DatabasePath());
      client->Exec("SELECT COUNT(*) FROM KeyValueTemp;");  // keeps the -wal and -shm files
    } else {
      // A store that was never prepared: the -wal and -shm files that its last connection kept,
      // emptied, are gone.
      std::remove((tool.DatabasePath() + "-wal").c_str());
      std::remove((tool.DatabasePath() + "-shm").c_str());
    }
    tool.DropPrivileges();
    ASSERT_EQ(chown(out.c_str(), 65534, 65534), 0);
    chmod(tool.path().c_str(), 0555);
    const std::string denied = "permission denied: " + tool.path();

    Result status = tool.Run({"status"});
    EXPECT_EQ(status.exit, 0) << clientOpen << status.err;
    EXPECT_TRUE(Has(status.out, "KeyValueTemp         1\n")) << status.out;
    const std::string unmade = denied + " (the store cannot make " + tool.DatabasePath() +
                               "-wal there; `tierstamp prepare` prepares a store for such a "
                               "folder)";
    EXPECT_EQ(Has(status.out, "warning: " + unmade + "\n"), !clientOpen) << status.out;
    EXPECT_EQ(Has(status.err, immutable), !clientOpen) << clientOpen << status.err;
    Result check = tool.Run({"check"});
    EXPECT_EQ(check.exit, 0) << check.out << check.err;
    EXPECT_EQ(Has(check.err, immutable), !clientOpen) << check.err;
    Result list = tool.Run({"kv", "list"});
    EXPECT_EQ(list.exit, 0) << list.err;
    EXPECT_EQ(ParseJson(list.out).size(), 1u);
    EXPECT_EQ(Has(list.err, immutable), !clientOpen) << list.err;
    Result backup = tool.Run({"backup-db", out + "/copy.db"});
    EXPECT_EQ(backup.exit, 0) << backup.err;
    EXPECT_EQ(Db(out + "/copy.db").Text("SELECT Value FROM KeyValueTemp"), "v");

    // A write needs the -wal and -shm files beside the database: here only while a client keeps
    // them.
    Result write = tool.Run({"kv", "set", "k", "w"});
    EXPECT_EQ(write.exit, clientOpen ? 0 : 13) << write.err;
    if (!clientOpen) {
      EXPECT_TRUE(Has(write.err, "; cause: " + unmade + "\n")) << write.err;
    }
    chmod(tool.path().c_str(), 0755);
  }
  // No database, and none can be made.
  ToolDir tool;
  tool.DropPrivileges();
  chmod(tool.path().c_str(), 0555);
  Result status = tool.Run({"status", "--json"});
  EXPECT_EQ(status.exit, 2);
  EXPECT_EQ(ParseJson(status.out)["error"],
            "no store database at " + tool.DatabasePath() + "; permission denied: " +
                tool.path() + " (this user cannot write the store's directory, so the library "
                "cannot create its database there)");
  chmod(tool.path().c_str(), 0755);
}

// On a full disk a write names that cause, and a backup-db that cannot finish leaves no file
// and no journal. The disk is a small file system of this test's own mount namespace.
TEST(ToolFullDisk, WritesNameTheFullDiskAndBackupLeavesNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a file system needs root";
  ToolDir tool;
  const std::string disk = tool.File("disk");
  MakeDirectory(disk);
  if (unshare(CLONE_NEWNS) != 0 ||
      mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=32m") != 0)
    GTEST_SKIP() << "no mount namespace here";
  // A fresh tmpfs is world-writable, where tierstamp run as root would load no library.
  ASSERT_EQ(chmod(disk.c_str(), 0755), 0);
  const std::string library = disk + "/" + tool_testing::kLibraryFile;
  CopyFile(tool.File(tool_testing::kLibraryFile), library);
  ASSERT_EQ(tool.Run({"--lib", library, "kv", "set", "k", "v"}).exit, 0);
  {  // fills the disk
    std::ofstream filler(disk + "/filler", std::ios::binary);
    const std::string block(65536, 'f');
    while (filler.write(block.data(), block.size()) && filler.flush()) {
    }
  }
  const std::string large = Repeat('v', 2000);
  Result write = tool.Run({"--lib", library, "kv", "set", "big", large});
  EXPECT_EQ(write.exit, 13) << write.err;
  EXPECT_TRUE(Has(write.err, "; cause: no space left on device: " + disk + "\n")) << write.err;
  Result backup = tool.Run({"--lib", library, "backup-db", disk + "/copy.db"});
  EXPECT_EQ(backup.exit, 8) << backup.err;
  EXPECT_TRUE(Has(backup.err, "the copy " + disk + "/copy.db could not be written: ")) << backup.err;
  EXPECT_FALSE(Exists(disk + "/copy.db"));
  EXPECT_FALSE(Exists(disk + "/copy.db-journal"));
  umount2(disk.c_str(), MNT_DETACH);
}
#endif

// The exit codes of the help's paragraph, by code: the README's table and the manual page's
// EXIT STATUS say the same.
using ExitCodes = std::vector<std::pair<std::string, std::string>>;

// Markup and typography of the three texts set aside: `code`, \fB...\fR, dashes.
std::string Plain(std::string text) {
  for (const char* markup : {"`", "\\fB", "\\fR", "\\fI"})
    for (size_t at; (at = text.find(markup)) != std::string::npos;) text.erase(at, strlen(markup));
  for (const char* dash : {"\\(en", "\\-", "–"})
    for (size_t at; (at = text.find(dash)) != std::string::npos;)
      text.replace(at, strlen(dash), "-");
  return text;
}

ExitCodes FromHelp(const std::string& help) {
  ExitCodes codes;
  std::istringstream lines(help.substr(help.find("\nExit codes:\n") + 13));
  std::string line;
  while (std::getline(lines, line) && !line.empty()) {
    if (line.rfind("         ", 0) == 0) codes.back().second += " " + line.substr(9);
    else codes.push_back({line.substr(2, line.find(' ', 2) - 2), line.substr(9)});
  }
  for (auto& [code, meaning] : codes) meaning = Plain(meaning);
  return codes;
}

ExitCodes FromReadme(const std::string& readme) {
  ExitCodes codes;
  const std::string head = "| code | meaning |\n|---|---|\n";
  std::istringstream lines(readme.substr(readme.find(head) + head.size()));
  std::string line;
  while (std::getline(lines, line) && line.rfind("| ", 0) == 0) {
    size_t bar = line.find(" | ");
    codes.push_back({Plain(line.substr(2, bar - 2)),
                     Plain(line.substr(bar + 3, line.size() - bar - 5))});
  }
  return codes;
}

ExitCodes FromManualPage(const std::string& page) {
  ExitCodes codes;
  std::string section = page.substr(page.find(".SH EXIT STATUS\n"));
  section = section.substr(0, section.find("\n.SH ", 1));
  std::istringstream lines(section);
  std::string line;
  while (std::getline(lines, line) && line != ".PP") {  // a paragraph after the list ends it
    if (line.rfind(".B ", 0) == 0) codes.push_back({Plain(line.substr(3)), ""});
    else if (!codes.empty() && line != ".TP")
      codes.back().second += (codes.back().second.empty() ? "" : " ") + Plain(line);
  }
  return codes;
}

TEST(ToolHelp, ExitCodesAgreeWithTheReadmeAndTheManualPage) {
  ToolDir tool;
  ExitCodes help = FromHelp(tool.Run({"--help"}).out);
  ASSERT_GE(help.size(), 8u);
  EXPECT_EQ(help.front(), ExitCodes::value_type("0", "success"));
  using testing_support::BuildPath;
  EXPECT_EQ(FromReadme(ReadFile(BuildPath(TIERSTAMP_SOURCE_DIR "/README.md"))), help);
  EXPECT_EQ(FromManualPage(
                ReadFile(BuildPath(TIERSTAMP_SOURCE_DIR "/tools/tierstamp/share/tierstamp.1"))),
            help);
}

}  // namespace
