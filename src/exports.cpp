// The library's only two exported symbols.
#include "module.h"

#define TIERSTAMP_EXPORT extern "C" __attribute__((visibility("default")))

TIERSTAMP_EXPORT void* vCreateObject(const wchar_t* name) { return CreateObject(name); }

TIERSTAMP_EXPORT void vReleaseObject(const wchar_t* name, void* object) {
  ReleaseObject(name, object);
}
