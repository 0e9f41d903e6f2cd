// POSIX implementation of the platform layer: the services of platform.h, and their table.
#include "platform/platform.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <pthread.h>
#include <link.h>
#include <limits.h>
#include <strings.h>
#include <sys/inotify.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/platform_shared.h"
#include "platform/profile.h"

namespace tierstamp {

namespace {

using platform::shared::Concatenate;
using platform::shared::CopyWhole;
using platform::shared::IsLoopback;

using platform::LocalTime;

// The debug-output file, read once per load of the library. Empty: nobody listens.
const char* DebugOutputFile() {
  static const char* const file = [] {
    const char* value = secure_getenv("TIERSTAMP_DEBUG_OUTPUT");
    return (value && *value) ? value : nullptr;
  }();
  return file;
}

bool FirstInterfaceAddress(in_addr* found) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool ok = false;
  for (ifaddrs* it = list; it && !ok; it = it->ifa_next) {
    if (!it->ifa_addr || it->ifa_addr->sa_family != AF_INET) continue;
    in_addr address = reinterpret_cast<sockaddr_in*>(it->ifa_addr)->sin_addr;
    if (!IsLoopback(address)) {
      *found = address;
      ok = true;
    }
  }
  freeifaddrs(list);
  return ok;
}

bool DebugOutputEnabled() { return DebugOutputFile() != nullptr; }

void DebugOutput(const char* text) {
  const char* file = DebugOutputFile();
  if (!file || !text) return;
  int fd = open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  ssize_t ignored = write(fd, text, strlen(text));
  (void)ignored;
  close(fd);
}

uint64_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

void SleepMs(unsigned milliseconds) {
  timespec rest{static_cast<time_t>(milliseconds / 1000),
                static_cast<long>(milliseconds % 1000) * 1000000L};
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &rest, &rest) == EINTR) {
  }
}

const void* OwnModuleBase() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&OwnModuleBase), &info)) return nullptr;
  return info.dli_fbase;
}

bool JoinPath(const char* directory, const char* name, bool inFolderOf, char* path,
              size_t capacity) {
  size_t length = strlen(directory);
  if (inFolderOf) {
    const char* slash = strrchr(directory, '/');
    length = slash ? static_cast<size_t>(slash - directory) + 1 : 0;
  }
  const size_t separator = length > 0 && directory[length - 1] != '/' ? 1 : 0;
  return Concatenate(path, capacity, {{directory, length}, {"/", separator}, {name, strlen(name)}});
}

// The soname of a loaded object, or null. The loader has relocated the string table's address in
// place on most systems; where it has not, the address is still an offset from the load base.
const char* SonameOf(const dl_phdr_info& object) {
  for (int i = 0; i < object.dlpi_phnum; ++i) {
    if (object.dlpi_phdr[i].p_type != PT_DYNAMIC) continue;
    ElfW(Addr) strings = 0;
    const ElfW(Dyn)* soname = nullptr;
    for (auto* entry = reinterpret_cast<const ElfW(Dyn)*>(object.dlpi_addr +
                                                          object.dlpi_phdr[i].p_vaddr);
         entry->d_tag != DT_NULL; ++entry) {
      if (entry->d_tag == DT_STRTAB) strings = entry->d_un.d_ptr;
      if (entry->d_tag == DT_SONAME) soname = entry;
    }
    if (!soname || !strings) return nullptr;
    if (strings < object.dlpi_addr) strings += object.dlpi_addr;
    return reinterpret_cast<const char*>(strings + soname->d_un.d_val);
  }
  return nullptr;
}

// A module loaded under a bare file name: the path of the first loaded object whose path ends in
// that name or whose soname it is, as the loader itself matches a name, without its search of
// the directories.
struct LoadedByName {
  const char* name;
  char path[PATH_MAX];
  bool missedBefore;  // the last look that found nothing was for this name
  bool counted;       // the loader gave its counts of loads and unloads at the first callback
  unsigned long long adds, subs;
};

// The last look by name that found nothing, with the loader's counts of loads and unloads at that
// moment. While the counts stand, no module came or went, and the same look finds nothing again:
// its first callback says so instead of a walk through every module and its dynamic section
// (the logger's look at every message, where none is installed). Advisory: read and written
// only by a look that holds g_missedLock, each value a real miss at the counts it carries.
struct MissedLook {
  char name[64] = "";
  unsigned long long adds = 0, subs = 0;
};
MissedLook g_missed;
pthread_mutex_t g_missedLock = PTHREAD_MUTEX_INITIALIZER;

constexpr int kMatched = 1;
constexpr int kStillMissing = 2;

