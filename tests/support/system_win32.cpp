// Test support: the system calls of a Windows host.
#include <winsock2.h>
#include <windows.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "host.h"
#include "system.h"

namespace testing_support {

namespace {

// A path or name as the W calls take it: UTF-8 to UTF-16, both separators as backslashes.
std::wstring Wide(const std::string& text) {
  int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring wide(length > 0 ? static_cast<size_t>(length) : 1, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), length);
  wide.resize(wcslen(wide.c_str()));
  for (wchar_t& c : wide)
    if (c == L'/') c = L'\\';
  return wide;
}

std::string Narrow(const std::wstring& wide) {
  int length = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string text(length > 0 ? static_cast<size_t>(length) : 1, '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, text.data(), length, nullptr, nullptr);
  text.resize(strlen(text.c_str()));
  return text;
}

std::runtime_error SystemError(const std::string& what) {
  return std::runtime_error(what + ": error " + std::to_string(GetLastError()));
}

// The reader side of the debug-output protocol that debug-output viewers use: the shared buffer
// "DBWIN_BUFFER" (the writer's process id, then the text) and the events "DBWIN_BUFFER_READY"
// and "DBWIN_DATA_READY". One reader for the whole process, started at the first use and kept to
// its end; it keeps the texts of this process only. A writer returns once it has filled the
// buffer, before the reader took it: Flush writes a marker text and waits until the reader saw
// it, so that everything written before has been read. GoogleTest on Windows writes each failure
// message there too, so a case that failed once may see them in what it reads next.
class DebugReader {
 public:
  static DebugReader& Instance() {
    static DebugReader* reader = new DebugReader();  // never destroyed: its thread runs on
    return *reader;
  }

  std::string Take() {
    std::unique_lock<std::mutex> lock(mutex_);
    FlushLocked(lock);
    std::string text;
    text.swap(text_);
    return text;
  }

  std::string Peek() {
    std::unique_lock<std::mutex> lock(mutex_);
    FlushLocked(lock);
    return text_;
  }

 private:
  static constexpr DWORD kBufferSize = 4096;
  static constexpr char kMarker[] = "\x01test host marker\x01";

  DebugReader() {
    mapping_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kBufferSize,
                                  L"DBWIN_BUFFER");
    if (!mapping_) throw SystemError("DBWIN_BUFFER");
    view_ = static_cast<const char*>(MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, kBufferSize));
    bufferReady_ = CreateEventW(nullptr, FALSE, TRUE, L"DBWIN_BUFFER_READY");
    dataReady_ = CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_DATA_READY");
    if (!view_ || !bufferReady_ || !dataReady_) throw SystemError("DBWIN events");
    std::thread([this] { Run(); }).detach();
  }

  void Run() {
    const DWORD self = GetCurrentProcessId();
    for (;;) {
      if (WaitForSingleObject(dataReady_, INFINITE) != WAIT_OBJECT_0) return;
      DWORD writer;
      memcpy(&writer, view_, sizeof writer);
      const char* text = view_ + sizeof writer;
      std::string message(text, strnlen(text, kBufferSize - sizeof writer));
      SetEvent(bufferReady_);
      if (writer != self) continue;
      std::lock_guard<std::mutex> lock(mutex_);
      if (message == kMarker) {
        ++markersSeen_;
        seen_.notify_all();
      } else {
        text_ += message;
      }
    }
  }

  void FlushLocked(std::unique_lock<std::mutex>& lock) {
    const unsigned wanted = ++markersSent_;
    lock.unlock();
    OutputDebugStringA(kMarker);
    lock.lock();
    if (!seen_.wait_for(lock, std::chrono::seconds(10), [&] { return markersSeen_ >= wanted; }))
      throw std::runtime_error("the debug-output reader saw no marker within 10 s");
  }

