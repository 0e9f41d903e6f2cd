#include "fault_vfs.h"

#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

namespace fault {
namespace {

struct Window {
  bool open = false;
  IoFault fault;
  IoCounts counts;
} g_window;

sqlite3_vfs* g_real = nullptr;
bool g_sharedMemory = true;
sqlite3_vfs g_vfs;

// Our file, followed in the same allocation by the real VFS's file.
struct File {
  sqlite3_file base;
  sqlite3_file* real;
  const char* name;  // as SQLite opened it (valid while open), or null for a temporary file
};

// The recording of a power cut: every file's durable content, or none where it would be gone.
bool g_recording = false;
std::map<std::string, std::optional<std::string>> g_durable;

std::optional<std::string> ReadWhole(const std::string& path) {
  FILE* in = fopen(path.c_str(), "rb");
  if (!in) return std::nullopt;
  std::string content;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, in)) > 0) content.append(buffer, n);
  fclose(in);
  return content;
}

sqlite3_file* Real(sqlite3_file* file) { return reinterpret_cast<File*>(file)->real; }

// Counts one call; answers the code to fail it with, or SQLITE_OK to let it through. A write
// that ends at `end` only fails in extendingOnly mode when it would grow its file.
int Inject(Io kind, int natural, sqlite3_file* file = nullptr, sqlite3_int64 end = 0) {
  if (!g_window.open) return SQLITE_OK;
  const int n = ++g_window.counts.calls[static_cast<int>(kind)];
  const IoFault& fault = g_window.fault;
  if (fault.nth == 0 || fault.kind != kind) return SQLITE_OK;
  if (n < fault.nth || (n > fault.nth && !fault.persistent)) return SQLITE_OK;
  if (fault.extendingOnly && file) {
    sqlite3_int64 size = 0;
    if (Real(file)->pMethods->xFileSize(Real(file), &size) == SQLITE_OK && end <= size)
      return SQLITE_OK;
  }
  ++g_window.counts.fired;
  switch (fault.code) {
    case Code::Natural: return natural;
    case Code::Full: return SQLITE_FULL;
    case Code::Generic: break;
  }
  return SQLITE_IOERR;
}

int Close(sqlite3_file* file) { return Real(file)->pMethods->xClose(Real(file)); }

int Read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  if (int rc = Inject(Io::Read, SQLITE_IOERR_READ)) return rc;
  return Real(file)->pMethods->xRead(Real(file), buffer, amount, offset);
}

int Write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
  if (int rc = Inject(Io::Write, SQLITE_IOERR_WRITE, file, offset + amount)) return rc;
  return Real(file)->pMethods->xWrite(Real(file), buffer, amount, offset);
}

int Truncate(sqlite3_file* file, sqlite3_int64 size) {
  if (int rc = Inject(Io::Truncate, SQLITE_IOERR_TRUNCATE)) return rc;
  return Real(file)->pMethods->xTruncate(Real(file), size);
}

int Sync(sqlite3_file* file, int flags) {
  if (int rc = Inject(Io::Sync, SQLITE_IOERR_FSYNC)) return rc;
  const int rc = Real(file)->pMethods->xSync(Real(file), flags);
  // The system's file layer syncs a new journal's directory at its first sync: a synced file
  // exists after a cut.
  const char* name = reinterpret_cast<File*>(file)->name;
  if (rc == SQLITE_OK && g_recording && name) g_durable[name] = ReadWhole(name);
  return rc;
}

int FileSize(sqlite3_file* file, sqlite3_int64* size) {
  return Real(file)->pMethods->xFileSize(Real(file), size);
}

int Lock(sqlite3_file* file, int level) {
  if (int rc = Inject(Io::Lock, SQLITE_IOERR_LOCK)) return rc;
  return Real(file)->pMethods->xLock(Real(file), level);
}

int Unlock(sqlite3_file* file, int level) {
  if (int rc = Inject(Io::Lock, SQLITE_IOERR_UNLOCK)) return rc;
  return Real(file)->pMethods->xUnlock(Real(file), level);
}

int CheckReservedLock(sqlite3_file* file, int* out) {
  if (int rc = Inject(Io::Lock, SQLITE_IOERR_CHECKRESERVEDLOCK)) return rc;
  return Real(file)->pMethods->xCheckReservedLock(Real(file), out);
}

int FileControl(sqlite3_file* file, int op, void* arg) {
  return Real(file)->pMethods->xFileControl(Real(file), op, arg);
}

int SectorSize(sqlite3_file* file) { return Real(file)->pMethods->xSectorSize(Real(file)); }

int DeviceCharacteristics(sqlite3_file* file) {
  return Real(file)->pMethods->xDeviceCharacteristics(Real(file));
}

int ShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
  if (int rc = Inject(Io::Shm, SQLITE_IOERR_SHMMAP)) return rc;
  return Real(file)->pMethods->xShmMap(Real(file), region, size, extend, out);
}

