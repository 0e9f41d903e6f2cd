// The marking store, handed out by vCreateObject(L"TierstampFileInfo"). It keeps this machine's
// marking records, their knowledge ranges and bases, the marking audit log and the per-file
// auxiliary records in "vTierStampData.db", in the directory of the library's own file, over one
// connection that lives as long as the object. Use from threads and processes: see
// vTierStampLocalData.h. The slot order below is a binary contract with the host. There is no
// destructor in the table: hand the object back with vReleaseObject(L"TierstampFileInfo", object).
//
// Status codes (enum TierstampStatus in TierstampContract.h). Every operation answers one of
// these; each operation below says only where it departs from this general meaning or which of
// the codes it never gives:
//   0  success.
//   1  a bad argument: a required pointer is null, a required text empty, a state not above 0.
//      The argument checks come first and touch nothing.
//   2  the database is not open: it could not be opened when the object was created (the object
//      is handed out all the same and answers 2 from then on). The database is not touched.
//   3  a statement did not run to its end: a write failed or found the file locked for longer
//      than its retry; a read, count or look-up step failed (these are not retried, so a locked
//      file fails them at once); a list ran out of rows, or a statement did not prepare, where an
//      operation says so; an allocation inside the operation failed.
//   4  no matching row; in the count modes also a count statement that did not prepare.
//   5  a statement did not prepare; UploadOfflineLogList also answers 5 for an entry that was not
//      accepted and for a failed allocation.
//
// Pointers and buffers. Every pointer is the caller's: records and arrays are allocated, owned and
// freed by the caller. The store keeps none of them after the call returns, and hands out no
// memory. Text arguments (guidFile, keyName, ...) are NUL-terminated and used up to their
// terminator; texts inside records as TierstampRecords.h says. A read writes into a record that
// the caller zero-filled: it copies texts without a terminator, so the zero fill ends them, and a
// NULL column leaves its field as passed. A list read is called twice: with a null array, to learn
// the count; then with an array of *count records.
//
// Stage: a state of 1 names the preliminary stage (table PreTierStampFile), any other value the
// formal stage (table TierstampFile). A record is found by its GUID alone within its table; GUIDs
// and key names compare exactly, letter case included.
#pragma once

#include "TierstampContract.h"
#include "TierstampRecords.h"

