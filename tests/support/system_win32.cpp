// Test support: the system calls of a Windows host.
#include <winsock2.h>
#include <windows.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "debug_output_win32.h"
#include "host.h"
#include "platform/win32_text.h"
#include "system.h"

namespace win32_text = tierstamp::win32_text;

namespace testing_support {

namespace {

using win32_text::Utf8;

// A path or name as the W calls take it: UTF-16, both separators as backslashes.
std::wstring Wide(const std::string& text) {
  std::wstring wide = win32_text::Wide(text);
  for (wchar_t& c : wide)
    if (c == L'/') c = L'\\';
  return wide;
}

std::runtime_error SystemError(const std::string& what) {
  return std::runtime_error(what + ": error " + std::to_string(GetLastError()));
}

// The debug output as debug-output viewers read it (debug_output_win32.h). One reader for the
// whole process, started at the first use and kept to its end; it keeps the texts of this process
// only. A writer returns once it has filled the buffer, before the reader took it: Flush writes a
// marker text and waits until the reader saw it, so that everything written before has been read.
// GoogleTest on Windows writes each failure message there too, so a case that failed once may see
// them in what it reads next.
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
  static constexpr char kMarker[] = "\x01test host marker\x01";

  DebugReader() {
    bool shared = false;
    if (!channel_.Open(&shared)) throw SystemError("DBWIN_BUFFER");
    std::thread([this] { Run(); }).detach();
  }

