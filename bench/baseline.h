// The baseline: every operation's SQL work written by hand against the SQLite C API, with the
// statement texts the library uses (the inserts that it makes name every column of their table, as
// its own must), each statement prepared, bound, stepped and finalised per
// call, count-then-write for the upserts in one BEGIN IMMEDIATE transaction, and the same
// transactions where the library groups writes. No trace; a send does what every send must (the
// computer ID read from the INI file, the host name and address looked up, the document handed to
// the audit object), as written by hand: what remains in the library beyond this is its own cost.
#pragma once

#include <sqlite3.h>

#include "TierstampRecords.h"
#include "marking/audit_upload.h"

class IAuditLog;

namespace baseline {

int SetTierstampInfo(sqlite3* db, const TIERSTAMP_INFO* info);
int GetTierstampInfoItem(sqlite3* db, int state, const char* guid, TIERSTAMP_INFO* info);
int GetTierstampInfoList(sqlite3* db, int state, TIERSTAMP_INFO* list, int* count);
int SetKnownRange(sqlite3* db, int state, const char* guid, const KNOWN_RANGE_NODE* nodes,
                  int nodeCount);
int GetKnownRange(sqlite3* db, int state, const char* guid, KNOWN_RANGE_NODE* nodes, int* count);
int SetTierstampBasis(sqlite3* db, int state, const char* guid, const TIERSTAMP_BASIS_NODE* nodes,
                      int nodeCount);
int GetTierstampBasis(sqlite3* db, int state, const char* guid, TIERSTAMP_BASIS_NODE* nodes,
                      int* count);
int DeleteTierstampInfo(sqlite3* db, int state, const char* guid);
// WriteTierstampLog by hand: with an audit object, the entry is sent first, its identity found
// afresh (the INI file read, the host looked up) as every send does; then the SQL of
// StoreTierstampLog, the entry accepted when the audit object answered 0. Without one nothing is
// sent and the entry is parked.
int WriteTierstampLog(sqlite3* db, const TIERSTAMP_LOG* log, IAuditLog* audit);
// The SQL of WriteTierstampLog once the send has answered: accepted writes the local copy,
// refused parks the entry and writes the local copy in one transaction.
int StoreTierstampLog(sqlite3* db, const TIERSTAMP_LOG* log, bool accepted);
// UploadOfflineLogList by hand: count; with rows parked, the replay lock taken and the probe that
// the rows can be deleted, as every replay must; one read of every parked entry into one block,
// then each entry sent alone as WriteTierstampLog sends (its identity found afresh, the document
// of the library's writer, the audit object) and its row deleted in a write of its own.
int UploadOfflineLogList(sqlite3* db, IAuditLog* audit);
int SetMarkFileInfo(sqlite3* db, const char* guid, const MARK_FILE_INFO* info);
int GetMarkFileInfo(sqlite3* db, const char* guid, MARK_FILE_INFO* info);
int SetKeyValue(sqlite3* db, const char* key, const char* value);
int GetKeyValue(sqlite3* db, const char* key, char* value, int capacity);
int GetBackUpFileInfo(sqlite3* db, const char* path, BACKUP_FILE_INFO* list, int* count);
int AddBackUpFileInfo(sqlite3* db, const BACKUP_FILE_INFO* info);
int DeleteBackUpFileInfo(sqlite3* db, const char* path, const char* fingerprint);

// The monitor-log store's SQL: every call opens the file, runs its statements and closes it.
int SetDataBasePath(const char* path);
int AddMonitorLog(const char* path, const MONITOR_LOG_ITEM* item);
int GetMonitorLogCount(const char* path, const char* user, const char* checkType,
                       const char* logTime);
int DeleteUserMonitorLog(const char* path, const char* user);

}  // namespace baseline
