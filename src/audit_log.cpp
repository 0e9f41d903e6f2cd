#include "status.h"
#include "vTierstampImpl.h"

int CTierstampLocalData::WriteTierstampLog(const TIERSTAMP_LOG*, int) { return kPrepareFailed; }
int CTierstampLocalData::UploadOfflineLogList() { return kPrepareFailed; }
int CTierstampLocalData::DeleteOfflineLogList(const int*, int) { return kPrepareFailed; }
