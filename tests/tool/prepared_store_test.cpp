// A store prepared by the installer (tierstamp prepare) in a folder that only the administrators
// may change: standard users use it as anywhere else, and the store creates and deletes nothing
// there; status names code that others could change, check names what another program added.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#else
#include <dlfcn.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tool_support.h"

namespace {

using namespace tool_testing;
using testing_support::Db;

// A connection of the test's own that, like the store's, keeps the -wal and -shm files when it
// closes: a prepared store's files must stay the same files.
struct KeepingDb : Db {
  explicit KeepingDb(const std::string& path) : Db(path) {
    int persist = 1;
    sqlite3_file_control(handle(), "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
  }
};

// The four files that prepare makes and grants.
std::vector<std::string> PreparedFiles(const ToolDir& tool) {
  const std::string database = tool.DatabasePath();
  return {database, database + "-wal", database + "-shm", database + "-replay"};
}

// Rows of every table of the store, in one text.
std::string AllRows(const std::string& database) {
  KeepingDb db(database);
  std::string rows;
  for (const char* table : {"TierstampFile", "PreTierStampFile", "KeyValueTemp",
                            "TierStampLog_Field", "TierStampLog", "KnowRangeShip"})
    rows += std::string(table) + " " + std::to_string(db.Int(
                                           "SELECT COUNT(*) FROM " + std::string(table))) + "\n";
  return rows;
}

// Whether the system keeps the access list that prepare gave the file (Wine does not).
bool KeepsGrant(const std::string& file);

// Running prepare again on a prepared store keeps every row and grants nothing new (where the
// system keeps the grant, so that the second run can see it).
TEST(ToolPrepare, RunTwiceChangesNothing) {
  ToolDir tool;
#ifdef _WIN32
  const std::vector<std::string> prepare = {"prepare"};
#else
  const std::vector<std::string> prepare = {"prepare", "--group", "users"};
#endif
  std::vector<std::string> dryRun = prepare;
  dryRun.push_back("--dry-run");
  Result planned = tool.Run(dryRun);
  EXPECT_EQ(planned.exit, 0) << planned.err;
  EXPECT_TRUE(Has(planned.out, "would make " + tool.DatabasePath() + " with the store's tables"))
      << planned.out;
  EXPECT_FALSE(Exists(tool.DatabasePath()));

  Result first = tool.Run(prepare);
  ASSERT_EQ(first.exit, 0) << first.err;
  for (const std::string& file : PreparedFiles(tool)) EXPECT_TRUE(Exists(file)) << file;
  ASSERT_EQ(tool.Run({"kv", "set", "k", "v"}).exit, 0);
  ASSERT_EQ(tool.Run({"info", "set", R"({"FileGUID":"g","State":2})"}).exit, 0);
  ASSERT_EQ(tool.Run({"log", "write", "--no-upload", R"({"UserID":1})"}).exit, 0);
  const std::string rows = AllRows(tool.DatabasePath());

  Result again = tool.Run(prepare);
  ASSERT_EQ(again.exit, 0) << again.err;
  for (const std::string& file : PreparedFiles(tool))
    EXPECT_TRUE(Has(again.out, file + ": " + (file == tool.DatabasePath()
                                                   ? "the store's tables, in WAL journal mode\n"
                                                   : "there\n")))
        << again.out;
  EXPECT_FALSE(Has(again.out, "made ")) << again.out;
  EXPECT_EQ(AllRows(tool.DatabasePath()), rows);
  Result planAgain = tool.Run(dryRun);
  EXPECT_FALSE(Has(planAgain.out, "would make")) << planAgain.out;
  if (KeepsGrant(tool.DatabasePath())) {
    EXPECT_FALSE(Has(planAgain.out, "would give")) << planAgain.out;
  }
  EXPECT_EQ(KeepingDb(tool.DatabasePath()).Text("SELECT Value FROM KeyValueTemp"), "v");
}

// Every object that the library never makes is named as what it is, by check and by status:
// triggers, views, tables, a virtual table and its shadow table, indexes (one of them under
// the name of the library's own), and a table of the library's with a constraint or a default
// of another program's.
TEST(ToolCheck, NamesWhatAnotherProgramAdded) {
  const std::string addition = ": another program's addition (the store makes no ";
  // What another program with its own SQLite may write, the schema's table itself included.
  const auto rewritten = [](const char* table, const std::string& sql) {
    return std::string("PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = ") + sql +
           " WHERE name = '" + table + "'; PRAGMA writable_schema = OFF;";
  };
  const struct {
    std::string sql;
    std::string finding;
  } plants[] = {
      {"CREATE TRIGGER forget AFTER INSERT ON TierStampLog_Field BEGIN "
       "DELETE FROM TierStampLog_Field; END;",
       "trigger forget on TierStampLog_Field" + addition + "trigger)"},
      {"CREATE VIEW everything AS SELECT * FROM TierStampLog;",
       "view everything" + addition + "view)"},
      {"CREATE INDEX by_user ON TierStampLog(UserID);",
       "index by_user on TierStampLog" + addition + "index but its own)"},
      {"DROP INDEX idx_MarkFileInfo_FileGUID; "
       "CREATE INDEX idx_MarkFileInfo_FileGUID ON MarkFileInfo(MD5);",
       "index idx_MarkFileInfo_FileGUID on MarkFileInfo: not the library's index of that name "
       "(the store makes it as CREATE INDEX idx_MarkFileInfo_FileGUID ON "
       "MarkFileInfo(FileGUID))"},
      {"CREATE TABLE extra(a);", "table extra" + addition + "table but its own)"},
      {"PRAGMA writable_schema = ON; INSERT INTO sqlite_master VALUES ('table', 'notes', "
       "'notes', 0, 'CREATE VIRTUAL TABLE notes USING notes_module(body)'); "
       "PRAGMA writable_schema = OFF;",
       "virtual table notes" + addition + "virtual table)"},
      {"CREATE TABLE notes_data(id INTEGER PRIMARY KEY, block BLOB);",
       "table notes_data: the shadow table of virtual table notes" + addition +
           "virtual table)"},
      {rewritten("MarkFileInfo",
                 "substr(sql, 1, length(sql) - 1) || ', CHECK (length(MD5) < 99))'"),
       "definition of table MarkFileInfo: not the library's: declared as CREATE TABLE "
       "MarkFileInfo("},
      {rewritten("KeyValueTemp",
                 "replace(sql, 'Value VARCHAR(2048)', 'Value VARCHAR(2048) DEFAULT ''planted''')"),
       "column KeyValueTemp.Value: declared \"VARCHAR(2048) DEFAULT 'planted'\", the library "
       "creates \"VARCHAR(2048)\""},
  };
  ToolDir tool;
  ASSERT_EQ(tool.Run({"log", "write", "--no-upload", R"({"UserID":1})"}).exit, 0);
  ASSERT_EQ(tool.Run({"check"}).exit, 4);  // the parked entry only
  {
    Db db(tool.DatabasePath());
    for (const auto& plant : plants) db.Exec(plant.sql);
  }
  Result check = tool.Run({"check"});
  EXPECT_EQ(check.exit, 4);
  Result status = tool.Run({"status"});
  for (const auto& plant : plants) {
    EXPECT_TRUE(Has("\n" + check.out, "\n" + plant.finding)) << plant.finding << "\n" << check.out;
    EXPECT_TRUE(Has(status.out, "warning: not the library's schema: " + plant.finding))
        << status.out;
  }
  EXPECT_TRUE(Has(check.out, "CHECK (length(MD5) < 99)); the library declares")) << check.out;
  // The library's own indexes are no finding; the parked entry is one.
  EXPECT_FALSE(Has(check.out, "index idx_PreTierStampFile")) << check.out;
  EXPECT_EQ(static_cast<size_t>(std::count(check.out.begin(), check.out.end(), '\n')),
            std::size(plants) + 1)
      << check.out;
}

// tierstamp's own reads run nothing of another program's schema: a view put in place of a
// table of the store, whose double-quoted names a connection without the store's settings
// would read as texts, gives no row.
TEST(ToolCheck, OwnReadsTakeNoRowFromAViewInPlaceOfATable) {
  ToolDir tool;
  ASSERT_EQ(tool.Run({"kv", "set", "k", "v"}).exit, 0);
  Db(tool.DatabasePath())
      .Exec("DROP TABLE KeyValueTemp; CREATE VIEW KeyValueTemp AS SELECT 1 AS ID, "
            "\"planted\" AS KeyName, \"value\" AS Value;");
  Result list = tool.Run({"kv", "list"});
  EXPECT_NE(list.exit, 0) << list.out;
  EXPECT_FALSE(Has(list.out, "planted")) << list.out;
  Result check = tool.Run({"check"});
  EXPECT_EQ(check.exit, 4);
  EXPECT_TRUE(Has(check.out, "view KeyValueTemp: another program's addition")) << check.out;
}

// Which file a path names: its file system's number of it; 0 when there is none.
unsigned long long FileNumber(const std::string& path) {
#ifdef _WIN32
  HANDLE file = CreateFileW(std::wstring(path.begin(), path.end()).c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  BY_HANDLE_FILE_INFORMATION info = {};
  const bool known = file != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file, &info);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  return known ? (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow
               : 0;
#else
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
#endif
}

// When a store operation fails, the look for its cause opens the database too; that connection
// keeps the -wal and -shm files, as the store's does, so that a prepared store keeps the very
// files that it was given (a deleted file comes back as a new one, without the grant).
TEST(ToolCauses, TheLookForACauseKeepsTheLogFiles) {
  ToolDir tool;
  ASSERT_EQ(tool.Run({"kv", "set", "k", "v"}).exit, 0);
  KeepingDb(tool.DatabasePath()).Exec("ALTER TABLE KeyValueTemp DROP COLUMN Value;");
  std::vector<unsigned long long> files;
  for (const char* suffix : {"-wal", "-shm"}) {
    files.push_back(FileNumber(tool.DatabasePath() + suffix));
    ASSERT_NE(files.back(), 0u) << suffix;
  }
#ifndef _WIN32
  // With a second name here, a file that is deleted there keeps its number: a new one gets
  // another.
  testing_support::TempDir keep;
  for (const char* suffix : {"-wal", "-shm"})
    ASSERT_EQ(link((tool.DatabasePath() + suffix).c_str(), keep.File(suffix).c_str()), 0);
#endif
  Result write = tool.Run({"kv", "set", "k", "w"});
  EXPECT_NE(write.exit, 0);
  EXPECT_TRUE(Has(write.err, "; cause: the database's tables differ from the library's"))
      << write.err;
  EXPECT_EQ(FileNumber(tool.DatabasePath() + "-wal"), files[0]);
  EXPECT_EQ(FileNumber(tool.DatabasePath() + "-shm"), files[1]);
}

#ifndef _WIN32

bool KeepsGrant(const std::string&) { return true; }

// Names and inode numbers of a directory's entries: a file made, deleted or made again shows.
std::map<std::string, ino_t> Listing(const std::string& directory) {
  std::map<std::string, ino_t> entries;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    struct stat info;
    if (lstat(entry.path().c_str(), &info) == 0) entries[entry.path().filename()] = info.st_ino;
  }
  return entries;
}

constexpr uid_t kNobody = 65534;

// The commands of every operation of both interfaces, a parked entry and its replay, in order;
// spool and monitor name places that the user may write, outside the store's folder.
std::vector<std::vector<std::string>> EveryOperation(const std::string& monitor) {
  return {
      {"info", "set", R"({"FileGUID":"g","State":1,"FileName":"plan.docx"})"},
      {"info", "set", R"({"FileGUID":"g","State":2,"FileName":"plan.docx"})"},
      {"info", "get", "1", "g"},
      {"info", "list", "2"},
      {"range", "set", "2", "g", R"([{"KnownNodeID":1001,"KnownNodeType":1}])"},
      {"range", "get", "2", "g"},
      {"basis", "set", "2", "g", R"([{"BasisID":7,"BasisName":"b"}])"},
      {"basis", "get", "2", "g"},
      {"mark", "set", "g", R"({"LabelIndex":1,"MD5":"9e107d9d372bb6826bd81d3542a419d6"})"},
      {"mark", "get", "g"},
      {"kv", "set", "k", "v"},
      {"kv", "get", "k"},
      {"kv", "list"},
      {"backup", "add", R"({"FilePath":"/docs/plan.docx","Fingerprint":"a1"})"},
      {"backup", "list", "/docs/plan.docx"},
      {"backup", "delete", "/docs/plan.docx", "a1"},
      {"log", "write", "--no-upload", R"({"UserID":7,"FileGuid":"g"})"},
      {"log", "list", "--parked"},
      {"log", "replay"},
      {"log", "write", R"({"UserID":8,"FileGuid":"g"})"},
      {"log", "list"},
      {"info", "delete", "1", "g"},
      {"monitor", "add", "--db", monitor, R"({"CheckType":"usb","UserName":"li"})"},
      {"monitor", "count", "--db", monitor, "li", "usb", "2000-01-01"},
      {"monitor", "delete", "--db", monitor, "li"},
  };
}

// Runs every operation; answers each command's exit code and output, one text.
std::string RunEveryOperation(const ToolDir& tool, const std::string& place) {
  const Environment courier = {{"TIERSTAMP_COURIER_SPOOL", place + "/spool"}};
  std::string answers;
  for (const auto& command : EveryOperation(place + "/monitor.db")) {
    Result result = tool.Run(command, courier);
    answers += command[0] + " " + command[1] + ": " + std::to_string(result.exit) + "\n" +
               result.out;
    EXPECT_EQ(result.exit, 0) << command[0] << " " << command[1] << "\n" << result.err;
  }
  return answers;
}

// A place outside the store's folder that user 65534 may write: the spool (that every user may
// write) and the monitor file.
struct UserPlace {
  UserPlace() {
    MakeDirectory(dir.path() + "/spool");
    EXPECT_EQ(chown(dir.path().c_str(), kNobody, kNobody), 0);
    EXPECT_EQ(chown((dir.path() + "/spool").c_str(), kNobody, kNobody), 0);
    // The courier of another user's process delivers there too.
    EXPECT_EQ(chmod(dir.path().c_str(), 0755), 0);
    EXPECT_EQ(chmod((dir.path() + "/spool").c_str(), 01777), 0);
  }
  testing_support::TempDir dir;
};

// The library and the stand-ins in a root-owned 0755 folder, prepared for the system group
// "users": user 65534 as a member of it runs every operation as in a writable folder, then
// processes of users 65534 and 65533, both members, run at once, and the folder's entries stay the same files; outside the group it gets the
// documented failure with its cause.
TEST(ToolPrepare, GroupMembersUseAStoreInAFolderOnlyRootMayChange) {
  if (geteuid() != 0) GTEST_SKIP() << "other users need root";
  const group* users = getgrnam("users");
  ASSERT_NE(users, nullptr) << "the system group users";
  const std::string member = std::to_string(users->gr_gid);

  // The same operations in a writable folder, as root.
  ToolDir writable;
  UserPlace writablePlace;
  const std::string expected = RunEveryOperation(writable, writablePlace.dir.path());

  ToolDir tool;
  ASSERT_EQ(chmod(tool.path().c_str(), 0755), 0);
  Result prepared = tool.Run({"prepare", "--group", "users"});
  ASSERT_EQ(prepared.exit, 0) << prepared.err;
  for (const std::string& file : PreparedFiles(tool)) {
    struct stat info;
    ASSERT_EQ(stat(file.c_str(), &info), 0) << file;
    EXPECT_EQ(info.st_mode & 07777, 0660u) << file;
    EXPECT_EQ(info.st_gid, users->gr_gid) << file;
    EXPECT_EQ(info.st_uid, 0u) << file;
  }
  const auto before = Listing(tool.path());

  UserPlace place;
  const Environment courier = {{"TIERSTAMP_COURIER_SPOOL", place.dir.path() + "/spool"}};
  tool.RunAsOtherUser(member);
  EXPECT_EQ(RunEveryOperation(tool, place.dir.path()), expected);
  Result status = tool.Run({"status"});
  EXPECT_EQ(status.exit, 0) << status.err;
  EXPECT_FALSE(Has(status.out, "warning:")) << status.out;

  // Several processes of two users at once: writers of their own keys and replays.
  constexpr int kProcesses = 6, kRounds = 5;
  std::vector<std::string> failures(kProcesses);
  std::vector<std::thread> threads;
  for (int i = 0; i < kProcesses; ++i)
    threads.emplace_back([&, i] {
      const std::string out = place.dir.path() + "/out-" + std::to_string(i);
      const ToolDir::Streams streams{out, out + ".err", "", i % 2 ? "65533" : ""};
      for (int round = 0; round < kRounds; ++round) {
        const std::vector<std::string> command =
            i % 3 == 2 ? std::vector<std::string>{"log", "replay"}
                       : std::vector<std::string>{"kv", "set", "p" + std::to_string(i) + "-" +
                                                      std::to_string(round), "v"};
        if (tool.RunWith(command, streams, courier).exit != 0)
          failures[i] += command[0] + " " + command[1] + " failed\n";
      }
    });
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < kProcesses; ++i) EXPECT_EQ(failures[i], "") << "process " << i;
  EXPECT_EQ(KeepingDb(tool.DatabasePath()).Int("SELECT COUNT(*) FROM KeyValueTemp WHERE "
                                               "KeyName LIKE 'p%'"),
            4 * kRounds);

