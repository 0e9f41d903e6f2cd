// Texts and streams through tierstamp: conversions into the store's code page that must come
// back unchanged, stored texts that are not valid in the code page, output that cannot be
// written, the default code page of the system, and the system's path rules for --lib and --db.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tool_support.h"

namespace {

using testing_support::Db;
using testing_support::WriteFile;
using tool_testing::Environment;
using tool_testing::Exists;
using tool_testing::InJson;
using tool_testing::ParseJson;
using tool_testing::Result;
using tool_testing::ToolDir;

struct RefusedText {
  std::vector<std::string> arguments;
  std::string message;  // part of the error text
};

// A code page that writes two characters as one byte would make two keys one: a text goes in
// only when it reads back unchanged, refused with exit 1 naming the member and the character,
// and nothing is stored. A text that does come back is stored and read back as it was.
TEST(ToolCodePage, TextsThatDoNotComeBackAreRefused) {
  std::vector<RefusedText> cases = {
      {{"--code-page", "CP932", "info", "set", R"({"FileGUID":"k‾1","State":1})"},
       R"(member "FileGUID" has the character "‾" (U+203E) at byte 1, which code page CP932 )"},
      {{"--code-page", "CP932", "kv", "set", "C:¥docs", "v"},
       R"(KEY has the character "¥" (U+00A5) at byte 2, which code page CP932 )"},
      {{"--code-page", "CP932", "info", "set", R"({"FileGUID":"g","State":1,"Notes":"a¥"})"},
       R"(member "Notes" has the character "¥" (U+00A5) at byte 1)"},
      {{"--code-page", "GBK", "kv", "set", "k", "\xF0\x9F\x98\x80"},
       R"(VALUE has the character "😀" (U+1F600) at byte 0, which code page GBK cannot write)"},
#ifndef _WIN32
      // iconv's own names: EUC-JP reads its yen sign back as a backslash, SHIFT_JIS reads the
      // backslash and the tilde back as yen sign and overline, so no ASCII text is safe in it.
      {{"--code-page", "EUC-JP", "kv", "set", "price", "¥100 ‾"},
       R"(VALUE has the character "¥" (U+00A5) at byte 0, which code page EUC-JP does not keep: )"
       R"(it reads back as "\")"},
      {{"--code-page", "SHIFT_JIS", "kv", "set", "k", "v"},
       R"(code page "SHIFT_JIS" cannot hold the store's texts: it must write ASCII as ASCII, read )"
       "it back unchanged"},
#endif
  };
  ToolDir tool;
  ASSERT_EQ(tool.Run({"--code-page", "CP932", "info", "set",
                      R"({"FileGUID":"k~1","State":1,"Notes":"C:\\docs"})"})
                .exit,
            0);
  ASSERT_EQ(tool.Run({"--code-page", "CP932", "kv", "set", "C:\\docs", "~"}).exit, 0);
  for (const RefusedText& c : cases) {
    Result result = tool.Run(c.arguments);
    EXPECT_EQ(result.exit, 1) << c.arguments.back() << "\n" << result.err;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
  // What was stored before is all there is, unchanged.
  Db db(tool.DatabasePath());
  EXPECT_EQ(db.Int("SELECT COUNT(*) FROM PreTierStampFile"), 1);
  EXPECT_EQ(db.Text("SELECT FileGUID || ' ' || Notes FROM PreTierStampFile"), "k~1 C:\\docs");
  EXPECT_EQ(db.Int("SELECT COUNT(*) FROM KeyValueTemp"), 1);
  EXPECT_EQ(db.Text("SELECT KeyName || ' ' || Value FROM KeyValueTemp"), "C:\\docs ~");
  Result read = tool.Run({"--code-page", "CP932", "info", "get", "1", "k~1"});
  EXPECT_EQ(read.exit, 0) << read.err;
  EXPECT_EQ(ParseJson(read.out)["Notes"], "C:\\docs");
}

// A record with texts that are not valid in the code page does not hide the others: it is
// shown with the bytes that do not convert escaped (\xNN, and \\ for a backslash) and its
// members named under "Invalid", stderr names it by its key, and the command ends with exit 3.
TEST(ToolCodePage, InvalidRecordsAreShownEscapedAmongTheOthers) {
  ToolDir tool;
  for (const char* file : {"a", "b", "c"}) WriteFile(tool.File(file), "x");
  const std::string path = InJson(tool.path() + tool_testing::kSeparator);
  auto record = [&](const std::string& guid, const std::string& file, const std::string& notes) {
    return R"({"FileGUID":")" + guid + R"(","State":1,"FilePath":")" + path + R"(","FileName":")" +
           file + R"(","Notes":")" + notes + R"("})";
  };
  // The middle one in GBK, read as UTF-8: 中 is D6 D0 there.
  ASSERT_EQ(tool.Run({"--code-page", "UTF-8", "info", "set", record("g1", "a", "one")}).exit, 0);
  ASSERT_EQ(tool.Run({"--code-page", "GBK", "info", "set", record("g中", "b", "x\\\\中")}).exit, 0);
  ASSERT_EQ(tool.Run({"--code-page", "UTF-8", "info", "set", record("g3", "c", "three")}).exit, 0);

  Result list = tool.Run({"--code-page", "UTF-8", "info", "list", "1"});
  EXPECT_EQ(list.exit, 3) << list.err;
  Json::Value listed = ParseJson(list.out);
  ASSERT_EQ(listed.size(), 3u) << list.out;
  int invalid = 0;
  for (const Json::Value& entry : listed) {
    if (!entry.isMember("Invalid")) {
      EXPECT_TRUE(entry["FileGUID"] == "g1" || entry["FileGUID"] == "g3") << entry;
      continue;
    }
    ++invalid;
    EXPECT_EQ(entry["FileGUID"], "g\\xD6\\xD0");
    EXPECT_EQ(entry["Notes"], "x\\\\\\xD6\\xD0");
    EXPECT_EQ(entry["FileName"], "b");
    Json::Value names(Json::arrayValue);
    names.append("FileGUID");
    names.append("Notes");
    EXPECT_EQ(entry["Invalid"], names);
  }
  EXPECT_EQ(invalid, 1);
  EXPECT_NE(list.err.find(R"(tierstamp: TIERSTAMP_INFO with FileGUID "g\xD6\xD0", State 1: )"
                          R"("FileGUID", "Notes" not valid UTF-8 text)"),
            std::string::npos)
      << list.err;
  EXPECT_NE(list.err.find("1 of 3 records of TIERSTAMP_INFO holds texts that are not valid "
                          "UTF-8 text (choose the store's code page with --code-page)"),
            std::string::npos)
      << list.err;

  // In the right code page all is well (the other records are ASCII, the same in GBK).
  Result gbk = tool.Run({"--code-page", "GBK", "info", "list", "1"});
  EXPECT_EQ(gbk.exit, 0) << gbk.err;
  EXPECT_EQ(ParseJson(gbk.out).size(), 3u);
}

