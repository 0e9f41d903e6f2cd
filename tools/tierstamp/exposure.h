// What others could change: code beside the store and the folders above it that users other
// than its owner and the administrators may write, replace or delete (for every command that
// loads the library, for tierstamp status and prepare), and objects in the store's database that
// the library never makes (for tierstamp check and status).
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

#include "library.h"

// One text per folder that others may change, "others may change WHAT PATH: RIGHTS": folder
// itself (where others may make no file either, the sticky bit notwithstanding), named what,
// then each folder above it (where only a right to replace or delete its entries counts).
// trustedOwner: an account besides root, the administrators and the one running whose folders
// count as this one's own (permissions::OthersMayChange).
std::vector<std::string> FoldersOthersMayChange(const std::string& folder, const char* what,
                                                const std::string& trustedOwner = "");

// The same for the code that a command loads: the library's folder and the folders above it,
// the library, the courier beside it and the loggers that the store or tierstamp would load.
std::vector<std::string> CodeOthersMayChange(const StoreLibrary& library);

// Why a command run as root or as an administrator must load nothing: the code that others may
// change, with what to do; empty when it runs unprivileged or nothing of it is exposed.
std::string PrivilegedLoadRefusal(const std::vector<std::string>& exposed);

// One finding per object of the database that is not the library's: triggers, views, tables
// the library does not make, virtual tables and their shadow tables, and indexes that are not
// one of the library's as the library creates it.
std::vector<std::string> ForeignSchemaObjects(sqlite3* db);
