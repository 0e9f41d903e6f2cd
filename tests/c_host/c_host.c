/* A host written in C: it sees the two objects as a client built with another compiler does.
 * An object is a pointer to its table of operations; each operation takes the object as its
 * first argument. The host calls every slot of both tables in their fixed order and checks the
 * results, in a fresh directory that holds a copy of the library and the stand-in sibling.
 *   c_host LIBRARY COURIER
 * Exit code 0 when every check held; each failed check is printed. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

#include "TierstampContract.h"
#include "TierstampRecords.h"
#include "TierstampSlots.h"

/* CHECK raises this count and carries on, so one run can report several failures; main turns a
   nonzero count into exit code 1. */
static int g_failures = 0;

/* The condition is evaluated once, which matters because most conditions are calls that change the
   store. The do-while form makes the macro one statement. A failed check does not leave the
   function, so a pointer that was checked still needs its own test before it is used. */
#define CHECK(condition)                                               \
  do {                                                                 \
    if (!(condition)) {                                                \
      fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #condition); \
      ++g_failures;                                                    \
    }                                                                  \
  } while (0)

/* Calls one slot of an object: the object is the first argument. */
#define CALL(object, slot, ...) ((object)->slots->slot((object), __VA_ARGS__))
/* A slot without further arguments needs its own macro: in CALL an empty argument list would leave
   a comma before the closing parenthesis. */
#define CALL0(object, slot) ((object)->slots->slot((object)))

/* ---- the few system calls of this host ---- */

#ifdef _WIN32
#define SEPARATOR "\\"
/* The process id keeps hosts that run at the same time apart. CreateDirectoryA fails on a name
   that already exists, so success means the directory is new; otherwise the next of 1000 numbers
   is tried. */
static int MakeDirectory(char* path, size_t capacity) {
  char base[MAX_PATH + 1];
  DWORD length = GetTempPathA(sizeof base, base);
  /* GetTempPathA answers 0 on failure and the size it needs when the buffer is too small. The path
     it writes ends in a backslash, which is why the format below adds none. */
  if (length == 0 || length > MAX_PATH) return 0;
  for (unsigned i = 0; i < 1000; ++i) {
    snprintf(path, capacity, "%sc-host-%lu-%u", base, (unsigned long)GetCurrentProcessId(), i);
    if (CreateDirectoryA(path, NULL)) return 1;
  }
  return 0;
}
static void* LoadLibraryFile(const char* path) { return LoadLibraryA(path); }
static void* Export(void* module, const char* name) {
  return (void*)GetProcAddress((HMODULE)module, name);
}
static void UnloadLibrary(void* module) { FreeLibrary((HMODULE)module); }
/* The library never unloads its sibling; with every object released, the host may. */
static void UnloadSibling(const char* path) {
  /* GetModuleHandleA takes no reference of its own, so FreeLibrary gives back the one from the
     library's load. A sibling that was never loaded yields NULL and is left alone. */
  HMODULE sibling = GetModuleHandleA(path);
  if (sibling) FreeLibrary(sibling);
}
/* The trailing underscore avoids RemoveDirectory, which windows.h defines as a macro. */
static void RemoveDirectory_(const char* path) { RemoveDirectoryA(path); }
#else
#define SEPARATOR "/"
/* An empty TMPDIR counts as unset and gives /tmp. mkdtemp replaces the six X characters in place
   and creates the directory, so path holds the final name afterwards. If path were too short for
   the whole template, the X characters would be cut off and mkdtemp would fail. */
static int MakeDirectory(char* path, size_t capacity) {
  const char* base = getenv("TMPDIR");
  snprintf(path, capacity, "%s/c-host-XXXXXX", base && *base ? base : "/tmp");
  return mkdtemp(path) != NULL;
}
/* RTLD_NOW makes an unresolved symbol fail the load here instead of at some later call; RTLD_LOCAL
   keeps the library's symbols from satisfying those of other modules. */
static void* LoadLibraryFile(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }
static void* Export(void* module, const char* name) { return dlsym(module, name); }
static void UnloadLibrary(void* module) { dlclose(module); }
/* Nothing has to be unloaded here, because a file can be unlinked on these systems while it is
   still mapped. */