struct InvalidRead {
  std::vector<std::string> stored;  // a command that stores a text in GBK, or empty
  std::vector<std::string> read;    // the read, in UTF-8
  int exit;
  std::string out;  // part of the output: the text escaped
  std::string err;  // part of the error output: the record named by its key or ID
};

// Every read command that shows texts of the store shows one that is not valid in the code page
// escaped, names its record by key or ID, and ends with exit 3 (check: 4, as a finding); the
// valid records are shown as they are. 中 is D6 D0 in GBK, 中文 D6 D0 CE C4, 李 C0 EE.
TEST(ToolCodePage, EveryReadShowsTextsThatDoNotConvertEscaped) {
  ToolDir tool;
  const Environment none;
  ASSERT_EQ(tool.Run({"--code-page", "UTF-8", "log", "write", "--no-upload",
                      R"({"UserID":1,"UserName":"li"})"})
                .exit,
            0);
  ASSERT_EQ(tool.Run({"--code-page", "UTF-8", "kv", "set", "ok", "fine"}).exit, 0);
  const std::string escaped = "\\\\xD6\\\\xD0";  // \xD6\xD0 within a JSON string
  const InvalidRead cases[] = {
      {{"info", "set", R"({"FileGUID":"gi","State":2,"Notes":"中"})"}, {"info", "get", "2", "gi"},
       3, R"("Notes" : ")" + escaped + "\"",
       R"(tierstamp: TIERSTAMP_INFO with FileGUID "gi", State 2: "Notes" not valid UTF-8 text; )"
       R"(shown with \xNN for each byte that is not (and \\ for a backslash), named in its )"
       R"("Invalid" member)"},
      {{"info", "set", R"({"FileGUID":"gb","State":1})"}, {}, 0, "", ""},
      {{"basis", "set", "1", "gb", R"([{"BasisID":7,"BasisName":"中"}])"},
       {"basis", "get", "1", "gb"}, 3, R"("BasisName" : ")" + escaped,
       R"(TIERSTAMP_BASIS_NODE with BasisID 7, BasisName "\xD6\xD0": "BasisName" not valid)"},
      {{"mark", "set", "gm", R"({"MD5":"中"})"}, {"mark", "get", "gm"}, 3,
       R"("MD5" : ")" + escaped, R"(MARK_FILE_INFO with GUID "gm": "MD5" not valid UTF-8)"},
      {{"kv", "set", "gk", "中文"}, {"kv", "get", "gk"}, 3, "\\xD6\\xD0\\xCE\\xC4\n",
       R"(tierstamp: kv get: the value of KEY "gk" is not valid UTF-8 text; shown with \xNN )"},
      {{}, {"kv", "list"}, 3, R"("Value" : ")" + escaped,
       R"(tierstamp: KeyValueTemp with KeyName "gk": "Value" not valid UTF-8 text)"},
      {{"backup", "add", R"({"FilePath":"/p","Fingerprint":"f","BackUpPath":"/中"})"},
       {"backup", "list", "/p"}, 3, R"("BackUpPath" : "/)" + escaped,
       R"(BACKUP_FILE_INFO with FilePath "/p", Fingerprint "f": "BackUpPath" not valid)"},
      {{"log", "write", "--no-upload", R"({"UserID":2,"UserName":"李"})"}, {"log", "list"}, 3,
       R"("UserName" : "\\xC0\\xEE")",
       R"(tierstamp: TIERSTAMP_LOG with ID 2: "UserName" not valid)"},
      {{}, {"log", "list", "--parked"}, 3, R"("UserName" : "\\xC0\\xEE")",
       R"(tierstamp: TIERSTAMP_LOG with ID 2: "UserName" not valid)"},
  };
  for (const InvalidRead& c : cases) {
    if (!c.stored.empty()) {
      std::vector<std::string> stored = {"--code-page", "GBK"};
      stored.insert(stored.end(), c.stored.begin(), c.stored.end());
      ASSERT_EQ(tool.Run(stored).exit, 0) << c.stored[0] << " " << c.stored[1];
    }
    if (c.read.empty()) continue;
    std::vector<std::string> read = {"--code-page", "UTF-8"};
    read.insert(read.end(), c.read.begin(), c.read.end());
    Result result = tool.Run(read);
    const std::string name = c.read[0] + " " + c.read[1];
    EXPECT_EQ(result.exit, c.exit) << name << "\n" << result.err;
    EXPECT_NE(result.out.find(c.out), std::string::npos) << name << "\n" << result.out;
    EXPECT_NE(result.err.find(c.err), std::string::npos) << name << "\n" << result.err;
    // The same read in the store's code page shows the text as it is.
    read[1] = "GBK";
    Result right = tool.Run(read);
    EXPECT_EQ(right.exit, 0) << name << "\n" << right.err;
    EXPECT_EQ(right.out.find("\\x"), std::string::npos) << name << "\n" << right.out;
  }
  // The valid pairs and entries are shown beside the others.
  Json::Value pairs = ParseJson(tool.Run({"--code-page", "UTF-8", "kv", "list"}).out);
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[1]["KeyName"], "ok");
  EXPECT_EQ(pairs[1]["Value"], "fine");
  EXPECT_FALSE(pairs[1].isMember("Invalid"));
  EXPECT_EQ(pairs[0]["Invalid"], ParseJson(R"(["Value"])"));
  Json::Value entries = ParseJson(tool.Run({"--code-page", "UTF-8", "log", "list"}).out);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0]["UserName"], "li");

  // check shows a key or GUID of a finding escaped and says so.
  Db(tool.DatabasePath())
      .Exec("INSERT INTO KnowRangeShip(TierStampID, State, FileGUID, KnownNodeType, KnownNodeID) "
            "VALUES (0, 2, CAST(X'67D6D0' AS TEXT), 1, 5);");
  Result check = tool.Run({"--code-page", "UTF-8", "check"});
  EXPECT_EQ(check.exit, 4) << check.err;
  EXPECT_NE(check.out.find("KnowRangeShip row (ID State FileGUID) 1 2 g\\xD6\\xD0: its marking "
                           "record is gone\n"),
            std::string::npos)
      << check.out;
  EXPECT_NE(check.err.find("tierstamp: check: 1 text read from the store is not valid UTF-8 text; "
                           "shown with \\xNN for each byte that is not"),
            std::string::npos)
      << check.err;
  Result gbkCheck = tool.Run({"--code-page", "GBK", "check"});
  EXPECT_NE(gbkCheck.out.find("1 2 g中: its marking record is gone\n"), std::string::npos)
      << gbkCheck.out;
}

