#include "marking/write_transaction.h"

#include <algorithm>
#include <cstdint>

#include "base/status.h"
#include "core/sql.h"

namespace tierstamp {

WriteTransaction::~WriteTransaction() {
  if (m_open) m_database.RunWrite(m_rollback);
}

bool WriteTransaction::Run(const char* sql) {
  Statement statement(m_database.db(), sql);
  return m_database.RunWrite(statement) == WriteResult::kDone;
}

bool WriteTransaction::Begin() {
  m_open = m_rollback.prepared() && Run("BEGIN IMMEDIATE");
  return m_open;
}

bool WriteTransaction::Commit() {
  if (!m_open || !Run("COMMIT")) return false;
  m_open = false;
  return true;
}

Status RunUpsert(MarkingConnection& database, const Upsert& upsert, const void* record,
                 std::initializer_list<Argument> arguments) {
  // The count decides the write, so both run in one transaction that holds the write lock from
  // its start: two writers of one new key can never both count none and both insert. A begin
  // that cannot take the lock in time fails as the write would.
  WriteTransaction transaction(database);
  if (!transaction.Begin()) {
    upsert.channel.Say(upsert.writeFailed);
    return kStepFailed;
  }
  int64_t rows = 0;
  // The count's arguments are the key, which the arguments give first.
  const TableStatement& count = upsert.statements.countByKey;
  switch (CountRows(database.db(), count, record, arguments.begin(),
                    std::min(ArgumentsTaken(count, record), arguments.size()), &rows)) {
    case CountEnd::kNotPrepared:
      upsert.channel.Say(upsert.countNotPrepared);
      return kNotPreparedAsStep;
    case CountEnd::kNotStepped:
      upsert.channel.Say(upsert.countNotStepped);
      return kStepFailed;
    case CountEnd::kCounted:
      break;
  }
  // A statement that did not prepare goes to the runner, which refuses it; one that did not
  // bind is not run at all.
  Statement write(database.db(), rows != 0 ? upsert.statements.update : upsert.statements.insert,
                  record, arguments);
  if (database.RunWrite(write) != WriteResult::kDone || !transaction.Commit()) {
    upsert.channel.Say(upsert.writeFailed);
    return kStepFailed;
  }
  return kOk;
}

}  // namespace tierstamp
