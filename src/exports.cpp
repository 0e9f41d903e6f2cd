// The library's only two exported symbols.
#include "base/compiler.h"
#include "module.h"

TIERSTAMP_EXPORT void* vCreateObject(const wchar_t* name) { return tierstamp::CreateObject(name); }

TIERSTAMP_EXPORT void vReleaseObject(const wchar_t* name, void* object) {
  tierstamp::ReleaseObject(name, object);
}
