// The audit object of the sibling network module, as this library uses it. Only the fifth slot
// is ever called; the four before it belong to the sibling and keep their places in the table.
#pragma once

class IAuditLog {
 public:
  virtual void Slot0() = 0;
  virtual void Slot1() = 0;
  virtual void Slot2() = 0;
  virtual void Slot3() = 0;
  // Hands over one upload document (kind is always 2). 0: accepted; anything else: refused.
  // The call is synchronous; the text stays the caller's.
  virtual int UploadOperLog(int kind, const char* document) = 0;
};

// The sibling module's exports, with the same signatures as this library's.
using PeerCreateObjectFn = void* (*)(const wchar_t* name);
using PeerReleaseObjectFn = void (*)(const wchar_t* name, void* object);
