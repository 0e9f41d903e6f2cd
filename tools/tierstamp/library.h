// The store library as tierstamp loads it: by path, the way a client does (the system's loader, the
// two exports), with the objects it hands out held until the command ends.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "TierstampContract.h"
#include "platform/trace_lines.h"
#include "vTierStampLocalData.h"

class StoreLibrary {
 public:
  // libraryPath: the --lib argument, or empty for the library installed beside this program.
  // trace: show the library's debug output and logger messages on stderr (see Load).
  StoreLibrary(const std::string& libraryPath, bool trace);
  ~StoreLibrary();
  StoreLibrary(const StoreLibrary&) = delete;
  StoreLibrary& operator=(const StoreLibrary&) = delete;

  // Loads the library once. Run as root or as an administrator, it first checks the code that
  // would be loaded, and the folders it lies in (CodeOthersMayChange): when others may change
  // any of it, it loads nothing and throws the Failure kExitUnsafeCode that says what and why.
  // With trace or WatchCourier, first points the library's messages at
  // a pipe of tierstamp's (TraceLines) and loads the stand-in logger found beside this program
  // or the library, so the library uses it. Throws a library Failure when the file cannot be
  // loaded or lacks the two exports.
  void Load();

  // Asks, before Load, for the courier's answers that the store reports to its logger.
  void WatchCourier() { watchCourier_ = true; }
  // The answers reported since the last call (empty without the stand-in logger).
  std::vector<int> TakeCourierAnswers();

  // The library file, with its directory made absolute, and the store database beside it.
  const std::string& path() const { return path_; }
  std::string DatabasePath() const;
  // The library's folder, the courier's file beside it, and the loggers that Load, or the store,
  // would load, in the order Load looks for one.
  const std::string& directory() const { return directory_; }
  std::string CourierPath() const;
  std::vector<std::string> LoggerCandidates() const;
  // Whether the sibling module that sends audit entries lies beside the library.
  bool HasCourier() const;

  // Creates an object by name; throws a library Failure when the library gives none.
  void* Create(const wchar_t* name);
  void Release(const wchar_t* name, void* object);

 private:
  void LoadLogger();

  std::string path_;
  std::string directory_;
  bool trace_;
  bool watchCourier_ = false;
  std::unique_ptr<TraceLines> messages_;
  void* module_ = nullptr;
  void* (*create_)(const wchar_t*) = nullptr;
  void (*release_)(const wchar_t*, void*) = nullptr;
};

// One object of the library, released under its name when the holder goes out of scope.
template <class Interface>
class Held {
 public:
  Held(StoreLibrary& library, const wchar_t* name)
      : library_(library), name_(name), object_(static_cast<Interface*>(library.Create(name))) {}
  ~Held() { library_.Release(name_, object_); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  Interface* operator->() const { return object_; }
  Interface& operator*() const { return *object_; }

 private:
  StoreLibrary& library_;
  const wchar_t* name_;
  Interface* object_;
};

inline constexpr const wchar_t kMarkingStoreName[] = TIERSTAMP_MARKING_STORE;
inline constexpr const wchar_t kMonitorStoreName[] = TIERSTAMP_MONITOR_STORE;

struct HeldMarkingStore : Held<ITierstampLocalData> {
  explicit HeldMarkingStore(StoreLibrary& library) : Held(library, kMarkingStoreName) {}
};
struct HeldMonitorStore : Held<ISafeFileDB> {
  explicit HeldMonitorStore(StoreLibrary& library) : Held(library, kMonitorStoreName) {}
};
