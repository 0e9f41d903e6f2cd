#include "host.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "fault_vfs.h"
#include "system.h"

namespace testing_support {

namespace fs = std::filesystem;

// "机密文件" in GBK.
const char kGbkText[] = "\xBB\xFA\xC3\xDC\xCE\xC4\xBC\xFE";

std::string BuildPath(const std::string& relative) {
  const fs::path wanted = FsPath(relative);
  const char* origin = getenv(kBuildPathOrigin);
  const fs::path start = origin && *origin ? FsPath(origin) : FsPath(ThisProgram()).parent_path();
  for (fs::path dir = start;; dir = dir.parent_path()) {
    const fs::path candidate = (dir / wanted).make_preferred();
    if (fs::exists(candidate)) return candidate.u8string();
    if (dir == dir.parent_path()) return relative;
  }
}

std::string LibraryPath() { return BuildPath(TIERSTAMP_LIBRARY_PATH); }

const char kLibraryFile[] = TIERSTAMP_LIBRARY_FILE;
const char kCourierFile[] = TIERSTAMP_COURIER_FILE;
const char kScribeFile[] = TIERSTAMP_SCRIBE_FILE;

std::string CourierPath(Courier variant) {
  switch (variant) {
    case Courier::Normal:
      return BuildPath(TIERSTAMP_FAKES_DIR "/courier/" TIERSTAMP_COURIER_FILE);
    case Courier::NoRelease:
      return BuildPath(TIERSTAMP_FAKES_DIR "/courier_norelease/" TIERSTAMP_COURIER_FILE);
    case Courier::NullObject:
      return BuildPath(TIERSTAMP_FAKES_DIR "/courier_nullobject/" TIERSTAMP_COURIER_FILE);
    case Courier::None:
      break;
  }
  return "";
}

std::string ScribePath(bool withWide) {
  return BuildPath(withWide ? TIERSTAMP_FAKES_DIR "/scribe/" TIERSTAMP_SCRIBE_FILE
                            : TIERSTAMP_FAKES_DIR "/scribe_nowide/" TIERSTAMP_SCRIBE_FILE);
}

TempDir::TempDir() : path_(MakeTempDirectory()) {}

TempDir::~TempDir() {
  std::error_code ignored;
  // A directory without owner write or search permission would keep remove_all from deleting its
  // entries, so the rights are added back first. This reaches the top directory only, not those
  // below it. The error_code overloads report failures without throwing, which a destructor must
  // not do.
  fs::permissions(FsPath(path_), fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(FsPath(path_), ignored);
}

fs::path FsPath(const std::string& path) { return fs::u8path(path); }

void WriteFile(const std::string& path, const std::string& content) {
  // Binary mode keeps Windows from turning "\n" into "\r\n", so the file holds exactly the bytes
  // of content.
  std::ofstream out(FsPath(path), std::ios::binary | std::ios::trunc);
  out << content;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(FsPath(path), std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void CopyFile(const std::string& from, const std::string& to) {
  // Called without an error_code, so a failed copy throws and stops the set-up there.
  fs::copy_file(FsPath(from), FsPath(to), fs::copy_options::overwrite_existing);
}

bool WaitForFile(const std::string& path) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!fs::exists(FsPath(path))) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// ---- stand-in sibling -------------------------------------------------------------------------

void* CourierControl::Symbol(const char* name) {
  void* symbol = ModuleExport(module_, name);
  // Throwing here names the absent export; otherwise the callers would cast a null pointer to a
  // function and call it.
  if (!symbol) throw std::runtime_error(std::string("stand-in courier lacks ") + name);
  return symbol;
}

void CourierControl::SetAnswer(int answer) {
  reinterpret_cast<void (*)(int)>(Symbol("FakeCourier_SetAnswer"))(answer);
}
void CourierControl::QueueAnswer(int answer) {
  reinterpret_cast<void (*)(int)>(Symbol("FakeCourier_QueueAnswer"))(answer);
}
int CourierControl::UploadCount() {
  return reinterpret_cast<int (*)()>(Symbol("FakeCourier_UploadCount"))();
}
int CourierControl::UploadKind(int i) {
  return reinterpret_cast<int (*)(int)>(Symbol("FakeCourier_UploadKind"))(i);
}
std::string CourierControl::UploadText(int i) {
  return reinterpret_cast<const char* (*)(int)>(Symbol("FakeCourier_UploadText"))(i);
}
void* CourierControl::UploadObject(int i) {
  return reinterpret_cast<void* (*)(int)>(Symbol("FakeCourier_UploadObject"))(i);
}
int CourierControl::CreateCount() {
  return reinterpret_cast<int (*)()>(Symbol("FakeCourier_CreateCount"))();
}
int CourierControl::CreateCalls() {
  return reinterpret_cast<int (*)()>(Symbol("FakeCourier_CreateCalls"))();
}
std::wstring CourierControl::CreateName(int i) {
  return reinterpret_cast<const wchar_t* (*)(int)>(Symbol("FakeCourier_CreateName"))(i);
}
void* CourierControl::Created(int i) {
  return reinterpret_cast<void* (*)(int)>(Symbol("FakeCourier_Created"))(i);
}
int CourierControl::ReleaseCount() {
  return reinterpret_cast<int (*)()>(Symbol("FakeCourier_ReleaseCount"))();
}
void* CourierControl::Released(int i) {
  return reinterpret_cast<void* (*)(int)>(Symbol("FakeCourier_Released"))(i);
}
int CourierControl::UploadsToReleased() {
  return reinterpret_cast<int (*)()>(Symbol("FakeCourier_UploadsToReleased"))();
}
void CourierControl::HoldUploadsWhile(const std::string& file) {
  reinterpret_cast<void (*)(const char*)>(Symbol("FakeCourier_HoldWhile"))(file.c_str());
}

// ---- stand-in logger --------------------------------------------------------------------------

ScribeControl::ScribeControl() : module_(LoadedModule(kScribeFile)) {}

void* ScribeControl::Symbol(const char* name) {
  void* symbol = ModuleExport(module_, name);
  if (!symbol) throw std::runtime_error(std::string("stand-in logger lacks ") + name);
  return symbol;
}

void ScribeControl::Reset() {
  // Does nothing without a logger, so the Host constructor can call it unconditionally.
  if (module_) reinterpret_cast<void (*)()>(Symbol("FakeScribe_Reset"))();
}

std::vector<LogMessage> ScribeControl::Messages() {
  std::vector<LogMessage> messages;
  if (!module_) return messages;
  // This and the later lookups go through Symbol, so a logger lacking one of the exports throws
  // instead of giving incomplete messages.
  auto count = reinterpret_cast<int (*)()>(Symbol("FakeScribe_Count"));
  auto text = [&](const char* name, int i) {
    return std::string(reinterpret_cast<const char* (*)(int)>(Symbol(name))(i));
  };
  auto number = [&](const char* name, int i) {
    return reinterpret_cast<int (*)(int)>(Symbol(name))(i);
  };
  auto module = reinterpret_cast<const void* (*)(int)>(Symbol("FakeScribe_Module"));
  for (int i = 0, n = count(); i < n; ++i) {
    // The values are positional and must follow the member order of LogMessage. Swapping two of
    // the same type, such as file and function, would still compile.
    messages.push_back({number("FakeScribe_Level", i), module(i), number("FakeScribe_Line", i),
                        text("FakeScribe_File", i), text("FakeScribe_Function", i),
                        text("FakeScribe_Format", i), text("FakeScribe_Text", i),
                        number("FakeScribe_HasPrintA", i) != 0,
                        number("FakeScribe_HasPrintW", i) != 0});
  }
  return messages;
}

std::vector<std::string> ScribeControl::Texts() {
  std::vector<std::string> texts;
  for (auto& message : Messages()) texts.push_back(message.text);
  return texts;
}

int ScribeControl::InitCount() {
  return module_ ? reinterpret_cast<int (*)()>(Symbol("FakeScribe_InitCount"))() : 0;
}

// Unlike InitCount, which answers 0 without a logger, this needs a loaded one. The export takes
// the number of the initialisation and then the argument's position, 0 or 1.
std::pair<int, int> ScribeControl::InitArgs(int i) {
  auto arg = reinterpret_cast<int (*)(int, int)>(Symbol("FakeScribe_InitArg"));
  return {arg(i, 0), arg(i, 1)};
}

int ScribeControl::MessagesBeforeInit(int i) {
  return reinterpret_cast<int (*)(int)>(Symbol("FakeScribe_MessagesBeforeInit"))(i);
}

void* PreloadScribe(bool withWide) { return LoadModuleFile(ScribePath(withWide)); }

// ---- host -------------------------------------------------------------------------------------

Host::Host(HostOptions options)
    : debug_(dir_.path(), options.debugOutput),
      systemDir_(UseSystemDirectory(options.systemDir, systemDirHolder_.path())),
      iniFile_(systemDir_ + "/KeystoneClient.ini") {
  // The members are already constructed here, in declaration order: dir_ comes before debug_,
  // which uses its path, and scribe_ has looked for a logger before the library copy is loaded.
  libraryDir_ = dir_.path();
  if (!options.subdirectory.empty()) {
    libraryDir_ += "/" + options.subdirectory;
    fs::create_directories(FsPath(libraryDir_));
  }
  CopyFile(LibraryPath(), LibraryCopy());
  std::error_code ignored;
  if (options.courier != Courier::None) CopyFile(CourierPath(options.courier), File(kCourierFile));
  // Removed first so that an empty computerId really means no file, even in a system directory
  // where an earlier host left one. With the default options the file then reads "[SYSTEM]",
  // followed by "ComputerID=PC-0042".
  fs::remove(FsPath(iniFile_), ignored);
  if (!options.computerId.empty())
    WriteFile(iniFile_, "[SYSTEM]\nComputerID=" + options.computerId + "\n");
  // Has to come before the load: a reset afterwards would also wipe what the library logs while
  // loading.
  scribe_.Reset();
  library_ = LoadModuleFile(LibraryCopy());
  create_ = reinterpret_cast<void* (*)(const wchar_t*)>(ModuleExport(library_, "vCreateObject"));
  release_ =
      reinterpret_cast<void (*)(const wchar_t*, void*)>(ModuleExport(library_, "vReleaseObject"));
  if (!create_ || !release_) throw std::runtime_error("library lacks its exports");
}

// The INI file goes with the host: on Windows it lies in the system directory that all hosts
// share.
Host::~Host() {
  // This runs before the members are destroyed, so the module is unloaded before dir_ deletes its
  // file. Windows refuses to delete the file of a loaded module.
  if (library_) UnloadModule(library_);
  std::error_code ignored;
  fs::remove(FsPath(iniFile_), ignored);
}

std::string Host::LibraryCopy() const { return File(kLibraryFile); }

const void* Host::LibraryBase() const {
  // create_ serves as an address known to lie in the library, given along with the handle.
  return ModuleBase(library_, reinterpret_cast<void*>(create_));
}

void* Host::Create(const wchar_t* name) { return create_(name); }
void Host::Release(const wchar_t* name, void* object) { release_(name, object); }

ITierstampLocalData* Host::CreateStore() {
  return static_cast<ITierstampLocalData*>(create_(TIERSTAMP_MARKING_STORE));
}
ITierstampLocalData* Host::CreateStoreOver(const std::string& sql) {
  // The temporary Db is destroyed at the end of this statement, so its connection is closed before
  // the store opens the same file.
  Db(DatabasePath()).Exec(sql);
  return CreateStore();
}

ITierstampLocalData* Host::CreateStoreThatFailedToOpen() {
  fs::create_directory(FsPath(DatabasePath()));
  return CreateStore();
}
void Host::ReleaseStore(ITierstampLocalData* store) { release_(TIERSTAMP_MARKING_STORE, store); }
ISafeFileDB* Host::CreateMonitor() { return static_cast<ISafeFileDB*>(create_(TIERSTAMP_MONITOR_STORE)); }
void Host::ReleaseMonitor(ISafeFileDB* monitor) { release_(TIERSTAMP_MONITOR_STORE, monitor); }

std::string Host::DebugOutput() const { return debug_.Read(); }
void Host::ClearDebugOutput() { debug_.Clear(); }

// Looked up by full path on each call, so it means the sibling in this host's own directory and
// also finds one loaded after construction.
CourierControl Host::courier() { return CourierControl(LoadedModule(File(kCourierFile))); }

// ---- direct database access -------------------------------------------------------------------

Db::Db(const std::string& path) {
  if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) ADD_FAILURE() << "cannot open " << path;
}

// sqlite3_close refuses with SQLITE_BUSY while a prepared statement is alive, which is why Rows
// finalizes its own.
Db::~Db() { sqlite3_close(db_); }

int Db::TryExec(const std::string& sql) {
  return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
}

void Db::Exec(const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << (error ? error : "?");
    // SQLite allocates the message, so it must be freed with sqlite3_free. It may be null, hence
    // the "?" above.
    sqlite3_free(error);
  }
}

std::vector<std::vector<std::optional<std::string>>> Db::Rows(const std::string& sql) {
  std::vector<std::vector<std::optional<std::string>>> rows;
  sqlite3_stmt* stmt = nullptr;
  // Only the first statement in sql is compiled. On failure stmt stays null, so the early return
  // leaves nothing to finalize.
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_);
    return rows;
  }
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    std::vector<std::optional<std::string>> row;
    for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
      // The type has to be asked before sqlite3_column_text, which may convert the value. For NULL
      // it would return a null pointer, from which no std::string can be made.
      if (sqlite3_column_type(stmt, c) == SQLITE_NULL) {
        row.emplace_back();
      } else {
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
        // The byte count is taken after the text, so it measures the converted form, and zeros
        // inside the value are kept. An integer 42 arrives as "42".
        row.emplace_back(std::string(text, sqlite3_column_bytes(stmt, c)));
      }
    }
    rows.push_back(std::move(row));
  }
  sqlite3_finalize(stmt);
  return rows;
}

