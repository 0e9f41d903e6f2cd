// Windows implementation of the platform layer: the services of platform.h, and their table.
#include "platform/platform.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <new>

#include "platform/platform_shared.h"
#include "platform/profile.h"
#include "platform/win32_text.h"

namespace tierstamp {

namespace {

using platform::LocalTime;
using platform::shared::Concatenate;
using platform::shared::CopyWhole;
using platform::shared::IsLoopback;
using win32_text::WidePath;

// The library's module handle, remembered by the entry point at every notification.
HMODULE g_module = nullptr;

// The module that holds this code: the DLL, or the program that links the store statically.
HMODULE OwnModule() {
  if (g_module) return g_module;
  HMODULE module = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&OwnModule), &module);
  return module;
}

bool HasSeparator(const char* path) { return strpbrk(path, "\\/") != nullptr; }

// The first non-loopback IPv4 address of this machine's interfaces that are up.
bool FirstInterfaceAddress(in_addr* found) {
  ULONG size = 16 * 1024;
  for (int attempt = 0; attempt < 3; ++attempt) {
    auto* list = static_cast<IP_ADAPTER_ADDRESSES*>(operator new(size, std::nothrow));
    if (!list) return false;
    ULONG result = GetAdaptersAddresses(
        AF_INET, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
        nullptr, list, &size);
    bool ok = false;
    for (IP_ADAPTER_ADDRESSES* adapter = result == NO_ERROR ? list : nullptr; adapter && !ok;
         adapter = adapter->Next) {
      if (adapter->OperStatus != IfOperStatusUp) continue;
      for (auto* unicast = adapter->FirstUnicastAddress; unicast && !ok; unicast = unicast->Next) {
        const sockaddr* address = unicast->Address.lpSockaddr;
        if (!address || address->sa_family != AF_INET) continue;
        in_addr candidate = reinterpret_cast<const sockaddr_in*>(address)->sin_addr;
        if (!IsLoopback(candidate)) {
          *found = candidate;
          ok = true;
        }
      }
    }
    operator delete(list);
    if (result != ERROR_BUFFER_OVERFLOW) return ok;  // else size holds what the list needs now
  }
  return false;
}

// Nothing tells cheaply whether a debugger or a debug-output viewer listens: the texts are
// always formatted, and OutputDebugStringA drops them when nobody does.
bool DebugOutputEnabled() { return true; }

void DebugOutput(const char* text) {
  if (text) OutputDebugStringA(text);
}

void SleepMs(unsigned milliseconds) { Sleep(milliseconds); }

uint64_t MonotonicMs() { return GetTickCount64(); }

bool LocalNow(LocalTime* now) {
  SYSTEMTIME time;
  GetLocalTime(&time);
  *now = {time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond};
  return true;
}

int SocketsStartup() {
  WSADATA data;
  return WSAStartup(MAKEWORD(2, 2), &data);
}

void SocketsCleanup() { WSACleanup(); }

int LastSocketError() { return WSAGetLastError(); }

int HostName(char* name, size_t capacity) {
  return platform::shared::HostName(name, capacity, LastSocketError, WSAEFAULT);
}

int HostAddress(const char* hostName, char* address, size_t capacity) {
  return platform::shared::HostAddress(hostName, FirstInterfaceAddress, address, capacity,
                                       WSAENOBUFS);
}

// The wide path of the library's own file, in UTF-8, the form SQLite takes file names in. The
// loader keeps the module's full path, also for a module loaded by a relative one: it is the
// same path whatever the host's working directory is later.
bool OwnModulePath(char* path, size_t capacity) {
  if (capacity) path[0] = '\0';
  wchar_t wide[MAX_PATH + 1];
  DWORD length = GetModuleFileNameW(OwnModule(), wide, MAX_PATH + 1);
  if (length == 0 || length > MAX_PATH) return false;
  return win32_text::Utf8Path(wide, path, capacity);
}

