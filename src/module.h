// The object factory behind the two exports, and the module-wide binding of the sibling module.
#pragma once

#include <wchar.h>

namespace tierstamp {

// vCreateObject and vReleaseObject. Never throw.
void* CreateObject(const wchar_t* name) noexcept;
void ReleaseObject(const wchar_t* name, void* object) noexcept;

class AuditSource;

// The source of the module's marking stores: it lends the sibling's newest audit object. While
// a send holds an object, that object is not handed back to the sibling, even when a newer one
// replaces it or the last store is released meanwhile.
AuditSource& ModuleAuditSource();

}  // namespace tierstamp