static void UnloadSibling(const char* path) { (void)path; }
static void RemoveDirectory_(const char* path) { rmdir(path); }
#endif

/* The target is opened only after the source, so a missing source does not leave an empty target
   behind. A short write ends the loop with ok at 0. */
static int CopyFileTo(const char* from, const char* to) {
  FILE* in = fopen(from, "rb");
  FILE* out = in ? fopen(to, "wb") : NULL;
  char buffer[65536];
  size_t n;
  int ok = in && out;
  while (ok && (n = fread(buffer, 1, sizeof buffer, in)) > 0) ok = fwrite(buffer, 1, n, out) == n;
  if (in) fclose(in);
  /* Buffered bytes may reach the disk only now, so a failing close means an incomplete copy and
     counts as failure. */
  if (out && fclose(out) != 0) ok = 0;
  return ok;
}

/* Both separators count on either platform: "out/bin\x.dll" gives "x.dll", and a path without a
   separator is returned whole. The result points into the argument and lives as long as it does. */
static const char* BaseName(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') name = p + 1;
  return name;
}

/* ---- the checks ---- */

static const char kGuid[] = "0123456789abcdef0123456789abcdef";

static void CheckMarkingStore(TierstampMarkingStore* store, const char* directory) {
  /* A preliminary record of a file that exists: FilePath is its folder, FileName its name. */
  char document[300];
  snprintf(document, sizeof document, "%s" SEPARATOR "plan.docx", directory);
  FILE* file = fopen(document, "wb");
  CHECK(file != NULL);
  if (file) fclose(file);

  TIERSTAMP_INFO info;
  memset(&info, 0, sizeof info);
  strcpy(info.FileGUID, kGuid);
  info.State = 1;
  strcpy(info.FileName, "plan.docx");
  snprintf(info.FilePath, sizeof info.FilePath, "%s" SEPARATOR, directory);
  info.FileSize = 5000000000LL;
  info.FileSec = 3;
  info.Pre.AuditUserID = 77;
  strcpy(info.Pre.AuditUserName, "auditor");
  /* slot 0 */
  CHECK(CALL(store, SetTierstampInfo, &info) == TIERSTAMP_OK);

  TIERSTAMP_INFO read;
  memset(&read, 0, sizeof read);
  /* slot 1 */
  CHECK(CALL(store, GetTierstampInfoItem, 1, kGuid, &read) == TIERSTAMP_OK);
  CHECK(strcmp(read.FileName, "plan.docx") == 0);
  CHECK(read.FileSize == 5000000000LL && read.FileSec == 3);
  CHECK(read.Pre.AuditUserID == 77 && strcmp(read.Pre.AuditUserName, "auditor") == 0);

  int count = -1;
  /* slot 2 */
  CHECK(CALL(store, GetTierstampInfoList, 1, 0, NULL, &count) == TIERSTAMP_OK);
  CHECK(count == 1);
  TIERSTAMP_INFO list[1];
  memset(list, 0, sizeof list);
  count = 1;
  CHECK(CALL(store, GetTierstampInfoList, 1, 0, list, &count) == TIERSTAMP_OK);
  CHECK(count == 1 && strcmp(list[0].FileGUID, kGuid) == 0);

  KNOWN_RANGE_NODE range[2] = {{1, 1001}, {2, 2002}};
  /* slot 3 */
  CHECK(CALL(store, SetKnownRange, 1, kGuid, range, 2) == TIERSTAMP_OK);
  KNOWN_RANGE_NODE rangeRead[2];
  memset(rangeRead, 0, sizeof rangeRead);
  count = 0;
  /* slot 4 */
  CHECK(CALL(store, GetKnownRange, 1, kGuid, NULL, &count) == TIERSTAMP_OK);
  CHECK(count == 2);
  CHECK(CALL(store, GetKnownRange, 1, kGuid, rangeRead, &count) == TIERSTAMP_OK);
  CHECK(count == 2 && memcmp(range, rangeRead, sizeof range) == 0);

  TIERSTAMP_BASIS_NODE basis;
  memset(&basis, 0, sizeof basis);
  basis.BasisID = 7;
  strcpy(basis.BasisName, "rule 7");
  /* slot 5 */
  CHECK(CALL(store, SetTierstampBasis, 1, kGuid, &basis, 1) == TIERSTAMP_OK);
  TIERSTAMP_BASIS_NODE basisRead;
  memset(&basisRead, 0, sizeof basisRead);
  count = 0;
  /* slot 6 */
  CHECK(CALL(store, GetTierstampBasis, 1, kGuid, NULL, &count) == TIERSTAMP_OK);
  CHECK(count == 1);
  CHECK(CALL(store, GetTierstampBasis, 1, kGuid, &basisRead, &count) == TIERSTAMP_OK);
  CHECK(basisRead.BasisID == 7 && strcmp(basisRead.BasisName, "rule 7") == 0);

  /* slot 7 */
  CHECK(CALL(store, DeleteTierstampInfo, 1, kGuid) == TIERSTAMP_OK);
  memset(&read, 0, sizeof read);
  CHECK(CALL(store, GetTierstampInfoItem, 1, kGuid, &read) == TIERSTAMP_NO_ROW);
  count = -1;
  CHECK(CALL(store, GetKnownRange, 1, kGuid, NULL, &count) == TIERSTAMP_OK && count == 0);

  TIERSTAMP_LOG log;
  memset(&log, 0, sizeof log);
  log.UserID = 17;
  strcpy(log.UserName, "alice");
  strcpy(log.FileGuid, kGuid);
  strcpy(log.FileName, "plan.docx");
  strcpy(log.FilePath, document);
  strcpy(log.LogTime, "2024-05-06 07:08:09");
  /* slot 8: accepted by the sibling */
  CHECK(CALL(store, WriteTierstampLog, &log, 1) == TIERSTAMP_OK);
  /* parked, not sent */
  CHECK(CALL(store, WriteTierstampLog, &log, 0) == TIERSTAMP_OK);
  /* slot 9: the parked one is sent */
  CHECK(CALL0(store, UploadOfflineLogList) == TIERSTAMP_OK);

  MARK_FILE_INFO mark;
  memset(&mark, 0, sizeof mark);
  strcpy(mark.MD5, "0d5a1e5c6b2f4d0e8c7a9b1f3e2d4c6a");
  mark.LabelIndex = 1;
  mark.SealIndex = 2;
  mark.WatermarkIndex = 3;
  /* slot 10 */
  CHECK(CALL(store, SetMarkFileInfo, kGuid, &mark) == TIERSTAMP_OK);
  MARK_FILE_INFO markRead;
  memset(&markRead, 0, sizeof markRead);
  /* slot 11 */
  CHECK(CALL(store, GetMarkFileInfo, kGuid, &markRead) == TIERSTAMP_OK);
  CHECK(strcmp(markRead.MD5, mark.MD5) == 0);
  CHECK(markRead.LabelIndex == 1 && markRead.SealIndex == 2 && markRead.WatermarkIndex == 3);

  /* slot 12 */
  CHECK(CALL(store, SetKeyValue, "last-sync", "2024-03-06") == TIERSTAMP_OK);
  char value[32];
  memset(value, 0, sizeof value);
  /* slot 13 */
  CHECK(CALL(store, GetKeyValue, "last-sync", value, (int)sizeof value) == TIERSTAMP_OK);
  CHECK(strcmp(value, "2024-03-06") == 0);

  BACKUP_FILE_INFO backup;
  memset(&backup, 0, sizeof backup);
  strcpy(backup.FilePath, document);
  strcpy(backup.Fingerprint, "f1a2b3");
  backup.Version = 2;
  backup.FileSize = 4294967296LL;
  count = -1;
  /* slot 14 */
  CHECK(CALL(store, GetBackUpFileInfo, document, NULL, &count) == TIERSTAMP_OK);
  CHECK(count == 0);
  /* slot 15 */
  CHECK(CALL(store, AddBackUpFileInfo, &backup) == TIERSTAMP_OK);
  BACKUP_FILE_INFO backupRead;
  memset(&backupRead, 0, sizeof backupRead);
  count = 1;
  CHECK(CALL(store, GetBackUpFileInfo, document, &backupRead, &count) == TIERSTAMP_OK);
  CHECK(count == 1 && backupRead.Version == 2 && backupRead.FileSize == 4294967296LL);
  CHECK(strcmp(backupRead.Fingerprint, "f1a2b3") == 0);
  /* slot 16 */
  CHECK(CALL(store, DeleteBackUpFileInfo, document, "f1a2b3") == TIERSTAMP_OK);
  count = -1;
  CHECK(CALL(store, GetBackUpFileInfo, document, NULL, &count) == TIERSTAMP_OK && count == 0);
  remove(document);
}

