// tierstamp's system calls on Windows: paths are UTF-8 in tierstamp and UTF-16 for the W calls.
#include <windows.h>

#include <cctype>
#include <cstring>

#include "platform/output.h"
#include "platform/system.h"
#include "platform/win32_text.h"

namespace win32_text = tierstamp::win32_text;

namespace tool_system {

using win32_text::Utf8;
using win32_text::Wide;

const char kDefaultLibrary[] =
    TIERSTAMP_MODULE_FILE(TIERSTAMP_MODULE_LIBRARY) " beside\n                    tierstamp";

namespace {

// A word in double quotes as cmd.exe passes it on and the program's runtime splits it: each
// quote inside as \", the backslashes before a quote or the closing quote doubled.
std::string CmdQuoted(const std::string& word) {
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (char c : word) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, '\\');
  return quoted + '"';
}

}  // namespace

// The POSIX paths as Windows paths, and the shell's quoting as cmd.exe's: a word in single
// quotes goes in double quotes (CmdQuoted), and an example that a shell would continue on a
// second line inside its quotes stands on one line, as cmd.exe has no such continuation.
std::string ExampleInSystemForm(const std::string& example) {
  static constexpr const char* kFolders[][2] = {
      {"/srv/docs/", "C:\\Users\\li\\Documents\\"},
      {"/backup/", "D:\\backup\\"},
      {"/tmp/", "C:\\Temp\\"},
      {"/var/backups/", "D:\\backup\\"},
  };
  std::string text;
  for (size_t at = 0; at < example.size();) {
    const char* const* folder = nullptr;
    for (const auto& entry : kFolders)
      if (example.compare(at, strlen(entry[0]), entry[0]) == 0) folder = entry;
    if (example[at] == '\n') {  // a continued line: its indentation goes with it
      at = example.find_first_not_of(' ', at + 1);
      if (at == std::string::npos) break;
      continue;
    }
    if (!folder) {
      text += example[at++];
      continue;
    }
    // Within a JSON string each backslash is written twice.
    const bool json = at > 0 && example[at - 1] == '"';
    std::string path = folder[1];
    at += strlen(folder[0]);
    for (; at < example.size() && !strchr(" \"'\n", example[at]); ++at)
      path += example[at] == '/' ? '\\' : example[at];
    for (char c : path) text += json && c == '\\' ? std::string("\\\\") : std::string(1, c);
  }
  std::string line;
  for (size_t at = 0; at < text.size();) {
    if (text[at] != '\'') {
      line += text[at++];
      continue;
    }
    const size_t end = text.find('\'', at + 1);
    if (end == std::string::npos) {
      line += text.substr(at);
      break;
    }
    line += CmdQuoted(text.substr(at + 1, end - at - 1));
    at = end + 1;
  }
  return line;
}
const char kExampleQuoting[] =
    "The examples are written for cmd.exe and .bat files: an argument in double quotes, each\n"
    "quote inside it as \\\" and the backslashes before such a quote doubled; a JSON can also\n"
    "be put in a file and given as @FILE.\n"
    "\n";

const char kSeparator = '\\';

