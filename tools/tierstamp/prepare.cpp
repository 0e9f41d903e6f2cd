// tierstamp prepare: the installer's step that lets standard users use a store in a folder that
// only administrators may change. It makes the database with its tables in WAL journal mode and
// its companions, and gives write access to exactly those four files, never to the folder.
#include <string>
#include <vector>

#include "TierstampContract.h"
#include "commands.h"
#include "database.h"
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

// The database with every table of the store, in WAL mode: made, or completed, by the store
// itself, whose connection keeps the -wal and -shm files when it closes.
void PrepareDatabase(StoreLibrary& library, const std::string& database, bool dryRun) {
  const tool_system::FileKind kind = tool_system::KindOf(database);
  if (kind != tool_system::FileKind::kMissing && kind != tool_system::FileKind::kFile)
    throw Failure(kExitLibrary, database + " is not a file, so not a store database");
  const bool existed = kind == tool_system::FileKind::kFile;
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
      if (difference.rfind("table ", 0) == 0) missing += (missing.empty() ? "" : ", ") + difference;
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
  library.Load();
  const std::string database = library.DatabasePath();
  const std::string tooLong = PathTooLong(database);
  if (!tooLong.empty()) throw Failure(kExitLibrary, tooLong);

  PrepareDatabase(library, database, dryRun);
  std::vector<std::string> files = {database};
  for (const char* suffix : kCompanions) files.push_back(database + suffix);
  for (size_t i = 1; i < files.size(); ++i) {
    const std::string& file = files[i];
    const tool_system::FileKind kind = tool_system::KindOf(file);
    if (kind == tool_system::FileKind::kFile) {
      output::Print(output::kOut, "%s: there\n", file.c_str());
      continue;
    }
    if (kind != tool_system::FileKind::kMissing)
      throw Failure(kExitLibrary, file + " is not a file");
    bool exists = false;
    if (!dryRun && !tool_system::CreateNewFile(file, &exists, &reason))
      throw Failure(kExitLibrary, "cannot make " + file + ": " + reason);
    Say(dryRun, "made " + file, "make " + file + " (empty)");
  }
  const std::string grant = permissions::GrantWords(grantee);
  for (const std::string& file : files) {
    if (tool_system::Exists(file) && permissions::IsGranted(file, grantee)) {
      output::Print(output::kOut, "%s: %s already\n", file.c_str(), grant.c_str());
      continue;
    }
    if (!dryRun && !permissions::Grant(file, grantee, &reason))
      throw Failure(kExitLibrary, "cannot give " + file + " " + grant + ": " + reason);
    Say(dryRun, file + ": " + grant, "give " + file + " " + grant);
  }
}
