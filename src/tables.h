// The tables of both stores, each described once: its columns with their declared types and
// constraints, and the boundary-record field each column maps to. The CREATE statements, the
// binders and readers of records, the column lists of statements and the JSON form of records in
// tierstamp all come from these descriptions. A field's JSON member name is its column's name.
//
// This header needs no SQLite: tools describe records with it alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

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

enum ColumnFlag : uint8_t {
  kKeyColumn = 1,   // the record is looked up by this field: an input must give it
  kNotWritten = 2,  // the record carries the field, but the store never writes it
};

struct Column {
  const char* name;
  const char* declaration;  // declared type and constraint, as in the CREATE statement
  bool mapped;              // the column maps to field (of the table's record)
  Field field;
  uint8_t flags;            // ColumnFlag
  uint16_t readLimit;       // most bytes of the text the store reads back; 0: capacity - 1
  const char* note;         // what a user of the record should know, or null
};

// A plain (not unique) index on the key that operations look a table's rows up by, so that a
// look-up does not grow with the table. columns is the indexed list as CREATE INDEX takes it,
// with the collation that the look-ups compare by.
struct Index {
  const char* name;     // null: the table has no index of its own
  const char* columns;
};

struct Table {
  const char* name;
  const char* record;  // the boundary record its mapped columns belong to, or null
  const Column* columns;
  size_t count;
  Index index;
};

// The ten tables of the marking store's database, in the order they are created.
const Table* LocalTables(size_t* count);
// A table of the marking store by name; null when there is none.
const Table* LocalTable(const char* name);
// The monitor-log store's one table.
const Table& MonitorLogTable();

// The column of a table by name, or null.
const Column* FindColumn(const Table& table, const char* name);
// The field mapped to the named column. The name must be a mapped column of the table.
const Field& FieldOf(const Table& table, const char* column);

// "A b, C d, ...": every column with its declaration, for the table's CREATE statement.
std::string ColumnDeclarations(const Table& table);

// "CREATE INDEX IF NOT EXISTS <index> ON <table>(<columns>);", or empty when the table has no
// index of its own.
std::string IndexStatement(const Table& table);

// The fields of the named columns, in the order given: the column order of one statement.
std::vector<Field> FieldsOf(const Table& table, std::initializer_list<const char*> columns);
// The mapped columns' fields in table order, from the first mapped column on.
std::vector<Field> MappedFields(const Table& table);
