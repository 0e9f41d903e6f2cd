// The marking store, handed out by vCreateObject(L"TierstampFileInfo").
//
// Every operation answers a status code:
//   0 success; 1 a required argument is missing or empty; 2 the local database is not open;
//   3 a statement did not run to its end; 4 no matching row; 5 a statement did not prepare.
// The slot order below is a binary contract with the host. There is no destructor in the table:
// hand the object back with vReleaseObject(L"TierstampFileInfo", object).
#pragma once

#include "TierstampRecords.h"

class ITierstampLocalData {
 public:
  // Insert or update the record of info->FileGUID in the table of info->State.
  virtual int SetTierstampInfo(const TIERSTAMP_INFO* info) = 0;
  // Fill a caller-zeroed record with the stored record of guidFile at state.
  virtual int GetTierstampInfoItem(int state, const char* guidFile, TIERSTAMP_INFO* info) = 0;
  // list null: *count = number of records of the stage. Otherwise fill up to *count records whose
  // files exist, packed to the front, and set *count to their number.
  virtual int GetTierstampInfoList(int state, int reserved, TIERSTAMP_INFO* list, int* count) = 0;
  // Replace the file's knowledge range with nodes[0..nodeCount).
  virtual int SetKnownRange(int state, const char* guidFile, const KNOWN_RANGE_NODE* nodes,
                            int nodeCount) = 0;
  // nodes null: *count = number of nodes of the state; otherwise fill *count nodes.
  virtual int GetKnownRange(int state, const char* guidFile, KNOWN_RANGE_NODE* nodes,
                            int* count) = 0;
  // Replace the file's marking basis with nodes[0..nodeCount).
  virtual int SetTierstampBasis(int state, const char* guidFile, const TIERSTAMP_BASIS_NODE* nodes,
                                int nodeCount) = 0;
  // nodes null: *count = number of entries of the state; otherwise fill *count entries.
  virtual int GetTierstampBasis(int state, const char* guidFile, TIERSTAMP_BASIS_NODE* nodes,
                                int* count) = 0;
  // Delete the record of guidFile at state together with its relations of that state.
  virtual int DeleteTierstampInfo(int state, const char* guidFile) = 0;
  // Store an audit entry; upload 1 also sends it at once. Refused entries are parked offline.
  virtual int WriteTierstampLog(const TIERSTAMP_LOG* log, int upload) = 0;
  // Send every parked audit entry again and delete each accepted one.
  virtual int UploadOfflineLogList() = 0;
  virtual int SetMarkFileInfo(const char* guidFile, const MARK_FILE_INFO* info) = 0;
  virtual int GetMarkFileInfo(const char* guidFile, MARK_FILE_INFO* info) = 0;
  virtual int SetKeyValue(const char* keyName, const char* value) = 0;
  // Copies at most capacity bytes of the value and writes no terminator.
  virtual int GetKeyValue(const char* keyName, char* value, int capacity) = 0;
  // list null: *count = number of entries of filePath; otherwise fill *count entries.
  virtual int GetBackUpFileInfo(const char* filePath, BACKUP_FILE_INFO* list, int* count) = 0;
  // Insert or update the entry (info->FilePath, info->Fingerprint).
  virtual int AddBackUpFileInfo(const BACKUP_FILE_INFO* info) = 0;
  // fingerprint null or empty deletes every entry of filePath.
  virtual int DeleteBackUpFileInfo(const char* filePath, const char* fingerprint) = 0;
};