  EXPECT_EQ(Listing(tool.path()), before);

  // Outside the group: the database cannot be read, and the cause says so.
  tool.RunAsOtherUser("");
  Result outsider = tool.Run({"kv", "set", "k", "w"});
  EXPECT_EQ(outsider.exit, 12) << outsider.err;  // the store cannot open its database
  EXPECT_TRUE(Has(outsider.err, "; cause: permission denied: " + tool.DatabasePath() + "\n"))
      << outsider.err;
  EXPECT_EQ(Listing(tool.path()), before);
}

// A prepared store whose -wal file went missing in a folder that the user may not write: the
// cause names the file that the store cannot make there.
TEST(ToolPrepare, AMissingFileIsNamedWithItsCause) {
  if (geteuid() != 0) GTEST_SKIP() << "other users need root";
  ToolDir tool;
  ASSERT_EQ(chmod(tool.path().c_str(), 0755), 0);
  ASSERT_EQ(tool.Run({"prepare", "--group", "users"}).exit, 0);
  ASSERT_EQ(remove((tool.DatabasePath() + "-wal").c_str()), 0);
  tool.RunAsOtherUser(std::to_string(getgrnam("users")->gr_gid));
  Result write = tool.Run({"kv", "set", "k", "v"});
  EXPECT_EQ(write.exit, 13);
  EXPECT_TRUE(Has(write.err, "; cause: permission denied: " + tool.path() +
                                 " (the store cannot make " + tool.DatabasePath() +
                                 "-wal there; `tierstamp prepare` prepares a store for such a "
                                 "folder)\n"))
      << write.err;
  EXPECT_FALSE(Exists(tool.DatabasePath() + "-wal"));
}

constexpr char kWhy[] =
    " (every client and service that loads the store runs this code: only the administrators "
    "should be able to change it)\n";

// status warns of a folder, a module or a file of the store that others may change, with or
// without a database. Unprivileged its exit code stays 0; run as root it loads none of that
// code, shows what it reads without the library and exits 7.
TEST(ToolStatus, WarnsOfCodeThatOthersMayChange) {
  ToolDir tool;
  ASSERT_EQ(tool.Run({"kv", "set", "k", "v"}).exit, 0);
  ASSERT_EQ(chmod(tool.path().c_str(), 0775), 0);
  ASSERT_EQ(chmod(tool.File(kCourierFile).c_str(), 0666), 0);
  ASSERT_EQ(chmod(tool.File(kLoggerFile).c_str(), 0646), 0);
  const std::vector<std::string> warnings = {
      "warning: others may change the library's folder " + tool.path() +
          ": group-writable (mode 0775)" + kWhy,
      "warning: others may change the courier " + tool.File(kCourierFile) +
          ": group- and world-writable (mode 0666)" + kWhy,
      // The logger beside the program, which tierstamp loads with --trace.
      "warning: others may change the logger " + tool.File(kLoggerFile) +
          ": world-writable (mode 0646)" + kWhy};
  const bool root = geteuid() == 0;
  Result status = tool.Run({"status"});
  EXPECT_EQ(status.exit, root ? 7 : 0) << status.err;
  for (const std::string& warning : warnings) EXPECT_TRUE(Has(status.out, warning)) << status.out;
  EXPECT_FALSE(Has(status.out, "others may change the library " )) << status.out;
  EXPECT_TRUE(Has(status.out, "KeyValueTemp         1\n")) << status.out;
  if (root) {
    EXPECT_TRUE(Has(status.out, "objects:  not created (the library was not loaded)\n"));
    EXPECT_TRUE(Has(status.err, "tierstamp: status: run as root, tierstamp loads no code that "
                                "others may change, and loaded nothing: others may change the "
                                "library's folder " + tool.path() + ": group-writable"))
        << status.err;
  }
  // Without a database the warnings are the same.
  for (const char* suffix : {"", "-wal", "-shm"}) remove((tool.DatabasePath() + suffix).c_str());
  status = tool.Run({"status"});
  EXPECT_EQ(status.exit, 2) << status.err;
  for (const std::string& warning : warnings) EXPECT_TRUE(Has(status.out, warning)) << status.out;

  // The sticky bit keeps others from replacing the files they do not own, not from making one
  // that is missing: a courier, where none lies.
  ASSERT_EQ(chmod(tool.File(kLoggerFile).c_str(), 0755), 0);
  ASSERT_EQ(remove(tool.File(kCourierFile).c_str()), 0);
  ASSERT_EQ(chmod(tool.path().c_str(), 01777), 0);
  status = tool.Run({"status"});
  EXPECT_TRUE(Has(status.out, "warning: others may change the library's folder " + tool.path() +
                                  ": group- and world-writable (mode 1777) with the sticky bit, "
                                  "where others may still make files" + kWhy))
      << status.out;
  ASSERT_EQ(chmod(tool.path().c_str(), 0755), 0);

  // A folder above the library's that others may write, where its folder can be replaced.
  const std::string above = tool.File("above"), folder = above + "/store";
  MakeDirectory(above);
  MakeDirectory(folder);
  testing_support::CopyFile(tool.File(kLibraryFile), folder + "/" + kLibraryFile);
  ASSERT_EQ(chmod(above.c_str(), 0777), 0);
  status = tool.Run({"--lib", folder + "/" + kLibraryFile, "status"});
  EXPECT_TRUE(Has(status.out, "warning: others may change " + above + ", a folder above " +
                                  folder + ": group- and world-writable (mode 0777)" + kWhy))
      << status.out;
  // /tmp and such above it, world-writable with the sticky bit, are not named.
  EXPECT_FALSE(Has(status.out, "mode 1777")) << status.out;
  ASSERT_EQ(chmod(above.c_str(), 0755), 0);

  // Files that an ordinary user owns: the library, and the database, whose owner may change
  // its access or put another file in its place.
  if (root) {
    ASSERT_EQ(tool.Run({"kv", "set", "k", "v"}).exit, 0);
    ASSERT_EQ(chown(tool.DatabasePath().c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chown(tool.File(kLibraryFile).c_str(), kNobody, kNobody), 0);
    status = tool.Run({"status"});
    EXPECT_EQ(status.exit, 7);
    for (const std::string& warning :
         {"warning: others may change the library " + tool.File(kLibraryFile) +
              ": owned by user nobody (uid 65534)" + kWhy,
          "warning: " + tool.DatabasePath() +
              " is owned by user nobody (uid 65534), who may change or replace it at will\n"})
      EXPECT_TRUE(Has(status.out, warning)) << status.out;
  }
}

// Run as root, no command loads a module that another user put where the store or tierstamp
// would load it (a courier in a folder that others may write, in one with the sticky bit where
// none lay, or that this user owns): each says what and why and exits 7, and the module never
// runs.
TEST(ToolPrivileged, LoadsNoModuleThatOthersMayHavePlanted) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  testing_support::TempDir place;
  const std::string marker = place.path() + "/loaded";
  const Environment planted = {{"TIERSTAMP_PLANTED_MARKER", marker}};
  {  // The module does leave its marker when it is loaded.
    setenv("TIERSTAMP_PLANTED_MARKER", marker.c_str(), 1);
    void* module = dlopen(TIERSTAMP_PLANTED_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    dlclose(module);
    unsetenv("TIERSTAMP_PLANTED_MARKER");
    ASSERT_TRUE(Exists(marker));
    ASSERT_EQ(remove(marker.c_str()), 0);
  }
  const struct {
    const char* folder;
    mode_t mode;
    const char* right;
  } cases[] = {
      {"group-writable", 0775, "group-writable (mode 0775)"},
      {"sticky", 01777, "(mode 1777) with the sticky bit, where others may still make files"},
      // A folder that only root may change now, with the module that a user left there.
      {"root's", 0755, "the courier "},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.folder);
    ToolDir tool;
    ASSERT_EQ(tool.Run({"kv", "set", "k", "v"}).exit, 0);
    ASSERT_EQ(chmod(tool.path().c_str(), each.mode), 0);
    ASSERT_EQ(remove(tool.File(kCourierFile).c_str()), 0);
    testing_support::CopyFile(TIERSTAMP_PLANTED_MODULE, tool.File(kCourierFile));
    ASSERT_EQ(chown(tool.File(kCourierFile).c_str(), kNobody, kNobody), 0);
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"prepare", "--group", "users"}, {"prepare", "--group", "users",
          "--dry-run"}, {"status"}, {"kv", "get", "k"}, {"log", "write", R"({"UserID":1})"}}) {
      Result result = tool.Run(command, planted);
      EXPECT_EQ(result.exit, 7) << command[0] << "\n" << result.err;
      EXPECT_TRUE(Has(result.err, each.right)) << result.err;
      EXPECT_FALSE(Exists(marker)) << command[0];
    }
    Result status = tool.Run({"status"}, planted);
    EXPECT_TRUE(Has(status.out, "warning: others may change the courier " +
                                    tool.File(kCourierFile) +
                                    ": owned by user nobody (uid 65534)" + kWhy))
        << status.out;
    EXPECT_TRUE(Has(status.out, "KeyValueTemp         1\n")) << status.out;
    ASSERT_EQ(chmod(tool.path().c_str(), 0755), 0);
  }
}

