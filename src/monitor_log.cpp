/*
 * Answers each call with a constant: 0 for setting and adding, -1 for counting and deleting.
 */
#include "monitor_log.h"

int CMonitorLog::SetDataBasePath(const char*) { return 0; }
int CMonitorLog::AddMonitorLog(const MONITOR_LOG_ITEM*) { return 0; }
int CMonitorLog::GetMonitorLogCount(const char*, const char*, const char*) { return -1; }
int CMonitorLog::DeleteUserMonitorLog(const char*) { return -1; }
