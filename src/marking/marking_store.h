// The marking store: its connection to the local database beside the library (MarkingConnection),
// and the 17 operations of ITierstampLocalData over it (CTierstampLocalData). The writes that
// go together (WriteTransaction, RunUpsert) are in marking/write_transaction.h.
#pragma once

#include <sqlite3.h>

#include <initializer_list>
#include <string>

#include "ITierstampLocalData.h"
#include "base/status.h"
#include "core/sql.h"
#include "core/trace.h"
#include "marking/audit_upload.h"

namespace tierstamp {

// How a writing statement run by MarkingConnection::RunWrite ended.
enum class WriteResult {
  kDone,         // it ran to its end
  kBusy,         // another connection still held the file when the wait was over
  kFailed,       // a step failed otherwise, or a bind failed and nothing was stepped
  kNotPrepared,  // refused unstepped: the statement did not prepare
};

// The one connection of a marking store, from its construction to its destruction, with the
// runner of every writing statement and the count of the list reads.
class MarkingConnection {
 public:
  MarkingConnection() = default;
  ~MarkingConnection() { Close(); }
  MarkingConnection(const MarkingConnection&) = delete;
  MarkingConnection& operator=(const MarkingConnection&) = delete;

  // Opens the database at path (UTF-8), applies ConfigureConnection and sets it up
  // (FinishSetup): WAL journal mode and the missing tables and indexes. On a failed open, or a
  // connection that cannot be configured, logs, releases the handle and stays closed.
  void Open(const char* path);
  // The settings of a freshly opened connection, before anything is read: hardened for a
  // database that other users may write (HardenConnection), and the write-ahead log's files
  // kept when the last connection closes (SQLITE_FCNTL_PERSIST_WAL, with a journal_size_limit),
  // so that a prepared store creates and deletes no file beside the database. False when the
  // connection cannot be hardened: then it is not used.
  bool ConfigureConnection();
  // The setup steps of an open connection, in order, each once it is due: the switch to WAL
  // (UseWriteAheadLog), then the creation of the tables (CreateTablesAndIndexes). A step that meets
  // a file that another connection holds, still busy after its wait, ends the setup, which the
  // debug output says once ("###setup deferred: ..."); the step is then due again at the next
  // operation (Ready), and the store goes on from there once the file is free. A step that fails for another reason is not tried again.
  void FinishSetup();
  // Puts the connection in WAL journal mode with synchronous FULL: readers never wait for the
  // writer, a commit syncs the log once, and a write that answered success survives a crash or
  // a power loss. The -wal and -shm files lie beside the database. A database in the default
  // (rollback) mode is converted, every row kept; the switch (its preparation included, which
  // reads the schema) waits for a locked file like a write. Where WAL cannot be used (no shared
  // memory, a directory where the log cannot be made) the connection stays in the default mode
  // with synchronous EXTRA (FULL there leaves the journal's deletion, the commit itself,
  // unsynced), and the open goes on after the one debug message
  // "###WAL unavailable, default journal mode\n"; a file that cannot be read (damaged, or not a
  // database) is said to be so instead ("###database damaged, journal mode unchanged: ..."), and
  // the -wal and -shm that reading it made go when the connection closes. Answers false, having
  // changed nothing, when the file was still locked after the wait: a lock only delays the
  // switch (FinishSetup says so).
  // A switch that could not make its journal file where the -wal and -shm files already lie
  // beside the database (a prepared store that another program switched back to a rollback
  // journal, in a folder where no journal file can be made) is made again without a journal
  // file; a switch that still fails with an error follows the message with "###WAL unavailable:
  // <SQLite's text>\n" on the debug output and the logger.
  bool UseWriteAheadLog();
  // True when the -wal and -shm files lie beside the database.
  bool WriteAheadLogFilesExist() const;
  void Close();
  // The test that every operation makes first, once: finishes a setup step that a busy file held
  // up (FinishSetup), then answers true when the store has its connection.
  bool Ready();
  sqlite3* db() const { return m_handle; }

  // Steps a writing statement, retrying for about one second while the file is locked; the
  // statement stays its owner's. A statement that did not prepare is refused
  // ("###DBExecSql param"); one whose bind failed is not stepped.
  WriteResult RunWrite(Statement& statement);
  // Creates every missing table of LocalTables() (CreateTableStatement) and then its look-up
  // index (IndexStatement), between "###CreateTierstampTable in\n" and
  // "###CreateTierstampTable out". The first statement that does not prepare
  // ("###CREATE <name> false\n") or run ("###创建<name>失败") ends the creation; the connection
  // stays open. Indexes added to a database made without them keep its rows. Answers false
  // when that statement met a file that another connection holds (the creation is then worth
  // running again), true otherwise.
  bool CreateTablesAndIndexes();

  // The count of a list read into *rows, stepped once without retry: kOk, kCountNotPrepared,
  // or kStepFailed when it does not step.
  Status CountForList(const TableStatement& count, std::initializer_list<Argument> arguments,
                      int64_t* rows);
  // The same count as the host's int, written only on success.
  Status CountForList(const TableStatement& count, std::initializer_list<Argument> arguments,
                      int* rows);

 private:
  int RunSetting(const char* sql, std::string* answer = nullptr);
  // Says once, on the debug output, that a setup step met a file that another connection holds
  // and is due again at the next operation.
  void SayDeferred(const char* step);
  // The setup step due next (FinishSetup).
  enum class Setup { kWriteAheadLog, kTables, kDone };
  sqlite3* m_handle = nullptr;
  Setup m_setup = Setup::kDone;
  bool m_deferralSaid = false;
};

class CTierstampLocalData final : public ITierstampLocalData {
 public:
  // Opens "vTierStampData.db" in the library's own directory and creates missing tables. The
  // audit entries are sent through the audit objects that audit lends; it outlives the store.
  explicit CTierstampLocalData(AuditSource& audit);
  // Opens the database at the given path instead (tools and tests), with the same audit.
  CTierstampLocalData(const char* databasePath, AuditSource& audit);
  virtual ~CTierstampLocalData() = default;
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

  // The connection, for tests that drive it directly.
  MarkingConnection& DatabaseForTests() { return m_db; }

 private:
  MarkingConnection m_db;
  AuditSource& m_audit;
};

}  // namespace tierstamp