int MatchLoaded(dl_phdr_info* object, size_t size, void* data) {
  auto* wanted = static_cast<LoadedByName*>(data);
  if (!wanted->counted && size >= offsetof(dl_phdr_info, dlpi_subs) + sizeof object->dlpi_subs) {
    wanted->counted = true;
    wanted->adds = object->dlpi_adds;
    wanted->subs = object->dlpi_subs;
    if (wanted->missedBefore && wanted->adds == g_missed.adds && wanted->subs == g_missed.subs)
      return kStillMissing;
  }
  const char* slash = strrchr(object->dlpi_name, '/');
  if (!slash) return 0;  // the program itself, or an object without a path
  const char* soname = SonameOf(*object);
  if (strcmp(slash + 1, wanted->name) != 0 && !(soname && strcmp(soname, wanted->name) == 0))
    return 0;
  return CopyWhole(object->dlpi_name, wanted->path, sizeof wanted->path) ? kMatched : 0;
}

// The path of the library's own file as the loader gave it, made absolute against the working
// directory when it is relative (a host that loaded it by a relative path).
bool ResolveOwnModulePath(char* path, size_t capacity) {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&ResolveOwnModulePath), &info) || !info.dli_fname ||
      !*info.dli_fname) {
    if (capacity) path[0] = '\0';
    return false;
  }
  if (info.dli_fname[0] == '/') return CopyWhole(info.dli_fname, path, capacity);
  char directory[4096];
  if (!getcwd(directory, sizeof directory)) {
    if (capacity) path[0] = '\0';
    return false;
  }
  const char* name = info.dli_fname;
  while (name[0] == '.' && name[1] == '/') name += 2;
  return JoinPath(directory, name, false, path, capacity);
}

// The library's absolute path, resolved once when the library is loaded, before the host can
// change its working directory; empty when it could not be.
char g_ownModulePath[4096];

__attribute__((constructor)) void RememberOwnModulePath() {
  ResolveOwnModulePath(g_ownModulePath, sizeof g_ownModulePath);
}

bool OwnModulePath(char* path, size_t capacity) {
  if (!g_ownModulePath[0]) return ResolveOwnModulePath(path, capacity);
  return CopyWhole(g_ownModulePath, path, capacity);
}

// A module is the loader's handle (dlopen), known to the store as an opaque platform::Module.
platform::Module* AsModule(void* handle) { return static_cast<platform::Module*>(handle); }

platform::Module* FindLoadedModule(const char* pathOrName) {
  if (strchr(pathOrName, '/')) return AsModule(dlopen(pathOrName, RTLD_NOW | RTLD_NOLOAD));
  LoadedByName wanted{pathOrName, {}, false, false, 0, 0};
  // Another thread's look, or one that held the lock when this process was forked, leaves this
  // one the whole walk.
  const bool remembering = pthread_mutex_trylock(&g_missedLock) == 0;
  wanted.missedBefore = remembering && strcmp(g_missed.name, pathOrName) == 0;
  const int found = dl_iterate_phdr(MatchLoaded, &wanted);
  if (remembering && found != kMatched && found != kStillMissing) {
    const bool kept = wanted.counted && CopyWhole(pathOrName, g_missed.name, sizeof g_missed.name);
    if (!kept) g_missed.name[0] = '\0';
    g_missed.adds = wanted.adds;
    g_missed.subs = wanted.subs;
  }
  if (remembering) pthread_mutex_unlock(&g_missedLock);
  if (found != kMatched) return nullptr;
  return AsModule(dlopen(wanted.path, RTLD_NOW | RTLD_NOLOAD));
}

// The watch of the directories that a load by bare file name searches: one inotify instance, made
// at the first ModuleSearchChanged. kNoWatch before, and in a child forked without exec, which
// drops its copy (reading it would take the parent's events); kWatchUnavailable when the system
// gives none.
constexpr int kNoWatch = -1;
constexpr int kWatchUnavailable = -2;
int g_searchWatch = kNoWatch;
int g_cacheDirectoryWatch = -1;  // the watch of the directory of the loader's cache
constexpr char kLoaderCacheDirectory[] = "/etc";
constexpr char kLoaderCache[] = "ld.so.cache";

void ForkedChildDropsSearchWatch() {
  if (g_searchWatch >= 0) close(g_searchWatch);
  g_searchWatch = kNoWatch;
}