class ITierstampLocalData {
 public:
  // Inserts *info as the record of info->FileGUID in the table of info->State or, when that table
  // holds rows of the GUID, rewrites every column of all of them (State included; no partial
  // update). A preliminary record stores the Pre view and no Permission. The count and the write
  // run in one transaction that takes the write lock at its start, so writers of one new GUID in
  // several connections leave one row; a failure leaves the table as it was.
  // 1: info null, FileGUID empty or State not above 0. 3: the transaction could not begin (the
  // file stayed locked through the retry) or commit, the count of the GUID's rows did not prepare
  // or gave no row, or the write did not prepare or failed. Never 4 or 5.
  virtual int SetTierstampInfo(const TIERSTAMP_INFO* info) = 0;
  // Fills the caller-zeroed *info with the first stored record of guidFile in the table of state.
  // State comes back as stored (a row written with 3 is found with state 2). Texts come back
  // whole, at most their capacity less one. A preliminary read leaves Permission and the bytes of
  // the Formal view beyond the Pre view as passed.
  // 1: info null, guidFile null, empty or longer than 35 characters, or state not above 0.
  // 5: did not prepare. 4: no row. 3: the step failed. After 3, 4 or 5 the record is as passed
  // but for FileGUID, which holds guidFile; after 1 or 2 it is untouched.
  virtual int GetTierstampInfoItem(int state, const char* guidFile, TIERSTAMP_INFO* info) = 0;
  // list null: *count = number of records of the stage, whether or not their files exist.
  // list set: reads the first *count rows (in no set order; more rows is no error) and delivers
  // those whose file exists, packed to the front of list, each slot zeroed and then filled; *count
  // becomes their number and the slots after them stay as passed. The file tested is FilePath
  // followed directly by FileName for a preliminary record (no separator is added; a joined path
  // over 259 bytes counts as missing) and FilePath alone for a formal one; a directory counts.
  // Listed texts are cut: FileName, FilePath, KnownRange and Notes to 259 bytes, FileGUID to 32,
  // UnitName, the user names, DeadlineDate and DeadlineDesc to 63, the four times to 35.
  // state is not checked: 1 preliminary, any other value (0 and negatives too) formal. reserved is
  // not used.
  // 1: count null. Count mode: 4 did not prepare, 3 gave no row. List mode: 5 did not prepare;
  // rows that run out before *count answer 3 in the preliminary stage and 4 in the formal stage;
  // a failed step answers 3. On failure *count is unchanged and the slots delivered so far stay.
  virtual int GetTierstampInfoList(int state, int reserved, TIERSTAMP_INFO* list, int* count) = 0;
  // Replaces the file's knowledge range with nodes[0..nodeCount): deletes the GUID's range rows of
  // every state, then stores one row per node, recorded with state and with the ID of the file's
  // marking record in the table of state. One transaction: a failure leaves the old range whole.
  // 1: guidFile null or empty, nodes null, nodeCount or state not above 0 (a range is emptied only
  // with its record, by DeleteTierstampInfo). 4: no marking record of the GUID in the table of
  // state (also when that look-up step fails). 5: a statement did not prepare. 3: the deletion, an
  // insertion, or the transaction's begin or commit failed.
  virtual int SetKnownRange(int state, const char* guidFile, const KNOWN_RANGE_NODE* nodes,
                            int nodeCount) = 0;
  // nodes null: *count = number of nodes recorded with exactly this state (2 and 3 are apart).
  // nodes set: fills nodes[0..*count) in the order the rows come, each zeroed first; *count is not
  // written; more rows is no error; *count of 0 or less reads nothing.
  // 1: guidFile null or empty, state not above 0, count null. Count mode: 4 did not prepare, 3
  // gave no row. List mode: 5 did not prepare; 3 when the rows run out before *count (in both
  // stages) or a step fails, *count unchanged and the nodes filled so far in place.
  virtual int GetKnownRange(int state, const char* guidFile, KNOWN_RANGE_NODE* nodes,
                            int* count) = 0;
  // As SetKnownRange, for the file's marking basis. BasisName is stored up to its terminator, at
  // most 127 characters.
  virtual int SetTierstampBasis(int state, const char* guidFile, const TIERSTAMP_BASIS_NODE* nodes,
                                int nodeCount) = 0;
  // As GetKnownRange, for the file's marking basis. BasisName comes back at most 127 characters.
  virtual int GetTierstampBasis(int state, const char* guidFile, TIERSTAMP_BASIS_NODE* nodes,
                                int* count) = 0;
  // Deletes the GUID's basis and range rows recorded with exactly this state, and its record in
  // the table of state, in one transaction: all of them or none. Nothing to delete is success.
  // 1: guidFile null or empty, or state not above 0. 5: a deletion did not prepare. 3: a deletion,
  // or the transaction's begin or commit, failed. Never 4.
  virtual int DeleteTierstampInfo(int state, const char* guidFile) = 0;
  // Stores an audit entry. The store works on a copy (*log is neither changed nor kept): FilePath
  // is cut back to its folder (ended after its last '\' or '/' when something follows it) and ID is
  // ignored. upload exactly 1 first sends the copy through the audit object and waits for its
  // answer, also when the database is not open; any other value sends nothing. An accepted entry
  // goes to the local log; one not sent, refused or without an audit object goes to the offline
  // table and the local log together, in one transaction, for UploadOfflineLogList. The status
  // says only whether the rows were written, never whether the send succeeded.
  // 1: log null (nothing sent). 5: an insert did not prepare. 3: an insert, or the transaction's
  // begin or commit, failed. Never 4.
  virtual int WriteTierstampLog(const TIERSTAMP_LOG* log, int upload) = 0;
  // Sends every entry of the offline table again, each alone, in the order they were parked, and
  // deletes each accepted one; the local log is not touched. All parked entries are read before
  // the first send; the documents carry this computer's identity at the time of the replay. No
  // transaction is open while an entry is sent: its row is deleted after the audit object
  // accepted it, in a short write of its own, so other connections' writes never wait for a send.
  // Before the first send the replay makes sure that it can delete a parked row now: the database
  // is not read-only for this process, and a write can be begun (waiting for a locked file like
  // any write) and rolled back. Otherwise it sends nothing, so that a process that cannot delete
  // the rows never sends the entries again at every replay.
  // Replays of one database are serialised across the threads, processes, sessions and users of
  // the machine by a lock on the file "vTierStampData.db-replay" beside the database, which only
  // replays take: a replay that finds another one running waits for it at most about one second.
  // When the other has ended by then, this one sends what is left, so no entry is sent by two
  // replays; otherwise it sends nothing. An accepted entry whose row cannot be deleted (a full
  // disk) is never sent again by this process (the library remembers it while it stays loaded):
  // every later replay first deletes such rows, without sending them. An entry is delivered twice
  // only when its process ends between the acceptance and the deletion of its row.
  // 0: nothing parked, or every entry read, accepted and deleted, the rows of entries delivered
  // by an earlier replay included. 4: the count did not prepare. 3: the replay lock could not be
  // had, or another replay still held it after about one second (nothing sent); the database is
  // read-only for this process or could not be written now (nothing sent); the count gave no
  // row, or fewer rows could be read than counted (nothing sent); or the row of an accepted entry
  // could not be deleted, now or, for an entry delivered by an earlier replay, again (those
  // entries are not sent again). 5: the read did not prepare or the working storage could not be
  // allocated (nothing sent); or an entry was refused or found no audit object (its row stays).
  // After 3 or 5 for an entry, the entries after it are tried.
  virtual int UploadOfflineLogList() = 0;
  // Stores MD5 and the three indexes of *info under guidFile: updates every row of the GUID, or
  // inserts one, in one transaction as SetTierstampInfo. FilePath is not stored.
  // 1: guidFile null or empty, or info null. 3: the transaction could not begin or commit, the
  // count of the GUID's rows did not prepare or gave no row, or the write did not prepare or
  // failed. Never 4 or 5.
  virtual int SetMarkFileInfo(const char* guidFile, const MARK_FILE_INFO* info) = 0;
  // Fills the caller-zeroed *info from the first row of guidFile: MD5 as its first 32 characters
  // (a NULL MD5 leaves the field as passed) and the three indexes (NULL reads 0). FilePath stays
  // as passed. After a failure *info is untouched.
  // 1: guidFile null or empty, or info null. 3: did not prepare, or the step failed (a busy or
  // damaged database). 4: no row: the read ran to its end. Never 5.
  virtual int GetMarkFileInfo(const char* guidFile, MARK_FILE_INFO* info) = 0;
  // Stores value under keyName, replacing the value held there. value is required and may be
  // empty; neither text is cut. The count and the write run in one transaction as in
  // SetTierstampInfo, so a key that another connection inserts at the same time is updated.
  // 1: keyName null or empty, or value null. 3: the transaction could not begin or commit, the
  // count of the key did not prepare or gave no row, or the write did not prepare or failed.
  // Never 4 or 5.
  virtual int SetKeyValue(const char* keyName, const char* value) = 0;
  // Copies the first capacity bytes of the value of keyName (all of it when shorter) into value
  // and writes no terminator: zero-fill the buffer and pass at most its size less one to get a
  // terminated text. capacity 0 copies nothing and succeeds; a NULL stored value leaves the buffer
  // as passed and answers 0. After a failure the buffer is untouched.
  // 1: keyName null or empty, value null, or capacity negative. 3: did not prepare, or the step
  // failed (a busy or damaged database). 4: no row: the read ran to its end. Never 5.
  virtual int GetKeyValue(const char* keyName, char* value, int capacity) = 0;
  // list null: *count = number of entries of filePath. list set: fills list[0..*count) with
  // entries of filePath in no set order, each zeroed first, carrying filePath as the caller spelled
  // it and the other fields as stored (texts at most their capacity less one); *count is not
  // written; more entries is no error; *count of 0 or less fills nothing. Paths compare without
  // regard to ASCII letter case.
  // 1: filePath null, empty or of 520 characters or more, or count null. Count mode: 4 did not
  // prepare, 3 the step failed. List mode: 5 did not prepare; 3 when the entries run out before
  // *count or a step fails, the records filled so far staying filled and the rest as passed.
  virtual int GetBackUpFileInfo(const char* filePath, BACKUP_FILE_INFO* list, int* count) = 0;
  // Inserts *info as the entry (FilePath, Fingerprint) or, when one exists (ASCII letter case
  // aside), sets its fifteen other columns; the stored key keeps the letter case it was first
  // stored with. In one transaction as SetTierstampInfo.
  // 1: info null, or FilePath or Fingerprint empty. 3: the transaction could not begin or commit,
  // the count of the entry did not prepare or gave no row, or the write did not prepare or
  // failed. Never 4 or 5.
  virtual int AddBackUpFileInfo(const BACKUP_FILE_INFO* info) = 0;
  // Deletes the entry (filePath, fingerprint), or every entry of filePath when fingerprint is null
  // or empty, ASCII letter case aside. Deleting nothing is success.
  // 1: filePath null or empty. 5: did not prepare. 3: the deletion failed. Never 4.
  virtual int DeleteBackUpFileInfo(const char* filePath, const char* fingerprint) = 0;
};
