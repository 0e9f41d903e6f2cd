// A database damaged inside a table: every read and write of that table names the damage as its
// cause, the store's item reads answer 3 (not "no matching row"), status says so, and a store
// opened on a damaged file neither calls it "WAL unavailable" nor leaves a -wal and -shm beside
// it. A store whose file another process holds says once that its setup waits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tool_support.h"

namespace {

using testing_support::Db;
using testing_support::ReadFile;
using testing_support::WriteFile;
using tool_testing::Exists;
using tool_testing::Result;
using tool_testing::ToolDir;
using Arguments = std::vector<std::string>;

using tool_testing::Has;

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

// A store with a row in each table that the cases read, every page in the database file.
void Fill(const ToolDir& tool) {
  const Arguments writes[] = {
      {"kv", "set", "k1", "v1"},
      {"info", "set", R"({"FileGUID":"g","State":1,"FileName":"a.doc"})"},
      {"info", "set", R"({"FileGUID":"g","State":2,"FileName":"a.doc"})"},
      {"mark", "set", "g", R"({"MD5":"9e107d9d372bb6826bd81d3542a419d6"})"},
  };
  for (const Arguments& write : writes) ASSERT_EQ(tool.Run(write).exit, 0) << write[0];
  Db(tool.DatabasePath()).Exec("PRAGMA wal_checkpoint(TRUNCATE);");
}

// Overwrites the page of the database at path that SQLite's schema names for object (a table or
// an index) with bytes that no page holds.
void DamagePageOf(const std::string& path, const std::string& object) {
  size_t page = 0, root = 0;
  {
    Db db(path);
    page = static_cast<size_t>(db.Int("PRAGMA page_size"));
    root = static_cast<size_t>(
        db.Int("SELECT rootpage FROM sqlite_master WHERE name = '" + object + "'"));
  }
  ASSERT_GT(root, 1u) << object;
  std::string bytes = ReadFile(path);
  ASSERT_GE(bytes.size(), root * page);
  bytes.replace((root - 1) * page, page, page, '\x55');
  WriteFile(path, bytes);
}

struct DamagedCommand {
  Arguments arguments;
  int exit;
  std::string err;  // part of the error output
};

struct DamagedTable {
  const char* table;
  std::vector<DamagedCommand> commands;
};

TEST(ToolDamage, ReadsAndWritesOfADamagedTableNameTheDamage) {
  const std::string cause = "; cause: the database is damaged: ";
  const DamagedTable cases[] = {
      {"KeyValueTemp",
       {
           {{"kv", "get", "k1"}, 13, "GetKeyValue answered status 3"},
           {{"kv", "set", "k1", "v2"}, 13, "SetKeyValue answered status 3"},
           {{"kv", "set", "k2", "--group=staff"}, 13, "SetKeyValue answered status 3"},
           {{"kv", "list"}, 6, "cannot read KeyValueTemp: the database is damaged"},
       }},
      {"PreTierStampFile",
       {
           {{"info", "get", "1", "g"}, 13, "GetTierstampInfoItem answered status 3"},
           {{"info", "list", "1"}, 13, "GetTierstampInfoList answered status 3"},
           {{"info", "set", R"({"FileGUID":"g","State":1})"}, 13,
            "SetTierstampInfo answered status 3"},
       }},
      {"TierstampFile",
       {
           {{"info", "get", "2", "g"}, 13, "GetTierstampInfoItem answered status 3"},
           {{"info", "set", R"({"FileGUID":"h","State":2})"}, 13,
            "SetTierstampInfo answered status 3"},
       }},
      {"MarkFileInfo",
       {
           {{"mark", "get", "g"}, 13, "GetMarkFileInfo answered status 3"},
           {{"mark", "set", "g", R"({"LabelIndex":2})"}, 13, "SetMarkFileInfo answered status 3"},
       }},
  };
  for (const DamagedTable& c : cases) {
    ToolDir tool;
    Fill(tool);
    DamagePageOf(tool.DatabasePath(), c.table);
    const std::string bytes = ReadFile(tool.DatabasePath());
    for (const DamagedCommand& command : c.commands) {
      Result result = tool.Run(command.arguments);
      const std::string what = std::string(c.table) + ": " + command.arguments[0] + " " +
                               command.arguments[1] + "\n" + result.err;
      EXPECT_EQ(result.exit, command.exit) << what;
      EXPECT_TRUE(Has(result.err, command.err)) << what;
      if (command.exit == 13) {
        EXPECT_TRUE(Has(result.err, cause + tool.DatabasePath() + ", PRAGMA quick_check reports "))
            << what;
      }
      EXPECT_FALSE(Has(result.err, "no matching row")) << what;
    }
    // status counts what it can and says that the database is damaged.
    Result status = tool.Run({"status"});
    EXPECT_EQ(status.exit, 6) << c.table << "\n" << status.err;
    EXPECT_TRUE(Has(status.out, "warning: the database is damaged: PRAGMA quick_check reports "))
        << c.table << "\n" << status.out;
    EXPECT_TRUE(Has(status.err, tool.DatabasePath() + " is damaged (`tierstamp check` says "
                                                      "where)"))
        << status.err;
    Result json = tool.Run({"status", "--json"});
    EXPECT_EQ(json.exit, 6);
    EXPECT_EQ(tool_testing::ParseJson(json.out)["damaged"], true) << json.out;
    // Nothing of it was written to.
    EXPECT_EQ(ReadFile(tool.DatabasePath()), bytes) << c.table;
  }
  // On the healthy store the same reads answer, and the missing key is no damage.
  ToolDir tool;
  Fill(tool);
  Result missing = tool.Run({"kv", "get", "absent"});
  EXPECT_EQ(missing.exit, 14) << missing.err;
  EXPECT_FALSE(Has(missing.err, "damaged")) << missing.err;
  Result status = tool.Run({"status", "--json"});
  EXPECT_EQ(status.exit, 0) << status.err;
  EXPECT_EQ(tool_testing::ParseJson(status.out)["damaged"], false) << status.out;
}

// A store in WAL mode whose first page is damaged: the store says that the file is damaged, not
// that WAL is unavailable, and no -wal or -shm is left beside it.
TEST(ToolDamage, ADamagedDatabaseGainsNoWalFiles) {
  ToolDir tool;
  Fill(tool);
  const std::string database = tool.DatabasePath();
  ASSERT_FALSE(Exists(database + "-wal"));
  std::string bytes = ReadFile(database);
  bytes.replace(100, 3000, 3000, '\x55');  // page 1 after the file header
  WriteFile(database, bytes);
  Result result = tool.Run({"--trace", "kv", "get", "k1"});
  EXPECT_EQ(result.exit, 13) << result.err;
  EXPECT_TRUE(Has(result.err, "###database damaged, journal mode unchanged: ")) << result.err;
  EXPECT_FALSE(Has(result.err, "WAL unavailable")) << result.err;
  EXPECT_TRUE(Has(result.err, "; cause: the database is damaged: ")) << result.err;
  EXPECT_FALSE(Exists(database + "-wal"));
  EXPECT_FALSE(Exists(database + "-shm"));
  EXPECT_EQ(ReadFile(database), bytes);
}

// A store created while another connection holds its file waits, defers its setup and says so
// once on the debug output, with the cause; once the file is free it goes on.
TEST(ToolDamage, ASetupThatWaitsOutABusyFileSaysSo) {
  ToolDir tool;
  Fill(tool);
  const std::string deferred =
      "###setup deferred: the switch to WAL waited for the database file, which another "
      "connection holds (database is locked); it is tried again at the next call";
  {
    Db holder(tool.DatabasePath());
    holder.Exec("PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; COMMIT;");
    Result held = tool.Run({"--trace", "kv", "get", "k1"});
    EXPECT_NE(held.exit, 0);
    EXPECT_EQ(Count(held.err, deferred), 1u) << held.err;
    EXPECT_FALSE(Has(held.err, "damaged")) << held.err;
  }
  Result free = tool.Run({"--trace", "kv", "get", "k1"});
  EXPECT_EQ(free.exit, 0) << free.err;
  EXPECT_FALSE(Has(free.err, "###setup deferred")) << free.err;
}

}  // namespace
