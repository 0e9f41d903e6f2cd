// The tables of both stores, each described once: its columns with their declared types and
// constraints, the boundary-record field each column maps to, and the statements the stores run
// on it. The CREATE statements, every statement with the order of its placeholders and result
// columns, and the JSON form of records in tierstamp all come from these descriptions. A field's
// JSON member name is its column's name.
//
// This header needs no SQLite: tools describe records with it alone.
#pragma once

#include <cstddef>
#include <cstdint>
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
  uint16_t listLimit;       // the list read's cut of the text, when shorter; 0: readLimit
  const char* note;         // what tierstamp says of the field's member in its help and its
                            // messages, or null; the stores do not use it
};

// A plain (not unique) index on the key that operations look a table's rows up by, so that a
// look-up does not grow with the table. columns is the indexed list as CREATE INDEX takes it,
// with the collation that the look-ups compare by.
struct Index {
  const char* name;     // null: the table has no index of its own
  const char* columns;
};

// How one statement of a table is made. A statement whose text is fixed is kept as that text; an
// insert, update, item or list read without one is generated from its columns (and the update
// from the key of its statement set). Column lists name columns of the table in order, separated
// by commas; "*" stands for every mapped column that the store writes (not kNotWritten), in table
// order.
struct StatementText {
  const char* text;        // the fixed text, or null
  const char* parameters;  // the columns of placeholders 1, 2, ...; null: none
  const char* results;     // the columns of result columns 0, 1, ...; null: none
  const char* orderBy;     // a generated read: the column its rows come in the order of, or null
};

// The statements that the stores run on one table; a statement without text and columns is one
// they do not run on it.
struct StatementTexts {
  const char* key;  // the columns of the key that the generated update looks the rows up by
  StatementText countByKey;   // the rows of one key, counted before an insert-or-update
  StatementText countList;    // the rows that the list read gives, for its count mode
  StatementText insert;
  StatementText update;       // the parameters end with the key's columns
  StatementText item;         // one record by key
  StatementText list;         // the rows of the list read
  StatementText lookUp;       // the ID of the row of a key
  StatementText remove;       // the rows of one key
  StatementText removeGroup;  // the rows of every key that shares the first part of one
};

struct Table {
  const char* name;
  const char* record;  // the boundary record its mapped columns belong to, or null
  const Column* columns;
  size_t count;
  Index index;
  const StatementTexts* statements;
};

// The ten tables of the marking store's database, in the order they are created.
const Table* LocalTables(size_t* count);
// A table of the marking store by name; null when there is none.
const Table* LocalTable(const char* name);
// The monitor-log store's one table.
const Table& MonitorLogTable();

// The marking table of a state: 1 the preliminary table PreTierStampFile, any other value the
// formal table TierstampFile.
const Table& MarkingTable(int state);
// True for the preliminary marking table.
bool IsPreliminary(const Table& table);

// The column of a table by name, or null.
const Column* FindColumn(const Table& table, const char* name);

// "A b, C d, ...": every column with its declaration, for the table's CREATE statement.
std::string ColumnDeclarations(const Table& table);

// "CREATE INDEX IF NOT EXISTS <index> ON <table>(<columns>);", or empty when the table has no
// index of its own.
std::string IndexStatement(const Table& table);

// The mapped columns' fields in table order: a record read whole, as tools show a table's rows.
std::vector<Field> MappedFields(const Table& table);

// One column of a statement: a placeholder, or a result column with the most bytes of a text that
// a read copies into its field (the column's listLimit in the list read, its readLimit in any
// other; 0 stands for the field's capacity less one).
struct StatementColumn {
  const Column* column;
  size_t textLimit;
};

// A statement of a table as the store runs it: its text and its columns in order.
struct TableStatement {
  std::string text;  // empty: the store does not run this statement on the table
  std::vector<StatementColumn> parameters;  // placeholders 1, 2, ...
  std::vector<StatementColumn> results;     // result columns 0, 1, ...
  const char* sql() const { return text.c_str(); }
};

struct TableStatements {
  TableStatement countByKey, countList, insert, update, item, list, lookUp, remove, removeGroup;
};

// The statements of a table, made once from its description.
const TableStatements& StatementsOf(const Table& table);
