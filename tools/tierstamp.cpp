// tierstamp: a host for the store library. Loads the library as a client does, creates both
// objects, shows where the local database is and which tables it holds, and releases them.
#include <dlfcn.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "vTierStampLocalData.h"

namespace {

// Both the search in DefaultLibrary and the paths it returns are built from this name, and --lib
// bypasses it altogether.
constexpr const char kLibraryFile[] = "libvTierStampLocalData64.so";

std::string ExecutableDirectory() {
  char path[4096];
  // readlink does not terminate what it writes, so one byte of path is held back for the NUL set
  // below. A failed or empty read falls back to the current directory.
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return ".";
  path[length] = '\0';
  char* slash = strrchr(path, '/');
  // Drops the last slash and what follows: /opt/bin/tierstamp gives /opt/bin. A program directly
  // under / gives an empty text, which still works because the caller adds the slash itself.
  return slash ? std::string(path, slash) : ".";
}

// The library beside this program, or in ../lib for an installed tree.
std::string DefaultLibrary() {
  std::string dir = ExecutableDirectory();
  for (const std::string& candidate : {dir + "/" + kLibraryFile, dir + "/../lib/" + kLibraryFile})
    if (access(candidate.c_str(), R_OK) == 0) return candidate;
  // Neither candidate is readable. The first one is returned all the same, so that the load error
  // in main names a concrete file.
  return dir + "/" + kLibraryFile;
}

int Usage(FILE* out) {
  fprintf(out,
          "usage: tierstamp [--lib FILE]\n"
          "Loads the store library (default: the one installed beside this program), creates\n"
          "the marking store and the monitor-log store, shows the local database and its\n"
          "tables, and releases both objects.\n");
  return out == stdout ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string library = DefaultLibrary();
  for (int i = 1; i < argc; ++i) {
    // A --lib that comes last has no value, fails this test and ends in the usage text with exit
    // code 1.
    if (strcmp(argv[i], "--lib") == 0 && i + 1 < argc) {
      library = argv[++i];
    } else if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
      return Usage(stdout);
    } else {
      return Usage(stderr);
    }
  }
  void* module = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    fprintf(stderr, "tierstamp: cannot load %s: %s\n", library.c_str(), dlerror());
    return 2;
  }
  auto create = reinterpret_cast<void* (*)(const wchar_t*)>(dlsym(module, "vCreateObject"));
  auto release = reinterpret_cast<void (*)(const wchar_t*, void*)>(dlsym(module, "vReleaseObject"));
  if (!create || !release) {
    fprintf(stderr, "tierstamp: %s does not export vCreateObject and vReleaseObject\n",
            library.c_str());
    return 2;
  }
  void* store = create(L"TierstampFileInfo");
  void* monitor = create(L"IFileSecDB");
  printf("library:  %s\n", library.c_str());
  printf("objects:  TierstampFileInfo %s, IFileSecDB %s\n", store ? "created" : "refused",
         monitor ? "created" : "refused");

  char resolved[4096];
  // Resolving links places the database beside the real library file, not beside a link to it. The
  // text up to the last slash is kept: /opt/lib/a.so gives /opt/lib/.
  std::string dir = realpath(library.c_str(), resolved) ? resolved : library;
  dir = dir.substr(0, dir.rfind('/') + 1);
  std::string database = dir + "vTierStampData.db";
  printf("database: %s\n", database.c_str());
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT name FROM sqlite_master WHERE type='table' AND "
                       "name <> 'sqlite_sequence' ORDER BY rowid",
                       -1, &stmt, nullptr);
    printf("tables:  ");
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW)
      printf(" %s", reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    printf("\n");
    sqlite3_finalize(stmt);
  } else {
    printf("tables:   (the database could not be opened)\n");
  }
  // SQLite may hand out a handle even when opening fails, so the close serves both branches;
  // closing null does nothing.
  sqlite3_close(db);

  release(L"TierstampFileInfo", store);
  release(L"IFileSecDB", monitor);
  printf("objects released\n");
  return 0;
}