// Run as root in a folder that its owner, an ordinary user, may write, prepare refuses each
// link and each file of several names that was put there before it ran, naming the file and
// why, with --dry-run as without; the file that the link names keeps its owner, group, mode
// and content, and no file of the store is made.
TEST(ToolPrepare, RefusesLinksPlantedInTheFolder) {
  if (geteuid() != 0) GTEST_SKIP() << "other users need root";
  testing_support::TempDir secrets;  // root's own files
  const std::string secret = secrets.path() + "/secret", secretDb = secrets.path() + "/secret.db";
  testing_support::WriteFile(secret, "root only");
  { Db(secretDb).Exec("CREATE TABLE t(a); INSERT INTO t VALUES (1);"); }
  for (const std::string& file : {secret, secretDb}) ASSERT_EQ(chmod(file.c_str(), 0600), 0);
  const char kSymbolic[] = "it is a symbolic link (prepare follows none)";
  const char kHard[] = "it has 2 names (a hard link: another name may be another user's file)";
  const struct {
    const char* suffix;
    bool hard;
    const char* reason;
  } cases[] = {
      {"", false, kSymbolic},     {"-wal", false, kSymbolic}, {"-shm", false, kSymbolic},
      {"-replay", false, kSymbolic}, {"", true, kHard},       {"-replay", true, kHard},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(std::string(each.suffix) + (each.hard ? " hard link" : " symbolic link"));
    ToolDir tool;
    ASSERT_EQ(chmod(tool.path().c_str(), 0755), 0);
    ASSERT_EQ(chown(tool.path().c_str(), kNobody, kNobody), 0);
    const std::string target = *each.suffix ? secret : secretDb;
    const std::string file = tool.DatabasePath() + each.suffix;
    ASSERT_EQ(each.hard ? link(target.c_str(), file.c_str()) : symlink(target.c_str(), file.c_str()),
              0);
    const std::string content = testing_support::ReadFile(target);
    for (const char* dryRun : {"--dry-run", ""}) {
      std::vector<std::string> command = {"prepare", "--group", "users"};
      if (*dryRun) command.push_back(dryRun);
      Result prepared = tool.Run(command);
      EXPECT_EQ(prepared.exit, 7) << prepared.out << prepared.err;
      EXPECT_TRUE(Has(prepared.err, "refused, nothing changed: " + file + ": " + each.reason))
          << prepared.err;
    }
    struct stat info;
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(info.st_gid, 0u);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(testing_support::ReadFile(target), content);
    for (const std::string& other : PreparedFiles(tool))
      if (other != file) {
        EXPECT_FALSE(Exists(other)) << other;
      }
    ASSERT_EQ(unlink(file.c_str()), 0);
  }
}

