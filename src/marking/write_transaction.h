// The writes of the marking store that go together: an all-or-nothing group of writes
// (WriteTransaction) and the insert-or-update by key that three kinds of record share
// (RunUpsert), both over the connection's runner (MarkingConnection::RunWrite).
#pragma once

#include <initializer_list>

#include "base/status.h"
#include "core/trace.h"
#include "marking/marking_store.h"
#include "schema/tables.h"
#include "statements/statement.h"

namespace tierstamp {

// An all-or-nothing group of writes. Begin() runs "BEGIN IMMEDIATE" through the runner, so it
// waits for a locked file like any write; Commit() runs "COMMIT". A scope left without a
// successful commit rolls back. The "ROLLBACK" is prepared before the transaction begins: one
// prepared at the end can fail for lack of memory and leave the connection inside the
// transaction, holding the write lock, with every later write of the store folded into it.
class WriteTransaction {
 public:
  explicit WriteTransaction(MarkingConnection& database)
      : m_database(database), m_rollback(database.db(), "ROLLBACK") {}
  ~WriteTransaction();
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;

  bool Begin();
  bool Commit();

 private:
  bool Run(const char* sql);
  MarkingConnection& m_database;
  Statement m_rollback;
  bool m_open = false;
};

// The statements and messages of one insert-or-update by key.
struct Upsert {
  // countByKey counts the rows of the key; insert runs when there is none, update when there is
  // at least one.
  const TableStatements& statements;
  Channel channel;  // where the three failure messages go
  const char* countNotPrepared;
  const char* countNotStepped;
  const char* writeFailed;
};

// In one transaction begun with BEGIN IMMEDIATE (waiting for a locked file like a write), counts
// the rows of the key, then runs the update or the insert through the runner, and commits. Each
// statement binds the fields of record and the arguments (Statement): the write all of them, the
// count the first ones, which give the key; a write that did not bind is not run. Answers kOk, or
// after the message of the step that failed (a begin or commit that fails gives the write's
// message) kStepFailed, kNotPreparedAsStep for a count that did not prepare; a failure leaves
// the table as it was.
Status RunUpsert(MarkingConnection& database, const Upsert& upsert, const void* record,
                 std::initializer_list<Argument> arguments);

}  // namespace tierstamp