// The allocation base of the region that holds one of the library's statics.
const void* OwnModuleBase() {
  static const int anchor = 0;
  MEMORY_BASIC_INFORMATION region{};
  if (VirtualQuery(&anchor, &region, sizeof region) == 0) return nullptr;
  return region.AllocationBase;
}

// A path (it holds a separator) is the sibling's UTF-8 full path: found and loaded by that path
// only. A bare file name is the logger's: found among the modules loaded under that name, and
// loaded from the application's directory or System32 only, never from the current directory or
// PATH, so that a planted module is never picked up.
// A module is the system's HMODULE, known to the store as an opaque platform::Module.
platform::Module* AsModule(HMODULE handle) { return reinterpret_cast<platform::Module*>(handle); }

platform::Module* FindLoadedModule(const char* pathOrName) {
  if (!HasSeparator(pathOrName)) return AsModule(GetModuleHandleA(pathOrName));
  wchar_t wide[MAX_PATH];
  return WidePath(pathOrName, wide, MAX_PATH) ? AsModule(GetModuleHandleW(wide)) : nullptr;
}

platform::Module* LoadModule(const char* pathOrName) {
  if (!HasSeparator(pathOrName))
    return AsModule(LoadLibraryExA(pathOrName, nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS));
  wchar_t wide[MAX_PATH];
  return WidePath(pathOrName, wide, MAX_PATH) ? AsModule(LoadLibraryW(wide)) : nullptr;
}

// The last-write time of a directory (0 when it cannot be read), which changes when a file is
// created, renamed or removed in it.
uint64_t DirectoryStamp(const wchar_t* directory) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(directory, GetFileExInfoStandard, &data)) return 0;
  return (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
         data.ftLastWriteTime.dwLowDateTime;
}

// A load by bare file name searches the default directories (LOAD_LIBRARY_SEARCH_DEFAULT_DIRS):
// the program's directory and System32, besides directories that the host itself added. The
// stamps of the two are compared with those of the previous call.
bool ModuleSearchChanged() {
  static bool called = false;
  static uint64_t last[2] = {};
  wchar_t program[MAX_PATH + 1];
  wchar_t system[MAX_PATH + 1];
  DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH + 1);
  if (length == 0 || length > MAX_PATH) length = 0;
  program[length] = L'\0';
  if (wchar_t* name = wcsrchr(program, L'\\')) *name = L'\0';
  const UINT systemLength = GetSystemDirectoryW(system, MAX_PATH + 1);
  if (systemLength == 0 || systemLength > MAX_PATH) system[0] = L'\0';
  const uint64_t now[2] = {DirectoryStamp(program), DirectoryStamp(system)};
  const bool changed = !called || now[0] != last[0] || now[1] != last[1];
  called = true;
  last[0] = now[0];
  last[1] = now[1];
  return changed;
}

void* ModuleSymbol(platform::Module* module, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(module), name));
}

// The client's bytes, in the system's ANSI code page.
bool PathExists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

bool SystemDirectory(char* path, size_t capacity) {
  char directory[MAX_PATH];
  UINT length = GetSystemDirectoryA(directory, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) {
    if (capacity) path[0] = '\0';
    return false;
  }
  return CopyWhole(directory, path, capacity);
}

bool JoinPath(const char* directory, const char* name, bool inFolderOf, char* path,
              size_t capacity) {
  size_t length = strlen(directory);
  if (inFolderOf) {
    while (length > 0 && directory[length - 1] != '\\' && directory[length - 1] != '/') --length;
  }
  const bool separator =
      length > 0 && directory[length - 1] != '\\' && directory[length - 1] != '/';
  return Concatenate(path, capacity,
                     {{directory, length}, {"\\", separator ? 1u : 0u}, {name, strlen(name)}});
}

}  // namespace

// An open replay-lock file: its handle.
struct platform::ReplayLockFile {
  HANDLE file;
};