// prepare refuses a store whose folder others may write, even with the sticky bit, or whose
// folder lies in one that others may write, naming the folder and the right; nothing is made.
TEST(ToolPrepare, RefusesAFolderThatOthersMayChange) {
  const struct {
    mode_t folder, above;
    const char* refusal;  // after the folder's path
  } cases[] = {
      {0775, 0755, ": group-writable (mode 0775)"},
      {01777, 0755, ": group- and world-writable (mode 1777) with the sticky bit"},
      {0755, 0757, ", a folder above "},
  };
  for (const auto& each : cases) {
    ToolDir tool;
    const std::string above = tool.File("above"), folder = above + "/store";
    MakeDirectory(above);
    MakeDirectory(folder);
    const std::string library = folder + "/" + kLibraryFile;
    testing_support::CopyFile(tool.File(kLibraryFile), library);
    ASSERT_EQ(chmod(folder.c_str(), each.folder), 0);
    ASSERT_EQ(chmod(above.c_str(), each.above), 0);
    const std::string refused =
        each.above != 0755 ? "others may change " + above + each.refusal + folder +
                                 ": world-writable (mode 0757)"
                           : "others may change the store's folder " + folder + each.refusal;
    for (const char* dryRun : {"--dry-run", ""}) {
      SCOPED_TRACE(refused + " " + dryRun);
      std::vector<std::string> command = {"--lib", library, "prepare", "--group", "users"};
      if (*dryRun) command.push_back(dryRun);
      Result prepared = tool.Run(command);
      EXPECT_EQ(prepared.exit, 7) << prepared.out << prepared.err;
      EXPECT_TRUE(Has(prepared.err, "tierstamp: prepare: refused, nothing changed: " + refused))
          << prepared.err;
      EXPECT_EQ(FilesIn(folder), std::vector<std::string>{library});
    }
    ASSERT_EQ(chmod(above.c_str(), 0755), 0);
  }
}

