#include "status.h"
#include "vTierstampImpl.h"

int CTierstampLocalData::GetBackUpFileInfo(const char*, BACKUP_FILE_INFO*, int*) { return kPrepareFailed; }
int CTierstampLocalData::AddBackUpFileInfo(const BACKUP_FILE_INFO*) { return kPrepareFailed; }
int CTierstampLocalData::DeleteBackUpFileInfo(const char*, const char*) { return kPrepareFailed; }
