// The object factory and the binding of the sibling module "vCourier" ("vCourier.dll").
//
// Audit objects: every creation of a marking store asks the sibling for a new audit object.
// All live stores upload through the newest one; an older one is handed back as soon as it is
// replaced, and the last one when the last live store is released (or when the host releases
// under the store's name with a null object). So every audit object is handed back exactly once,
// and releasing one store leaves the others uploading.
#include "module.h"

#include <cstring>
#include <new>

#include "peer_audit.h"
#include "monitor_log.h"
#include "platform/platform.h"
#include "trace.h"
#include "marking_store.h"

namespace {

constexpr const wchar_t kMarkingStoreName[] = L"TierstampFileInfo";
constexpr const wchar_t kMonitorStoreName[] = L"IFileSecDB";
constexpr const wchar_t kAuditObjectName[] = L"IAuditLog";
constexpr const char kPeerModule[] = "vCourier";
constexpr size_t kPathCapacity = 260;

PeerCreateObjectFn g_pfnPeerCreateObject = nullptr;
PeerReleaseObjectFn g_pfnPeerReleaseObject = nullptr;
IAuditLog* g_pAuditLog = nullptr;
int g_liveStores = 0;
// The sibling is looked for only in the directory of this library's own file.
char g_szPeerModulePath[kPathCapacity] = {};

// Binds the sibling's two exports, each null when the module lacks it; slots keep what they held
// when the module cannot be loaded. A sibling without vReleaseObject still hands out its audit
// object, which then stays with this library.
void LoadPeerModule(const char* baseName, PeerCreateObjectFn* create,
                    PeerReleaseObjectFn* release) {
  if (!g_szPeerModulePath[0] && !platform::OwnModulePath(g_szPeerModulePath, kPathCapacity))
    return;
  char name[kPathCapacity];
  char path[kPathCapacity];
  if (!platform::ModuleFileName(baseName, name, sizeof name) ||
      !platform::JoinPath(g_szPeerModulePath, name, true, path, sizeof path))
    return;

  void* module = platform::FindLoadedModule(path);
  if (!module) module = platform::LoadModule(path);
  if (!module) return;
  *create = reinterpret_cast<PeerCreateObjectFn>(platform::ModuleSymbol(module, "vCreateObject"));
  *release =
      reinterpret_cast<PeerReleaseObjectFn>(platform::ModuleSymbol(module, "vReleaseObject"));
}

void HandBackAuditLog() {
  if (g_pfnPeerReleaseObject && g_pAuditLog) g_pfnPeerReleaseObject(kAuditObjectName, g_pAuditLog);
  g_pAuditLog = nullptr;
}

void FetchAuditLog() {
  LoadPeerModule(kPeerModule, &g_pfnPeerCreateObject, &g_pfnPeerReleaseObject);
  if (!g_pfnPeerCreateObject) {
    SCRIBE("vCreateObject").Print("加载vCourier.dll失败，可能dll不存在或为64位加载\n");
    return;
  }
  auto* fresh = static_cast<IAuditLog*>(g_pfnPeerCreateObject(kAuditObjectName));
  if (!fresh || fresh == g_pAuditLog) return;  // keep the one the live stores use
  HandBackAuditLog();
  g_pAuditLog = fresh;
}

void* CreateMarkingStore() {
  FetchAuditLog();
  auto* store = new (std::nothrow) CTierstampLocalData();
  if (!store) {
    if (g_liveStores == 0) HandBackAuditLog();
    return nullptr;
  }
  ++g_liveStores;
  return static_cast<ITierstampLocalData*>(store);
}

void ReleaseMarkingStore(void* object) {
  if (object && g_liveStores > 0) --g_liveStores;
  if (!object || g_liveStores == 0) HandBackAuditLog();
  delete static_cast<CTierstampLocalData*>(static_cast<ITierstampLocalData*>(object));
}

}  // namespace

IAuditLog* CurrentAuditLog() { return g_pAuditLog; }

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
