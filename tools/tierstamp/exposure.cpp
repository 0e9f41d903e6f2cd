#include "exposure.h"

#include "database.h"
#include "platform/permissions.h"
#include "platform/system.h"
#include "statements/statement.h"

std::vector<std::string> CodeOthersMayChange(const StoreLibrary& library) {
  const std::string directory = DirectoryOf(library.path());
  const std::string courier = directory + tool_system::kSeparator + tool_system::kCourierFile;
  const struct {
    const char* what;
    std::string path;
  } code[] = {
      {"the library's folder", directory},
      {"the library", library.path()},
      {"the courier", tool_system::Exists(courier) ? courier : ""},
      // The logger the store uses is the one loaded in the process, if any.
      {"the logger", permissions::LoadedModuleFile(tool_system::kLoggerFile)},
  };
  std::vector<std::string> warnings;
  for (const auto& item : code) {
    if (item.path.empty()) continue;
    std::string rights;
    for (const std::string& right : permissions::OthersMayChange(item.path))
      rights += (rights.empty() ? "" : "; ") + right;
    if (!rights.empty())
      warnings.push_back("others may change " + std::string(item.what) + " " + item.path + ": " +
                         rights + " (every client and service that loads the store runs this "
                                  "code: only the administrators should be able to change it)");
  }
  return warnings;
}

namespace {

std::string ColumnText(sqlite3_stmt* stmt, int i) {
  const unsigned char* text = sqlite3_column_text(stmt, i);
  return text ? reinterpret_cast<const char*>(text) : "";
}

// The text of each index that the library creates, as SQLite keeps it: name, then text.
std::vector<std::pair<std::string, std::string>> LibraryIndexes() {
  std::vector<std::pair<std::string, std::string>> indexes;
  const LibrarySchema schema;
  Statement rows(schema.get(), "SELECT name, sql FROM sqlite_master WHERE type='index';");
  while (rows.prepared() && rows.Step() == SQLITE_ROW)
    indexes.emplace_back(ColumnText(rows.get(), 0), ColumnText(rows.get(), 1));
  return indexes;
}

}  // namespace

std::vector<std::string> ForeignSchemaObjects(sqlite3* db) {
  const auto library = LibraryIndexes();
  std::vector<std::string> findings;
  // SQLite's own indexes of a table's constraints (sqlite_autoindex_...) belong to their table,
  // whose declaration the schema comparison checks.
  Statement rows(db,
                 "SELECT type, name, tbl_name, sql FROM sqlite_master WHERE type IN "
                 "('trigger', 'view') OR (type = 'index' AND sql IS NOT NULL) ORDER BY type, name;");
  while (rows.prepared() && rows.Step() == SQLITE_ROW) {
    const std::string type = ColumnText(rows.get(), 0), name = ColumnText(rows.get(), 1);
    const std::string table = ColumnText(rows.get(), 2), sql = ColumnText(rows.get(), 3);
    if (type == "index") {
      bool own = false;
      for (const auto& index : library) own = own || (index.first == name && index.second == sql);
      if (own) continue;
    }
    findings.push_back(type + " " + name + (type == "view" ? "" : " on " + table) +
                       ": another program's addition (the store makes no " +
                       (type == "index" ? "index but its own" : type) + ")");
  }
  return findings;
}