namespace {

// The system's reason for the last failure, in a few words.
std::string Reason(DWORD error = GetLastError()) {
  return output::SystemReason(static_cast<int>(error));
}

// Opens an existing file or directory; a file that another process holds counts as opened.
bool MayOpen(const std::string& path, DWORD access) {
  HANDLE file = CreateFileW(Wide(path).c_str(), access,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
  CloseHandle(file);
  return true;
}

}  // namespace

std::string ProgramDirectory() {
  wchar_t path[32768];
  DWORD length = GetModuleFileNameW(nullptr, path, 32768);
  if (length == 0 || length >= 32768) return ".";
  std::string program = Utf8(path);
  size_t slash = LastSeparator(program);
  return slash == std::string::npos ? "." : program.substr(0, slash);
}

// The package keeps the library beside the program, and the stand-ins in a folder of their own
// beside the program's folder, so that nobody ships them by accident.
std::string InstalledLibraryDirectory() { return ProgramDirectory(); }
std::string StandInDirectory() { return AbsoluteDirectory(ProgramDirectory() + "\\..\\stand-ins"); }

std::string AbsoluteDirectory(const std::string& directory) {
  wchar_t full[32768];
  DWORD length = GetFullPathNameW(Wide(directory).c_str(), 32768, full, nullptr);
  if (length == 0 || length >= 32768) return directory;
  std::string absolute = Utf8(full);
  // A directory keeps no separator at its end, except a drive's root ("C:\").
  if (absolute.size() > 3 && LastSeparator(absolute) == absolute.size() - 1) absolute.pop_back();
  return absolute;
}

// GetFullPathNameW knows the system's forms; a "\\?\" path it leaves as it is.
std::string AbsolutePath(const std::string& path) {
  wchar_t full[32768];
  DWORD length = GetFullPathNameW(Wide(path).c_str(), 32768, full, nullptr);
  return length == 0 || length >= 32768 ? path : Utf8(full);
}

size_t LastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

FileKind KindOf(const std::string& path) {
  DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return FileKind::kMissing;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FileKind::kDirectory;
  return attributes & FILE_ATTRIBUTE_DEVICE ? FileKind::kOther : FileKind::kFile;
}

bool Exists(const std::string& path) { return KindOf(path) != FileKind::kMissing; }

bool MayRead(const std::string& path) { return MayOpen(path, GENERIC_READ); }

bool MayWrite(const std::string& path) {
  DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
    return !(attributes & FILE_ATTRIBUTE_READONLY) && MayOpen(path, GENERIC_WRITE);
  // A directory: whether a file can be made in it, tried with one that goes when it is closed.
  std::wstring probe = Wide(path) + L"\\.tierstamp-probe-" + std::to_wstring(GetCurrentProcessId());
  HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_EXISTS;
  CloseHandle(file);
  return true;
}

const char kPrivilegedAccount[] = "an administrator";

const char kDenied[] = "access denied";

std::string MissingDirectory(const std::string& directory) {
  if (KindOf(directory) != FileKind::kMissing) return "";
  bool drive = directory.size() >= 2 && directory[1] == ':' && isalpha(static_cast<unsigned char>(directory[0]));
  if (drive && GetDriveTypeW((Wide(directory.substr(0, 2)) + L"\\").c_str()) == DRIVE_NO_ROOT_DIR)
    return "no such drive: " + directory.substr(0, 2);
  return "no such folder: " + directory;
}

unsigned long long FreeBytes(const std::string& directory) {
  ULARGE_INTEGER available;
  if (!GetDiskFreeSpaceExW(Wide(directory).c_str(), &available, nullptr, nullptr)) return ~0ULL;
  return available.QuadPart;
}

bool CreateNewFile(const std::string& path, bool* exists, std::string* reason) {
  HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    *exists = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
    *reason = Reason(error);
    return false;
  }
  *exists = false;
  CloseHandle(file);
  return true;
}

void RemoveFile(const std::string& path) { DeleteFileW(Wide(path).c_str()); }

bool ReadWholeFile(const std::string& path, std::string* out, std::string* reason) {
  HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *reason = Reason();
    return false;
  }
  out->clear();
  char buffer[65536];
  DWORD got = 0;
  BOOL ok;
  while ((ok = ReadFile(file, buffer, sizeof buffer, &got, nullptr)) && got > 0)
    out->append(buffer, got);
  if (!ok) *reason = Reason();
  CloseHandle(file);
  return ok;
}

void* LoadModule(const std::string& path, bool, std::string* reason) {
  HMODULE module = LoadLibraryW(Wide(path).c_str());
  if (!module) {
    // Some of the system's texts name the file as "%1" ("Bad EXE format for %1").
    *reason = Reason();
    for (size_t at; (at = reason->find("%1")) != std::string::npos;) reason->replace(at, 2, path);
  }
  return module;
}

void* ModuleSymbol(void* module, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

std::string SystemDirectory() {
  wchar_t directory[MAX_PATH];
  UINT length = GetSystemDirectoryW(directory, MAX_PATH);
  return length == 0 || length >= MAX_PATH ? "C:\\Windows\\System32" : Utf8(directory);
}

void SetVariable(const char* name, const std::string& value) {
  SetEnvironmentVariableW(Wide(name).c_str(), Wide(value).c_str());
}

}  // namespace tool_system
