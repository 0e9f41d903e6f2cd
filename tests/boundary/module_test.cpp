// The two exports, object names and lifetimes, and the binding of the sibling module.
#include <gtest/gtest.h>

#include <filesystem>

#include "host.h"

using namespace testing_support;

namespace {

// The logged text is compared with this whole string, trailing newline included.
constexpr const char kNoSibling[] = "加载vCourier.dll失败，可能dll不存在或为64位加载\n";

// An open database file stands in for a living store, because a freed object cannot be asked
// whether it is still there.
bool HeldOpen(const std::string& path) { return FileHeldOpen(path); }

}  // namespace

TEST(Factory, ServesEachObjectOnlyUnderItsExactName) {
  Host host;
  // The names as hosts spell them: the contract's constants must keep these values.
  struct Case {
    const wchar_t* name;
    bool served;
  } cases[] = {
      {L"TierstampFileInfo", true}, {L"IFileSecDB", true},   {L"tierstampfileinfo", false},
      {L"TIERSTAMPFILEINFO", false}, {L"ifilesecdb", false}, {L"IFileSecDB ", false},
      {L"", false},                  {nullptr, false},       {L"IAuditLog", false},
  };
  // The same letters in another case, or one trailing space, already make a name unknown. Such a
  // name, like an empty or null one, must yield null.
  for (const Case& c : cases) {
    void* object = host.Create(c.name);
    // A std::wstring built from a null pointer is undefined, so the null case is printed as a
    // literal.
    EXPECT_EQ(object != nullptr, c.served) << (c.name ? testing::PrintToString(std::wstring(c.name)) : "null");
    if (object) host.Release(c.name, object);
  }
}

// The three wrong names get a valid store pointer. It must survive all of them, since the
// ReleaseStore at the end still uses it and is the call that closes the file.
TEST(Factory, ReleaseUnderAnUnknownNameLeavesTheObjectAlive) {
  Host host;
  ITierstampLocalData* store = host.CreateStore();
  host.Release(L"IFileSecDB ", store);
  host.Release(L"", store);
  host.Release(nullptr, store);
  EXPECT_TRUE(HeldOpen(host.DatabasePath()));  // still its connection
  host.ReleaseStore(store);
  EXPECT_FALSE(HeldOpen(host.DatabasePath()));
}

TEST(Factory, MarkingStoreBindsTheSiblingBesideTheLibraryAndFetchesAnAuditObject) {
  Host host;
  ITierstampLocalData* store = host.CreateStore();
  ASSERT_NE(store, nullptr);
  // The control is taken after the store exists, because creating the store is what loads the
  // sibling.
  CourierControl courier = host.courier();
  ASSERT_TRUE(courier.loaded());
  // Fatal on a mismatch, since the next line reads the recorded call at index 0.
  ASSERT_EQ(courier.CreateCalls(), 1);
  EXPECT_EQ(courier.CreateName(0), L"IAuditLog");
  EXPECT_EQ(courier.ReleaseCount(), 0);
  host.ReleaseStore(store);
  ASSERT_EQ(courier.ReleaseCount(), 1);
  // The pointer handed back must be the very one the sibling handed out.
  EXPECT_EQ(courier.Released(0), courier.Created(0));
}

TEST(Factory, MonitorStoreNeedsNoSibling) {
  Host host;
  void* monitor = host.Create(TIERSTAMP_MONITOR_STORE);
  ASSERT_NE(monitor, nullptr);
  // Creating the monitor store must not load the sibling as a side effect, even though it is
  // available here.
  EXPECT_FALSE(host.courier().loaded());
  host.Release(TIERSTAMP_MONITOR_STORE, monitor);
}

TEST(Factory, WithoutSiblingTheStoreIsStillHandedOutAndTheFailureIsLogged) {
  Host host(HostOptions{Courier::None});
  ITierstampLocalData* store = host.CreateStore();
  ASSERT_NE(store, nullptr);
  auto messages = host.scribe().Messages();
  // Exactly one message is required before it is indexed; a second one would mean the failure was
  // logged twice.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text, kNoSibling);
  EXPECT_EQ(messages[0].function, "vCreateObject");
  // The database is created even though the sibling failed to load.
  EXPECT_TRUE(std::filesystem::exists(FsPath(host.DatabasePath())));
  host.ReleaseStore(store);
}

TEST(Factory, SiblingThatHandsOutNoObjectOrCannotTakeItBack) {
  for (Courier variant : {Courier::NullObject, Courier::NoRelease}) {
    // Each variant gets a fresh host, so its call count starts at zero and its log is empty.
    Host host(HostOptions{variant});
    ITierstampLocalData* store = host.CreateStore();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(host.courier().CreateCalls(), 1);
    EXPECT_TRUE(host.scribe().Texts().empty());  // the sibling was found
    // With NoRelease the audit object cannot be handed back, yet releasing the store must still
    // complete.
    host.ReleaseStore(store);
  }
}

TEST(Factory, SiblingIsLoadedOnceFromTheLibraryDirectory) {
  Host host;
  ITierstampLocalData* first = host.CreateStore();
  ITierstampLocalData* second = host.CreateStore();
  EXPECT_EQ(host.courier().CreateCalls(), 2);  // one loaded module served both creations
  host.ReleaseStore(first);
  host.ReleaseStore(second);
}

