// Why the library could not use a database file, found by tierstamp itself after a store
// operation failed: the path, the directory and the files beside the database, a lock, damage,
// another schema.
#pragma once

#include <cstddef>
#include <string>

#include "TierstampContract.h"

// "the database is damaged: PATH, PRAGMA quick_check reports ..." when the quick check of the
// database at path finds a fault; empty when it finds none or cannot run (a lock, no database).
std::string DamageCause(const std::string& path);

// What a cause is looked for: a write that failed, or a read that found nothing (status 4) or
// did not run to its end (status 3), where only what keeps a reader out counts.
enum class Probe { kWrite, kRead };

// Why a store operation on the database at path failed, in a few words: "the database is locked
// by another process", "the database file is read-only", "permission denied: DIR" ("access
// denied" on Windows), "not a database: FILE", "not a file: FILE", "no space left on device",
// a path too long for the store, tables that differ from the library's; empty when none of
// these holds (any more).
// store: the database is the marking store's, whose tables are compared with the library's (a
// monitor-log database is the client's own).
std::string FindDatabaseCause(const std::string& path, Probe probe = Probe::kWrite,
                              bool store = true);

// Whether the database file's header says WAL journal mode.
bool InWalMode(const std::string& database);

// What keeps the store from the files beside its database: for one that it would have to make
// in a directory that this user may not write (-wal and -shm of a database in WAL mode, then
// -replay when replay is set; the -journal of one in the default mode, which each write makes
// and deletes), "permission denied: DIR (the store cannot make FILE there; ...)"; for a -wal
// or -shm that this user may not write, "permission denied: FILE". Empty when neither holds.
std::string CompanionCause(const std::string& database, bool replay);

// "the database path PATH is N bytes; the store opens at most 259 ...", or empty for a path the
// store can open.
std::string PathTooLong(const std::string& path);

// The directory part of a path ("." when it has none).
std::string DirectoryOf(const std::string& path);

// The longest database path, in bytes, that the store can open.
inline constexpr size_t kLongestDatabasePath = TIERSTAMP_PATH_CAPACITY - 1;