#else  // _WIN32

// The entry of the local Users group in a file's own access list: its rights, whether it is
// inherited or passed on; found false when there is none.
struct UsersEntry {
  bool found = false;
  DWORD mask = 0;
  BYTE flags = 0;
};

UsersEntry ReadUsersEntry(const std::string& path) {
  UsersEntry result;
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  std::wstring wide(path.begin(), path.end());
  if (GetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, &acl, nullptr, &descriptor) != ERROR_SUCCESS)
    return result;
  PSID users = nullptr;
  ConvertStringSidToSidW(L"S-1-5-32-545", &users);
  for (DWORD i = 0; acl && i < acl->AceCount; ++i) {
    void* entry = nullptr;
    if (!GetAce(acl, i, &entry)) continue;
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    if (allowed->Header.AceType == ACCESS_ALLOWED_ACE_TYPE &&
        EqualSid(reinterpret_cast<PSID>(&allowed->SidStart), users)) {
      result.found = true;
      result.mask |= allowed->Mask;
      result.flags |= allowed->Header.AceFlags;
    }
  }
  LocalFree(users);
  LocalFree(descriptor);
  return result;
}

bool KeepsGrant(const std::string& file) { return ReadUsersEntry(file).found; }

// The groups of every local user: Users, Authenticated Users, Everyone, INTERACTIVE.
bool AnyUserMayDeleteOrReown(const std::string& path) {
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  std::wstring wide(path.begin(), path.end());
  if (GetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, &acl, nullptr, &descriptor) != ERROR_SUCCESS)
    return true;
  bool may = false;
  for (const wchar_t* text : {L"S-1-5-32-545", L"S-1-5-11", L"S-1-1-0", L"S-1-5-4"}) {
    PSID sid = nullptr;
    ConvertStringSidToSidW(text, &sid);
    for (DWORD i = 0; acl && i < acl->AceCount; ++i) {
      void* entry = nullptr;
      if (!GetAce(acl, i, &entry)) continue;
      auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
      if (allowed->Header.AceType == ACCESS_ALLOWED_ACE_TYPE &&
          EqualSid(reinterpret_cast<PSID>(&allowed->SidStart), sid) &&
          (allowed->Mask & (DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_ALL)))
        may = true;
    }
    LocalFree(sid);
  }
  LocalFree(descriptor);
  return may;
}

