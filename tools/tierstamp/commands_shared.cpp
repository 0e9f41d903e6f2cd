// What the handlers share (commands.h): the store's database as the commands that read it
// themselves require it, and the rows of its tables, counted through tierstamp's own connection.
#include <string>

#include "commands.h"
#include "database.h"
#include "platform/output.h"
#include "platform/system.h"
#include "schema/tables.h"

using namespace tierstamp;

// A returned string names something that was an ordinary file when KindOf looked at it. A missing
// path and a folder or other kind get separate messages, both with kExitLibrary. Nothing is opened
// here, so the content is still unchecked.
std::string RequireStoreDatabase(const StoreLibrary& library) {
  std::string database = library.DatabasePath();
  tool_system::FileKind kind = tool_system::KindOf(database);
  if (kind == tool_system::FileKind::kMissing)
    throw Failure(kExitLibrary, "no store database at " + database);
  if (kind != tool_system::FileKind::kFile)
    throw Failure(kExitLibrary, database + " is not a file, so not a store database");
  return database;
}

// One failed count spoils the sum: counts of 3 and 4 give 7, but 3 and -1 give -1, and so does a
// database that cannot be opened. Callers never get a partial total.
long long TableRows(const std::string& database, std::initializer_list<const char*> tables) {
  try {
    ReadOnlyDatabase db(database);
    long long rows = 0;
    for (const char* table : tables) {
      const long long counted = CountTable(db.get(), table);
      if (counted < 0) return -1;
      rows += counted;
    }
    return rows;
  } catch (const Failure&) {
    return -1;
  }
}

long long ParkedEntries(const std::string& database) {
  return TableRows(database, {LocalTable(LocalTableId::kTierStampLogField).name});
}

void SayWhenNothingDeleted(const char* command, long long before, long long after,
                           const std::string& what) {
  // Without the first test, two failed counts (-1 and -1) would be equal and pass for "nothing to
  // delete".
  if (before >= 0 && before == after)
    output::Print(output::kErr, "tierstamp: %s: nothing to delete (%s)\n", command, what.c_str());
}