namespace {

using platform::ReplayLockFile;
using platform::SystemError;

// Fills *error with the step that failed and the system's code and text (in the ANSI code page,
// without its line end); code 0 says the step alone, a refusal of this layer's own.
void SayError(SystemError* error, const char* step, DWORD code) {
  char description[128] = "";
  if (code != 0) {
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, code, 0, description, sizeof description, nullptr);
    while (length > 0 && (description[length - 1] == '\n' || description[length - 1] == '\r' ||
                          description[length - 1] == ' '))
      description[--length] = '\0';
    if (length == 0) snprintf(description, sizeof description, "error %lu", code);
  }
  error->code = static_cast<int>(code);
  if (code == 0)
    snprintf(error->text, sizeof error->text, "%s", step);
  else
    snprintf(error->text, sizeof error->text, "%s: %s", step, description);
}

// The lock file that file opened, or null, with file closed and the reason in *error, when what
// was opened is a reparse point or a directory, or there is no memory.
ReplayLockFile* KeepLockFile(HANDLE file, SystemError* error) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(file, &information))
    SayError(error, "file information", GetLastError());
  else if (information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))
    SayError(error, "open: a link or a folder in place of the file", 0);
  else if (auto* lock = new (std::nothrow) ReplayLockFile{file})
    return lock;
  else
    SayError(error, "open", ERROR_NOT_ENOUGH_MEMORY);
  CloseHandle(file);
  return nullptr;
}

// A lock (LockFileEx, its first byte) on the file "<database>-replay" beside the database,
// opened with every share mode so that every process can open it; a file that this user may only
// read will do, as LockFileEx takes a handle with read access. A lock on the file and not a named
// object: the file is the same for every spelling of its path (drive letters, subst, junctions,
// short names) and for every session and user of the machine, and the system drops the lock when
// its holder ends. Windows locks belong to the handle, so threads of one process exclude each
// other too. The handle is not inheritable: a child process holds nothing.
ReplayLockFile* OpenReplayLock(const char* databasePath, SystemError* error) {
  char path[MAX_PATH * 4];
  wchar_t wide[MAX_PATH * 4];
  if (!Concatenate(path, sizeof path, {{databasePath, strlen(databasePath)}, {"-replay", 7}}) ||
      !WidePath(path, wide, MAX_PATH * 4)) {
    SayError(error, "path", ERROR_FILENAME_EXCED_RANGE);
    return nullptr;
  }
  // A reparse point (a symbolic link or a junction) in its place is opened as itself, never
  // followed, and refused: whoever may write the folder could point it at a file of the caller's.
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
  HANDLE file = CreateFileW(wide, GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_ALWAYS,
                            flags, nullptr);
  if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)
    file = CreateFileW(wide, GENERIC_READ, share, nullptr, OPEN_EXISTING, flags, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    SayError(error, "open", GetLastError());
    return nullptr;
  }
  return KeepLockFile(file, error);
}

platform::ReplayLockResult TryReplayLock(ReplayLockFile* lock, SystemError* error) {
  OVERLAPPED at = {};
  if (LockFileEx(lock->file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
    return platform::kReplayLockHeld;
  const DWORD code = GetLastError();
  if (code == ERROR_LOCK_VIOLATION) return platform::kReplayLockBusy;
  SayError(error, "LockFileEx", code);
  return platform::kReplayLockFailed;
}

// Unlocks before the close: the system drops the locks of a closed handle too, but not at once.
// Unlocking a handle that holds no lock fails and does nothing.
void CloseReplayLock(ReplayLockFile* lock) {
  if (!lock) return;
  OVERLAPPED at = {};
  UnlockFileEx(lock->file, 0, 1, 0, &at);
  CloseHandle(lock->file);
  delete lock;
}

constexpr platform::Services kWin32Services = {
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

// The entry point remembers the library's module handle at every notification, and nothing else.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD, LPVOID) {
  g_module = instance;
  return TRUE;
}

extern const platform::Services platform::kSystemServices = kWin32Services;

}  // namespace tierstamp