// prepare in a fresh folder, then the store used as usual. The access list that prepare set is
// read back from each file: read and write for the local Users group, no delete, no change of
// the list, nothing inherited or passed on. Wine keeps no access list of a file: it turns the
// list it is given into the file's Unix mode (the Users entry into the group's bits) and answers
// a list made from that mode (SYSTEM and the owner with every right, Everyone reading), with no
// entry for Users; there only what holds on both systems is checked, that no group of every
// user may delete a file or change its access list or owner.
TEST(ToolPrepare, UsersMayWriteExactlyThePreparedFiles) {
  ToolDir tool;
  Result prepared = tool.Run({"prepare"});
  ASSERT_EQ(prepared.exit, 0) << prepared.err;
  EXPECT_TRUE(Has(prepared.out, "S-1-5-32-545")) << prepared.out;
  const bool kept = KeepsGrant(tool.DatabasePath());
  if (!kept) printf("note: this system keeps no access list of a file (Wine)\n");
  for (const std::string& file : PreparedFiles(tool)) {
    EXPECT_FALSE(AnyUserMayDeleteOrReown(file)) << file;
    const UsersEntry entry = ReadUsersEntry(file);
    if (!kept) continue;
    EXPECT_TRUE(entry.found) << file;
    EXPECT_EQ(entry.mask & (FILE_GENERIC_READ | FILE_GENERIC_WRITE),
              static_cast<DWORD>(FILE_GENERIC_READ | FILE_GENERIC_WRITE))
        << file;
    EXPECT_EQ(entry.mask & (DELETE | WRITE_DAC | WRITE_OWNER), 0u) << file;
    EXPECT_EQ(entry.flags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE | INHERIT_ONLY_ACE |
                             INHERITED_ACE),
              0)
        << file;
  }
  // The folder itself was given to no one.
  EXPECT_FALSE(ReadUsersEntry(tool.path()).found);
  EXPECT_FALSE(AnyUserMayDeleteOrReown(tool.path()));
  const std::string spool = tool.File("spool");
  MakeDirectory(spool);
  const Environment courier = {{"TIERSTAMP_COURIER_SPOOL", spool}};
  EXPECT_EQ(tool.Run({"info", "set", R"({"FileGUID":"g","State":2})"}).exit, 0);
  EXPECT_EQ(tool.Run({"kv", "set", "k", "v"}).exit, 0);
  EXPECT_EQ(tool.Run({"kv", "get", "k"}).out, "v\n");
  EXPECT_EQ(tool.Run({"log", "write", "--no-upload", R"({"UserID":1})"}, courier).exit, 0);
  EXPECT_EQ(tool.Run({"log", "replay"}, courier).exit, 0);
  EXPECT_EQ(FilesIn(spool).size(), 1u);
  Result status = tool.Run({"status"});
  EXPECT_EQ(status.exit, 0);
  EXPECT_FALSE(Has(status.out, "warning:")) << status.out;
  for (const std::string& file : PreparedFiles(tool)) EXPECT_TRUE(Exists(file)) << file;
}

