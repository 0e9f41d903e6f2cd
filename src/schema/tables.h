// The tables of both stores, each described once: its columns with their declared types and
// constraints, the boundary-record field each column maps to (schema/columns.h), and the
// statements the stores run on it. The CREATE statements, every statement with the order of its placeholders and result
// columns, and the JSON form of records in tierstamp all come from these descriptions. A field's
// JSON member name is its column's name.
//
// This header needs no SQLite: tools describe records with it alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tierstamp {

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
  kRequiredInJson = 1,  // tierstamp's JSON of the record must give this member: a key of it
  kNotWritten = 2,      // the record carries the field, but the store never writes it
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
// from the key of its table). Column lists name columns of the table in order, separated by
// commas; "*" stands for every mapped column that the store writes (not kNotWritten), in table
// order. A list that names anything else does not compile (tables.cpp checks every list and key).
struct StatementText {
  const char* text;        // the fixed text, or null
  const char* parameters;  // the columns of placeholders 1, 2, ...; null: none
  const char* results;     // the columns of result columns 0, 1, ...; null: none
  const char* orderBy;     // a generated read: the column its rows come in the order of, or null
};

// One T for each kind of statement that the stores run on a table: a table's description gives
// a StatementText of each kind (StatementTexts), and the statements made of them are a
// TableStatement of each kind (TableStatements). Sets are written by name (designated
// initializers); a kind left out is empty, one the stores do not run on the table.
template <typename T>
struct StatementSet {
  T countByKey = {};   // the rows of one key, counted before an insert-or-update
  T countList = {};    // the rows that the list read gives, for its count mode
  T insert = {};
  T update = {};       // the parameters end with the key's columns
  T item = {};         // one record by key
  T list = {};         // the rows of the list read
  T lookUp = {};       // the ID of the row of a key
  T remove = {};       // the rows of one key
  T removeGroup = {};  // the rows of every key that shares the first part of one
};

// Calls visit(name, member of each set...) for every kind of StatementSet, in the order above:
// the one list of the kinds that code going through all of them follows.
template <typename Visit, typename... Sets>
constexpr void ForEachStatementKind(Visit&& visit, Sets&... sets) {
  visit("countByKey", sets.countByKey...);
  visit("countList", sets.countList...);
  visit("insert", sets.insert...);
  visit("update", sets.update...);
  visit("item", sets.item...);
  visit("list", sets.list...);
  visit("lookUp", sets.lookUp...);
  visit("remove", sets.remove...);
  visit("removeGroup", sets.removeGroup...);
}

using StatementTexts = StatementSet<StatementText>;

struct Table {
  const char* name;
  const char* record;  // the boundary record its mapped columns belong to, or null
  const Column* columns;
  size_t count;
  Index index;
  const char* key;  // the columns of the key that the generated update looks the rows up by
  const StatementTexts* statements;
};

// The ten tables of the marking store's database, in the order they are created.
enum class LocalTableId : uint8_t {
  kPreTierStampFile,
  kTierstampFile,
  kKnowRangeShip,
  kTierstampBasis,
  kTierstampBasisShip,
  kTierStampLog,
  kTierStampLogField,  // TierStampLog_Field, the offline audit table
  kMarkFileInfo,
  kKeyValueTemp,
  kFileFingerPrint,
};

// The ten tables, in LocalTableId order.
const Table* LocalTables(size_t* count);
// One table of the marking store.
const Table& LocalTable(LocalTableId id);
// The monitor-log store's one table.
const Table& MonitorLogTable();

// The State of a preliminary marking record; any other value is that of a formal record.
inline constexpr int32_t kPreliminaryState = 1;
constexpr bool IsPreliminaryState(int32_t state) { return state == kPreliminaryState; }

// The marking table of a state: for the preliminary state the preliminary table
// PreTierStampFile, for any other value the formal table TierstampFile.
const Table& MarkingTable(int state);
// True for the preliminary marking table.
bool IsPreliminary(const Table& table);

// The column of a table by name, or null.
const Column* FindColumn(const Table& table, const char* name);

// "A b, C d, ...": every column with its declaration, for the table's CREATE statement.
std::string ColumnDeclarations(const Table& table);

// "CREATE TABLE if not exists <table>(<ColumnDeclarations>);": the statement that creates a
// table of the marking store where it is missing.
std::string CreateTableStatement(const Table& table);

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

using TableStatements = StatementSet<TableStatement>;

// The statements of a table, made once from its description.
const TableStatements& StatementsOf(const Table& table);

}  // namespace tierstamp
