// The object factory behind the two exports, and the module-wide binding of the sibling module.
#pragma once

#include <wchar.h>

class IAuditLog;

// vCreateObject and vReleaseObject. Never throw.
void* CreateObject(const wchar_t* name) noexcept;
void ReleaseObject(const wchar_t* name, void* object) noexcept;

// The audit object that the marking stores upload through, or null.
IAuditLog* CurrentAuditLog();