TEST(Factory, TwoStoresHaveTheirOwnConnectionsToTheSameFile) {
  Host host;
  ITierstampLocalData* first = host.CreateStore();
  ITierstampLocalData* second = host.CreateStore();
  ASSERT_NE(first, second);
#ifndef _WIN32  // the descriptors of a process are listed on POSIX only
  int descriptors = 0;
  for (auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    // The error_code overload does not throw when a descriptor cannot be read; it returns an empty
    // path, which never equals the database path.
    if (std::filesystem::read_symlink(fd.path(), error) == host.DatabasePath()) ++descriptors;
  }
  EXPECT_EQ(descriptors, 2);
#endif
  host.ReleaseStore(first);
  // Only the second connection keeps the file open now, so releasing one store must not close the
  // other's.
  EXPECT_TRUE(HeldOpen(host.DatabasePath()));
  host.ReleaseStore(second);
  EXPECT_FALSE(HeldOpen(host.DatabasePath()));
}

// Across the steps the release count goes 1, 1, 2: the second creation returns the first audit
// object, the first store's release returns nothing, and the last one returns the second object.
TEST(Factory, EveryAuditObjectIsHandedBackExactlyOnce) {
  Host host;
  ITierstampLocalData* first = host.CreateStore();
  ITierstampLocalData* second = host.CreateStore();
  CourierControl courier = host.courier();
  ASSERT_EQ(courier.CreateCount(), 2);
  // The newer object serves both stores; the one it replaced goes back at once.
  ASSERT_EQ(courier.ReleaseCount(), 1);
  EXPECT_EQ(courier.Released(0), courier.Created(0));
  host.ReleaseStore(first);
  EXPECT_EQ(courier.ReleaseCount(), 1);  // the second store still uploads through it
  host.ReleaseStore(second);
  ASSERT_EQ(courier.ReleaseCount(), 2);
  EXPECT_EQ(courier.Released(1), courier.Created(1));
}

// The audit object is tied to the release call and not to the pointer passed. The null release
// raises the count to 1, and the later real release must leave it there while still closing the
// database.
TEST(Factory, ReleaseWithANullStoreHandsBackTheAuditObjectOnly) {
  Host host;
  ITierstampLocalData* store = host.CreateStore();
  host.ReleaseStore(nullptr);
  CourierControl courier = host.courier();
  EXPECT_EQ(courier.ReleaseCount(), 1);
  EXPECT_TRUE(HeldOpen(host.DatabasePath()));  // the store itself lives on
  host.ReleaseStore(store);
  EXPECT_EQ(courier.ReleaseCount(), 1);  // nothing left to hand back
  EXPECT_FALSE(HeldOpen(host.DatabasePath()));
}

// The marking store is alive throughout, so an audit object handed back or a connection closed by
// the monitor releases would show here.
TEST(Factory, ReleasingAMonitorStoreTouchesNothingElse) {
  Host host;
  ITierstampLocalData* store = host.CreateStore();
  ISafeFileDB* monitor = host.CreateMonitor();
  host.ReleaseMonitor(monitor);
  host.ReleaseMonitor(nullptr);
  EXPECT_EQ(host.courier().ReleaseCount(), 0);
  EXPECT_TRUE(HeldOpen(host.DatabasePath()));
  host.ReleaseStore(store);
}

// A host that loads the library by a relative path and then changes its working directory: the
// store still opens the database beside the library and binds the courier there; a courier in
// the new working directory's folder of the same name is never loaded.
TEST(Factory, ALibraryLoadedByARelativePathStaysInItsFolderWhenTheHostChangesDirectory) {
  TempDir first, second;
  for (const TempDir* dir : {&first, &second})
    std::filesystem::create_directory(FsPath(dir->File("lib")));
  CopyFile(LibraryPath(), first.File("lib/") + kLibraryFile);
  CopyFile(CourierPath(Courier::Normal), first.File("lib/") + kCourierFile);
  CopyFile(CourierPath(Courier::Normal), second.File("lib/") + kCourierFile);
  const std::filesystem::path before = std::filesystem::current_path();
  struct Back {
    std::filesystem::path to;
    ~Back() { std::filesystem::current_path(to); }
  } back{before};

  std::filesystem::current_path(FsPath(first.path()));
  void* library = LoadModuleFile(std::string("lib/") + kLibraryFile);
  std::filesystem::current_path(FsPath(second.path()));
  auto create = reinterpret_cast<void* (*)(const wchar_t*)>(ModuleExport(library, "vCreateObject"));
  auto release =
      reinterpret_cast<void (*)(const wchar_t*, void*)>(ModuleExport(library, "vReleaseObject"));
  ASSERT_TRUE(create && release);
  auto* store = static_cast<ITierstampLocalData*>(create(TIERSTAMP_MARKING_STORE));
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->SetKeyValue("k", "v"), 0);
  release(TIERSTAMP_MARKING_STORE, store);

  EXPECT_TRUE(std::filesystem::exists(FsPath(first.File("lib/") + TIERSTAMP_DATABASE_FILE)));
  EXPECT_FALSE(std::filesystem::exists(FsPath(second.File("lib/") + TIERSTAMP_DATABASE_FILE)));
  EXPECT_NE(LoadedModule(first.File("lib/") + kCourierFile), nullptr);
  EXPECT_EQ(LoadedModule(second.File("lib/") + kCourierFile), nullptr);
}