// Releases of WAL-index locks pass untouched: SQLite takes them to succeed (it ignores their
// answer), so a failed one would leave a lock held that no later call releases, which no real
// system does.
int ShmLock(sqlite3_file* file, int offset, int n, int flags) {
  if (!(flags & SQLITE_SHM_UNLOCK))
    if (int rc = Inject(Io::Lock, SQLITE_IOERR_SHMLOCK)) return rc;
  return Real(file)->pMethods->xShmLock(Real(file), offset, n, flags);
}

void ShmBarrier(sqlite3_file* file) { Real(file)->pMethods->xShmBarrier(Real(file)); }

int ShmUnmap(sqlite3_file* file, int deleteFlag) {
  return Real(file)->pMethods->xShmUnmap(Real(file), deleteFlag);
}

int Fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
  return Real(file)->pMethods->xFetch(Real(file), offset, amount, out);
}

int Unfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
  return Real(file)->pMethods->xUnfetch(Real(file), offset, page);
}

// One method table per version the real VFS may hand out, so that SQLite sees the same
// capabilities (shared memory for WAL, memory mapping) as without the wrapper.
sqlite3_io_methods MethodsOfVersion(int version) {
  sqlite3_io_methods methods = {version, Close, Read, Write, Truncate, Sync, FileSize, Lock,
                                Unlock, CheckReservedLock, FileControl, SectorSize,
                                DeviceCharacteristics, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr};
  if (version >= 2) {
    methods.xShmMap = ShmMap;
    methods.xShmLock = ShmLock;
    methods.xShmBarrier = ShmBarrier;
    methods.xShmUnmap = ShmUnmap;
  }
  if (version >= 3) {
    methods.xFetch = Fetch;
    methods.xUnfetch = Unfetch;
  }
  return methods;
}

const sqlite3_io_methods kMethods[] = {MethodsOfVersion(1), MethodsOfVersion(2),
                                       MethodsOfVersion(3)};

int Open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
  File* ours = reinterpret_cast<File*>(file);
  ours->base.pMethods = nullptr;  // a failed open is not closed
  if (int rc = Inject(Io::Open, SQLITE_CANTOPEN)) return rc;
  ours->real = reinterpret_cast<sqlite3_file*>(ours + 1);
  ours->name = name;
  if (g_recording && name && !g_durable.count(name)) g_durable[name] = ReadWhole(name);
  const int rc = g_real->xOpen(g_real, name, ours->real, flags, outFlags);
  if (const sqlite3_io_methods* real = ours->real->pMethods) {
    int version = real->iVersion < 1 ? 1 : real->iVersion > 3 ? 3 : real->iVersion;
    if (!g_sharedMemory) version = 1;
    ours->base.pMethods = &kMethods[version - 1];
  }
  return rc;
}

int Delete(sqlite3_vfs*, const char* name, int syncDirectory) {
  if (int rc = Inject(Io::Delete, SQLITE_IOERR_DELETE)) return rc;
  if (g_recording && name) {
    if (syncDirectory) g_durable[name] = std::nullopt;
    else if (!g_durable.count(name)) g_durable[name] = std::nullopt;  // never made durable
  }
  return g_real->xDelete(g_real, name, syncDirectory);
}

}  // namespace

const char* IoName(Io kind) {
  static const char* const kNames[] = {"open", "read",   "write", "truncate",
                                       "sync", "lock", "delete", "shm"};
  return kNames[static_cast<int>(kind)];
}

const char* CodeName(Code code) {
  switch (code) {
    case Code::Natural: return "SQLITE_IOERR_*";
    case Code::Full: return "SQLITE_FULL";
    case Code::Generic: break;
  }
  return "SQLITE_IOERR";
}

void InstallFaultVfs() {
  if (g_real) return;
  g_real = sqlite3_vfs_find(nullptr);
  if (!g_real) throw std::runtime_error("no default SQLite VFS");
  // Everything else (names, randomness, time, dynamic loading) is the real VFS's own.
  g_vfs = *g_real;
  g_vfs.pNext = nullptr;
  g_vfs.zName = "fault";
  g_vfs.szOsFile = static_cast<int>(sizeof(File)) + g_real->szOsFile;
  g_vfs.xOpen = Open;
  g_vfs.xDelete = Delete;
  if (sqlite3_vfs_register(&g_vfs, 1) != SQLITE_OK)
    throw std::runtime_error("cannot register the fault VFS");
}

void SetSharedMemory(bool available) { g_sharedMemory = available; }

void StartPowerCut(const std::vector<std::string>& files) {
  g_durable.clear();
  for (const std::string& file : files) g_durable[file] = ReadWhole(file);
  g_recording = true;
}

void PowerCut() {
  g_recording = false;
  for (const auto& [path, content] : g_durable) {
    if (!content) {
      std::remove(path.c_str());
      continue;
    }
    FILE* out = fopen(path.c_str(), "wb");
    if (!out || fwrite(content->data(), 1, content->size(), out) != content->size() ||
        fclose(out) != 0)
      throw std::runtime_error("cannot put back " + path);
  }
  g_durable.clear();
}

void StartIo(const IoFault& fault) {
  g_window = Window{};
  g_window.fault = fault;
  g_window.open = true;
}

IoCounts StopIo() {
  g_window.open = false;
  return g_window.counts;
}

}  // namespace fault
