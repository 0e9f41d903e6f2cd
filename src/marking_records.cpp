#include "status.h"
#include "vTierstampImpl.h"

int CTierstampLocalData::SetTierstampInfo(const TIERSTAMP_INFO*) { return kPrepareFailed; }
int CTierstampLocalData::GetTierstampInfoItem(int, const char*, TIERSTAMP_INFO*) { return kPrepareFailed; }
int CTierstampLocalData::GetTierstampInfoList(int, int, TIERSTAMP_INFO*, int*) { return kPrepareFailed; }
int CTierstampLocalData::DeleteTierstampInfo(int, const char*) { return kPrepareFailed; }
