// Statements over the described tables: an owning statement handle and the one binder and
// reader of record fields, which the table descriptions drive. Both stores and tierstamp's own
// read-only connection use them; they know nothing of the stores' operations.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

#include "schema/columns.h"
#include "schema/tables.h"

namespace tierstamp {

// How long one step of a statement may run on a connection (HardenConnection), and what the
// connection's owner says when one runs past it. Lives as long as the connection (a constant).
struct StatementBudget {
  unsigned ms;
  void (*onOverrun)();
};

// Sets a connection up for a database file that other users or programs may have written, as
// SQLite advises for such files, so that it runs the store's own statements and nothing of the
// file's: defensive mode (no writable schema, no deliberate corruption), an untrusted schema
// (functions with side effects and virtual tables never run from schema text), triggers and
// views off (a name of the store's that is a view is an error, never a query of another
// program's), CHECK constraints ignored (the store's tables have none), no double-quoted string
// literals in statements or schema definitions, extension loading off, and the per-connection
// limits of kConnectionLimits, which every statement of the stores and of tierstamp fits and no
// schema text of many megabytes does. With a budget, a step of a Statement that runs past
// budget->ms ends with SQLITE_INTERRUPT after budget->onOverrun(); steps made by other means run
// unbounded. Answers the first code that is not SQLITE_OK.
int HardenConnection(sqlite3* db, const StatementBudget* budget = nullptr);

// Opens the database at path (UTF-8) for reading and writing, created when missing, as the
// stores open theirs: through a VFS of the store's own over the default one, which ends SQLite's
// own waits inside a step or preparation of a Statement about one second after it began (a
// reader that finds every read mark of the WAL index held by another process). sqlite3_open_v2's
// answer.
int OpenStoreConnection(const char* path, sqlite3** db);

// Binds a text argument of the caller (up to its terminator).
int BindText(sqlite3_stmt* stmt, int index, const char* text);

// Binds one field of a record at a placeholder: a text up to its terminator and never beyond its
// capacity less one; Int64 at 64 bits; Flag as 0 or 1; Int32 at 32 bits.
int BindField(sqlite3_stmt* stmt, int index, const void* record, const Field& field);

// Reads one column into a field: integers at their width (NULL reads 0), Flag true for any
// non-zero value; a text that is not NULL is copied, at most textLimit bytes (0: the field's
// capacity less one), without a terminator; a NULL text leaves the field as it was.
void ReadField(sqlite3_stmt* stmt, int column, void* record, const Field& field,
               size_t textLimit = 0);

// Stands in the constant evaluation of a ColumnName for a name that no table has: being no
// constexpr function, it makes the name's code fail to compile there. Does nothing.
void NotAColumnName();

// The name of a column, written as a constant. In the library's own code (C++20) it is checked
// as it compiles: a name that is no column of any table of the stores (schema/columns.h) is an
// error where it is written. Code of C++17 that includes this header (tests) names columns
// unchecked; the statement still refuses an argument that names none of its placeholders.
#if __cplusplus >= 202002L
#define TIERSTAMP_COLUMN_NAME consteval
#else
#define TIERSTAMP_COLUMN_NAME constexpr
#endif
struct ColumnName {
  TIERSTAMP_COLUMN_NAME ColumnName(const char* name) : name(name) {
    if (!table_columns::IsColumnName(name)) NotAColumnName();
  }
  const char* name;
};

// The value of a placeholder that no record field gives, for the column it is compared with or
// stored in: a text of the caller, bound up to its terminator, or a 32-bit integer.
struct Argument {
  Argument(ColumnName column, const char* text) : column(column.name), isText(true), text(text) {}
  Argument(ColumnName column, int number) : column(column.name), number(number) {}
  const char* column;
  bool isText = false;
  const char* text = nullptr;
  int number = 0;
};

// A prepared statement, the one owner of its handle, finalised when it goes out of scope.
// A table's statement is prepared and bound in one step: its placeholders in their column order,
// a column mapped to a field of record (when there is a record) from that field (BindField),
// every other one from the argument of its column. The arguments are exactly those values: an
// argument that names no such placeholder, or a placeholder that neither the record nor an
// argument gives, makes the binding fail before anything is bound. A statement whose binding
// failed is never run: its steps answer the bind's code (SQLITE_MISUSE for those two), which no
// caller takes for a row or an end.
// A loop that runs one statement many times prepares it once and resets it for each run (Reset),
// which binds the new values by the same rules.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql);
  Statement(sqlite3* db, const TableStatement& statement, const void* record,
            std::initializer_list<Argument> arguments = {});
  Statement(sqlite3* db, const TableStatement& statement, const void* record,
            const Argument* arguments, size_t count);
  ~Statement() { sqlite3_finalize(m_stmt); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool prepared() const { return m_stmt != nullptr; }
  // What the preparation answered: SQLITE_OK when prepared, else why it was not.
  int prepareCode() const { return m_prepare; }
  // Prepared, with every placeholder bound.
  bool bound() const { return m_stmt && m_bind == SQLITE_OK; }
  sqlite3_stmt* get() const { return m_stmt; }
  // One step, without retry: reads take the file as they find it.
  // A step of a hardened connection with a budget is ended when it runs past it
  // (HardenConnection).
  int Step();
  // Ready to run again from its start. A table's statement binds its placeholders anew from
  // record and arguments, as when it was made, and again never runs when that bind fails; a
  // statement of a text keeps the values it has. Does nothing to a statement not prepared.
  void Reset(const void* record = nullptr, std::initializer_list<Argument> arguments = {});

 private:
  sqlite3_stmt* m_stmt = nullptr;
  const TableStatement* m_statement = nullptr;  // null for a statement of a text
  int m_prepare = SQLITE_OK;
  int m_bind = SQLITE_OK;
};

// How many of the statement's placeholders take their values from arguments, with record (or
// none): as many as its arguments must be.
size_t ArgumentsTaken(const TableStatement& statement, const void* record);

// Reads the result columns of a table's statement that map to fields of record into them, each
// text cut to its limit (ReadField); the caller reads the others.
void ReadFields(sqlite3_stmt* stmt, const TableStatement& statement, void* record);

// Tools that show a table's rows whole (MappedFields) select and read them with these: "A,B,C"
// from the fields' columns, and the fields read from result columns firstColumn on.
std::string ColumnList(const std::vector<Field>& fields);
void ReadFields(sqlite3_stmt* stmt, int firstColumn, void* record,
                const std::vector<Field>& fields);

}  // namespace tierstamp
