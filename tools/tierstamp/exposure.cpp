/*
 * Collects findings as readable texts in two areas: paths that other accounts may change, and
 * database objects that the library does not create. For paths, a folder is checked and then the
 * folders above it, and the library, courier and logger files are added; a privileged process
 * turns a non-empty list into a refusal. StoreLibrary::Load asks for that refusal before it loads
 * a module, so the checks here look at paths and load nothing. For objects, the rows of
 * sqlite_master are held against a fresh LibrarySchema and the LocalTables list. In both areas an
 * empty list means that nothing was found.
 */
#include "exposure.h"

#include "library_schema.h"
#include "platform/permissions.h"
#include "platform/system.h"
#include "schema/tables.h"
#include "statements/statement.h"

using namespace tierstamp;

namespace {

// The separator goes in only once joined holds text, so "a" and "b" with "; " give "a; b". No
// parts give an empty string, which AddExposed takes as nothing to report.
std::string Joined(const std::vector<std::string>& parts, const char* separator) {
  std::string joined;
  for (const std::string& part : parts) joined += (joined.empty() ? "" : separator) + part;
  return joined;
}

// The folder that holds path, a root keeping its separator ("/", "C:\"); path itself at a root.
std::string ParentFolder(const std::string& path) {
  const size_t slash = tool_system::LastSeparator(path);
  // Returning path unchanged is the signal that ends the walk in FoldersOthersMayChange.
  if (slash == std::string::npos || slash + 1 == path.size()) return path;
  std::string parent = path.substr(0, slash);
  // Cutting at the separator leaves "" for "/usr" and "C:" for "C:\x", and neither names the root.
  // Taking one character more gives "/" and "C:\".
  if (parent.empty() || parent.back() == ':') parent = path.substr(0, slash + 1);
  return parent;
}

// "others may change WHAT: RIGHTS" for the rights that others have at path; empty when none.
void AddExposed(std::vector<std::string>* exposed, const std::string& what,
                const std::string& path, permissions::Place place,
                const std::string& trustedOwner = "") {
  const std::string rights =
      Joined(permissions::OthersMayChange(path, place, trustedOwner), "; ");
  if (!rights.empty()) exposed->push_back("others may change " + what + ": " + rights);
}

}  // namespace

std::vector<std::string> FoldersOthersMayChange(const std::string& folder, const char* what,
                                                const std::string& trustedOwner) {
  std::vector<std::string> exposed;
  AddExposed(&exposed, std::string(what) + " " + folder, folder, permissions::Place::kFolder,
             trustedOwner);
  // Climbs until ParentFolder returns its own argument: for /opt/store, above is /opt, then /,
  // whose parent is / again. These folders are asked about as kAbove, not kFolder, because a
  // different set of rights counts there.
  for (std::string below = folder, above = ParentFolder(folder); above != below;
       below = above, above = ParentFolder(above))
    AddExposed(&exposed, above + ", a folder above " + folder, above, permissions::Place::kAbove,
               trustedOwner);
  return exposed;
}

std::vector<std::string> CodeOthersMayChange(const StoreLibrary& library) {
  std::vector<std::string> exposed =
      FoldersOthersMayChange(library.directory(), "the library's folder");
  AddExposed(&exposed, "the library " + library.path(), library.path(),
             permissions::Place::kFile);
  const std::string courier = library.CourierPath();
  // The courier and the loggers are optional, so an absent one is passed over. The library file is
  // added above without this test, and Load reports its absence later.
  if (tool_system::Exists(courier))
    AddExposed(&exposed, "the courier " + courier, courier, permissions::Place::kFile);
  // LoadLogger stops at the first candidate that exists, but each existing one is checked here,
  // since the store may load a logger of its own choosing.
  for (const std::string& logger : library.LoggerCandidates())
    if (tool_system::Exists(logger))
      AddExposed(&exposed, "the logger " + logger, logger, permissions::Place::kFile);
  return exposed;
}

std::string PrivilegedLoadRefusal(const std::vector<std::string>& exposed) {
  // An empty string is the go-ahead: Load throws kExitUnsafeCode with any other answer. An
  // unprivileged run passes even when exposed has entries.
  if (exposed.empty() || !permissions::RunsPrivileged()) return "";
  return std::string("run as ") + tool_system::kPrivilegedAccount +
         ", tierstamp loads no code that others may change, and loaded nothing: " +
         Joined(exposed, "; ") +
         " (let only the administrators change these, or run tierstamp as the store's user)";
}

