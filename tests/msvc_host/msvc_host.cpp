// A host built the way client teams build theirs: for the Microsoft C++ ABI, with
// clang++ --target=x86_64-pc-windows-msvc and lld-link, and without any Microsoft files. It has
// no C++ standard library and no C runtime: the compiler's own <stddef.h> and <stdint.h>, the
// client headers as the package carries them, and the few kernel32 calls below, linked through
// an import library that llvm-dlltool makes from kernel32.def.
//
// It copies the DLL and a stand-in sibling into a fresh directory, loads the DLL, and calls every
// slot of both interfaces through their C++ classes, so that the DLL (built by another compiler)
// and this host must agree on the tables of virtual operations, the calling convention and the
// records. The records' sizes and offsets are checked at compile time by TierstampRecords.h under
// the Microsoft layout rules; at run time, records whose first and last fields the DLL writes,
// and arrays of two records, show that both sides place every field and every element alike.
//   msvc_host LIBRARY COURIER
// Exit code 0 when every check held; each failed check is printed.
#include "vTierStampLocalData.h"

#ifndef _MSC_VER
#error "msvc_host is built for the Microsoft ABI only"
#endif
static_assert(sizeof(long) == 4 && sizeof(wchar_t) == 2, "not the Microsoft x64 data model");
static_assert(alignof(TIERSTAMP_INFO) == 8 && alignof(BACKUP_FILE_INFO) == 8, "int64 alignment");
static_assert(alignof(TIERSTAMP_LOG) == 4 && alignof(MONITOR_LOG_ITEM) == 4, "int32 alignment");

// ---- the kernel32 calls of this host ----

extern "C" {
__declspec(dllimport) int __stdcall CloseHandle(void* handle);
__declspec(dllimport) int __stdcall CopyFileA(const char* from, const char* to, int failIfExists);
__declspec(dllimport) int __stdcall CreateDirectoryA(const char* path, void* security);
__declspec(dllimport) void* __stdcall CreateFileA(const char* path, unsigned long access,
                                                  unsigned long share, void* security,
                                                  unsigned long disposition, unsigned long flags,
                                                  void* pattern);
__declspec(dllimport) int __stdcall DeleteFileA(const char* path);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned int code);
__declspec(dllimport) int __stdcall FreeLibrary(void* module);
__declspec(dllimport) const char* __stdcall GetCommandLineA();
__declspec(dllimport) unsigned long __stdcall GetCurrentProcessId();
__declspec(dllimport) void* __stdcall GetModuleHandleA(const char* name);
__declspec(dllimport) void* __stdcall GetProcAddress(void* module, const char* name);
__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) unsigned long __stdcall GetTempPathA(unsigned long capacity, char* path);
__declspec(dllimport) void* __stdcall LoadLibraryA(const char* path);
__declspec(dllimport) int __stdcall RemoveDirectoryA(const char* path);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* data, unsigned long size,
                                              unsigned long* written, void* overlapped);

// The compiler calls these for zero-filled and copied records; without a C runtime the host
// brings its own. (Built with -ffreestanding, so that the loops stay loops.)
void* memset(void* target, int byte, size_t size) {
  unsigned char* bytes = static_cast<unsigned char*>(target);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(byte);
  return target;
}
void* memcpy(void* target, const void* source, size_t size) {
  unsigned char* to = static_cast<unsigned char*>(target);
  const unsigned char* from = static_cast<const unsigned char*>(source);
  for (size_t i = 0; i < size; ++i) to[i] = from[i];
  return target;
}
}

