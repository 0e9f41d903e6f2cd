#include "status.h"
#include "vTierstampImpl.h"

int CTierstampLocalData::SetMarkFileInfo(const char*, const MARK_FILE_INFO*) { return kPrepareFailed; }
int CTierstampLocalData::GetMarkFileInfo(const char*, MARK_FILE_INFO*) { return kPrepareFailed; }
int CTierstampLocalData::SetKeyValue(const char*, const char*) { return kPrepareFailed; }
int CTierstampLocalData::GetKeyValue(const char*, char*, int) { return kPrepareFailed; }