struct LostOutput {
  std::vector<std::string> arguments;
  bool fullError;  // standard error goes to the full file too, else standard output alone
  int exit;
};

// Output that does not arrive is no success: every write and the close are checked, and the
// run ends with exit 5 and the cause on standard error.
TEST(ToolOutput, OutputThatCannotBeWrittenIsExit5) {
  ToolDir tool;
  ASSERT_EQ(tool.Run({"kv", "set", "k", "v"}).exit, 0);
  WriteFile(tool.File("plan"), "x");
  ASSERT_EQ(
      tool.Run({"info", "set",
                R"({"FileGUID":"g","State":2,"FilePath":")" + InJson(tool.File("plan")) + R"("})"})
          .exit,
      0);
  const LostOutput cases[] = {
      {{"--version"}, false, 5},
      {{"--help"}, false, 5},
      {{"kv", "get", "k"}, false, 5},
      {{"status", "--json"}, false, 5},
      {{"status"}, false, 5},
      {{"info", "list", "2"}, false, 5},
      {{"info", "get", "2", "g"}, false, 5},
      {{"check"}, false, 5},
      // An error message that cannot be written either.
      {{"info", "get", "1", "unknown"}, true, 5},
      {{"kv", "get", "k"}, true, 5},
      // Nothing written to a stream is nothing lost.
      {{"kv", "set", "k2", "v2"}, true, 0},
  };
  for (const LostOutput& c : cases) {
    ToolDir::Streams streams;
    streams.output = tool_testing::kFullFile;
    if (c.fullError) streams.error = tool_testing::kFullFile;
    Result result = tool.RunWith(c.arguments, streams);
    EXPECT_EQ(result.exit, c.exit) << c.arguments[0] << " " << c.fullError << "\n" << result.err;
    if (c.fullError) continue;
    EXPECT_EQ(result.err.find("tierstamp: cannot write standard output: "), 0u) << result.err;
    EXPECT_NE(result.err.find(tool_testing::kDiskFull), std::string::npos) << result.err;
  }
  // Standard error alone full: the command's own result stays what it is otherwise.
  ToolDir::Streams errorOnly;
  errorOnly.error = tool_testing::kFullFile;
  Result quiet = tool.RunWith({"kv", "get", "k"}, errorOnly);
  EXPECT_EQ(quiet.exit, 0);
  EXPECT_EQ(quiet.out, "v\n");
  EXPECT_EQ(tool.RunWith({"kv", "get", "unknown"}, errorOnly).exit, 5);
}