  HANDLE mapping_ = nullptr;
  const char* view_ = nullptr;
  HANDLE bufferReady_ = nullptr;
  HANDLE dataReady_ = nullptr;
  std::mutex mutex_;
  std::condition_variable seen_;
  std::string text_;
  unsigned markersSent_ = 0;
  unsigned markersSeen_ = 0;
};

}  // namespace

std::string MakeTempDirectory() {
  wchar_t base[MAX_PATH + 1];
  DWORD length = GetTempPathW(MAX_PATH + 1, base);
  if (length == 0 || length > MAX_PATH) throw SystemError("GetTempPathW");
  static unsigned sequence = 0;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::wstring path = std::wstring(base) + L"tierstamp-test-" +
                        std::to_wstring(GetCurrentProcessId()) + L"-" +
                        std::to_wstring(++sequence);
    if (CreateDirectoryW(path.c_str(), nullptr)) return Narrow(path);
    if (GetLastError() != ERROR_ALREADY_EXISTS) throw SystemError("CreateDirectoryW");
  }
  throw std::runtime_error("no fresh temporary directory");
}

void* LoadModuleFile(const std::string& path) {
  HMODULE module = LoadLibraryW(Wide(path).c_str());
  if (!module) throw SystemError("LoadLibraryW " + path);
  return module;
}

void* LoadedModule(const std::string& pathOrName) {
  return GetModuleHandleW(Wide(pathOrName).c_str());
}

void* ModuleExport(void* module, const char* name) {
  return module ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name))
                : nullptr;
}

void UnloadModule(void* module) { FreeLibrary(static_cast<HMODULE>(module)); }

const void* ModuleBase(void* module, void*) { return module; }

bool ModuleNamedLoaded(const std::string& fileName) { return LoadedModule(fileName) != nullptr; }

bool FileHeldOpen(const std::string& path) {
  HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
  CloseHandle(file);
  return false;
}

std::string MachineHostName() {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return "";
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  WSACleanup();
  return name;
}

// The process-wide reader serves every channel; each one starts empty.
DebugChannel::DebugChannel(const std::string&, bool) { Clear(); }
std::string DebugChannel::Read() const { return DebugReader::Instance().Peek(); }
void DebugChannel::Clear() { DebugReader::Instance().Take(); }

std::string UseSystemDirectory(const std::string& requested, const std::string&) {
  if (!requested.empty()) throw std::runtime_error("the system directory is fixed on Windows");
  char directory[MAX_PATH];
  UINT length = GetSystemDirectoryA(directory, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) throw SystemError("GetSystemDirectoryA");
  return directory;
}

int RunProcess(const std::vector<std::string>& arguments, const std::string& directory,
               const std::string& searchPath, std::string* output) {
  std::wstring commandLine;
  for (const std::string& argument : arguments) {
    if (!commandLine.empty()) commandLine += L' ';
    commandLine += L'"' + Wide(argument) + L'"';
  }
  // Standard output and error go to a file, read when the child has ended.
  const std::string outputFile = directory + "/child-output.txt";
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE out = CreateFileW(Wide(outputFile).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE) throw SystemError("CreateFileW " + outputFile);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out;
  startup.hStdError = out;
  // The child inherits this environment with PATH replaced.
  wchar_t oldPath[32768];
  DWORD oldLength = GetEnvironmentVariableW(L"PATH", oldPath, 32768);
  SetEnvironmentVariableW(L"PATH", Wide(searchPath).c_str());
  PROCESS_INFORMATION process{};
  BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                Wide(directory).c_str(), &startup, &process);
  DWORD error = GetLastError();
  SetEnvironmentVariableW(L"PATH", oldLength ? oldPath : nullptr);
  CloseHandle(out);
  if (!started) {
    SetLastError(error);
    throw SystemError("CreateProcessW");
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  if (output) *output = ReadFile(outputFile);
  return static_cast<int>(code);
}

std::string ThisProgram() {
  wchar_t path[MAX_PATH + 1];
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH + 1);
  if (length == 0 || length > MAX_PATH) throw SystemError("GetModuleFileNameW");
  return Narrow(path);
}

}  // namespace testing_support
