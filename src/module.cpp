// The object factory and the binding of the sibling module "vCourier" ("vCourier.dll").
//
// Audit objects: every creation of a marking store asks the sibling for a new audit object.
// All live stores upload through the newest one; an older one is handed back once it is
// replaced and no upload still uses it, and the last one when the last live store is released
// (or when the host releases under the store's name with a null object). So every audit object
// is handed back exactly once, never while a send through it runs, and releasing one store
// leaves the others uploading.
//
// Threads: the host creates and releases objects one at a time, but may call the operations of
// other objects meanwhile, from other threads. Everything below is guarded by one lock, and every
// call into the sibling's exports is made under it; the sends themselves run outside it.
#include "module.h"

#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "TierstampContract.h"
#include "core/trace.h"
#include "marking/audit_upload.h"
#include "marking/marking_store.h"
#include "monitor/monitor_log.h"
#include "peers/audit_log.h"
#include "platform/module_names.h"
#include "platform/platform.h"

namespace tierstamp {

namespace {

constexpr const wchar_t kMarkingStoreName[] = TIERSTAMP_MARKING_STORE;
constexpr const wchar_t kMonitorStoreName[] = TIERSTAMP_MONITOR_STORE;
constexpr const wchar_t kAuditObjectName[] = L"IAuditLog";
constexpr size_t kPathCapacity = TIERSTAMP_PATH_CAPACITY;

// An audit object not yet handed back, with the number of sends that hold it.
struct HeldAudit {
  IAuditLog* object;
  int users;
};

// Everything the module keeps, guarded by its lock.
struct Module {
  std::mutex lock;
  PeerCreateObjectFn peerCreateObject = nullptr;
  PeerReleaseObjectFn peerReleaseObject = nullptr;
  // This library's own file: the sibling is looked for only in its directory.
  char ownPath[kPathCapacity] = {};
  int liveStores = 0;
  // The current audit object, or null; and every object held, the current one among them.
  IAuditLog* audit = nullptr;
  std::vector<HeldAudit> held;
};
Module g_module;

HeldAudit* Held(IAuditLog* object) {
  for (HeldAudit& held : g_module.held)
    if (held.object == object) return &held;
  return nullptr;
}

// Hands an object back to the sibling and forgets it.
void HandBack(IAuditLog* object) {
  if (g_module.peerReleaseObject) g_module.peerReleaseObject(kAuditObjectName, object);
  if (HeldAudit* held = Held(object))
    g_module.held.erase(g_module.held.begin() + (held - g_module.held.data()));
}

// The current object is no longer current; handed back now unless a send still uses it.
void RetireCurrent() {
  IAuditLog* old = g_module.audit;
  g_module.audit = nullptr;
  if (!old) return;
  const HeldAudit* held = Held(old);
  if (!held || held->users == 0) HandBack(old);
}

// Binds the sibling's two exports, each null when the module lacks it; slots keep what they held
// when the module cannot be loaded. A sibling without vReleaseObject still hands out its audit
// object, which then stays with this library.
void LoadPeerModule(const char* fileName, PeerCreateObjectFn* create,
                    PeerReleaseObjectFn* release) {
  if (!g_module.ownPath[0] && !platform::OwnModulePath(g_module.ownPath, kPathCapacity))
    return;
  char path[kPathCapacity];
  if (!platform::JoinPath(g_module.ownPath, fileName, true, path, sizeof path)) return;

  platform::Module* module = platform::FindLoadedModule(path);
  if (!module) module = platform::LoadModule(path);
  if (!module) return;
  *create = reinterpret_cast<PeerCreateObjectFn>(platform::ModuleSymbol(module, "vCreateObject"));
  *release =
      reinterpret_cast<PeerReleaseObjectFn>(platform::ModuleSymbol(module, "vReleaseObject"));
}

void FetchAuditLog() {
  LoadPeerModule(module_names::kCourierFile, &g_module.peerCreateObject, &g_module.peerReleaseObject);
  if (!g_module.peerCreateObject) {
    SCRIBE("vCreateObject").Print("加载vCourier.dll失败，可能dll不存在或为64位加载\n");
    return;
  }
  // The push below cannot fail once the object is had.
  g_module.held.reserve(g_module.held.size() + 1);
  auto* fresh = static_cast<IAuditLog*>(g_module.peerCreateObject(kAuditObjectName));
  if (!fresh || fresh == g_module.audit) return;  // keep the one the live stores use
  RetireCurrent();
  if (!Held(fresh)) g_module.held.push_back({fresh, 0});
  g_module.audit = fresh;
}

void* CreateMarkingStore() {
  {
    std::lock_guard<std::mutex> guard(g_module.lock);
    FetchAuditLog();
  }
  auto* store = new (std::nothrow) CTierstampLocalData(ModuleAuditSource());
  std::lock_guard<std::mutex> guard(g_module.lock);
  if (!store) {
    if (g_module.liveStores == 0) RetireCurrent();
    return nullptr;
  }
  ++g_module.liveStores;
  return static_cast<ITierstampLocalData*>(store);
}

void ReleaseMarkingStore(void* object) {
  {
    std::lock_guard<std::mutex> guard(g_module.lock);
    if (object && g_module.liveStores > 0) --g_module.liveStores;
    if (!object || g_module.liveStores == 0) RetireCurrent();
  }
  delete static_cast<CTierstampLocalData*>(static_cast<ITierstampLocalData*>(object));
}

// Lends the current audit object, counting the sends that hold it.
class HeldAuditSource final : public AuditSource {
 public:
  IAuditLog* Borrow() override {
    std::lock_guard<std::mutex> guard(g_module.lock);
    HeldAudit* held = g_module.audit ? Held(g_module.audit) : nullptr;
    if (!held) return nullptr;
    ++held->users;
    return held->object;
  }
  void GiveBack(IAuditLog* object) override {
    std::lock_guard<std::mutex> guard(g_module.lock);
    HeldAudit* held = Held(object);
    if (held && --held->users == 0 && object != g_module.audit) HandBack(object);
  }
};

}  // namespace

AuditSource& ModuleAuditSource() {
  static HeldAuditSource source;
  return source;
}

void* CreateObject(const wchar_t* name) noexcept try {
  if (!name) return nullptr;
  if (wcscmp(name, kMarkingStoreName) == 0) return CreateMarkingStore();
  if (wcscmp(name, kMonitorStoreName) == 0)
    return static_cast<ISafeFileDB*>(new (std::nothrow) CMonitorLog());
  return nullptr;
} catch (...) {
  return nullptr;
}

void ReleaseObject(const wchar_t* name, void* object) noexcept try {
  if (!name) return;
  if (wcscmp(name, kMarkingStoreName) == 0) {
    ReleaseMarkingStore(object);
  } else if (wcscmp(name, kMonitorStoreName) == 0) {
    delete static_cast<CMonitorLog*>(static_cast<ISafeFileDB*>(object));
  }
} catch (...) {
}

}  // namespace tierstamp