// Gives Everyone write access to a file or folder through its access list.
void GrantEveryoneWrite(const std::string& path) {
  PACL acl = nullptr, changed = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  std::wstring wide(path.begin(), path.end());
  ASSERT_EQ(GetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                  nullptr, &acl, nullptr, &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS));
  PSID everyone = nullptr;
  ConvertStringSidToSidW(L"S-1-1-0", &everyone);
  EXPLICIT_ACCESS_W access = {};
  access.grfAccessPermissions = FILE_GENERIC_READ | FILE_GENERIC_WRITE | FILE_GENERIC_EXECUTE;
  access.grfAccessMode = GRANT_ACCESS;
  access.grfInheritance = NO_INHERITANCE;
  access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  access.Trustee.ptstrName = static_cast<LPWSTR>(everyone);
  ASSERT_EQ(SetEntriesInAclW(1, &access, acl, &changed), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(SetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                  nullptr, changed, nullptr),
            static_cast<DWORD>(ERROR_SUCCESS));
  LocalFree(changed);
  LocalFree(everyone);
  LocalFree(descriptor);
}

// Whether this process runs as a member of the Administrators, as Wine's processes do.
bool RunsAsAdministrator() {
  PSID administrators = nullptr;
  ConvertStringSidToSidW(L"S-1-5-32-544", &administrators);
  BOOL member = FALSE;
  if (!administrators || !CheckTokenMembership(nullptr, administrators, &member)) member = FALSE;
  LocalFree(administrators);
  return member;
}