int64_t Db::Int(const std::string& sql) {
  auto rows = Rows(sql);
  // An absent row and a NULL both fail the test and give -1, so -1 alone does not tell an error
  // from a stored -1. Text that does not start with a number makes stoll throw.
  if (rows.empty() || rows[0].empty() || !rows[0][0]) {
    ADD_FAILURE() << "no value from " << sql;
    return -1;
  }
  return std::stoll(*rows[0][0]);
}

std::optional<std::string> Db::Text(const std::string& sql) {
  auto rows = Rows(sql);
  // nullopt stands for no row as well as for a NULL in the first column.
  if (rows.empty() || rows[0].empty()) return std::nullopt;
  return rows[0][0];
}

// ---- a file system without shared memory -------------------------------------------------------

WithoutSharedMemory::WithoutSharedMemory() : installed_(fault::InstallFaultVfs()) {
  // The initialiser has already installed the fault VFS, whose setting this is.
  fault::SetSharedMemory(false);
}

WithoutSharedMemory::~WithoutSharedMemory() {
  // Undone in reverse order: the setting goes back first, then the VFS is removed, but only if
  // this object installed it.
  fault::SetSharedMemory(true);
  if (installed_) fault::RemoveFaultVfs();
}

std::string RefuseRows(const std::string& name, const std::string& table,
                       const std::string& condition) {
  // Twice the longest value that the store's connections allow: zeroblob() refuses it there.
  return "CREATE INDEX " + name + " ON " + table + "(length(zeroblob((" + condition +
         ") * 2097152)));";
}

}  // namespace testing_support
