// The marking store: one connection to the local database beside the library, and the 17
// operations of ITierstampLocalData over it.
#pragma once

#include <sqlite3.h>

#include "ITierstampLocalData.h"

class CTierstampLocalData final : public ITierstampLocalData {
 public:
  // Opens "vTierStampData.db" in the library's own directory and creates missing tables.
  CTierstampLocalData();
  // Opens the database at the given path instead (tools and tests).
  explicit CTierstampLocalData(const char* databasePath);
  virtual ~CTierstampLocalData();
  CTierstampLocalData(const CTierstampLocalData&) = delete;
  CTierstampLocalData& operator=(const CTierstampLocalData&) = delete;

  int SetTierstampInfo(const TIERSTAMP_INFO* info) override;
  int GetTierstampInfoItem(int state, const char* guidFile, TIERSTAMP_INFO* info) override;
  int GetTierstampInfoList(int state, int reserved, TIERSTAMP_INFO* list, int* count) override;
  int SetKnownRange(int state, const char* guidFile, const KNOWN_RANGE_NODE* nodes,
                    int nodeCount) override;
  int GetKnownRange(int state, const char* guidFile, KNOWN_RANGE_NODE* nodes,
                    int* count) override;
  int SetTierstampBasis(int state, const char* guidFile, const TIERSTAMP_BASIS_NODE* nodes,
                        int nodeCount) override;
  int GetTierstampBasis(int state, const char* guidFile, TIERSTAMP_BASIS_NODE* nodes,
                        int* count) override;
  int DeleteTierstampInfo(int state, const char* guidFile) override;
  int WriteTierstampLog(const TIERSTAMP_LOG* log, int upload) override;
  int UploadOfflineLogList() override;
  int SetMarkFileInfo(const char* guidFile, const MARK_FILE_INFO* info) override;
  int GetMarkFileInfo(const char* guidFile, MARK_FILE_INFO* info) override;
  int SetKeyValue(const char* keyName, const char* value) override;
  int GetKeyValue(const char* keyName, char* value, int capacity) override;
  int GetBackUpFileInfo(const char* filePath, BACKUP_FILE_INFO* list, int* count) override;
  int AddBackUpFileInfo(const BACKUP_FILE_INFO* info) override;
  int DeleteBackUpFileInfo(const char* filePath, const char* fingerprint) override;

  // Opens the database at path; on failure logs, releases the handle and stays closed.
  void Open(const char* path);
  void Close();
  bool IsDBOpen() const { return m_pDB != nullptr; }
  // Steps a writing statement, retrying for about one second while the file is locked, then
  // finalises it and nulls *ppStmt whatever happens. Answers the last step's result
  // (SQLITE_DONE on success), or 1 for a null statement.
  int DBExecSql(sqlite3_stmt** ppStmt);
  void CreateTierstampTable();
  // Deletes the offline audit rows of ids[0..count).
  int DeleteOfflineLogList(const int* ids, int count);

  sqlite3* db() const { return m_pDB; }

 private:
  sqlite3* m_pDB = nullptr;
};

// An all-or-nothing group of writes on a store. Begin() runs "BEGIN IMMEDIATE" through
// DBExecSql, so it waits for a locked file like any write; Commit() runs "COMMIT". A scope
// left without a successful commit rolls back.
class WriteTransaction {
 public:
  explicit WriteTransaction(CTierstampLocalData& store) : store_(store) {}
  ~WriteTransaction();
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;

  bool Begin();
  bool Commit();

 private:
  bool Run(const char* sql);
  CTierstampLocalData& store_;
  bool open_ = false;
};
