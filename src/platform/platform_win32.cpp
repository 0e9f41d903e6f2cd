// Windows implementation of the platform layer.
#include "platform/platform.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>

#include <cstdio>
#include <cstring>
#include <new>

namespace {

// The library's module handle, remembered by the entry point at every notification.
HMODULE g_hModule = nullptr;

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD, LPVOID) {
  g_hModule = instance;
  return TRUE;
}

namespace platform {
namespace {

// Copies a whole text into a buffer, or leaves the buffer empty when it does not fit.
bool CopyWhole(const char* text, char* out, size_t capacity) {
  if (capacity == 0) return false;
  size_t length = strlen(text);
  if (length >= capacity) {
    out[0] = '\0';
    return false;
  }
  memcpy(out, text, length + 1);
  return true;
}

// The handle of the module that holds this code: the DLL, or the program that links the store
// statically (the unit tests).
HMODULE OwnModule() {
  if (g_hModule) return g_hModule;
  HMODULE module = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&OwnModule), &module);
  return module;
}

// A UTF-8 path as the wide text that the W calls take, with backslashes; false when it does not
// convert or fit.
bool WidePath(const char* path, wchar_t* wide, int capacity) {
  int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide, capacity);
  for (int i = 0; i < length; ++i)
    if (wide[i] == L'/') wide[i] = L'\\';
  return length > 0;
}

bool IsLoopback(const in_addr& address) { return (ntohl(address.s_addr) >> 24) == 127; }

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
    if (result == NO_ERROR) {
      for (IP_ADAPTER_ADDRESSES* adapter = list; adapter && !ok; adapter = adapter->Next) {
        if (adapter->OperStatus != IfOperStatusUp) continue;
        for (auto* unicast = adapter->FirstUnicastAddress; unicast && !ok;
             unicast = unicast->Next) {
          const sockaddr* address = unicast->Address.lpSockaddr;
          if (!address || address->sa_family != AF_INET) continue;
          in_addr candidate = reinterpret_cast<const sockaddr_in*>(address)->sin_addr;
          if (!IsLoopback(candidate)) {
            *found = candidate;
            ok = true;
          }
        }
      }
    }
    operator delete(list);
    if (result != ERROR_BUFFER_OVERFLOW) return ok;
  }
  return false;
}

}  // namespace

// Nothing tells cheaply whether a debugger or a debug-output viewer listens; the texts are
// always formatted.
bool DebugOutputEnabled() { return true; }

void DebugOutput(const char* text) {
  if (text) OutputDebugStringA(text);
}

void SleepMs(unsigned milliseconds) { Sleep(milliseconds); }

// The path of the library's own file in UTF-8, as SQLite takes file names.
bool OwnModulePath(char* path, size_t capacity) {
  if (capacity) path[0] = '\0';
  wchar_t wide[MAX_PATH + 1];
  DWORD length = GetModuleFileNameW(OwnModule(), wide, ARRAYSIZE(wide));
  if (length == 0 || length >= ARRAYSIZE(wide)) return false;
  for (DWORD i = 0; i < length; ++i)  // the store cuts paths at '/'
    if (wide[i] == L'\\') wide[i] = L'/';
  int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0 || static_cast<size_t>(bytes) > capacity) return false;
  return WideCharToMultiByte(CP_UTF8, 0, wide, -1, path, bytes, nullptr, nullptr) == bytes;
}

const void* OwnModuleBase() {
  static const int anchor = 0;
  MEMORY_BASIC_INFORMATION region{};
  if (VirtualQuery(&anchor, &region, sizeof region) == 0) return nullptr;
  return region.AllocationBase;
}

bool ModuleFileName(const char* name, char* fileName, size_t capacity) {
  return CopyWhole(name, fileName, capacity);
}

// A path (it holds a separator) is the UTF-8 full path of the sibling: found and loaded by that
// path only. A bare name is the logger's: found among the loaded modules by name, loaded from
// the application directory or System32 only, never from the current directory or PATH.
void* FindLoadedModule(const char* pathOrName) {
  if (!strpbrk(pathOrName, "\\/")) return GetModuleHandleA(pathOrName);
  wchar_t wide[MAX_PATH];
  return WidePath(pathOrName, wide, MAX_PATH) ? GetModuleHandleW(wide) : nullptr;
}

void* LoadModule(const char* pathOrName) {
  if (!strpbrk(pathOrName, "\\/"))
    return LoadLibraryExA(pathOrName, nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  wchar_t wide[MAX_PATH];
  return WidePath(pathOrName, wide, MAX_PATH) ? LoadLibraryW(wide) : nullptr;
}

void* ModuleSymbol(void* module, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

bool PathExists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

bool SystemDirectory(char* path, size_t capacity) {
  if (capacity) path[0] = '\0';
  char directory[MAX_PATH];
  UINT length = GetSystemDirectoryA(directory, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return false;
  return CopyWhole(directory, path, capacity);
}

void ProfileString(const char* file, const char* section, const char* key,
                   const char* defaultValue, char* value, size_t capacity) {
  if (capacity == 0) return;
  DWORD size = capacity > 0x7fffffff ? 0x7fffffff : static_cast<DWORD>(capacity);
  GetPrivateProfileStringA(section, key, defaultValue, value, size, file);
}

int SocketsStartup() {
  WSADATA data;
  return WSAStartup(MAKEWORD(2, 2), &data);
}

void SocketsCleanup() { WSACleanup(); }

int HostName(char* name, size_t capacity) {
  if (capacity == 0) return WSAEFAULT;
  int size = capacity > 0x7fffffff ? 0x7fffffff : static_cast<int>(capacity);
  if (gethostname(name, size) != 0) {
    name[0] = '\0';
    return WSAGetLastError();
  }
  if (memchr(name, '\0', capacity) == nullptr) {  // not terminated: not the host's name
    name[0] = '\0';
    return WSAEFAULT;
  }
  return 0;
}

int HostAddress(const char* hostName, char* address, size_t capacity) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* results = nullptr;
  int error = getaddrinfo(hostName, nullptr, &hints, &results);
  if (error != 0) return error;
  in_addr chosen{};
  bool have = false;
  for (addrinfo* it = results; it && !have; it = it->ai_next) {
    in_addr candidate = reinterpret_cast<sockaddr_in*>(it->ai_addr)->sin_addr;
    if (!IsLoopback(candidate)) {
      chosen = candidate;
      have = true;
    }
  }
  if (!have && !FirstInterfaceAddress(&chosen) && results) {
    chosen = reinterpret_cast<sockaddr_in*>(results->ai_addr)->sin_addr;
  }
  freeaddrinfo(results);
  char text[INET_ADDRSTRLEN];
  if (!inet_ntop(AF_INET, &chosen, text, sizeof text)) return WSAGetLastError();
  return CopyWhole(text, address, capacity) ? 0 : WSAENOBUFS;
}

bool LocalNow(LocalTime* now) {
  SYSTEMTIME time;
  GetLocalTime(&time);
  *now = {time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute, time.wSecond};
  return true;
}

}  // namespace platform
