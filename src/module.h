// The object factory behind the two exports, and the module-wide binding of the sibling module.
#pragma once

#include <wchar.h>

class IAuditLog;

// vCreateObject and vReleaseObject. Never throw.
void* CreateObject(const wchar_t* name) noexcept;
void ReleaseObject(const wchar_t* name, void* object) noexcept;

// The audit object that the marking stores upload through, held for the lease's life: while any
// lease holds it, the object is not handed back to the sibling, even when a newer one replaces it
// or the last store is released meanwhile. get() is null when there is none.
class AuditLease {
 public:
  AuditLease();
  ~AuditLease();
  AuditLease(const AuditLease&) = delete;
  AuditLease& operator=(const AuditLease&) = delete;

  IAuditLog* get() const { return object_; }

 private:
  IAuditLog* object_;
};