  void Run() {
    std::string message;
    for (;;) {
      DebugOutputReader::Received received = channel_.Next(INFINITE, &message);
      if (received == DebugOutputReader::kFailed) return;
      if (received != DebugOutputReader::kMessage) continue;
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

  DebugOutputReader channel_;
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
    if (CreateDirectoryW(path.c_str(), nullptr)) return Utf8(path);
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

HeldFileLock::HeldFileLock(const std::string& path) {
  HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw SystemError("cannot open " + path);
  OVERLAPPED at = {};
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    const std::runtime_error error = SystemError("cannot lock " + path);
    CloseHandle(file);
    throw error;
  }
  file_ = file;
}

HeldFileLock::~HeldFileLock() {
  OVERLAPPED at = {};
  UnlockFileEx(static_cast<HANDLE>(file_), 0, 1, 0, &at);
  CloseHandle(static_cast<HANDLE>(file_));
}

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

// The process-wide reader serves every channel; each one starts empty. A channel that is not
// enabled starts no reader, so that the library's messages are dropped as with no debugger
// attached (and a host process killed while it wrote one leaves no reader waiting for it).
DebugChannel::DebugChannel(const std::string&, bool enabled) : file_(enabled ? "DBWIN_BUFFER" : "") {
  Clear();
}
std::string DebugChannel::Read() const {
  return file_.empty() ? std::string() : DebugReader::Instance().Peek();
}
void DebugChannel::Clear() {
  if (!file_.empty()) DebugReader::Instance().Take();
}

std::string UseSystemDirectory(const std::string& requested, const std::string&) {
  if (!requested.empty()) throw std::runtime_error("the system directory is fixed on Windows");
  char directory[MAX_PATH];
  UINT length = GetSystemDirectoryA(directory, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) throw SystemError("GetSystemDirectoryA");
  return directory;
}

namespace {

// A file handle that a child inherits: for reading, or for writing from its start.
HANDLE InheritedFile(const std::string& path, bool write) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE file = CreateFileW(Wide(path).c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                            write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw SystemError("CreateFileW " + path);
  return file;
}

// This process's environment without the variables whose names start with the prefix, with the
// given ones set: a block for CreateProcessW.
std::wstring EnvironmentBlock(const ProcessSetup& setup) {
  std::vector<std::wstring> entries;
  const std::wstring prefix = win32_text::Wide(setup.clearPrefix);
  wchar_t* strings = GetEnvironmentStringsW();
  for (const wchar_t* entry = strings; *entry; entry += wcslen(entry) + 1) {
    std::wstring text = entry;
    std::wstring name = text.substr(0, text.find(L'=', 1));
    bool replaced = false;
    for (const auto& variable : setup.variables)
      replaced = replaced || _wcsicmp(name.c_str(), win32_text::Wide(variable.first).c_str()) == 0;
    bool cleared = !prefix.empty() && _wcsnicmp(name.c_str(), prefix.c_str(), prefix.size()) == 0;
    if (!replaced && !cleared) entries.push_back(text);
  }
  FreeEnvironmentStringsW(strings);
  for (const auto& variable : setup.variables)
    entries.push_back(win32_text::Wide(variable.first) + L"=" + win32_text::Wide(variable.second));
  std::wstring block;
  for (const std::wstring& entry : entries) block += entry + L'\0';
  return block + L'\0';
}

// One word of a command line, quoted so that the C runtime splits it out again unchanged:
// backslashes are doubled before a quote and at the end.
std::wstring Quoted(const std::wstring& word) {
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : word) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, L'\\');
  return quoted + L'"';
}

// Every child belongs to one job that ends its processes when this process ends.
HANDLE ChildrenJob() {
  static HANDLE job = [] {
    HANDLE created = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (created)
      SetInformationJobObject(created, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    return created;
  }();
  return job;
}

}  // namespace

// An argument as UTF-16; a byte that is no part of UTF-8 becomes the lone surrogate U+DC00 + byte,
// a text that no UTF-16 program can take as Unicode, so that a test can hand over bad input.
std::wstring Argument(const std::string& text) {
  std::wstring wide;
  for (size_t at = 0; at < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2
                    : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    std::wstring character;
    if (length > 0 && at + length <= text.size() &&
        win32_text::ToWide(CP_UTF8, MB_ERR_INVALID_CHARS, text.data() + at, length, &character)) {
      wide += character;
      at += length;
    } else {
      wide += static_cast<wchar_t>(0xDC00 + lead);
      ++at;
    }
  }
  return wide;
}

void* StartProcess(const std::vector<std::string>& arguments, const ProcessSetup& setup) {
  std::wstring commandLine = Quoted(Wide(arguments.at(0)));
  for (size_t i = 1; i < arguments.size(); ++i) commandLine += L" " + Quoted(Argument(arguments[i]));
  std::vector<HANDLE> opened;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  if (!setup.inputFile.empty())
    opened.push_back(startup.hStdInput = InheritedFile(setup.inputFile, false));
  if (!setup.outputFile.empty())
    opened.push_back(startup.hStdOutput = startup.hStdError = InheritedFile(setup.outputFile, true));
  if (!setup.errorFile.empty())
    opened.push_back(startup.hStdError = InheritedFile(setup.errorFile, true));
  std::wstring environment = EnvironmentBlock(setup);
  std::wstring directory = Wide(setup.directory);
  PROCESS_INFORMATION process{};
  // Wine now and then answers ERROR_INTERNAL_ERROR when the server is busy setting up another
  // process; that start is tried again a few times before it counts as a failure.
  BOOL started = FALSE;
  DWORD error = 0;
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (attempt) Sleep(200);
    started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                             CREATE_UNICODE_ENVIRONMENT, environment.data(),
                             directory.empty() ? nullptr : directory.c_str(), &startup, &process);
    error = GetLastError();
    if (started || error != ERROR_INTERNAL_ERROR) break;
  }
  for (HANDLE handle : opened) CloseHandle(handle);
  if (!started) {
    SetLastError(error);
    throw SystemError("CreateProcessW " + arguments[0]);
  }
  if (HANDLE job = ChildrenJob()) AssignProcessToJobObject(job, process.hProcess);
  CloseHandle(process.hThread);
  return process.hProcess;
}

int WaitProcess(void* process) {
  WaitForSingleObject(process, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  return static_cast<int>(code);
}

std::string ThisProgram() {
  wchar_t path[MAX_PATH + 1];
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH + 1);
  if (length == 0 || length > MAX_PATH) throw SystemError("GetModuleFileNameW");
  return Utf8(path);
}

}  // namespace testing_support
