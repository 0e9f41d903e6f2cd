// Test support: load the built library the way a host does. Each Host copies the library (and,
// where the case wants one, a stand-in sibling) into a fresh temporary directory and loads
// that copy, so every case has fresh module state and a fresh database beside the library.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "system.h"
#include "vTierStampLocalData.h"

namespace testing_support {

// Which stand-in sibling goes beside the library copy.
enum class Courier { None, Normal, NoRelease, NullObject };

// File names of the library, the sibling and the logger on this system
// ("libvCourier.so", "vCourier.dll", ...).
extern const char kLibraryFile[];
extern const char kCourierFile[];
extern const char kScribeFile[];

// The run-time path of a file that the build made at `relative` in its tree (the compile
// definitions name them so, TIERSTAMP_LIBRARY_PATH and its kin): the nearest folder, from the
// running program's own upwards, that holds it. The build tree and the tests zip lay the files
// out alike, so the programs find them wherever either is. Unchanged when no folder holds it.
// A copy of a test program run from elsewhere looks from the folder that the environment
// variable kBuildPathOrigin names instead.
std::string BuildPath(const std::string& relative);
inline constexpr char kBuildPathOrigin[] = "TIERSTAMP_TEST_ORIGIN";

// Paths of the built artefacts.
std::string LibraryPath();
std::string CourierPath(Courier variant);
std::string ScribePath(bool withWide = true);

// A fresh temporary directory, removed with everything in it at destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Paths are UTF-8 texts; FsPath makes a filesystem path of one on every system.
std::filesystem::path FsPath(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
std::string ReadFile(const std::string& path);  // empty when missing
void CopyFile(const std::string& from, const std::string& to);
// Waits until the file exists, at most a minute; false when it did not appear.
bool WaitForFile(const std::string& path);

// The stand-in sibling's recordings, read through its FakeCourier_* exports.
class CourierControl {
 public:
  explicit CourierControl(void* module) : module_(module) {}
  bool loaded() const { return module_ != nullptr; }
  void SetAnswer(int answer);
  void QueueAnswer(int answer);
  int UploadCount();
  int UploadKind(int i);
  std::string UploadText(int i);
  void* UploadObject(int i);
  int CreateCount();
  int CreateCalls();                // including calls that handed out no object
  std::wstring CreateName(int i);  // object name of each create call
  void* Created(int i);
  int ReleaseCount();
  void* Released(int i);
  int UploadsToReleased();
  // Holds every later upload open while the file exists; it creates FILE-sending when it starts
  // waiting.
  void HoldUploadsWhile(const std::string& file);

 private:
  void* Symbol(const char* name);
  void* module_;
};

// One recorded logger message.
struct LogMessage {
  int level;
  const void* module;
  int line;
  std::string file, function, format, text;
  bool hasPrintA, hasPrintW;
};

// The stand-in logger's recordings (the logger loaded in this process, if any).
class ScribeControl {
 public:
  // Finds the stand-in logger loaded in this process; empty control when there is none.
  ScribeControl();
  bool loaded() const { return module_ != nullptr; }
  void Reset();
  std::vector<LogMessage> Messages();
  std::vector<std::string> Texts();  // formatted texts, in order
  std::vector<std::string> Take() {   // the texts, then Reset()
    std::vector<std::string> texts = Texts();
    Reset();
    return texts;
  }
  int InitCount();
  std::pair<int, int> InitArgs(int i);
  int MessagesBeforeInit(int i);

 private:
  void* Symbol(const char* name);
  void* module_;
};

// Loads a host process's stand-in logger by its full path, as a host that brings its own
// logger would. Answers the module handle.
void* PreloadScribe(bool withWide = true);

struct HostOptions {
  Courier courier = Courier::Normal;
  bool debugOutput = true;    // POSIX: set TIERSTAMP_DEBUG_OUTPUT to a file in the directory
  std::string systemDir;      // POSIX: TIERSTAMP_SYSTEM_DIR; empty: a directory of the host's own
  std::string computerId = "PC-0042";  // written to KeystoneClient.ini there; empty: no file
  std::string subdirectory;   // put the library copy this deep under the temporary directory
};

class Host {
 public:
  explicit Host(HostOptions options = {});
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // The directory of the library copy, and files in it.
  const std::string& dir() const { return libraryDir_; }
  std::string File(const std::string& name) const { return libraryDir_ + "/" + name; }
  std::string LibraryCopy() const;
  std::string DatabasePath() const { return File(TIERSTAMP_DATABASE_FILE); }
  std::string SystemDir() const { return systemDir_; }
  // Load address of the library copy, as the logger record's module field carries it.
  const void* LibraryBase() const;

  void* Create(const wchar_t* name);
  void Release(const wchar_t* name, void* object);
  ITierstampLocalData* CreateStore();
  // A store whose database file held what sql made before the store opened it.
  ITierstampLocalData* CreateStoreOver(const std::string& sql);
  // A store whose database cannot be opened: a directory stands where the file belongs.
  ITierstampLocalData* CreateStoreThatFailedToOpen();
  void ReleaseStore(ITierstampLocalData* store);
  ISafeFileDB* CreateMonitor();
  void ReleaseMonitor(ISafeFileDB* monitor);

  // Everything written to the debug output so far; ClearDebugOutput empties it.
  std::string DebugOutput() const;
  void ClearDebugOutput();
  std::string TakeDebugOutput() {  // the output so far, then ClearDebugOutput()
    std::string output = DebugOutput();
    ClearDebugOutput();
    return output;
  }

  CourierControl courier();
  ScribeControl& scribe() { return scribe_; }

 private:
  TempDir dir_;
  std::string libraryDir_;
  DebugChannel debug_;
  TempDir systemDirHolder_;
  std::string systemDir_;
  std::string iniFile_;
  void* library_ = nullptr;
  void* (*create_)(const wchar_t*) = nullptr;
  void (*release_)(const wchar_t*, void*) = nullptr;
  ScribeControl scribe_;
};

// A direct connection to a database file, for setting up and checking rows.
class Db {
 public:
  explicit Db(const std::string& path);
  ~Db();
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  sqlite3* handle() const { return db_; }
  // Runs statements; fails the current test on an error.
  void Exec(const std::string& sql);
  // Runs statements; answers the SQLite result code.
  int TryExec(const std::string& sql);
  int64_t Int(const std::string& sql);
  // Every row of a query, NULL columns as nullopt; texts as their bytes.
  std::vector<std::vector<std::optional<std::string>>> Rows(const std::string& sql);
  std::optional<std::string> Text(const std::string& sql);  // first column of the first row

 private:
  sqlite3* db_ = nullptr;
};

// While it lives, the files that the process's SQLite opens offer no shared memory, as on a
// network file system: a connection opened meanwhile cannot use WAL and keeps the default
// rollback journal, where a connection holding an exclusive lock keeps readers out. It is a
// setting of the fault VFS (fault_vfs.h), which it makes the default while it lives. On POSIX
// the library shares the process's SQLite, so its stores opened meanwhile are affected too.
class WithoutSharedMemory {
 public:
  WithoutSharedMemory();
  ~WithoutSharedMemory();
  WithoutSharedMemory(const WithoutSharedMemory&) = delete;
  WithoutSharedMemory& operator=(const WithoutSharedMemory&) = delete;

 private:
  bool installed_;  // the fault VFS was made the default for this lifetime
};

// Fills a record's text field: the text's bytes, at most the whole field (a text as long as the
// field leaves it unterminated), then zeros.
template <size_t N>
void SetField(char (&field)[N], const std::string& text) {
  memset(field, 0, N);
  memcpy(field, text.data(), text.size() < N ? text.size() : N);
}

// The text of a record's field, up to its terminator or the field's end.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

// SQL that makes the writes of the rows of table for which condition (an expression of its
// columns) holds fail on the store's connections, as a failing disk would: an index named name
// on an expression that, for those rows, is longer than the limits of those connections allow
// (kRowRefused is their error). A connection without the limits, as Db's, makes it; "DROP INDEX
// name;" ends it. Inserts, updates and deletes of those rows fail, every other row is written.
std::string RefuseRows(const std::string& name, const std::string& table,
                       const std::string& condition = "1");
inline constexpr char kRowRefused[] = "string or blob too big";

// A text of n copies of c.
inline std::string Repeat(char c, size_t n) { return std::string(n, c); }

// GBK bytes of "机密文件" ("classified file").
extern const char kGbkText[];

}  // namespace testing_support