static void CheckMonitorStore(TierstampMonitorStore* monitor, const char* databasePath) {
  CHECK(CALL(monitor, SetDataBasePath, databasePath) == 1);                  /* slot 0 */
  MONITOR_LOG_ITEM item;
  memset(&item, 0, sizeof item);
  strcpy(item.CheckType, "usb");
  strcpy(item.UserName, "alice");
  strcpy(item.FileName, "plan.docx");
  CHECK(CALL(monitor, AddMonitorLog, &item) == 1);                           /* slot 1 */
  CHECK(CALL(monitor, AddMonitorLog, &item) == 1);
  CHECK(CALL(monitor, GetMonitorLogCount, "alice", "usb", "2000-01-01 00:00:00") == 2); /* 2 */
  CHECK(CALL(monitor, DeleteUserMonitorLog, "alice") == 0);                  /* slot 3 */
  CHECK(CALL(monitor, GetMonitorLogCount, "alice", "usb", "2000-01-01 00:00:00") == 0);
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: c_host LIBRARY COURIER\n");
    return 2;
  }
  char directory[TIERSTAMP_PATH_CAPACITY], library[300], courier[300], database[300], monitorDb[300];
  if (!MakeDirectory(directory, sizeof directory)) {
    fprintf(stderr, "no temporary directory\n");
    return 2;
  }
  snprintf(library, sizeof library, "%s" SEPARATOR "%s", directory, BaseName(argv[1]));
  snprintf(courier, sizeof courier, "%s" SEPARATOR "%s", directory, BaseName(argv[2]));
  snprintf(database, sizeof database, "%s" SEPARATOR TIERSTAMP_DATABASE_FILE, directory);
  snprintf(monitorDb, sizeof monitorDb, "%s" SEPARATOR "monitor.db", directory);
  if (!CopyFileTo(argv[1], library) || !CopyFileTo(argv[2], courier)) {
    fprintf(stderr, "cannot copy %s and %s into %s\n", argv[1], argv[2], directory);
    return 2;
  }

  void* module = LoadLibraryFile(library);
  CHECK(module != NULL);
  if (module) {
    TierstampCreateObjectFn create = (TierstampCreateObjectFn)Export(module, "vCreateObject");
    TierstampReleaseObjectFn release = (TierstampReleaseObjectFn)Export(module, "vReleaseObject");
    CHECK(create != NULL && release != NULL);
    if (create && release) {
      CHECK(create(L"tierstampfileinfo") == NULL);
      TierstampMarkingStore* store = (TierstampMarkingStore*)create(TIERSTAMP_MARKING_STORE);
      CHECK(store != NULL && store->slots != NULL);
      if (store && store->slots) CheckMarkingStore(store, directory);
      release(TIERSTAMP_MARKING_STORE, store);

      TierstampMonitorStore* monitor = (TierstampMonitorStore*)create(TIERSTAMP_MONITOR_STORE);
      CHECK(monitor != NULL && monitor->slots != NULL);
      if (monitor && monitor->slots) CheckMonitorStore(monitor, monitorDb);
      release(TIERSTAMP_MONITOR_STORE, monitor);
    }
    UnloadLibrary(module);
    UnloadSibling(courier);
  }

  const char* suffixes[] = {"", "-wal", "-shm", "-journal"};
  char file[320];
  for (size_t i = 0; i < sizeof suffixes / sizeof suffixes[0]; ++i) {
    snprintf(file, sizeof file, "%s%s", database, suffixes[i]);
    remove(file);
    snprintf(file, sizeof file, "%s%s", monitorDb, suffixes[i]);
    remove(file);
  }
  remove(library);
  remove(courier);
  RemoveDirectory_(directory);
  if (g_failures == 0) printf("c_host: every slot of both objects answered as expected\n");
  return g_failures == 0 ? 0 : 1;
}