// Watches, in a new instance, every directory that the loader searches for this library's loads
// (its library path as the program started with it, this library's run path, the system
// directories: the loader's own list) and the loader's cache. A directory that does not exist is
// not watched: the loader, having found it missing, does not look there again either.
int MakeSearchWatch() {
  static const bool forkHandled =
      pthread_atfork(nullptr, nullptr, ForkedChildDropsSearchWatch) == 0;
  link_map* self = nullptr;
  Dl_info info;
  Dl_serinfo size;
  if (!forkHandled ||
      !dladdr1(reinterpret_cast<void*>(&MakeSearchWatch), &info, reinterpret_cast<void**>(&self),
               RTLD_DL_LINKMAP) ||
      !self || dlinfo(self, RTLD_DI_SERINFOSIZE, &size) != 0)
    return kWatchUnavailable;
  auto* list = static_cast<Dl_serinfo*>(malloc(size.dls_size));
  if (!list) return kWatchUnavailable;
  int watch = kWatchUnavailable;
  memcpy(list, &size, sizeof size);
  if (dlinfo(self, RTLD_DI_SERINFO, list) == 0) watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch >= 0) {
    constexpr uint32_t kChanges = IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB |
                                  IN_DELETE_SELF | IN_MOVE_SELF;
    for (unsigned i = 0; i < list->dls_cnt; ++i)
      inotify_add_watch(watch, list->dls_serpath[i].dls_name, kChanges);
    g_cacheDirectoryWatch =
        inotify_add_watch(watch, kLoaderCacheDirectory, IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE);
  } else {
    watch = kWatchUnavailable;
  }
  free(list);
  return watch;
}