#ifndef _WIN32  // Windows has no signal for it: a write to a closed pipe fails there already
// A closed pipe is lost output as a full disk is: the write fails, and the run ends with exit 5
// and the cause, not by the signal that would end it otherwise (exit 141 in a shell). The pipe's
// reader is closed before tierstamp starts, so that its first write meets it.
TEST(ToolOutput, AClosedPipeIsExit5) {
  ToolDir tool;
  ASSERT_EQ(tool.Run({"kv", "set", "k", "v"}).exit, 0);
  const std::vector<std::vector<std::string>> cases = {
      {"--help"}, {"kv", "get", "k"}, {"kv", "list"}, {"status"}};
  const std::string program = tool.File(tool_testing::kToolFile);
  const std::string errors = tool.File("errors");
  for (const std::vector<std::string>& arguments : cases) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    std::vector<std::string> words = {program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int error = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(ends[1], STDOUT_FILENO);
      dup2(error, STDERR_FILENO);
      signal(SIGPIPE, SIG_DFL);  // as a shell starts a program
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    close(ends[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << arguments[0] << ": ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 5) << arguments[0];
    EXPECT_EQ(testing_support::ReadFile(errors),
              "tierstamp: cannot write standard output: broken pipe\n")
        << arguments[0];
  }
}
#endif

// The store's texts are in the client's code page: on Windows the system's ANSI code page, on
// POSIX UTF-8 whatever the locale. Under Wine the ANSI code page follows the locale of the Wine
// process that starts the test (LANG=zh_CN.UTF-8 gives 936): the Windows tree runs this case
// once more so, as tool.default_code_page_936, with TIERSTAMP_TEST_ANSI_CODE_PAGE=936.
TEST(ToolCodePage, TheDefaultIsTheClientsCodePage) {
  ToolDir tool;
  const std::string secret = "机密文件";  // testing_support::kGbkText in GBK
  const Environment chinese = {{"LANG", "zh_CN.UTF-8"}, {"LC_ALL", "zh_CN.UTF-8"}};
  const std::string record = R"({"FileGUID":"g","State":1,"FileName":")" + secret + R"("})";
  std::string help = tool.Run({"--help"}, chinese).out;
#ifdef _WIN32
  const std::string mark = "the system's ANSI code page, ";
  size_t at = help.find(mark);
  ASSERT_NE(at, std::string::npos) << help;
  const std::string ansi =
      help.substr(at + mark.size(), help.find(' ', at + mark.size()) - at - mark.size());
  const char* expected = getenv("TIERSTAMP_TEST_ANSI_CODE_PAGE");
  if (expected) {
    EXPECT_EQ(ansi, expected);
  }
  Result set = tool.Run({"info", "set", record});
  if (ansi != "936") {
    // A code page without Chinese refuses it, naming itself.
    EXPECT_EQ(set.exit, 1);
    EXPECT_NE(set.err.find("which code page " + ansi + " cannot write"), std::string::npos)
        << set.err;
    return;
  }
  ASSERT_EQ(set.exit, 0) << set.err;
  EXPECT_EQ(Db(tool.DatabasePath()).Text("SELECT FileName FROM PreTierStampFile"),
            testing_support::kGbkText);
#else
  EXPECT_NE(help.find("(default:\n                    UTF-8)"), std::string::npos) << help;
  Result set = tool.Run({"info", "set", record}, chinese);
  ASSERT_EQ(set.exit, 0) << set.err;
  EXPECT_EQ(Db(tool.DatabasePath()).Text("SELECT FileName FROM PreTierStampFile"), secret);
#endif
  Result get = tool.Run({"info", "get", "1", "g"}, chinese);
  EXPECT_EQ(get.exit, 0) << get.err;
  EXPECT_EQ(ParseJson(get.out)["FileName"], secret);
}

struct PathCase {
  std::string lib;      // the --lib argument
  std::string library;  // the library that status names, or "" when it is not loaded
  std::string message;  // without a library: part of the error text
};

// --lib is resolved by the system's rules, never against the current directory when it names
// a drive's root or another drive's directory, and the store written is the one beside it.
TEST(ToolPaths, LibraryPathsFollowTheSystemsRules) {
  ToolDir tool;
  const std::string here = tool.path();
  const std::string lib = tool_testing::kLibraryFile;
#ifdef _WIN32
  // A library at the root of drive C: and one of the same name in the current directory.
  // Named after this test's directory (tierstamp-test-PID-N), so that no other run meets it.
  std::string parent = here.substr(0, here.rfind('\\'));
  const std::string name = parent.substr(parent.rfind('\\') + 1) + ".dll";
  const std::string root = "C:\\" + name;
  testing_support::CopyFile(testing_support::LibraryPath(), root);
  testing_support::CopyFile(testing_support::LibraryPath(), tool.File(name));
  std::vector<PathCase> cases = {
      {root, root, ""},
      {"\\\\?\\" + root, "\\\\?\\" + root, ""},
      {"\\" + name, root, ""},             // the root of the current drive
      {"C:" + name, tool.File(name), ""},  // drive C:'s current directory, here
      {name, tool.File(name), ""},
      {"..\\bin\\" + name, tool.File(name), ""},
      {"\\\\no-such-server\\share\\" + name, "",
       "no store library at \\\\no-such-server\\share\\" + name},
  };
#else
  std::vector<PathCase> cases = {
      {tool.File(lib), tool.File(lib), ""},
      {lib, tool.File(lib), ""},
      {"./" + lib, tool.File(lib), ""},
      {"../" + here.substr(here.rfind('/') + 1) + "/" + lib, tool.File(lib), ""},
      {"/no-such-dir/" + lib, "", "no store library at /no-such-dir/" + lib},
  };
#endif
  ToolDir::Streams inHere;
  inHere.directory = here;
  for (const PathCase& c : cases) {
    Result kv = tool.RunWith({"--lib", c.lib, "kv", "set", "k", c.lib}, inHere);
    if (c.library.empty()) {
      EXPECT_EQ(kv.exit, 2) << c.lib;
      EXPECT_NE(kv.err.find(c.message), std::string::npos) << kv.err;
      continue;
    }
    EXPECT_EQ(kv.exit, 0) << c.lib << "\n" << kv.err;
    Result status = tool.RunWith({"--lib", c.lib, "status", "--json"}, inHere);
    EXPECT_EQ(status.exit, 0) << c.lib << "\n" << status.err;
    Json::Value shown = ParseJson(status.out);
    EXPECT_EQ(shown["library"], c.library) << c.lib;
    // The store written is the one beside that library.
    std::string directory = c.library.substr(0, c.library.find_last_of("/\\") + 1);
    EXPECT_EQ(shown["database"], directory + TIERSTAMP_DATABASE_FILE) << c.lib;
    EXPECT_EQ(Db(directory + TIERSTAMP_DATABASE_FILE).Text("SELECT Value FROM KeyValueTemp"), c.lib);
  }
#ifdef _WIN32
  for (const std::string& file :
       {root, std::string("C:\\" TIERSTAMP_DATABASE_FILE),
        std::string("C:\\" TIERSTAMP_DATABASE_FILE "-wal"),
        std::string("C:\\" TIERSTAMP_DATABASE_FILE "-shm")})
    std::filesystem::remove(testing_support::FsPath(file));
#endif
}

// --db, the monitor-log database, is made absolute by the same rules: the store opens the file
// that the tool checked and names.
TEST(ToolPaths, MonitorDatabasePathsAreAbsolute) {
  ToolDir tool;
  ToolDir::Streams inHere;
  inHere.directory = tool.path();
  Result added = tool.RunWith(
      {"monitor", "add", "--db", "m.db", R"({"CheckType":"usb","UserName":"li"})"}, inHere);
  EXPECT_EQ(added.exit, 0) << added.err;
  EXPECT_TRUE(Exists(tool.File("m.db")));
  Result counted =
      tool.RunWith({"monitor", "count", "--db=m.db", "li", "usb", "2000-01-01"}, inHere);
  EXPECT_EQ(counted.out, "1\n") << counted.err;
  Result missing = tool.RunWith({"monitor", "delete", "--db", "no.db", "li"}, inHere);
  EXPECT_EQ(missing.exit, 2);
  EXPECT_NE(missing.err.find("no monitor-log database at " + tool.File("no.db")), std::string::npos)
      << missing.err;
}

}  // namespace
