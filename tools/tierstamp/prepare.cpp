// tierstamp prepare: the installer's step that lets standard users use a store in a folder that
// only administrators may change. It makes the database with its tables in WAL journal mode and
// its companions, and gives write access to exactly those four files, never to the folder.
//
// An administrator runs it, so it trusts no name that another user could point elsewhere: it
// refuses a folder that others may change, or any above it, and it checks and grants each file
// through a handle that it opened without following a link.
#include <memory>
#include <string>
#include <vector>

#include "TierstampContract.h"
#include "causes.h"
#include "commands.h"
#include "database.h"
#include "exposure.h"
#include "library_schema.h"
#include "platform/output.h"
#include "platform/permissions.h"
#include "platform/system.h"

namespace {

// The files beside the database that the store and its replays open but, once they exist,
// never create or delete: the write-ahead log, its shared memory and the replay lock's file.
constexpr const char* kCompanions[] = {"-wal", "-shm", "-replay"};

void Say(bool dryRun, const std::string& done, const std::string& would) {
  output::Print(output::kOut, "%s\n", (dryRun ? "would " + would : done).c_str());
}

[[noreturn]] void Refuse(const std::string& why) {
  throw Failure(kExitUnsafeCode, "refused, nothing changed: " + why);
}

// The database with every table of the store, in WAL mode: made, or completed, by the store
// itself, whose connection keeps the -wal and -shm files when it closes.
void PrepareDatabase(StoreLibrary& library, const std::string& database, bool existed,
                     bool dryRun) {
  if (dryRun) {
    Say(true, "", existed ? "open " + database + ": the store adds any missing table, keeps every "
                            "row and puts the file in WAL journal mode"
                          : "make " + database + " with the store's tables in WAL journal mode");
    return;
  }
  { HeldMarkingStore store(library); }
  std::string missing;
  try {
    ReadOnlyDatabase db(database);
    for (const std::string& difference : SchemaDifferences(db.get()))
      if (difference.rfind("table ", 0) == 0)
        missing += (missing.empty() ? "" : ", ") + difference;
  } catch (const Failure& failure) {
    missing = failure.what();
  }
  auto failed = [&](const std::string& what) {
    const std::string cause = FindDatabaseCause(database);
    throw Failure(kExitLibrary, what + (cause.empty() ? "" : "; cause: " + cause));
  };
  if (!missing.empty())
    failed("the store could not make its tables in " + database + " (" + missing + ")");
  if (!InWalMode(database)) failed("the store could not put " + database + " in WAL journal mode");
  Say(false, (existed ? database + ": the store's tables, in WAL journal mode"
                      : "made " + database + " with the store's tables in WAL journal mode"),
      "");
}

}  // namespace

void Prepare(Context& context, Arguments& arguments) {
  const bool dryRun = arguments.TakeFlag("--dry-run");
  const std::string group = arguments.TakeOption("--group");
  arguments.End();
  permissions::Grantee grantee;
  std::string reason;
  if (!permissions::FindGrantee(group, &grantee, &reason)) InputError(reason);
  StoreLibrary& library = context.library;
  const std::string database = library.DatabasePath();
  const std::string tooLong = PathTooLong(database);
  if (!tooLong.empty()) throw Failure(kExitLibrary, tooLong);

  // Before anything: a folder where others may make, replace or delete files would let them
  // put a link or a file of theirs in place of one that this run changes. The account that owns
  // the store's folder counts as this one's own (a store of one user, in that user's folder).
  const std::string folder = library.directory();
  const std::string owner = permissions::OwnerOf(folder);
  std::string exposed;
  for (const std::string& item : FoldersOthersMayChange(folder, "the store's folder", owner))
    exposed += (exposed.empty() ? "" : "; ") + item;
  if (!exposed.empty())
    Refuse(exposed + " (prepare the store in a folder that only the administrators may change)");
  std::vector<std::string> files = {database};
  for (const char* suffix : kCompanions) files.push_back(database + suffix);
  // Every file that is there already, checked before the library opens any of them.
  for (const std::string& file : files) {
    permissions::StoreFile opened;
    bool made = false, missing = false;
    if (!opened.Open(file, false, owner, &made, &missing, &reason) && !missing)
      Refuse(file + ": " + reason);
  }
  // Run with privileges, it loads no code that others may change (exit 7), --dry-run or not.
  library.Load();
  const bool existed = tool_system::Exists(database);
  PrepareDatabase(library, database, existed, dryRun);

  // Opened once more now that the store made what it makes, and granted through these handles.
  std::vector<std::unique_ptr<permissions::StoreFile>> handles;
  for (const std::string& file : files) {
    handles.push_back(std::make_unique<permissions::StoreFile>());
    bool made = false, missing = false;
    const bool open = handles.back()->Open(file, !dryRun, owner, &made, &missing, &reason);
    if (!open && !missing) Refuse(file + ": " + reason);
    if (!open) handles.back().reset();
    if (file == database) continue;
    if (made || (dryRun && missing)) Say(dryRun, "made " + file, "make " + file + " (empty)");
    else output::Print(output::kOut, "%s: there\n", file.c_str());
  }
  const std::string grant = permissions::GrantWords(grantee);
  const std::vector<permissions::PlannedGrant> plan = permissions::GrantPlan(files, grantee);
  for (size_t i = 0; i < plan.size(); ++i) {
    const std::string& file = plan[i].path;
    if (handles[i] && handles[i]->IsGranted(plan[i])) {
      output::Print(output::kOut, "%s: %s already\n", file.c_str(), grant.c_str());
      continue;
    }
    if (!dryRun && !handles[i]->Grant(plan[i], &reason))
      throw Failure(kExitLibrary, "cannot give " + file + " " + grant + ": " + reason);
    Say(dryRun, file + ": " + grant, "give " + file + " " + grant);
  }
}
