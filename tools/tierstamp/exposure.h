// What others could change: code beside the store that users other than its owner and the
// administrators may write, replace or delete (for tierstamp status), and objects in the
// store's database that the library never makes (for tierstamp check).
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

#include "library.h"

// One warning per module or folder that others may change: the library's folder, the library,
// the courier beside it and the logger that the store loaded, each with its path and the right
// that lets others change it (permissions::OthersMayChange).
std::vector<std::string> CodeOthersMayChange(const StoreLibrary& library);

// One finding per trigger and view of the database, and per index that is not one of the
// library's as the library creates it: another program's addition.
std::vector<std::string> ForeignSchemaObjects(sqlite3* db);