bool ModuleSearchChanged() {
  if (g_searchWatch == kNoWatch) {
    g_searchWatch = MakeSearchWatch();
    return true;
  }
  if (g_searchWatch == kWatchUnavailable) return true;
  // Every event counts but those of other files in the cache's directory; a lost event
  // (IN_Q_OVERFLOW) or a dropped watch counts too.
  alignas(inotify_event) char events[4096];
  bool changed = false;
  for (ssize_t length; (length = read(g_searchWatch, events, sizeof events)) > 0;) {
    for (ssize_t at = 0; at < length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      if (event->wd != g_cacheDirectoryWatch || event->len == 0 ||
          strcmp(event->name, kLoaderCache) == 0)
        changed = true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return changed;
}

platform::Module* LoadModule(const char* pathOrName) {
  return AsModule(dlopen(pathOrName, RTLD_NOW));
}

void* ModuleSymbol(platform::Module* module, const char* name) { return dlsym(module, name); }

bool PathExists(const char* path) {
  struct stat status;
  return stat(path, &status) == 0;
}

bool SystemDirectory(char* path, size_t capacity) {
  return CopyWhole(platform::PosixSystemDirectory(), path, capacity);
}

int SocketsStartup() { return 0; }
void SocketsCleanup() {}

int LastError() { return errno; }

int HostName(char* name, size_t capacity) {
  return platform::shared::HostName(name, capacity, LastError, ENAMETOOLONG);
}

int HostAddress(const char* hostName, char* address, size_t capacity) {
  return platform::shared::HostAddress(hostName, FirstInterfaceAddress, address, capacity,
                                       ENOSPC);
}

bool LocalNow(LocalTime* now) {
  time_t seconds = time(nullptr);
  tm parts;
  if (!localtime_r(&seconds, &parts)) return false;
  *now = {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
          parts.tm_hour,        parts.tm_min,     parts.tm_sec};
  return true;
}

}  // namespace

// An open replay-lock file of this process, with its descriptor, in the list of them that a
// child forked meanwhile walks (ForkedChildClosesReplayLocks). A descriptor is opened and entered
// under the list's mutex, which the fork handlers hold across a fork: no child is forked between
// the open and the entry.
struct platform::ReplayLockFile {
  int fd;  // -1 in a forked child, which closed its copy
  ReplayLockFile* previous;
  ReplayLockFile* next;
};

namespace {

using platform::ReplayLockFile;
using platform::SystemError;

// Fills *error with the step that failed and errno's code and text.
void SayError(SystemError* error, const char* step, int code) {
  char description[128];
  error->code = code;
  snprintf(error->text, sizeof error->text, "%s: %s", step,
           strerror_r(code, description, sizeof description));
}

pthread_mutex_t g_replayLocksMutex = PTHREAD_MUTEX_INITIALIZER;
ReplayLockFile* g_replayLocks = nullptr;

void LockReplayLocks() { pthread_mutex_lock(&g_replayLocksMutex); }
void UnlockReplayLocks() { pthread_mutex_unlock(&g_replayLocksMutex); }

// In a child forked without exec: closes the child's copies of the lock descriptors, so that the
// replay lock stays with the replay and the system drops it when the parent lets it go. A close
// and not an unlock: the flock belongs to the open file description that parent and child share,
// and an unlock would drop the parent's lock too. The records stay, with no descriptor, for the
// CloseReplayLock of a replay that the forking thread itself was running.
void ForkedChildClosesReplayLocks() {
  for (ReplayLockFile* held = g_replayLocks; held; held = held->next) {
    close(held->fd);
    held->fd = -1;
  }
  UnlockReplayLocks();
}

// The fork handlers, registered once per load of the library (unloading the library removes
// them). False when they could not be registered.
bool ForkHandlersRegistered() {
  static const bool registered =
      pthread_atfork(LockReplayLocks, UnlockReplayLocks, ForkedChildClosesReplayLocks) == 0;
  return registered;
}

// Opens "<database>-replay" (O_CLOEXEC: a program that a child executes holds nothing) and enters
// it in the list; null, with the reason in *error, when the file cannot be opened or there is no
// memory. A link in its place is never followed (O_NOFOLLOW): whoever may write the folder could
// point it at a file of the caller's, which the open would create or lock. The reason given is
// that of the last open tried.
ReplayLockFile* OpenLockFile(const char* path, SystemError* error) {
  auto* held = new (std::nothrow) ReplayLockFile{-1, nullptr, nullptr};
  if (!held) {
    SayError(error, "open", ENOMEM);
    return nullptr;
  }
  LockReplayLocks();
  held->fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (held->fd < 0 && errno != ELOOP)  // another user's: read will do
    held->fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  const int failure = errno;
  if (held->fd >= 0) {
    held->next = g_replayLocks;
    if (g_replayLocks) g_replayLocks->previous = held;
    g_replayLocks = held;
  }
  UnlockReplayLocks();
  if (held->fd < 0) {
    SayError(error, "open", failure);
    delete held;
    return nullptr;
  }
  return held;
}

void CloseReplayLock(ReplayLockFile* held) {
  if (!held) return;
  LockReplayLocks();
  if (held->previous) held->previous->next = held->next;
  if (held->next) held->next->previous = held->previous;
  if (g_replayLocks == held) g_replayLocks = held->next;
  if (held->fd >= 0) close(held->fd);  // drops the flock
  UnlockReplayLocks();
  delete held;
}

// An advisory lock (flock) on the file "<database>-replay" beside the database. flock and not a
// POSIX record lock: a record lock belongs to the process, so two threads of one process would
// both hold it, and it is dropped when any descriptor of the file closes. flock belongs to the
// open file description, so every caller opens its own and excludes all others, threads of the
// same process too, and the system drops it when the holder ends. The database file itself is
// never locked here: SQLite's record locks on it are its own.
ReplayLockFile* OpenReplayLock(const char* databasePath, SystemError* error) {
  if (!ForkHandlersRegistered()) {
    SayError(error, "fork handlers", ENOMEM);  // pthread_atfork's one failure
    return nullptr;
  }
  char path[4096];
  if (!Concatenate(path, sizeof path, {{databasePath, strlen(databasePath)}, {"-replay", 7}})) {
    SayError(error, "path", ENAMETOOLONG);
    return nullptr;
  }
  return OpenLockFile(path, error);
}

platform::ReplayLockResult TryReplayLock(ReplayLockFile* held, SystemError* error) {
  int rc;
  do rc = flock(held->fd, LOCK_EX | LOCK_NB);
  while (rc != 0 && errno == EINTR);
  if (rc == 0) return platform::kReplayLockHeld;
  if (errno == EWOULDBLOCK) return platform::kReplayLockBusy;
  SayError(error, "flock", errno);
  return platform::kReplayLockFailed;
}

constexpr platform::Services kPosixServices = {
    .DebugOutput = DebugOutput,
    .DebugOutputEnabled = DebugOutputEnabled,
    .SleepMs = SleepMs,
    .MonotonicMs = MonotonicMs,
    .LocalNow = LocalNow,
    .SocketsStartup = SocketsStartup,
    .SocketsCleanup = SocketsCleanup,
    .HostName = HostName,
    .HostAddress = HostAddress,
    .OwnModulePath = OwnModulePath,
    .OwnModuleBase = OwnModuleBase,
    .FindLoadedModule = FindLoadedModule,
    .LoadModule = LoadModule,
    .ModuleSymbol = ModuleSymbol,
    .ModuleSearchChanged = ModuleSearchChanged,
    .PathExists = PathExists,
    .SystemDirectory = SystemDirectory,
    .ProfileString = platform::ReadProfileString,
    .JoinPath = JoinPath,
    .OpenReplayLock = OpenReplayLock,
    .TryReplayLock = TryReplayLock,
    .CloseReplayLock = CloseReplayLock,
};

}  // namespace

extern const platform::Services platform::kSystemServices = kPosixServices;

}  // namespace tierstamp
