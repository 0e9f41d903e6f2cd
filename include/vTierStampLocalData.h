// The library's two exports. Objects are created and released by name:
//   L"TierstampFileInfo"  ->  ITierstampLocalData (the marking store)
//   L"IFileSecDB"         ->  ISafeFileDB (the monitor-log store)
// vCreateObject answers null for any other name. Release every object under the name it was
// created with; vReleaseObject ignores names it does not serve.
#pragma once

#include <wchar.h>

#include "ISafeFileDB.h"
#include "ITierstampLocalData.h"
#include "TierstampRecords.h"

extern "C" {
void* vCreateObject(const wchar_t* name);
void vReleaseObject(const wchar_t* name, void* object);
}
