// Statement handling shared by both stores: an owning statement handle, and the tables of record
// fields that drive binding, reading and the column lists of statements.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <string>

// A prepared statement, finalised when it goes out of scope. handle() lends its address to a
// runner that finalises it and nulls it (DBExecSql); a null handle finalises as a no-op.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql);
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool prepared() const { return stmt_ != nullptr; }
  sqlite3_stmt* get() const { return stmt_; }
  sqlite3_stmt** handle() { return &stmt_; }
  int Step() { return sqlite3_step(stmt_); }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

enum class FieldType : uint8_t { Text, Int32, Int64, Flag };

// One field of a boundary record and the column it maps to.
struct Field {
  const char* column;
  FieldType type;
  uint32_t offset;
  uint32_t capacity;  // size of the field in bytes
};

#define RECORD_FIELD(Record, column, member, type) \
  Field { column, FieldType::type, offsetof(Record, member), sizeof(((Record*)nullptr)->member) }

// Binds a text argument of the caller (up to its terminator).
int BindText(sqlite3_stmt* stmt, int index, const char* text);

// Binds one field of a record at a placeholder: a text up to its terminator and never beyond its
// capacity less one; Int64 at 64 bits; Flag as 0 or 1; Int32 at 32 bits.
int BindField(sqlite3_stmt* stmt, int index, const void* record, const Field& field);

// Binds fields[0..count) at placeholders firstIndex, firstIndex + 1, ...
int BindFields(sqlite3_stmt* stmt, int firstIndex, const void* record, const Field* fields,
               size_t count);

// Reads one column into a field: integers at their width (NULL reads 0), Flag true for any
// non-zero value; a text that is not NULL is copied, at most textLimit bytes (0: the field's
// capacity less one), without a terminator; a NULL text leaves the field as it was.
void ReadField(sqlite3_stmt* stmt, int column, void* record, const Field& field,
               size_t textLimit = 0);

// Reads columns firstColumn, firstColumn + 1, ... into fields[0..count).
void ReadFields(sqlite3_stmt* stmt, int firstColumn, void* record, const Field* fields,
                size_t count);

// "A,B,C" from the fields' column names; with suffix "=?" gives "A=?,B=?,C=?".
std::string ColumnList(const Field* fields, size_t count, const char* suffix = "");

// "?,?,?" with count placeholders.
std::string Placeholders(size_t count);

template <size_t N>
constexpr size_t CountOf(const Field (&)[N]) {
  return N;
}
