// tierstamp backup-db: a copy of the store's database file, made through SQLite's backup of a
// read-only connection of tierstamp's own and checked before it counts.
#include <sqlite3.h>

#include <string>

#include "commands.h"
#include "database.h"
#include "platform/output.h"
#include "platform/system.h"
#include "statements/statement.h"

using namespace tierstamp;

namespace {

// Whether SQLite's code of a failed copy is one of writing it: a full disk, an I/O error, a
// file that cannot be opened or written.
bool CopyNotWritten(int code) {
  switch (code & 0xff) {
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_PERM:
      return true;
    default:
      return false;
  }
}

}  // namespace

void BackupDb(Context& context, Arguments& arguments) {
  std::string target = arguments.Next("FILE");
  arguments.End();
  if (target.empty()) InputError("FILE is empty");
  if (target == "-")
    InputError("FILE is \"-\": backup-db writes a database file, not standard output (name "
               "a file, ./- for one called -)");
  if (tool_system::Exists(target))
    InputError(target + " exists; backup-db does not overwrite a file");
  std::string database = RequireStoreDatabase(context.library);
  ReadOnlyDatabase source(database);
  if (source.immutable()) output::Write(output::kErr, source.ImmutableWarning());
  const int first = FirstRead(source.get());
  if (IsLocked(first))
    throw Failure(kExitUnreadable, "cannot copy " + database + ": " + kLockedCause);
  // What status calls no store is none here either; damage is found by the copy.
  if ((first & 0xff) != SQLITE_CORRUPT) RequireStoreTables(source.get(), database);
  // Made here, empty, so that no file that appears meanwhile is overwritten either.
  bool exists = false;
  std::string why;
  if (!tool_system::CreateNewFile(target, &exists, &why)) {
    if (exists) InputError(target + " exists; backup-db does not overwrite a file");
    throw Failure(kExitCopy, "cannot create " + target + ": " + why);
  }
  sqlite3* copy = nullptr;
  int rc = sqlite3_open_v2(target.c_str(), &copy, SQLITE_OPEN_READWRITE, nullptr);
  // The copy holds the source's schema, another program's additions included: its check runs
  // nothing of theirs either.
  if (rc == SQLITE_OK) rc = HardenConnection(copy);
  sqlite3_backup* backup = rc == SQLITE_OK ? sqlite3_backup_init(copy, "main", source.get(), "main")
                                           : nullptr;
  if (backup) {
    // Copies in one pass; a writer that holds the file makes it wait, up to a few seconds.
    for (int attempt = 0; attempt < 50; ++attempt) {
      rc = sqlite3_backup_step(backup, -1);
      if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) break;
      sqlite3_sleep(100);
    }
    sqlite3_backup_finish(backup);
  }
  std::string reason = copy ? sqlite3_errmsg(copy) : "out of memory";
  // The backup copies a damaged page as it is: the copy is checked before it counts.
  std::string damage = rc == SQLITE_DONE ? QuickCheck(copy) : "";
  if (rc == SQLITE_DONE) rc = sqlite3_close(copy) == SQLITE_OK ? SQLITE_DONE : SQLITE_ERROR;
  else sqlite3_close(copy);
  if (rc != SQLITE_DONE) {
    // The copy's own rollback journal goes with it.
    tool_system::RemoveFile(target + "-journal");
    tool_system::RemoveFile(target);
    if (IsLocked(rc))
      throw Failure(kExitUnreadable, "cannot copy " + database + ": " + kLockedCause);
    if ((rc & 0xff) == SQLITE_CORRUPT)
      throw Failure(kExitCheck, "the copy of " + database + " failed: the database is damaged " +
                                    "(`tierstamp check` says where): " + reason);
    if (CopyNotWritten(rc))
      throw Failure(kExitCopy, "the copy " + target + " could not be written: " + reason);
    throw Failure(kExitLibrary, "the copy of " + database + " failed: " + reason);
  }
  if (!damage.empty()) {
    // Said of the copy only while it is there to be looked at.
    const std::string copyState = tool_system::Exists(target)
                                      ? "its copy " + target + ", which is kept,"
                                      : "its copy, of which nothing is left,";
    throw Failure(kExitCheck, database + " is damaged: " + copyState +
                                  " fails PRAGMA quick_check: " + damage +
                                  "; `tierstamp check` says where the database is damaged");
  }
  output::Print(output::kOut, "%s copied to %s\n", database.c_str(), target.c_str());
}