// status warns of a folder or a module whose access list lets Everyone change it. Run by a
// standard user its exit code stays 0; run as an administrator it loads none of that code and
// exits 7.
TEST(ToolStatus, WarnsOfCodeThatOthersMayChange) {
  ToolDir tool;
  ASSERT_EQ(tool.Run({"kv", "set", "k", "v"}).exit, 0);
  Result status = tool.Run({"status"});
  EXPECT_FALSE(Has(status.out, "others may change")) << status.out;
  GrantEveryoneWrite(tool.path());
  GrantEveryoneWrite(tool.File(kCourierFile));
  status = tool.Run({"status"});
  const bool administrator = RunsAsAdministrator();
  EXPECT_EQ(status.exit, administrator ? 7 : 0) << status.err;
  for (const std::string& warning :
       {"warning: others may change the library's folder " + tool.path() + ": Everyone may write",
        "warning: others may change the courier " + tool.File(kCourierFile) +
            ": Everyone may write"})
    EXPECT_TRUE(Has(status.out, warning)) << status.out;
  EXPECT_FALSE(Has(status.out, "others may change the library " + tool.File(kLibraryFile)))
      << status.out;
  if (administrator) {
    EXPECT_TRUE(Has(status.err, "run as an administrator, tierstamp loads no code that others "
                                "may change, and loaded nothing"))
        << status.err;
    EXPECT_EQ(tool.Run({"kv", "get", "k"}).exit, 7);
  }
}

// prepare refuses a folder whose access list lets Everyone write there, naming it and the
// right, with --dry-run as without, and makes nothing there.
TEST(ToolPrepare, RefusesAFolderThatOthersMayChange) {
  ToolDir tool;
  GrantEveryoneWrite(tool.path());
  for (const char* dryRun : {"--dry-run", ""}) {
    std::vector<std::string> command = {"prepare"};
    if (*dryRun) command.push_back(dryRun);
    Result prepared = tool.Run(command);
    EXPECT_EQ(prepared.exit, 7) << prepared.out << prepared.err;
    EXPECT_TRUE(Has(prepared.err, "tierstamp: prepare: refused, nothing changed: others may "
                                  "change the store's folder " + tool.path() +
                                  ": Everyone may write"))
        << prepared.err;
    for (const std::string& file : PreparedFiles(tool)) EXPECT_FALSE(Exists(file)) << file;
  }
}

// prepare refuses a store file that is a symbolic link, a reparse point, where the system can
// make one (Wine 8 cannot), and leaves the file it names as it was.
TEST(ToolPrepare, RefusesAReparsePoint) {
  ToolDir tool;
  const std::string target = tool.File("elsewhere.txt");
  testing_support::WriteFile(target, "another file");
  const std::string link = tool.DatabasePath() + "-replay";
  const std::wstring wide(link.begin(), link.end());
  // Wine 8 answers success and makes nothing.
  const bool made = CreateSymbolicLinkW(wide.c_str(), std::wstring(target.begin(), target.end()).c_str(),
                                        SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (!made || attributes == INVALID_FILE_ATTRIBUTES ||
      !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    GTEST_SKIP() << "this system makes no symbolic link";
  Result prepared = tool.Run({"prepare"});
  EXPECT_EQ(prepared.exit, 7) << prepared.out << prepared.err;
  EXPECT_TRUE(Has(prepared.err, "refused, nothing changed: " + link +
                                    ": it is a reparse point, a link (prepare follows none)"))
      << prepared.err;
  EXPECT_FALSE(Exists(tool.DatabasePath()));
  EXPECT_EQ(testing_support::ReadFile(target), "another file");
}

#endif

}  // namespace