namespace {

std::string ColumnText(sqlite3_stmt* stmt, int i) {
  // SQLite gives a null pointer for an SQL NULL, and building a std::string from one is undefined.
  // The indexes that back a constraint have such a NULL as their text.
  const unsigned char* text = sqlite3_column_text(stmt, i);
  return text ? reinterpret_cast<const char*>(text) : "";
}

bool StartsWith(const std::string& text, const std::string& start) {
  // compare() stops at the end of text, so a text shorter than start simply counts as unequal. The
  // match is case-sensitive.
  return text.compare(0, start.size(), start) == 0;
}

// The text of each index that the library creates, as SQLite keeps it: name, then text.
std::vector<std::pair<std::string, std::string>> LibraryIndexes() {
  std::vector<std::pair<std::string, std::string>> indexes;
  // This schema lasts only for the call. The names and texts are copied into strings, so the
  // result does not depend on it afterwards.
  const LibrarySchema schema;
  Statement rows(schema.get(), "SELECT name, sql FROM sqlite_master WHERE type='index';");
  while (rows.prepared() && rows.Step() == SQLITE_ROW)
    indexes.emplace_back(ColumnText(rows.get(), 0), ColumnText(rows.get(), 1));
  return indexes;
}

bool IsLibraryTable(const std::string& name) {
  size_t count = 0;
  const Table* tables = LocalTables(&count);
  for (size_t t = 0; t < count; ++t)
    if (name == tables[t].name) return true;
  return false;
}

}  // namespace

std::vector<std::string> ForeignSchemaObjects(sqlite3* db) {
  const auto library = LibraryIndexes();
  struct Object {
    std::string type, name, table, sql;
  };
  // The rows are gathered before any is judged, because a table can be recognised as a shadow
  // table only when the names of all virtual tables are known.
  std::vector<Object> objects;
  // SQLite's own tables (sqlite_...) and indexes of a table's constraints (sqlite_autoindex_...,
  // without a text) belong to SQLite and to their table, whose declaration the schema
  // comparison checks.
  Statement rows(db,
                 "SELECT type, name, tbl_name, sql FROM sqlite_master WHERE name NOT LIKE "
                 "'sqlite\\_%' ESCAPE '\\' AND (type <> 'index' OR sql IS NOT NULL) "
                 "ORDER BY type, name;");
  while (rows.prepared() && rows.Step() == SQLITE_ROW)
    objects.push_back({ColumnText(rows.get(), 0), ColumnText(rows.get(), 1),
                       ColumnText(rows.get(), 2), ColumnText(rows.get(), 3)});
  std::vector<std::string> virtualTables;
  for (const Object& object : objects)
    if (object.type == "table" && StartsWith(object.sql, "CREATE VIRTUAL TABLE"))
      virtualTables.push_back(object.name);

  std::vector<std::string> findings;
  for (const Object& object : objects) {
    // Left open on purpose: each branch that uses it adds the kind of object and the closing
    // parenthesis, as in "(the store makes no view)".
    const std::string addition = ": another program's addition (the store makes no ";
    if (object.type == "index") {
      std::string own;
      for (const auto& index : library)
        if (index.first == object.name) own = index.second;
      // An empty own means that the library has no index text under this name. With one,
      // CanonicalSql lets differences in case, quoting and spacing pass; any other difference is a
      // finding that quotes the library's text.
      if (!own.empty() && CanonicalSql(own) == CanonicalSql(object.sql)) continue;
      findings.push_back("index " + object.name + " on " + object.table +
                         (own.empty() ? addition + "index but its own)"
                                      : ": not the library's index of that name (the store "
                                        "makes it as " + own + ")"));
    } else if (object.type == "table") {
      if (IsLibraryTable(object.name)) continue;
      std::string shadowOf;
      // With a virtual table docs, the table docs_data counts as its shadow. The last match wins,
      // and the names come sorted: for docs_old_data both docs and docs_old match, and the longer
      // docs_old is kept.
      for (const std::string& owner : virtualTables)
        if (owner != object.name && StartsWith(object.name, owner + "_")) shadowOf = owner;
      if (StartsWith(object.sql, "CREATE VIRTUAL TABLE"))
        findings.push_back("virtual table " + object.name + addition + "virtual table)");
      else if (!shadowOf.empty())
        findings.push_back("table " + object.name + ": the shadow table of virtual table " +
                           shadowOf + addition + "virtual table)");
      else
        findings.push_back("table " + object.name + addition + "table but its own)");
    } else {
      // Triggers and views end up here. SQLite records a view's own name as its table, so "on" is
      // left out for views.
      findings.push_back(object.type + " " + object.name +
                         (object.type == "view" ? "" : " on " + object.table) + addition +
                         object.type + ")");
    }
  }
  return findings;
}