namespace {

const unsigned long kStandardOutput = static_cast<unsigned long>(-11);
const unsigned long kStandardError = static_cast<unsigned long>(-12);
const unsigned long kGenericWrite = 0x40000000;
const unsigned long kCreateAlways = 2;
void* const kInvalidHandle = reinterpret_cast<void*>(-1);

// ---- texts ----

size_t Length(const char* text) {
  size_t length = 0;
  while (text[length]) ++length;
  return length;
}

bool Same(const char* a, const char* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

// A bounded text that is appended to; what does not fit is dropped (and the text marked cut).
template <size_t N>
struct Text {
  char text[N] = {};
  size_t length = 0;
  bool cut = false;
  Text& operator<<(const char* part) {
    for (; *part && length + 1 < N; ++part) text[length++] = *part;
    cut = cut || *part;
    return *this;
  }
  Text& operator<<(unsigned long number) {
    char digits[24];
    size_t count = 0;
    do digits[count++] = static_cast<char>('0' + number % 10); while (number /= 10);
    char reversed[24] = {};
    for (size_t i = 0; i < count; ++i) reversed[i] = digits[count - 1 - i];
    return *this << reversed;
  }
};
using Path = Text<TIERSTAMP_PATH_CAPACITY>;

// Copies a text into a record's field, as a client fills a zero-filled record.
template <size_t N>
void Put(char (&field)[N], const char* text) {
  size_t i = 0;
  for (; i + 1 < N && text[i]; ++i) field[i] = text[i];
  field[i] = 0;
}

template <typename Record>
void Zero(Record& record) {
  memset(&record, 0, sizeof record);
}

void Write(unsigned long stream, const char* text) {
  unsigned long written = 0;
  WriteFile(GetStdHandle(stream), text, static_cast<unsigned long>(Length(text)), &written, nullptr);
}

int g_failures = 0;

void Fail(unsigned long line, const char* condition) {
  Text<512> message;
  message << "msvc_host.cpp:" << line << ": failed: " << condition << "\n";
  Write(kStandardError, message.text);
  ++g_failures;
}

#define CHECK(condition) ((condition) ? (void)0 : Fail(__LINE__, #condition))

// ---- the command line: two paths, each possibly quoted ----

const char* NextArgument(const char* line, Path& argument) {
  while (*line == ' ' || *line == '\t') ++line;
  bool quoted = false;
  for (; *line && (quoted || (*line != ' ' && *line != '\t')); ++line) {
    char one[2] = {*line, 0};
    if (*line == '"') quoted = !quoted;
    else argument << one;
  }
  return line;
}

const char* BaseName(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') name = p + 1;
  return name;
}

bool MakeDirectory(Path& directory) {
  char base[261] = {};
  unsigned long length = GetTempPathA(sizeof base, base);
  if (length == 0 || length >= sizeof base) return false;
  for (unsigned long i = 0; i < 1000; ++i) {
    directory = Path();
    directory << base << "msvc-host-" << GetCurrentProcessId() << "-" << i;
    if (!directory.cut && CreateDirectoryA(directory.text, nullptr)) return true;
  }
  return false;
}

bool MakeEmptyFile(const char* path) {
  void* file = CreateFileA(path, kGenericWrite, 0, nullptr, kCreateAlways, 0, nullptr);
  if (file == kInvalidHandle) return false;
  CloseHandle(file);
  return true;
}

// ---- the checks ----

const char kGuidA[] = "0123456789abcdef0123456789abcdef";
const char kGuidB[] = "fedcba9876543210fedcba9876543210";

// The records live outside the stack: a frame of more than a page would need the C runtime's
// stack probe.
struct Records {
  TIERSTAMP_INFO info[2];
  TIERSTAMP_INFO read[2];
  KNOWN_RANGE_NODE range[2];
  KNOWN_RANGE_NODE rangeRead[2];
  TIERSTAMP_BASIS_NODE basis[2];
  TIERSTAMP_BASIS_NODE basisRead[2];
  TIERSTAMP_LOG log;
  MARK_FILE_INFO mark;
  MARK_FILE_INFO markRead;
  BACKUP_FILE_INFO backup[2];
  BACKUP_FILE_INFO backupRead[2];
  MONITOR_LOG_ITEM item;
} g;

// A formal record of the directory (which passes the list read's existence test) with its first
// and last fields, the 64-bit size and the formal view set; `mark` tells the two records apart.
void FillFormal(TIERSTAMP_INFO& info, const char* guid, const char* directory, int mark) {
  Zero(info);
  Put(info.FileGUID, guid);
  info.State = 2;
  Put(info.FileName, "plan.docx");
  Put(info.FilePath, directory);
  info.FileSize = 5000000000LL + mark;
  info.FileSec = 3;
  info.Permission = 6;
  info.Formal.IsUpload = true;
  Put(info.Formal.IssueTime, "2024-05-06 07:08:09");
  Put(info.KnownRange, "1:1001");
  info.RecommendSec = 40 + mark;
}

bool SameFormal(const TIERSTAMP_INFO& read, const TIERSTAMP_INFO& written) {
  return Same(read.FileGUID, written.FileGUID) && read.State == written.State &&
         read.FileSize == written.FileSize && read.Permission == written.Permission &&
         read.Formal.IsUpload && Same(read.Formal.IssueTime, written.Formal.IssueTime) &&
         Same(read.KnownRange, written.KnownRange) && read.RecommendSec == written.RecommendSec;
}

void CheckMarkingRecords(ITierstampLocalData* store, const char* directory) {
  FillFormal(g.info[0], kGuidA, directory, 1);
  FillFormal(g.info[1], kGuidB, directory, 2);
  CHECK(store->SetTierstampInfo(&g.info[0]) == TIERSTAMP_OK);  // slot 0
  CHECK(store->SetTierstampInfo(&g.info[1]) == TIERSTAMP_OK);

  Zero(g.read[0]);
  CHECK(store->GetTierstampInfoItem(2, kGuidA, &g.read[0]) == TIERSTAMP_OK);  // slot 1
  CHECK(SameFormal(g.read[0], g.info[0]));

  int count = -1;
  CHECK(store->GetTierstampInfoList(2, 0, nullptr, &count) == TIERSTAMP_OK);  // slot 2
  CHECK(count == 2);
  Zero(g.read);
  count = 2;
  CHECK(store->GetTierstampInfoList(2, 0, g.read, &count) == TIERSTAMP_OK);
  CHECK(count == 2);
  bool inOrder = Same(g.read[0].FileGUID, kGuidA);
  CHECK(SameFormal(g.read[inOrder ? 0 : 1], g.info[0]));
  CHECK(SameFormal(g.read[inOrder ? 1 : 0], g.info[1]));

  // The preliminary view of the same storage, in a record of a file that exists.
  Path document;
  document << directory << "\\plan.docx";
  CHECK(MakeEmptyFile(document.text));
  Path folder;
  folder << directory << "\\";
  Zero(g.info[0]);
  Put(g.info[0].FileGUID, kGuidA);
  g.info[0].State = 1;
  Put(g.info[0].FileName, "plan.docx");
  Put(g.info[0].FilePath, folder.text);
  g.info[0].Pre.AuditUserID = 77;
  Put(g.info[0].Pre.AuditUserName, "auditor");
  CHECK(store->SetTierstampInfo(&g.info[0]) == TIERSTAMP_OK);
  Zero(g.read[0]);
  count = 1;
  CHECK(store->GetTierstampInfoList(1, 0, g.read, &count) == TIERSTAMP_OK && count == 1);
  CHECK(g.read[0].Pre.AuditUserID == 77 && Same(g.read[0].Pre.AuditUserName, "auditor"));
  DeleteFileA(document.text);

  g.range[0] = {1, 1001};
  g.range[1] = {2, 2002};
  CHECK(store->SetKnownRange(2, kGuidA, g.range, 2) == TIERSTAMP_OK);  // slot 3
  count = -1;
  CHECK(store->GetKnownRange(2, kGuidA, nullptr, &count) == TIERSTAMP_OK && count == 2);  // slot 4
  Zero(g.rangeRead);
  CHECK(store->GetKnownRange(2, kGuidA, g.rangeRead, &count) == TIERSTAMP_OK && count == 2);
  CHECK(g.rangeRead[1].KnownNodeType == 2 && g.rangeRead[1].KnownNodeID == 2002);

  Zero(g.basis);
  g.basis[0].BasisID = 7;
  Put(g.basis[0].BasisName, "rule 7");
  g.basis[1].BasisID = 8;
  Put(g.basis[1].BasisName, "rule 8");
  CHECK(store->SetTierstampBasis(2, kGuidA, g.basis, 2) == TIERSTAMP_OK);  // slot 5
  count = -1;
  // slot 6
  CHECK(store->GetTierstampBasis(2, kGuidA, nullptr, &count) == TIERSTAMP_OK && count == 2);
  Zero(g.basisRead);
  CHECK(store->GetTierstampBasis(2, kGuidA, g.basisRead, &count) == TIERSTAMP_OK && count == 2);
  CHECK(g.basisRead[1].BasisID == 8 && Same(g.basisRead[1].BasisName, "rule 8"));

  CHECK(store->DeleteTierstampInfo(2, kGuidA) == TIERSTAMP_OK);  // slot 7
  Zero(g.read[0]);
  CHECK(store->GetTierstampInfoItem(2, kGuidA, &g.read[0]) == TIERSTAMP_NO_ROW);
  count = -1;
  CHECK(store->GetKnownRange(2, kGuidA, nullptr, &count) == TIERSTAMP_OK && count == 0);
  CHECK(store->GetTierstampInfoItem(2, kGuidB, &g.read[0]) == TIERSTAMP_OK);
}

void CheckAuditAndAuxiliary(ITierstampLocalData* store, const char* directory) {
  Zero(g.log);
  g.log.UserID = 17;
  Put(g.log.UserName, "alice");
  Put(g.log.FileGuid, kGuidA);
  Put(g.log.FileName, "plan.docx");
  Put(g.log.FilePath, directory);
  Put(g.log.LogTime, "2024-05-06 07:08:09");
  Put(g.log.Reserved3, "last field");
  CHECK(store->WriteTierstampLog(&g.log, 1) == TIERSTAMP_OK);  // slot 8: accepted by the sibling
  CHECK(store->WriteTierstampLog(&g.log, 0) == TIERSTAMP_OK);  // parked, not sent
  CHECK(store->UploadOfflineLogList() == TIERSTAMP_OK);  // slot 9: the parked one is sent

  Zero(g.mark);
  Put(g.mark.MD5, "0d5a1e5c6b2f4d0e8c7a9b1f3e2d4c6a");
  g.mark.LabelIndex = 1;
  g.mark.SealIndex = 2;
  g.mark.WatermarkIndex = 3;
  CHECK(store->SetMarkFileInfo(kGuidA, &g.mark) == TIERSTAMP_OK);  // slot 10
  Zero(g.markRead);
  CHECK(store->GetMarkFileInfo(kGuidA, &g.markRead) == TIERSTAMP_OK);  // slot 11
  CHECK(Same(g.markRead.MD5, g.mark.MD5) && g.markRead.LabelIndex == 1 &&
        g.markRead.SealIndex == 2 && g.markRead.WatermarkIndex == 3);

  CHECK(store->SetKeyValue("last-sync", "2024-03-06") == TIERSTAMP_OK);  // slot 12
  char value[32] = {};
  // slot 13
  CHECK(store->GetKeyValue("last-sync", value, static_cast<int>(sizeof value)) == TIERSTAMP_OK);
  CHECK(Same(value, "2024-03-06"));

  Path file;
  file << directory << "\\plan.docx";
  int count = -1;
  // slot 14
  CHECK(store->GetBackUpFileInfo(file.text, nullptr, &count) == TIERSTAMP_OK && count == 0);
  Zero(g.backup);
  for (int i = 0; i < 2; ++i) {
    Put(g.backup[i].FilePath, file.text);
    Put(g.backup[i].Fingerprint, i == 0 ? "f1a2b3" : "f4e5d6");
    g.backup[i].Version = 2 + i;
    g.backup[i].FileSize = 4294967296LL + i;
    Put(g.backup[i].Reserved6, i == 0 ? "sixth 0" : "sixth 1");
    CHECK(store->AddBackUpFileInfo(&g.backup[i]) == TIERSTAMP_OK);  // slot 15
  }
  Zero(g.backupRead);
  count = 2;
  CHECK(store->GetBackUpFileInfo(file.text, g.backupRead, &count) == TIERSTAMP_OK && count == 2);
  for (const BACKUP_FILE_INFO& read : g.backupRead) {
    int i = Same(read.Fingerprint, "f1a2b3") ? 0 : 1;
    CHECK(Same(read.Fingerprint, g.backup[i].Fingerprint));
    CHECK(read.Version == 2 + i && read.FileSize == 4294967296LL + i);
    CHECK(Same(read.Reserved6, g.backup[i].Reserved6));
  }
  CHECK(store->DeleteBackUpFileInfo(file.text, "f1a2b3") == TIERSTAMP_OK);  // slot 16
  count = -1;
  CHECK(store->GetBackUpFileInfo(file.text, nullptr, &count) == TIERSTAMP_OK && count == 1);
}

void CheckMonitorStore(ISafeFileDB* monitor, const char* databasePath) {
  CHECK(monitor->SetDataBasePath(databasePath) == 1);                       // slot 0
  Zero(g.item);
  Put(g.item.CheckType, "usb");
  Put(g.item.UserName, "alice");
  Put(g.item.FileName, "plan.docx");
  Put(g.item.Reserved2, "last field");
  CHECK(monitor->AddMonitorLog(&g.item) == 1);                              // slot 1
  CHECK(monitor->AddMonitorLog(&g.item) == 1);
  CHECK(monitor->GetMonitorLogCount("alice", "usb", "2000-01-01 00:00:00") == 2);  // slot 2
  CHECK(monitor->DeleteUserMonitorLog("alice") == 0);                       // slot 3
  CHECK(monitor->GetMonitorLogCount("alice", "usb", "2000-01-01 00:00:00") == 0);
}

using CreateObject = void* (*)(const wchar_t* name);
using ReleaseObject = void (*)(const wchar_t* name, void* object);

int Run() {
  Path program, library, courier;
  const char* line = NextArgument(GetCommandLineA(), program);
  NextArgument(NextArgument(line, library), courier);
  if (library.length == 0 || courier.length == 0) {
    Write(kStandardError, "usage: msvc_host LIBRARY COURIER\n");
    return 2;
  }
  Path directory;
  if (!MakeDirectory(directory)) {
    Write(kStandardError, "no temporary directory\n");
    return 2;
  }
  Path libraryCopy, courierCopy, database, monitorDb;
  libraryCopy << directory.text << "\\" << BaseName(library.text);
  courierCopy << directory.text << "\\" << BaseName(courier.text);
  database << directory.text << "\\" TIERSTAMP_DATABASE_FILE;
  monitorDb << directory.text << "\\monitor.db";
  if (!CopyFileA(library.text, libraryCopy.text, 1) ||
      !CopyFileA(courier.text, courierCopy.text, 1)) {
    Write(kStandardError, "cannot copy the library and the sibling into the test directory\n");
    return 2;
  }

  void* module = LoadLibraryA(libraryCopy.text);
  CHECK(module != nullptr);
  if (module) {
    auto create = reinterpret_cast<CreateObject>(GetProcAddress(module, "vCreateObject"));
    auto release = reinterpret_cast<ReleaseObject>(GetProcAddress(module, "vReleaseObject"));
    CHECK(create != nullptr && release != nullptr);
    if (create && release) {
      CHECK(create(L"tierstampfileinfo") == nullptr);
      auto* store = static_cast<ITierstampLocalData*>(create(TIERSTAMP_MARKING_STORE));
      CHECK(store != nullptr);
      if (store) {
        CheckMarkingRecords(store, directory.text);
        CheckAuditAndAuxiliary(store, directory.text);
      }
      release(TIERSTAMP_MARKING_STORE, store);

      auto* monitor = static_cast<ISafeFileDB*>(create(TIERSTAMP_MONITOR_STORE));
      CHECK(monitor != nullptr);
      if (monitor) CheckMonitorStore(monitor, monitorDb.text);
      release(TIERSTAMP_MONITOR_STORE, monitor);
    }
    FreeLibrary(module);
    // The library never unloads its sibling; with every object released, the host may.
    if (void* sibling = GetModuleHandleA(courierCopy.text)) FreeLibrary(sibling);
  }

  const char* const suffixes[] = {"", "-wal", "-shm", "-journal"};
  for (const char* suffix : suffixes) {
    Path file;
    file << database.text << suffix;
    DeleteFileA(file.text);
    file = Path();
    file << monitorDb.text << suffix;
    DeleteFileA(file.text);
  }
  DeleteFileA(libraryCopy.text);
  DeleteFileA(courierCopy.text);
  RemoveDirectoryA(directory.text);
  if (g_failures == 0)
    Write(kStandardOutput, "msvc_host: every slot of both objects answered as expected\n");
  return g_failures == 0 ? 0 : 1;
}

}  // namespace

// The entry point that lld-link is given (/entry:HostMain): there is no C runtime to call main.
extern "C" void HostMain() { ExitProcess(static_cast<unsigned int>(Run())); }
